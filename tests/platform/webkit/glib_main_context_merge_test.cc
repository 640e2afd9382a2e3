// GLib's default main context run by the host's loop: its timeouts and its
// wake-ups from other threads reach the main thread through the loop's own
// passes, and the context is the loop thread's while merged.
#include "platform/linux/webkit/glib_main_context_merge.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/foundation/thread_queue.h"
#include "platform/linux/main_loop_linux.h"
#include "support/patience.h"

namespace tesselo {
namespace {

using testing_support::kPatienceSeconds;

// The probe needs a thread of its own: GLib lets the owning thread acquire a context again, so
// asking on the loop's thread would succeed even while merged. A successful acquire is released at
// once, leaving the context as it was.
bool GlibMergeOtherThreadTakesContext() {
  bool taken = false;
  std::thread other([&] {
    taken = g_main_context_acquire(g_main_context_default());
    if (taken) g_main_context_release(g_main_context_default());
  });
  other.join();
  return taken;
}

class GlibMergeTest : public ::testing::Test {
 protected:
  // The merge is process-wide, so it is undone here even after a failed assertion, and before
  // loop_ is destroyed.
  void TearDown() override { GlibMainContextMerge::Get()->Unmerge(); }
  MainLoopLinux loop_;
};

TEST_F(GlibMergeTest, ATimeoutFiresOnTheLoopThread) {
  ASSERT_TRUE(GlibMainContextMerge::Get()->MergeInto(&loop_));
  EXPECT_TRUE(GlibMainContextMerge::Get()->IsMerged());
  struct Seen {
    bool fired = false;
    bool onMain = false;
  } seen;
  g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        auto* s = static_cast<Seen*>(data);
        s->fired = true;
        s->onMain = ThreadQueue::Main()->IsCurrentThread();
        return G_SOURCE_REMOVE;
      },
      &seen);
  // Nothing of the loop's own would end its waits: GLib's timeout does.
  ASSERT_TRUE(loop_.RunUntil([&] { return seen.fired; }, kPatienceSeconds));
  EXPECT_TRUE(seen.onMain);
}

TEST_F(GlibMergeTest, ASourceAddedFromAnotherThreadWakesTheLoop) {
  ASSERT_TRUE(GlibMainContextMerge::Get()->MergeInto(&loop_));
  loop_.RunOnce(0.0);
  bool ran = false;
  std::thread other([&ran] {
    g_idle_add(
        [](gpointer data) -> gboolean {
          *static_cast<bool*>(data) = ThreadQueue::Main()->IsCurrentThread();
          return G_SOURCE_REMOVE;
        },
        &ran);
  });
  // Once joined, the idle source is attached, so its wake-up is already pending when the long pass
  // below begins.
  other.join();
  // A pass without limit: only GLib's wake-up descriptor can end it.
  loop_.RunOnce(kPatienceSeconds);
  // The wake-up may end the pass above before the idle callback is dispatched, so further passes
  // run until it has. A callback on the wrong thread leaves ran false and fails the test too.
  loop_.RunUntil([&] { return ran; }, kPatienceSeconds);
  EXPECT_TRUE(ran);
}

TEST_F(GlibMergeTest, TheContextIsTheLoopThreadsWhileMerged) {
  EXPECT_TRUE(GlibMergeOtherThreadTakesContext()) << "free before the merge";
  ASSERT_TRUE(GlibMainContextMerge::Get()->MergeInto(&loop_));
  EXPECT_TRUE(GlibMainContextMerge::Get()->MergeInto(&loop_)) << "again: already merged";
  EXPECT_FALSE(GlibMergeOtherThreadTakesContext());
  GlibMainContextMerge::Get()->Unmerge();
  EXPECT_FALSE(GlibMainContextMerge::Get()->IsMerged());
  EXPECT_TRUE(GlibMergeOtherThreadTakesContext()) << "given up";
  GlibMainContextMerge::Get()->Unmerge();
}

TEST_F(GlibMergeTest, NoMergeWhileAnotherThreadOwnsTheContext) {
  std::mutex mutex;
  std::condition_variable changed;
  bool owned = false;
  bool release = false;
  // GLib ties ownership to a thread, so this one both acquires and releases the context. Waiting
  // on the condition gives up the mutex but not the context, which stays owned during the merge
  // attempt.
  std::thread owner([&] {
    std::unique_lock<std::mutex> lock(mutex);
    owned = g_main_context_acquire(g_main_context_default());
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
    if (owned) g_main_context_release(g_main_context_default());
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return owned; });
  }
  EXPECT_FALSE(GlibMainContextMerge::Get()->MergeInto(&loop_));
  EXPECT_FALSE(GlibMainContextMerge::Get()->IsMerged());
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Set under the mutex, so the change cannot fall between the owner's check of the flag and its
    // wait, where the notification would be lost.
    release = true;
  }
  changed.notify_all();
  owner.join();
}

// Uses no fixture, because the loop must be destroyed inside the test while the fixture's loop_
// would live until after it. No Unmerge is called: the end of the inner scope alone has to end the
// merge and free the context.
TEST(GlibMergeLoopTest, EnsureMergedFindsTheInstalledLoopAndALoopThatGoesEndsIt) {
  {
    MainLoopLinux loop;
    ASSERT_TRUE(GlibMainContextMerge::Get()->EnsureMerged());
    EXPECT_TRUE(GlibMainContextMerge::Get()->IsMerged());
  }
  EXPECT_FALSE(GlibMainContextMerge::Get()->IsMerged()) << "the loop went";
  EXPECT_TRUE(GlibMergeOtherThreadTakesContext());
}

}  // namespace
}  // namespace tesselo
