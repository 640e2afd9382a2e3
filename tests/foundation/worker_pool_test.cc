#include "core/foundation/worker_pool.h"

#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/foundation/detached_thread.h"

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
