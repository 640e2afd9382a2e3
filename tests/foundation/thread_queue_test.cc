#include "core/foundation/thread_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "core/foundation/async_timer.h"
#include "main_queue_pump.h"

namespace tesselo {
namespace {

// A queue whose wakes are counted and whose thread is the test's thread.
class CountingQueue : public ThreadQueue {
 public:
  bool IsCurrentThread() const override { return std::this_thread::get_id() == owner_; }
  void Wake() override { ++wakes; }

  std::atomic<int> wakes{0};

 private:
  const std::thread::id owner_ = std::this_thread::get_id();
};

TEST(ThreadQueue, ThreePostsFromAnotherThreadWakeOnceAndRunInOrder) {
  CountingQueue queue;
  std::vector<int> order;
  std::thread poster([&] {
    for (int i = 1; i <= 3; ++i) {
      EXPECT_TRUE(queue.Post([&order, &queue, i] {
        EXPECT_TRUE(queue.IsCurrentThread());
        order.push_back(i);
      }));
    }
  });
  poster.join();
  EXPECT_EQ(queue.wakes, 1);
  EXPECT_TRUE(order.empty());

  queue.ProcessPending();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(queue.wakes, 1);
}

TEST(ThreadQueue, TaskPostedWhileRunningWaitsForTheNextPassAndWakesAgain) {
  CountingQueue queue;
  std::vector<int> order;
  queue.Post([&] {
    order.push_back(1);
    queue.Post([&] { order.push_back(3); });
  });
  queue.Post([&] { order.push_back(2); });
  EXPECT_EQ(queue.wakes, 1);

  queue.ProcessPending();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(queue.wakes, 2);

  queue.ProcessPending();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(ThreadQueue, DestroyingDropsPendingTasksWithoutRunningThem) {
  auto held = std::make_shared<int>(0);
  bool ran = false;
  {
    CountingQueue queue;
    queue.Post([held, &ran] { ran = true; });
    EXPECT_EQ(held.use_count(), 2);
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(held.use_count(), 1);
}

// No main loop is installed in this program: the first caller's thread is
// the main thread and posted tasks wait until the queue is processed.
TEST(ThreadQueueMain, WithoutALoopTheFirstCallerIsMainAndTasksWait) {
  ThreadQueue* main_queue = ThreadQueue::Main();
  ASSERT_NE(main_queue, nullptr);
  EXPECT_EQ(main_queue, ThreadQueue::Main());
  EXPECT_TRUE(main_queue->IsCurrentThread());

  bool on_other_thread_is_main = true;
  std::thread other([&] {
    on_other_thread_is_main = main_queue->IsCurrentThread();
    main_queue->Post([] {});
  });
  other.join();
  EXPECT_FALSE(on_other_thread_is_main);

  int runs = 0;
  main_queue->Post([&] { ++runs; });
  EXPECT_EQ(runs, 0);
  main_queue->ProcessPending();
  EXPECT_EQ(runs, 1);
}

TEST(AsyncTimer, WithoutALoopATimerKeepsItsStateAndNeverFires) {
  int calls = 0;
  std::unique_ptr<AsyncTimer> timer = AsyncTimer::Create([&] { ++calls; }, false, 0.0);
  ASSERT_NE(timer, nullptr);
  EXPECT_FALSE(timer->IsRunning());
  timer->Start();
  EXPECT_TRUE(timer->IsRunning());
  timer->SetInterval(2.5);
  EXPECT_EQ(timer->GetInterval(), 2.5);
  timer->Stop();
  EXPECT_FALSE(timer->IsRunning());
  ThreadQueue::Main()->ProcessPending();
  EXPECT_EQ(calls, 0);
}

// Work that keeps posting more still times out: a busy queue is no progress
// towards the condition.
TEST(MainQueuePump, RunUntilTimesOutWhenEveryRoundPostsATask) {
  MainQueuePump pump;
  int rounds = 0;
  const auto start = std::chrono::steady_clock::now();
  const bool done = pump.RunUntil(
      [&rounds] {
        ++rounds;
        ThreadQueue::Main()->Post([] {});
        return false;
      },
      std::chrono::milliseconds(50));
  EXPECT_FALSE(done);
  EXPECT_GT(rounds, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, MainQueuePump::kPatience);
  pump.Drain();
}

// An object of the main thread handed to a worker in a MainThreadRef dies on
// the main thread, even when the worker drops the last reference.
TEST(MainThreadRef, ReleasesOnTheMainThreadWhoeverDropsTheLastCopy) {
  MainQueuePump pump;
  struct Probe {
    explicit Probe(std::thread::id* destroyed_on) : destroyedOn(destroyed_on) {}
    ~Probe() { *destroyedOn = std::this_thread::get_id(); }
    std::thread::id* destroyedOn;
  };
  std::thread::id destroyed_on;
  MainThreadRef<Probe> ref(std::make_shared<Probe>(&destroyed_on));
  std::thread worker([ref = std::move(ref)]() mutable {
    MainThreadRef<Probe> copy = ref;
    MainThreadRef<Probe> moved = std::move(ref);
    copy = MainThreadRef<Probe>();
    EXPECT_TRUE(moved);
  });
  worker.join();
  EXPECT_EQ(destroyed_on, std::thread::id());  // waits on the main queue
  pump.Drain();
  EXPECT_EQ(destroyed_on, std::this_thread::get_id());

  // Dropped on the main thread: released at once.
  destroyed_on = std::thread::id();
  MainThreadRef<Probe> here(std::make_shared<Probe>(&destroyed_on));
  here = MainThreadRef<Probe>();
  EXPECT_EQ(destroyed_on, std::this_thread::get_id());
}

}  // namespace
}  // namespace tesselo
