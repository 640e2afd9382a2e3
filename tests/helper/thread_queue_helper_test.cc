// The helper's task queue through its real worker thread.
#include "helper/thread_queue_helper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/patience.h"

namespace tesselo {
namespace {

constexpr auto kQueuePatience =
    std::chrono::seconds(static_cast<int>(testing_support::kPatienceSeconds));

// What the tasks of one test saw, and a way to wait for it.
class QueueHelperLog {
 public:
  void Add(int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_.push_back(value);
    changed_.notify_all();
  }
  std::vector<int> WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, kQueuePatience, [&] { return values_.size() >= count; });
    return values_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> values_;
};

// A gate a task waits at until the test opens it.
class QueueHelperGate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, kQueuePatience, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

TEST(ThreadQueueHelperTest, AbstractQueueQueuesNothing) {
  struct Abstract : ThreadQueueHelper {
    void Stop() override {}
  } queue;
  bool ran = false;
  EXPECT_FALSE(queue.Post([&] { ran = true; }));
  EXPECT_FALSE(queue.IsCurrentThread());
  queue.ProcessPending();
  EXPECT_FALSE(ran);
}

TEST(ThreadQueueHelperTest, RunsInPostingOrderOnTheWorkerOnly) {
  ThreadQueueHelperLinux queue;
  QueueHelperLog log;
  std::atomic<bool> off_worker{false};
  EXPECT_FALSE(queue.IsCurrentThread());
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(queue.Post([&, i] {
      if (!queue.IsCurrentThread()) off_worker = true;
      log.Add(i);
    }));
  }
  const std::vector<int> seen = log.WaitFor(50);
  ASSERT_EQ(seen.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i);
  EXPECT_FALSE(off_worker.load());
  // Another thread is not the worker either.
  bool other = true;
  std::thread([&] { other = queue.IsCurrentThread(); }).join();
  EXPECT_FALSE(other);
}

TEST(ThreadQueueHelperTest, TaskPostedWhileOthersRunRunsRightAfterThem) {
  ThreadQueueHelperLinux queue;
  QueueHelperLog log;
  QueueHelperGate gate;
  queue.Post([&] {
    gate.Wait();
    log.Add(1);
  });
  queue.Post([&] {
    log.Add(2);
    // Posted from a task: runs in the next pass without another post.
    queue.Post([&] { log.Add(4); });
  });
  queue.Post([&] { log.Add(3); });
  gate.Open();
  EXPECT_EQ(log.WaitFor(4), (std::vector<int>{1, 2, 3, 4}));
}

TEST(ThreadQueueHelperTest, StopRunsWhatIsPendingAndDropsLaterPosts) {
  QueueHelperLog log;
  QueueHelperGate gate;
  auto queue = std::make_unique<ThreadQueueHelperLinux>();
  queue->Post([&] {
    gate.Wait();
    log.Add(1);
  });
  queue->Post([&] { log.Add(2); });
  queue->Stop();
  EXPECT_FALSE(queue->Post([&] { log.Add(3); }));
  gate.Open();
  EXPECT_EQ(log.WaitFor(2), (std::vector<int>{1, 2}));
  // Joined: the worker ended after its last pass, the late task never ran.
  queue.reset();
  EXPECT_EQ(log.WaitFor(2), (std::vector<int>{1, 2}));
}

TEST(ThreadQueueHelperTest, ProcessQueueIsOneAndRuns) {
  ThreadQueueHelperLinux* queue = ThreadQueueHelperLinux::Instance();
  EXPECT_EQ(queue, ThreadQueueHelperLinux::Instance());
  QueueHelperLog log;
  ASSERT_TRUE(queue->Post([&] { log.Add(queue->IsCurrentThread() ? 1 : 0); }));
  EXPECT_EQ(log.WaitFor(1), std::vector<int>{1});
}

}  // namespace
}  // namespace tesselo
