// The hosted instance with the real test plug-in loaded into this process:
// the test plays the engine's end of the frame transfer (it creates the
// two frame semaphores, owns the frame memory and takes the frames) and
// records what the instance asks of the bridge end. The plug-in's log shows
// every call it received.
#include "helper/npapi_instance_linux.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "helper/npapi_plugin.h"
#include "helper/test_plugin_session_fixture.h"
#include "helper/testplugin/test_plugin.h"
#include "helper/thread_queue_helper.h"
#include "host/flashbridge/ipc/helper_message_fields.h"
#include "host/flashbridge/ipc/ipc_names.h"
#include "host/flashbridge/ipc/named_semaphore.h"
#include "host/helper_session_fixture.h"

namespace tesselo {
namespace {

// Drives a hosted instance, loaded with the test plug-in, from creation to destruction and checks
// it from three sides: the lines the plug-in logs, the requests and opened pages that callbacks
// record, and the pixels left in frame memory. Calls on the instance go to the queue's thread
// through OnQueue, while the test body waits and compares on its own thread. A frame passes by two
// semaphores: the instance spends a FrameNeeded token to draw and posts FrameReady, and the test
// reads pixels between taking that frame and posting the next token. Semaphores must exist before
// Start, and the instance must be destroyed before its queue.
constexpr char kInstanceTestMovieUrl[] = "http://movies.test/dir/m.swf";

// A queue that forwards to the helper's queue and counts what waits in it.
class InstanceTestCountingQueue : public ThreadQueue {
 public:
  explicit InstanceTestCountingQueue(ThreadQueue* inner) : inner_(inner) {}
  bool Post(Task task) override {
    // Counted before the inner queue sees the task, since its thread could otherwise run the
    // wrapper and decrement first, taking the count below zero.
    const int now = ++waiting_;
    int most = most_.load();
    // A failed exchange reloads `most`, so the loop ends once this value is stored or another
    // thread has stored one at least as high. With most_ at 1 and a second task waiting, 2 > 1
    // stores 2.
    while (now > most && !most_.compare_exchange_weak(most, now)) {
    }
    ++posted_;
    return inner_->Post([this, task = std::move(task)] {
      // Decremented before the task runs, so the count covers tasks not yet started. A task that
      // posts itself again is then counted as one waiting, not two.
      --waiting_;
      task();
    });
  }
  bool IsCurrentThread() const override { return inner_->IsCurrentThread(); }
  // Neither this nor ProcessPending is forwarded; posted tasks run on the inner queue's thread
  // without them.
  void Wake() override {}
  void ProcessPending() override {}

  int most() const { return most_.load(); }
  int posted() const { return posted_.load(); }
  void ResetCounts() {
    // The peak restarts from what is waiting now, not from zero: with one task still queued at the
    // reset, one more post gives a peak of 2 but a posted count of 1.
    most_ = waiting_.load();
    posted_ = 0;
  }

 private:
  // Not owned. TearDown destroys the real queue while this wrapper still exists, so nothing may
  // post through it after that.
  ThreadQueue* const inner_;
  std::atomic<int> waiting_{0};
  std::atomic<int> most_{0};
  std::atomic<int> posted_{0};
};

// One call of the environment's request callback. The notify pointer is an opaque value that is
// only compared, never followed; it is null for the movie's own GET.
struct InstanceTestRequest {
  int32_t method = 0;
  std::string url;
  std::vector<uint8_t> body;
  void* notify = nullptr;
};
// One call of the environment's open_url callback; the instance id is checked in the callback and
// not kept.
struct InstanceTestOpen {
  std::string url;
  bool new_window = false;
};

// Each test builds at most one live instance at a time, always under the same id. MakeInstance
// alone leaves it created but not started, which is enough for tests that need no frames;
// StartWithFirstFrame goes on to a running one.
class NpapiInstanceLinuxTest : public testing_support::TestPluginSessionTest {
 protected:
  void TearDown() override {
    // The instance goes first and on its own thread, while the queue and the fixture members its
    // callbacks capture still exist. Tests that already destroyed it leave a null pointer here and
    // skip the step.
    if (instance_) OnQueue([&] { instance_.reset(); });
    queue_.reset();
    RemoveSemaphores();
    TestPluginSessionTest::TearDown();
  }

  NPAPIInstanceLinux::Environment Environment() {
    NPAPIInstanceLinux::Environment environment;
    // The instance posts through the counting wrapper but its streams post to the real queue, so
    // stream work never shows up in the counts.
    environment.queue = &counting_;
    environment.session_text = session_;
    environment.streams.queue = queue_.get();
    environment.streams.session_text = session_;
    environment.user_agent = [] { return std::string("Agent/2.0"); };
    // The recording callbacks capture the fixture and lock mutex_, because the test body reads the
    // same records from its own thread.
    environment.request = [this](int32_t id, int32_t method, const std::string& url,
                                 std::vector<uint8_t> body, void* notify) {
      EXPECT_EQ(id, kId);
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(InstanceTestRequest{method, url, std::move(body), notify});
    };
    environment.open_url = [this](int32_t id, const std::string& url, bool new_window) {
      EXPECT_EQ(id, kId);
      std::lock_guard<std::mutex> lock(mutex_);
      opens_.push_back(InstanceTestOpen{url, new_window});
    };
    environment.ready = [this](int32_t id) {
      EXPECT_EQ(id, kId);
      std::lock_guard<std::mutex> lock(mutex_);
      ++readies_;
    };
    return environment;
  }

  // The engine's semaphores: FrameReady 0, FrameNeeded 1.
  void CreateSemaphores() {
    // Starts at zero, so the first successful wait means that a frame really was handed over.
    ready_ = NamedSemaphore::CreateFresh(
        *InstanceObjectName(InstanceObject::kFrameReadySemaphore, session_, kId), 0);
    // Starts with one token, so the instance can draw its first frame unasked; each later frame
    // needs a Post from the test.
    needed_ = NamedSemaphore::CreateFresh(
        *InstanceObjectName(InstanceObject::kFrameNeededSemaphore, session_, kId), 1);
    // A fatal assertion leaves only this helper, not the test that called it, which is why
    // StartWithFirstFrame looks at HasFatalFailure afterwards.
    ASSERT_NE(ready_, nullptr);
    ASSERT_NE(needed_, nullptr);
  }
  void RemoveSemaphores() {
    // TearDown calls this after every test, also where no semaphore was created or the instance
    // has already removed the names, so the results are not looked at.
    NamedSemaphore::Remove(
        *InstanceObjectName(InstanceObject::kFrameReadySemaphore, session_, kId));
    NamedSemaphore::Remove(
        *InstanceObjectName(InstanceObject::kFrameNeededSemaphore, session_, kId));
  }

  // An instance created, sized and windowed as the bridge end does it, over
  // a frame memory of `bytes` (the frame's own size when 0).
  NPAPIInstanceLinux* MakeInstance(std::map<std::string, std::string> params, int32_t width,
                                   int32_t height, bool transparent, uint64_t bytes = 0) {
    // The 0xee fill makes bytes that nobody wrote recognisable. The instance keeps a pointer into
    // this vector, so an earlier instance must be gone before the storage is assigned again.
    frame_.assign(bytes != 0 ? bytes : ARGBBuffer::BytesFor(width, height), 0xee);
    params["wmode"] = transparent ? "transparent" : "opaque";
    return OnQueue([&]() -> NPAPIInstanceLinux* {
      auto made =
          std::make_unique<NPAPIInstanceLinux>(&plugin_, kInstanceTestMovieUrl, Environment());
      // Ownership moves into NewInstance below, so the raw pointer is kept for the later calls.
      // When NewInstance returns null it must not be used any more, hence the early return.
      NPAPIInstanceLinux* raw = made.get();
      raw->set_instance_id(kId);
      instance_ = plugin_.NewInstance(std::move(made), kHostedPluginMimeType, params);
      if (instance_ == nullptr) return nullptr;
      // The order matters: the size is checked against the buffer given here, and the window
      // passed on afterwards describes the drawable that results. A 16 x 16 frame needs 8 + 16 *
      // 16 * 4 = 1032 bytes, so 1028 make SetSize answer false.
      raw->SetFrameBuffer(frame_.data(), frame_.size());
      sized_ = raw->SetSize(width, height);
      raw->SetWindow(raw->GetPlatformWindow());
      raw->set_transparent(transparent);
      return raw;
    });
  }
  // An instance made over fresh semaphores, given `movie`, started, and its
  // first frame taken; null (the failure reported) when a step failed.
  NPAPIInstanceLinux* StartWithFirstFrame(int32_t width, int32_t height, bool transparent,
                                          const std::string& movie) {
    CreateSemaphores();
    // The semaphores have to be there before Start, which fails without them.
    if (HasFatalFailure()) return nullptr;
    NPAPIInstanceLinux* made = MakeInstance({}, width, height, transparent);
    EXPECT_NE(made, nullptr);
    if (made == nullptr) return nullptr;
    GiveMovie(movie);
    if (HasFatalFailure()) return nullptr;
    if (!OnQueue([&] { return made->Start(); })) {
      ADD_FAILURE() << "the instance did not start";
      return nullptr;
    }
    // Taking this frame leaves the instance without a token, so the frame memory stays still until
    // the test posts needed_.
    if (!TakeFrame()) {
      ADD_FAILURE() << "no first frame";
      return nullptr;
    }
    return made;
  }
  int Readies() {
    std::lock_guard<std::mutex> lock(mutex_);
    return readies_;
  }
  NPAPIInstanceLinux* instance() { return static_cast<NPAPIInstanceLinux*>(instance_.get()); }

  // The movie delivered as its stream would be (from memory here).
  void GiveMovie(const std::string& movie) {
    // The assertion inside ends only the lambda; callers that depend on the movie check
    // HasFatalFailure.
    OnQueue([&] {
      NPAPIStream::Environment streams;
      streams.queue = queue_.get();
      NPAPIStream* stream = NPAPIStream::OpenWithData(
          instance_->handle(), &plugin_, streams, std::vector<uint8_t>(movie.begin(), movie.end()),
          kInstanceTestMovieUrl, "text/plain", nullptr);
      ASSERT_NE(stream, nullptr);
      stream->Release();
    });
  }

  std::vector<std::string> LogStarting(const std::string& prefix) const {
    return testing_support::FileLinesStarting(logPath_, prefix);
  }

  // Takes the next frame the instance hands over (as a failure guard only,
  // within the patience); false when none came.
  bool TakeFrame() {
    const auto deadline = std::chrono::steady_clock::now() + testing_support::kPatience;
    // Each successful TryWait uses up one FrameReady post, so two calls cannot succeed on the same
    // frame. Polling keeps a missing frame from hanging the test.
    while (!ready_->TryWait()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }
  uint32_t Pixel(int32_t width, int32_t x, int32_t y) const {
    uint32_t value;
    // Pixels start after an 8-byte header and rows have no padding: at width 200, the point (6, 6)
    // lies at 8 + (6 * 200 + 6) * 4 = 4832. Read it only between TakeFrame and the next needed_
    // Post, when the instance is not drawing. The copy avoids a misaligned read.
    std::memcpy(&value, frame_.data() + 8 + (static_cast<size_t>(y) * width + x) * 4, 4);
    return value;
  }
  // Waits a fixed span of wall time on a condition nobody signals.
  static void WaitFor(std::chrono::milliseconds span) {
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock<std::mutex> lock(mutex);
    const auto until = std::chrono::steady_clock::now() + span;
    // The predicate looks at the clock again, so a spurious wakeup cannot shorten the span.
    never.wait_until(lock, until, [until] { return std::chrono::steady_clock::now() >= until; });
  }

  // Part of both semaphore names and checked in every callback, so a call made for another
  // instance would show.
  static constexpr int32_t kId = 42;
  // Reads queue_ while the fixture is being constructed, so the base class must have made the
  // queue by then, before SetUp runs.
  InstanceTestCountingQueue counting_{queue_.get()};
  std::vector<uint8_t> frame_;
  // What SetSize answered in the latest MakeInstance.
  bool sized_ = false;
  std::unique_ptr<NamedSemaphore> ready_;
  std::unique_ptr<NamedSemaphore> needed_;

  std::mutex mutex_;
  std::vector<InstanceTestRequest> requests_;  // Guarded by mutex_.
  std::vector<InstanceTestOpen> opens_;        // Guarded by mutex_.
  int readies_ = 0;                            // Guarded by mutex_.
};

TEST_F(NpapiInstanceLinuxTest, DrawableAndWindowHaveTheMovieSize) {
  struct Case {
    const char* what;
    int32_t width, height;
    uint64_t bytes;  // 0: the frame's own size
    bool sized;
    std::string set_window;
  };
  // The clip is logged as top, left, bottom, right, so 320 x 240 ends in 240,320. Its sides hold
  // 16 bits, so a width of 100000 becomes 100000 - 65536 = 34464 there, while the window keeps the
  // full width and a row has 100000 * 4 = 400000 bytes. A width of -5 is passed on as 0, with the
  // height of 10 unchanged.
  const Case cases[] = {
      {"320 x 240: 1280 bytes a row", 320, 240, 0, true,
       "NPP_SetWindow x=0 y=0 width=320 height=240 clip=0,0,240,320 type=2 "
       "drawable=320x240/1280 window=set"},
      {"100000 x 1: the clip in 16 bits", 100000, 1, 0, true,
       "NPP_SetWindow x=0 y=0 width=100000 height=1 clip=0,0,1,34464 type=2 "
       "drawable=100000x1/400000 window=set"},
      {"a buffer one pixel short: no drawable, no window", 16, 16, 8 + 16 * 16 * 4 - 4, false,
       "NPP_SetWindow x=0 y=0 width=16 height=16 clip=0,0,16,16 type=2 drawable=0x0/0 "
       "window=null"},
      {"a negative side", -5, 10, 64, false,
       "NPP_SetWindow x=0 y=0 width=0 height=10 clip=0,0,10,0 type=2 drawable=0x0/0 "
       "window=null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearLog();
    NPAPIInstanceLinux* made = MakeInstance({}, c.width, c.height, false, c.bytes);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(sized_, c.sized);
    // Comparing the whole vector also proves that the plug-in got exactly one window call, which
    // is why the log is cleared for each case.
    EXPECT_EQ(LogStarting("NPP_SetWindow"), std::vector<std::string>{c.set_window});
    // Without the preload there is no highlight registration.
    EXPECT_FALSE(made->hilite_registered());
    if (c.sized) {
      // The drawable points straight into the shared frame memory, just past its 8-byte header; no
      // copy lies between the plug-in and the engine.
      EXPECT_EQ(made->GetPlatformWindow()->pixels, reinterpret_cast<uint32_t*>(frame_.data() + 8));
      // Activated (the active bit), then focused, before the window record.
      const std::vector<std::string> events = LogStarting("NPP_HandleEvent");
      ASSERT_EQ(events.size(), 2u);
      // rfind with position 0 is a starts-with test; the rest of the line is left unchecked.
      EXPECT_EQ(events[0].rfind("NPP_HandleEvent what=8 message=0 v=-1 h=-1 modifiers=1 ", 0), 0u);
      EXPECT_EQ(events[1].rfind("NPP_HandleEvent what=31 ", 0), 0u);
    } else {
      // Nothing can be drawn.
      EXPECT_FALSE(OnQueue([&] { return made->DrawFrame(); }));
    }
    // Destroyed before the next round, because MakeInstance reassigns the frame memory this
    // instance points into.
    OnQueue([&] { instance_.reset(); });
  }
}

TEST_F(NpapiInstanceLinuxTest, FirstIdleSendsANullAndOneUpdateLaterOnesNullOnly) {
  NPAPIInstanceLinux* made = MakeInstance({}, 32, 32, false);
  ASSERT_NE(made, nullptr);
  ClearLog();
  OnQueue([&] {
    // The instance was never started, so these three calls are the only idles. They give four
    // events: a null and an update from the first, then one null each.
    for (int i = 0; i < 3; ++i) made->Idle();
  });
  std::vector<uint16_t> kinds;
  for (const std::string& line : LogStarting("NPP_HandleEvent")) {
    // The offset 5 skips "what=", and stoi stops at the space after the number.
    kinds.push_back(static_cast<uint16_t>(std::stoi(line.substr(line.find("what=") + 5))));
  }
  EXPECT_EQ(kinds,
            (std::vector<uint16_t>{kNPNullEvent, kNPUpdateEvent, kNPNullEvent, kNPNullEvent}));
}

TEST_F(NpapiInstanceLinuxTest, FramesFlowThroughTheSemaphoresWhiteOpeningFramesHeldBack) {
  CreateSemaphores();
  NPAPIInstanceLinux* made = MakeInstance({}, 200, 40, false);
  ASSERT_NE(made, nullptr);
  GiveMovie("frames=3\nwhiteframes=2\nbackground=ff102030\nforeground=ffc0c0c0\n");
  // Clearing before Start makes draws[0] below the first draw of the run.
  ClearLog();
  ASSERT_TRUE(OnQueue([&] { return made->Start(); }));
  // The movie's GET went first.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].method, kRequestMethodGet);
    EXPECT_EQ(requests_[0].url, kInstanceTestMovieUrl);
    EXPECT_EQ(requests_[0].notify, nullptr);
  }
  for (int32_t number = 1; number <= 3; ++number) {
    SCOPED_TRACE(number);
    ASSERT_TRUE(TakeFrame());
    // The blocks of the frame number (bit i at x = 4 + 8 i), on the
    // movie's background; never a white frame.
    for (int bit = 0; bit < 2; ++bit) {
      // The samples at x = 6 and 14 fall inside the blocks that begin at 4 and 12. Frame 1 is
      // binary 01, so only the first block is lit; frame 2 is 10, only the second; frame 3 is 11,
      // both.
      EXPECT_EQ(Pixel(200, 6 + 8 * bit, 6), ((number >> bit) & 1) ? 0xffc0c0c0u : 0xff102030u);
    }
    EXPECT_EQ(Pixel(200, 100, 30), 0xff102030u);
    // Ready is reported once for the run, not once per frame.
    EXPECT_EQ(Readies(), 1);
    // The token goes back only after the pixels were read, as the instance may overwrite the
    // memory from then on. None follows the third frame.
    if (number < 3) {
      ASSERT_TRUE(needed_->Post());
    }
  }
  // Stopping on the queue's thread ends the drawing before the log is read.
  OnQueue([&] { made->Stop(); });
  std::vector<std::string> draws = LogStarting("draw ");
  // Two white draws and the three frames taken above make at least five.
  ASSERT_GE(draws.size(), 5u);
  // The first idle's update drew the first white frame, the first frame
  // step the second; neither was handed over.
  EXPECT_EQ(draws[0], "draw frame=white hilited=0");
  EXPECT_EQ(draws[1], "draw frame=white hilited=0");
  EXPECT_EQ(draws[2], "draw frame=1 hilited=0");
  EXPECT_EQ(Readies(), 1);
}

TEST_F(NpapiInstanceLinuxTest, TransparentAreaIsClearedBeforeEachUpdateAndShownAtOnce) {
  // A white stage of 20 x 20: white counts for a transparent movie.
  NPAPIInstanceLinux* made = StartWithFirstFrame(
      40, 40, true, "size=20x20\nbackground=ffffffff\nforeground=ffffffff\nframes=1\n");
  // An opaque movie would have this white frame held back and StartWithFirstFrame would fail, so
  // getting here already shows that a transparent one is handed over at once.
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(Pixel(40, 10, 15), 0xffffffffu);
  // Outside the stage: cleared by the helper, not the 0xee fill.
  EXPECT_EQ(Pixel(40, 30, 30), 0u);
  // This point is within the stage's width but below its height, so clearing must cover the strip
  // under the stage as well as the part beside it.
  EXPECT_EQ(Pixel(40, 0, 39), 0u);
  EXPECT_EQ(Readies(), 1);
}

TEST_F(NpapiInstanceLinuxTest, WithoutTheTokenTheStepWaitsForTheNextTickAndIdlesDoNotPile) {
  // The first frame used up the only token, and none is posted until the end of the test.
  NPAPIInstanceLinux* made = StartWithFirstFrame(32, 32, false, "frames=0\n");
  ASSERT_NE(made, nullptr);
  // The engine takes nothing more: the plug-in asks for a redraw at every
  // tick, and the step without the token must wait for the next tick, not
  // queue itself again at once.
  counting_.ResetCounts();
  WaitFor(std::chrono::milliseconds(500));
  // About 30 ticks of at most one Idle and one frame step each; a step that
  // re-queued itself would post thousands.
  EXPECT_LT(counting_.posted(), 200);
  // No token, no frame: the ticks so far must not have handed anything over.
  EXPECT_FALSE(ready_->TryWait());

  // The task thread stalls: the worker keeps at most one Idle waiting.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> holding;
  // Posted to the real queue rather than the counting one, so the stalling task itself is in
  // neither count.
  ASSERT_TRUE(queue_->Post([released, &holding] {
    holding.set_value();
    released.wait();
  }));
  // Waits until the task thread is really held; resetting the counts earlier could let tasks still
  // run and blur them.
  holding.get_future().wait();
  counting_.ResetCounts();
  WaitFor(std::chrono::milliseconds(300));
  // About 18 ticks: one Idle posted at most (none when one already waited),
  // besides a frame step queued before the stall.
  EXPECT_LE(counting_.posted(), 1);
  // Two at most: a frame step left from before the stall, which the reset keeps in the peak, and
  // one Idle.
  EXPECT_LE(counting_.most(), 2);
  release.set_value();
  // The engine's token comes back: the next tick draws and hands over.
  ASSERT_TRUE(needed_->Post());
  EXPECT_TRUE(TakeFrame());
}

TEST_F(NpapiInstanceLinuxTest, LinkTargetsOpenOnlyWebPages) {
  NPAPIInstanceLinux* made = MakeInstance({}, 16, 16, false);
  ASSERT_NE(made, nullptr);
  NPNetscapeFuncs* browser = NPAPIBrowserFuncs();
  struct Case {
    const char* what;
    bool post;
    const char* url;
    const char* target;
    NPError answer;
    std::optional<InstanceTestOpen> opened;
  };
  // The answer and the effect are checked apart because they can disagree: _self is answered with
  // an error, yet its page is opened. The movie lies in /dir/, so page.html resolves to
  // /dir/page.html for a GET, whereas a POST keeps p.html as it is and opens nothing.
  const Case cases[] = {
      {"_blank: both flags", false, "https://a.test/x", "_blank", NPERR_NO_ERROR,
       InstanceTestOpen{"https://a.test/x", true}},
      {"_new: both flags", false, "http://a.test/y", "_new", NPERR_NO_ERROR,
       InstanceTestOpen{"http://a.test/y", true}},
      {"_self: sent, answers 9", false, "http://a.test/z", "_self", NPERR_INVALID_PARAM,
       InstanceTestOpen{"http://a.test/z", false}},
      {"a named frame", false, "http://a.test/w", "side", NPERR_NO_ERROR,
       InstanceTestOpen{"http://a.test/w", false}},
      {"relative, resolved against the movie", false, "page.html", "_blank", NPERR_NO_ERROR,
       InstanceTestOpen{"http://movies.test/dir/page.html", true}},
      {"javascript: with a target: nothing", false, "javascript:go()", "_blank", NPERR_NO_ERROR,
       std::nullopt},
      {"file: never opens", false, "file:///etc/passwd", "_blank", NPERR_NO_ERROR, std::nullopt},
      {"POST to a target: the URL as given", true, "https://s.test/p", "_blank", NPERR_NO_ERROR,
       InstanceTestOpen{"https://s.test/p", true}},
      {"POST to a target, relative: not resolved, so nothing", true, "p.html", "_blank",
       NPERR_NO_ERROR, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // This scope must close before the call below: the recording callbacks lock the same mutex
      // on the queue's thread, and holding it here would deadlock.
      std::lock_guard<std::mutex> lock(mutex_);
      opens_.clear();
      requests_.clear();
    }
    const NPError answer = OnQueue([&] {
      return c.post ? browser->posturl(made->handle(), c.url, c.target, 4, "a=1\n", 0)
                    : browser->geturl(made->handle(), c.url, c.target);
    });
    EXPECT_EQ(answer, c.answer);
    std::lock_guard<std::mutex> lock(mutex_);
    // A target never makes a request.
    EXPECT_TRUE(requests_.empty());
    // Fatal, so that opens_[0] is not read from an empty vector.
    ASSERT_EQ(opens_.size(), c.opened ? 1u : 0u);
    if (c.opened) {
      EXPECT_EQ(opens_[0].url, c.opened->url);
      EXPECT_EQ(opens_[0].new_window, c.opened->new_window);
    }
  }
}

TEST_F(NpapiInstanceLinuxTest, JavascriptWithoutTargetIsAnsweredFromMemory) {
  NPAPIInstanceLinux* made = MakeInstance({}, 16, 16, false);
  ASSERT_NE(made, nullptr);
  ClearLog();
  const NPError answer = OnQueue([&] {
    return NPAPIBrowserFuncs()->geturlnotify(made->handle(), "javascript:window.location", nullptr,
                                             reinterpret_cast<void*>(9));
  });
  EXPECT_EQ(answer, NPERR_NO_ERROR);
  const std::vector<std::string> streams = LogStarting("NPP_NewStream");
  ASSERT_EQ(streams.size(), 1u);
  // The stream's end is the length of the answer: 28 characters of movie URL and 22 of the suffix
  // make 50.
  EXPECT_EQ(streams[0].rfind("NPP_NewStream url=javascript:window.location end=50 ", 0), 0u)
      << streams[0];
  std::string bytes;
  // The text may reach the plug-in in several writes, so their logged bytes are joined before
  // comparing.
  for (const std::string& line : LogStarting("NPP_Write ")) {
    bytes += line.substr(line.find("bytes=") + 6);
  }
  const std::string text = std::string(kInstanceTestMovieUrl) + "__flashplugin_unique__";
  std::string hex;
  for (unsigned char ch : text) {
    static const char kDigits[] = "0123456789abcdef";
    // The plug-in logs bytes as lower-case hex, high digit first: 'h' is 0x68 and gives "68". The
    // unsigned type keeps the index within 0 to 15.
    hex += kDigits[ch >> 4];
    hex += kDigits[ch & 15];
  }
  EXPECT_EQ(bytes, hex);
  EXPECT_EQ(LogStarting("NPP_URLNotify"),
            std::vector<std::string>{"NPP_URLNotify url=javascript:window.location reason=0 "
                                     "notify=9"});
  std::lock_guard<std::mutex> lock(mutex_);
  // The answer was made inside the helper, so the engine was asked for nothing.
  EXPECT_TRUE(requests_.empty());
}

TEST_F(NpapiInstanceLinuxTest, RequestsAreRelayedResolvedAndBoundedFilePostsRefused) {
  NPAPIInstanceLinux* made = MakeInstance({}, 16, 16, false);
  ASSERT_NE(made, nullptr);
  const std::string body4096(4096, 'b');
  const std::string body4097(4097, 'b');
  char path[] = "/tmp/npapi_instance_post_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The file exists and has content, so the refusals below cannot come from a missing file.
  ASSERT_EQ(write(fd, "secret", 6), 6);
  close(fd);
  const std::string file_url = std::string("file://") + path;
  struct Case {
    const char* what;
    bool post;
    std::string url;
    std::string body;
    bool file;
    NPError answer;
    std::string relayed;  // empty: nothing relayed
  };
  // Sizes sit on both sides of the limit: 4096 bytes are relayed, 4097 refused. With the file flag
  // set, the body holds the file's URL instead of the data to send. "/post" resolves against the
  // host, not against the movie's /dir/.
  const Case cases[] = {
      {"GET, relative", false, "data.txt", "", false, NPERR_NO_ERROR,
       "http://movies.test/dir/data.txt"},
      {"GET, absolute", false, "https://x.test/a?b=1", "", false, NPERR_NO_ERROR,
       "https://x.test/a?b=1"},
      {"GET of a URL the record would cut", false, "http://x.test/" + std::string(3000, 'a'), "",
       false, NPERR_GENERIC_ERROR, ""},
      {"GET of bytes that are not UTF-8", false, "http://x.test/\xff\xfe", "", false,
       NPERR_GENERIC_ERROR, ""},
      {"POST of 4096 bytes", true, "/post", body4096, false, NPERR_NO_ERROR,
       "http://movies.test/post"},
      {"POST of 4097 bytes", true, "/post", body4097, false, NPERR_GENERIC_ERROR, ""},
      {"POST of a file the movie names", true, "/post", file_url, true, NPERR_GENERIC_ERROR, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.clear();
    }
    const NPError answer = OnQueue([&] {
      NPNetscapeFuncs* browser = NPAPIBrowserFuncs();
      return c.post ? browser->posturlnotify(made->handle(), c.url.c_str(), nullptr,
                                             static_cast<uint32_t>(c.body.size()), c.body.data(),
                                             c.file ? 1 : 0, reinterpret_cast<void*>(5))
                    : browser->geturlnotify(made->handle(), c.url.c_str(), nullptr,
                                            reinterpret_cast<void*>(5));
    });
    EXPECT_EQ(answer, c.answer);
    std::lock_guard<std::mutex> lock(mutex_);
    ASSERT_EQ(requests_.size(), c.relayed.empty() ? 0u : 1u);
    if (!c.relayed.empty()) {
      EXPECT_EQ(requests_[0].url, c.relayed);
      EXPECT_EQ(requests_[0].method, c.post ? kRequestMethodPost : kRequestMethodGet);
      // A GET must arrive with an empty body; a POST must arrive byte for byte.
      EXPECT_EQ(std::string(requests_[0].body.begin(), requests_[0].body.end()),
                c.post ? c.body : "");
      EXPECT_EQ(requests_[0].notify, reinterpret_cast<void*>(5));
    }
  }
  // With a target too, a file post is refused before anything else.
  EXPECT_EQ(OnQueue([&] {
              return NPAPIBrowserFuncs()->posturl(made->handle(), "https://s.test/p", "_blank",
                                                  static_cast<uint32_t>(file_url.size()),
                                                  file_url.data(), 1);
            }),
            NPERR_GENERIC_ERROR);
  unlink(path);
  std::lock_guard<std::mutex> lock(mutex_);
  // opens_ is not cleared in this test, so this covers every case above as well as the file post
  // with a target.
  EXPECT_TRUE(opens_.empty());
}

TEST_F(NpapiInstanceLinuxTest, FileUrlsBecomeLocalPathsWithoutAMountPrefix) {
  // The empty host means this machine, and %20 is decoded to a space. A URL that names another
  // host gives an empty path.
  EXPECT_EQ(NPAPIInstanceLinux::FileUrlToLocalPath(u"file:///home/a/b%20c.txt"),
            u"/home/a/b c.txt");
  EXPECT_EQ(NPAPIInstanceLinux::FileUrlToLocalPath(u"file://otherhost/x"), u"");
}

TEST_F(NpapiInstanceLinuxTest, UserAgentIsAskedOnceAndCached) {
  NPAPIInstanceLinux* made = MakeInstance({}, 16, 16, false);
  ASSERT_NE(made, nullptr);
  const std::string first = OnQueue([&] { return std::string(made->UserAgent()); });
  // This text comes from the user_agent callback set up in Environment.
  EXPECT_EQ(first, "Agent/2.0");
  EXPECT_EQ(OnQueue([&] { return made->UserAgent(); }), OnQueue([&] { return made->UserAgent(); }));
}

TEST_F(NpapiInstanceLinuxTest, NothingReachesThePluginOnceStopped) {
  NPAPIInstanceLinux* made = StartWithFirstFrame(32, 32, false, "frames=0\n");
  ASSERT_NE(made, nullptr);
  // With a token available, a missing frame step later can only be due to the stop, not to the
  // semaphore.
  ASSERT_TRUE(needed_->Post());
  // Stopped with work still queued behind it (an Idle, a frame step, an
  // event): each entry finds the instance stopped.
  OnQueue([&] {
    EXPECT_TRUE(made->Stop());
    // Cleared after Stop, so whatever the stop itself logged does not count against the empty log
    // expected below.
    ClearLog();
    NPEventRecord click{};
    click.what = kNPMouseDownEvent;
    EXPECT_FALSE(made->Idle());
    // This call and invalidaterect return nothing to check; the empty log stands for them.
    made->RenderIfNeeded();
    EXPECT_FALSE(made->SendEvent(click));
    EXPECT_FALSE(made->HandleEvent(&click));
    EXPECT_FALSE(made->DrawFrame());
    EXPECT_FALSE(made->SetWindow(made->GetPlatformWindow()));
    EXPECT_EQ(NPAPIBrowserFuncs()->geturl(made->handle(), "http://a.test/", nullptr),
              NPERR_GENERIC_ERROR);
    NPAPIBrowserFuncs()->invalidaterect(made->handle(), nullptr);
  });
  // Whatever was queued before the stop has run by now.
  OnQueue([] {});
  EXPECT_EQ(Log(), std::vector<std::string>{});
  // Destroying the instance, not stopping it, is the step after which the names are looked up.
  OnQueue([&] { instance_.reset(); });
  // Both names are gone once the instance is.
  EXPECT_EQ(NamedSemaphore::OpenExisting(
                *InstanceObjectName(InstanceObject::kFrameReadySemaphore, session_, kId)),
            nullptr);
  EXPECT_EQ(NamedSemaphore::OpenExisting(
                *InstanceObjectName(InstanceObject::kFrameNeededSemaphore, session_, kId)),
            nullptr);
}

TEST_F(NpapiInstanceLinuxTest, StartFailsWithoutTheEngineSemaphores) {
  NPAPIInstanceLinux* made = MakeInstance({}, 16, 16, false);
  ASSERT_NE(made, nullptr);
  // Fails because this test never creates the semaphores. The empty request list then shows that
  // the movie is not asked for when Start fails.
  EXPECT_FALSE(OnQueue([&] { return made->Start(); }));
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_TRUE(requests_.empty());
}

TEST_F(NpapiInstanceLinuxTest, ClickMovesTheMarkerAndOpensTheMovieLink) {
  NPAPIInstanceLinux* made = StartWithFirstFrame(
      64, 48, false, "frames=1\nbackground=ff000080\nlink=https://link.test/go\ntarget=_blank\n");
  ASSERT_NE(made, nullptr);
  // The background is seen here first, so the red found later can only come from the click.
  EXPECT_EQ(Pixel(64, 30, 20), 0xff000080u);
  NPEventRecord click{};
  click.what = kNPMouseDownEvent;
  click.whereH = 30;
  click.whereV = 20;
  EXPECT_TRUE(OnQueue([&] { return made->SendEvent(click); }));
  // Posted only after the click was handled: the instance had no token in between, so the next
  // frame must be drawn with the marker in place.
  ASSERT_TRUE(needed_->Post());
  // The next frame has the marker at the click's movie point.
  ASSERT_TRUE(TakeFrame());
  // The marker reaches at least two pixels right and down of the click, to (32, 22), and has ended
  // at (33, 23).
  EXPECT_EQ(Pixel(64, 30, 20), 0xffff0000u);
  EXPECT_EQ(Pixel(64, 32, 22), 0xffff0000u);
  EXPECT_EQ(Pixel(64, 33, 23), 0xff000080u);
  std::lock_guard<std::mutex> lock(mutex_);
  // One click opens the link exactly once, and the movie's _blank target arrives as a new window.
  ASSERT_EQ(opens_.size(), 1u);
  EXPECT_EQ(opens_[0].url, "https://link.test/go");
  EXPECT_TRUE(opens_[0].new_window);
}

}  // namespace
}  // namespace tesselo
