#include "core/foundation/worker_pool.h"

#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/detached_thread.h"
#include "core/foundation/thread_queue.h"
#include "foundation/main_queue_pump.h"
#include "support/patience.h"

namespace tesselo {
namespace {

constexpr auto kTimeout = std::chrono::seconds(20);

// Shared with the worker through a shared pointer, so a failed wait cannot
// leave the worker writing into a finished test's stack.
struct Latch {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;

  void Add() {
    std::lock_guard<std::mutex> lock(mutex);
    ++count;
    changed.notify_all();
  }
  bool WaitFor(int n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kTimeout, [&] { return count >= n; });
  }
};

TEST(WorkerPool, ThePoolsHaveTheirThreadCounts) {
  EXPECT_EQ(GetFeedWorkerPool()->thread_count(), 1);
  EXPECT_EQ(GetStoreWorkerPool()->thread_count(), 1);
  EXPECT_EQ(GetXsltWorkerPool()->thread_count(), 2);
  EXPECT_EQ(GetFeedWorkerPool(), GetFeedWorkerPool());
  EXPECT_NE(GetFeedWorkerPool(), GetStoreWorkerPool());
}

// The store pool relies on this for the order of saves.
TEST(WorkerPool, OneThreadPoolRunsTasksOneAfterAnotherInPostingOrder) {
  struct State {
    Latch done;
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
  };
  auto state = std::make_shared<State>();
  constexpr int kTasks = 200;
  for (int i = 0; i < kTasks; ++i) {
    GetStoreWorkerPool()->Post([state, i] {
      if (state->running.fetch_add(1) != 0) state->overlapped = true;
      {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->order.push_back(i);
      }
      state->running.fetch_sub(1);
      state->done.Add();
    });
  }
  ASSERT_TRUE(state->done.WaitFor(kTasks));
  EXPECT_FALSE(state->overlapped);
  std::lock_guard<std::mutex> lock(state->mutex);
  for (int i = 0; i < kTasks; ++i) ASSERT_EQ(state->order[i], i);
}

// Each task waits until the other has started: only two threads can finish.
TEST(WorkerPool, TwoThreadPoolRunsTwoTasksAtOnce) {
  auto started = std::make_shared<Latch>();
  auto finished = std::make_shared<Latch>();
  for (int i = 0; i < 2; ++i) {
    GetXsltWorkerPool()->Post([started, finished] {
      started->Add();
      if (started->WaitFor(2)) finished->Add();
    });
  }
  EXPECT_TRUE(finished->WaitFor(2));
}

TEST(WorkerPool, TasksMayPostToPoolsIncludingTheirOwn) {
  auto done = std::make_shared<Latch>();
  GetFeedWorkerPool()->Post([done] {
    GetFeedWorkerPool()->Post([done] { done->Add(); });
    GetStoreWorkerPool()->Post([done] { done->Add(); });
  });
  EXPECT_TRUE(done->WaitFor(2));
}

// Pools of their own, so that no other test's tasks are counted: a pool is
// never destroyed.
WorkerPool* OwnPool(int threads) { return new WorkerPool(threads); }

constexpr double kPatience = testing_support::kPatienceSeconds;

// Sleeps `ms` in the task, and again in the destructor of what it holds: the
// pool is idle only once both have ended.
struct SlowCapture {
  std::shared_ptr<std::atomic<int>> ended;
  ~SlowCapture() {
    if (!ended) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ended->fetch_add(1);
  }
};

TEST(WorkerPoolWaitUntilIdle, IdlePoolReturnsAtOnce) {
  static WorkerPool* const pool = OwnPool(1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(pool->WaitUntilIdle(0));
  EXPECT_TRUE(pool->WaitUntilIdle(kPatience));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(WorkerPoolWaitUntilIdle, WaitsForQueuedRunningAndTaskPostedTasks) {
  static WorkerPool* const one = OwnPool(1);
  static WorkerPool* const two = OwnPool(2);
  for (WorkerPool* pool : {one, two}) {
    SCOPED_TRACE(pool->thread_count());
    auto ended = std::make_shared<std::atomic<int>>(0);
    auto slow = [ended] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ended->fetch_add(1);
    };
    // Running, queued behind it, posted by a task, and one whose captures take
    // their time to go.
    pool->Post(slow);
    pool->Post(slow);
    pool->Post([pool, slow] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      pool->Post([pool, slow] { pool->Post(slow); });
    });
    auto capture = std::make_shared<SlowCapture>();
    capture->ended = ended;
    pool->Post([capture = std::move(capture)] {});
    EXPECT_TRUE(pool->WaitUntilIdle(kPatience));
    EXPECT_EQ(ended->load(), 4);
  }
}

TEST(WorkerPoolWaitUntilIdle, TimesOutWhileATaskStillRuns) {
  static WorkerPool* const pool = OwnPool(1);
  auto release = std::make_shared<Latch>();
  auto ended = std::make_shared<Latch>();
  pool->Post([release, ended] {
    release->WaitFor(1);
    ended->Add();
  });
  pool->Post([] {});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(pool->WaitUntilIdle(0.2));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_FALSE(pool->WaitUntilIdle(0));
  release->Add();
  EXPECT_TRUE(pool->WaitUntilIdle(kPatience));
  EXPECT_EQ(ended->count, 1);
}

// The main thread waits without running its queue: tasks that post to it
// still end, and what they posted runs on the main thread's next pass. A task
// that waits for the main thread makes the wait time out rather than hang.
TEST(WorkerPoolWaitUntilIdle, WorkersPostingToTheMainQueueDoNotHangIt) {
  MainQueuePump pump;
  static WorkerPool* const pool = OwnPool(1);
  int ran_on_main = 0;
  for (int i = 0; i < 3; ++i) {
    pool->Post([&ran_on_main] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ThreadQueue::Main()->Post([&ran_on_main] { ++ran_on_main; });
    });
  }
  EXPECT_TRUE(pool->WaitUntilIdle(kPatience));
  EXPECT_EQ(ran_on_main, 0);
  pump.Drain();
  EXPECT_EQ(ran_on_main, 3);

  auto answered = std::make_shared<Latch>();
  auto gave_up = std::make_shared<Latch>();
  pool->Post([answered, gave_up] {
    ThreadQueue::Main()->Post([answered] { answered->Add(); });
    if (!answered->WaitFor(1)) gave_up->Add();
  });
  EXPECT_FALSE(pool->WaitUntilIdle(0.2));
  EXPECT_TRUE(pump.RunUntil([&] { return answered->count == 1; }));
  EXPECT_TRUE(pool->WaitUntilIdle(kPatience));
  EXPECT_EQ(gave_up->count, 0);
}

// What a thread sees of its locale: the character set and how it prints a
// number.
struct LocaleView {
  std::string codeset;
  bool privateLocale = false;
};

LocaleView ViewThisThreadsLocale() {
  LocaleView view;
  view.codeset = nl_langinfo(CODESET);
  view.privateLocale = uselocale(static_cast<locale_t>(0)) != LC_GLOBAL_LOCALE;
  return view;
}

class CLocaleOnEngineThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* previous = setlocale(LC_ALL, nullptr);
    previous_ = previous ? previous : "C";
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "de_DE.UTF-8"}) {
      if (setlocale(LC_ALL, name) != nullptr) {
        processCodeset_ = nl_langinfo(CODESET);
        if (processCodeset_ != cCodeset_) return;
      }
    }
    setlocale(LC_ALL, previous_.c_str());
    GTEST_SKIP() << "no locale other than C/POSIX is installed";
  }
  void TearDown() override { setlocale(LC_ALL, previous_.c_str()); }

  std::string previous_;
  std::string processCodeset_;
  const std::string cCodeset_ = [] {
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    std::string codeset = nl_langinfo_l(CODESET, c);
    freelocale(c);
    return codeset;
  }();
};

TEST_F(CLocaleOnEngineThreads, PoolTaskRunsWithThePrivateCLocale) {
  ASSERT_NE(ViewThisThreadsLocale().codeset, cCodeset_);
  struct State {
    Latch done;
    LocaleView view;
  };
  auto state = std::make_shared<State>();
  GetFeedWorkerPool()->Post([state] {
    state->view = ViewThisThreadsLocale();
    state->done.Add();
  });
  ASSERT_TRUE(state->done.WaitFor(1));
  EXPECT_EQ(state->view.codeset, cCodeset_);
  EXPECT_TRUE(state->view.privateLocale);
  EXPECT_EQ(ViewThisThreadsLocale().codeset, processCodeset_);
}

TEST_F(CLocaleOnEngineThreads, DetachedThreadRunsWithThePrivateCLocale) {
  struct State {
    Latch done;
    LocaleView view;
  };
  auto state = std::make_shared<State>();
  ASSERT_TRUE(StartDetachedThread([state] {
    state->view = ViewThisThreadsLocale();
    state->done.Add();
  }));
  ASSERT_TRUE(state->done.WaitFor(1));
  EXPECT_EQ(state->view.codeset, cCodeset_);
  EXPECT_TRUE(state->view.privateLocale);
}

TEST(StartDetachedThread, RunsTheFunctionWithItsArgument) {
  struct State {
    Latch done;
    int value = 0;
  };
  // Static: the thread may still be leaving Add() when the wait returns.
  static State state;
  static int runs = 0;
  ++runs;
  ASSERT_TRUE(StartDetachedThread(
      [](void* argument) {
        auto* s = static_cast<State*>(argument);
        s->value = 41 + runs;
        s->done.Add();
      },
      &state));
  ASSERT_TRUE(state.done.WaitFor(runs));
  EXPECT_EQ(state.value, 41 + runs);
}

}  // namespace
}  // namespace tesselo
