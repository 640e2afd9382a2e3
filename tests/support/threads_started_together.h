// Runs threads that start at one moment, for tests of first uses racing.
#ifndef VISTRAMA_TESTS_SUPPORT_THREADS_STARTED_TOGETHER_H_
#define VISTRAMA_TESTS_SUPPORT_THREADS_STARTED_TOGETHER_H_

#include <functional>
#include <latch>
#include <thread>
#include <vector>

namespace tesselo {
namespace testing_support {

// Starts `count` threads that wait until all of them run, then each calls
// body(i) with its index; returns once every thread has finished.
inline void RunThreadsTogether(int count, const std::function<void(int)>& body) {
  std::latch all_started(count);
  std::vector<std::thread> threads;
  threads.reserve(count);
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&all_started, &body, i] {
      all_started.arrive_and_wait();
      body(i);
    });
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_THREADS_STARTED_TOGETHER_H_
