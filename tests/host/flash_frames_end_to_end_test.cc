// Frames end to end: the engine's bridge and relay in this process, the
// shipped helper started for real with the interposer preloaded, hosting
// the test plug-in, whose movies a loopback server serves. The test plays
// the Flash cell's part of the frame transfer (its owner creates the frame
// semaphores, takes the frames from the shared buffer and gives the token
// back).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "core/foundation/utf.h"
#include "core/foundation/weak_ptr.h"
#include "core/ui/flash_media_cell.h"
#include "host/bridge_receiver_task.h"
#include "host/flashbridge/http_request_mgr.h"
#include "host/flashbridge/ipc/named_semaphore.h"
#include "host/flashbridge/plugin_bridge_linux.h"
#include "host/helper_session_fixture.h"
#include "platform/linux/http_request_curl.h"
#include "platform/linux/main_loop_linux.h"
#include "support/file_lines.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"
#include "ui/fake_toolkit_owner.h"

namespace tesselo {
namespace {

constexpr int32_t kFramesE2eWidth = 64;
constexpr int32_t kFramesE2eHeight = 48;

class FramesE2eCell : public FlashMediaCell {
 public:
  FramesE2eCell() : FlashMediaCell(u"http://movies.test/m.swf", 64, 48, false) {}
  void SendEvent(const WindowEvent& event) override {}
};

// The cell's owner: it makes the frame semaphores when the instance is
// numbered, as the cell does, and removes their names when it goes.
class FramesE2eOwner final : public FlashInstanceOwner {
 public:
  explicit FramesE2eOwner(std::string session) : session_(std::move(session)) {}
  ~FramesE2eOwner() {
    if (!id) return;
    NamedSemaphore::Remove(
        *InstanceObjectName(InstanceObject::kFrameReadySemaphore, session_, *id));
    NamedSemaphore::Remove(
        *InstanceObjectName(InstanceObject::kFrameNeededSemaphore, session_, *id));
  }
  void OnInstanceNumbered(int32_t instance_id) override {
    id = instance_id;
    ready = NamedSemaphore::CreateFresh(
        *InstanceObjectName(InstanceObject::kFrameReadySemaphore, session_, instance_id), 0);
    needed = NamedSemaphore::CreateFresh(
        *InstanceObjectName(InstanceObject::kFrameNeededSemaphore, session_, instance_id), 1);
  }
  void SetFrameBuffer(SharedArray buffer) override { frame = buffer; }
  void DropFrameBuffer() override {
    frame = SharedArray();
    dropped = true;
  }
  FlashMediaCell* GetCell() override { return &cell; }
  ToolkitOwner* GetToolkitOwner() override { return &controller; }

  // The frame's pixel, copied as the engine's step copies it.
  uint32_t Pixel(int32_t x, int32_t y) const {
    uint32_t value = 0;
    if (frame) {
      std::memcpy(&value, frame.data + 8 + (static_cast<size_t>(y) * kFramesE2eWidth + x) * 4, 4);
    }
    return value;
  }

  std::optional<int32_t> id;
  std::unique_ptr<NamedSemaphore> ready;
  std::unique_ptr<NamedSemaphore> needed;
  SharedArray frame;
  bool dropped = false;
  FramesE2eCell cell;
  testing_support::FakeToolkitOwner controller;
  WeakPtrFactory<FlashInstanceOwner> weakFactory{this};

 private:
  const std::string session_;
};

class FlashFramesEndToEndTest : public testing_support::HelperSessionTest {
 protected:
  void SetUp() override {
    server_ = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& r) {
      std::lock_guard<std::mutex> lock(mutex_);
      served_.push_back(r.target);
      const auto movie = movies_.find(r.target);
      if (movie != movies_.end()) return LoopbackHttpServer::Response::Text(200, movie->second);
      return LoopbackHttpServer::Response::NotFound();
    });
    ASSERT_TRUE(server_->Start());
    logPath_ = temp_.File("plugin.log");
  }
  void TearDown() override {
    if (bridge_) StopBridge();
    server_->Stop();
    loop_.RunOnce(0.0);
    HelperSessionTest::TearDown();
  }

  void Serve(const std::string& path, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    movies_[path] = body;
  }
  bool Served(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(served_.begin(), served_.end(), path) != served_.end();
  }

  // The bridge running the shipped helper from its own folder.
  void StartBridge() {
    PluginBridge::Options options;
    options.registry_path = Utf8ToUtf16(temp_.File("helper_sessions"));
    options.helper_environment = {"VISTRAMA_TESTPLUGIN_LOG=" + logPath_};
    bridge_ = std::make_unique<PluginBridgeLinux>(options);
    std::string helper = VISTRAMA_TESSELO_HELPER;
    const std::string folder = helper.substr(0, helper.rfind('/'));
    bridge_->SetHost({[folder](const string16& name) { return Utf8ToUtf16(folder + "/") + name; },
                      [] { return string16(u"Agent/1.0"); }});
    HttpRequestMgr::Link link;
    PluginBridge* raw = bridge_.get();
    link.send = [raw](const HelperMessage& message) {
      raw->PostTask([raw, message] { raw->SendMessage(message); });
    };
    link.session_text = [raw] { return raw->GetSessionText(); };
    relay_ = std::make_unique<HttpRequestMgr>(std::move(link));
    bridge_->SetHttpRelay(relay_.get());
    ASSERT_TRUE(bridge_->Start());
    session_ = bridge_->GetSessionText();
    UseSession(session_);
  }
  void StopBridge() {
    RunOnReceiver([&] { bridge_->RequestHelperShutdown(); });
    loop_.RunUntil([&] { return bridge_->GetState() == PluginBridge::kStopped; },
                   testing_support::kPatienceSeconds);
    bridge_->SetHttpRelay(nullptr);
    bridge_.reset();
    relay_.reset();
    loop_.RunOnce(0.0);
  }

  bool RunOnReceiver(Task task) {
    return testing_support::RunOnBridgeReceiver(loop_, bridge_.get(), std::move(task));
  }

  // An owner with its instance numbered and created for the movie at `path`.
  std::unique_ptr<FramesE2eOwner> CreateInstance(const std::string& path) {
    auto owner = std::make_unique<FramesE2eOwner>(session_);
    const WeakPtr<FlashInstanceOwner> weak = owner->weakFactory.GetWeakPtr();
    EXPECT_TRUE(RunOnReceiver([&] { bridge_->RegisterInstance(weak); }));
    EXPECT_TRUE(
        loop_.RunUntil([&] { return owner->id.has_value(); }, testing_support::kPatienceSeconds));
    EXPECT_NE(owner->ready, nullptr);
    const int32_t id = owner->id.value_or(0);
    EXPECT_TRUE(RunOnReceiver([&] {
      EXPECT_TRUE(bridge_->CreateInstance(id, "application/x-shockwave-flash", server_->Url(path),
                                          kFramesE2eWidth, kFramesE2eHeight, false));
    }));
    return owner;
  }

  // The engine's frame step: takes the next frame (as a failure guard,
  // within the patience); false when none came.
  bool TakeFrame(FramesE2eOwner& owner) {
    return loop_.RunUntil([&] { return owner.ready->TryWait(); },
                          testing_support::kPatienceSeconds);
  }

  void Click(FramesE2eOwner& owner, double x, double y) {
    WindowEvent event;
    event.type = WindowEvent::kMouseButton;
    event.down = true;
    event.nativeEvent.what = 1;  // mouse-down
    const int32_t id = *owner.id;
    const TSPoint point{static_cast<float>(x), static_cast<float>(y)};
    RunOnReceiver([&] { bridge_->SendInstanceEvent(event, point, point, id); });
  }

  std::vector<std::string> LogLines() const { return testing_support::FileLines(logPath_); }
  bool LogHas(const std::string& prefix) const {
    return testing_support::FileHasLineStarting(logPath_, prefix);
  }

  MainLoopLinux loop_;
  testing_support::ScopedTempDir temp_;
  HttpRequestCurlFactory factory_;
  HttpRequestFactory::ScopedInstall factoryInstalled_{&factory_};
  std::unique_ptr<LoopbackHttpServer> server_;
  std::unique_ptr<PluginBridgeLinux> bridge_;
  std::unique_ptr<HttpRequestMgr> relay_;
  std::string session_;
  std::string logPath_;
  std::mutex mutex_;
  std::map<std::string, std::string> movies_;  // Guarded by mutex_.
  std::vector<std::string> served_;            // Guarded by mutex_.
};

TEST_F(FlashFramesEndToEndTest, FramesClicksAndAnIdleHelperWhileNoFrameIsTaken) {
  Serve("/movie/a",
        "frames=2\nwhiteframes=1\nbackground=ff204060\nforeground=ffe0e0e0\n"
        "link=https://link.test/x\ntarget=_blank\n");
  StartBridge();
  std::unique_ptr<FramesE2eOwner> owner = CreateInstance("/movie/a");
  ASSERT_TRUE(owner->id.has_value());

  // Frame 1: the background, bit 0 of the number as a block at x = 4, the
  // highlight marker at the top right because the interposer was
  // preloaded. The white opening frame was never handed over.
  ASSERT_TRUE(TakeFrame(*owner));
  EXPECT_EQ(owner->Pixel(6, 6), 0xffe0e0e0u);
  EXPECT_EQ(owner->Pixel(14, 6), 0xff204060u);
  EXPECT_EQ(owner->Pixel(kFramesE2eWidth - 10, 6), 0xff00ff00u);
  EXPECT_EQ(owner->Pixel(30, 40), 0xff204060u);
  ASSERT_TRUE(loop_.RunUntil([&] { return owner->cell.GetLoadState() == MediaCell::kLoaded; },
                             testing_support::kPatienceSeconds));
  ASSERT_TRUE(owner->needed->Post());
  // Frame 2: bit 1.
  ASSERT_TRUE(TakeFrame(*owner));
  EXPECT_EQ(owner->Pixel(6, 6), 0xff204060u);
  EXPECT_EQ(owner->Pixel(14, 6), 0xffe0e0e0u);

  // A click reaches the plug-in at its movie point: the next frame has
  // the marker there, and the movie's "_blank" link was opened.
  Click(*owner, 20, 30);
  ASSERT_TRUE(owner->needed->Post());
  ASSERT_TRUE(TakeFrame(*owner));
  EXPECT_EQ(owner->Pixel(20, 30), 0xffff0000u);
  EXPECT_EQ(owner->Pixel(24, 30), 0xff204060u);
  ASSERT_TRUE(loop_.RunUntil([&] { return !owner->controller.opened.empty(); },
                             testing_support::kPatienceSeconds));
  EXPECT_EQ(owner->controller.opened, std::vector<string16>{u"https://link.test/x"});

  // No frame taken for 2 s (the cell is hidden): the helper waits for its
  // ticks, well under 5 % of a core.
  const long before = testing_support::ChildCpuTicks("TesseloHelper");
  ASSERT_GE(before, 0);
  Click(*owner, 10, 10);  // the movie wants to redraw all along
  loop_.RunUntil([] { return false; }, 2.0);
  const long after = testing_support::ChildCpuTicks("TesseloHelper");
  EXPECT_LT(after - before, sysconf(_SC_CLK_TCK) * 2 / 20);
  RecordProperty("helper_cpu_ticks_over_2s", static_cast<int>(after - before));

  // The cell goes: the helper asks for the frame buffer's release, and
  // nothing of the instance stays shared once the owner removed its names.
  const int32_t id = *owner->id;
  ASSERT_TRUE(RunOnReceiver([&] { bridge_->DestroyInstance(id); }));
  ASSERT_TRUE(loop_.RunUntil([&] { return owner->dropped; }, testing_support::kPatienceSeconds));
  owner.reset();
  StopBridge();
  EXPECT_EQ(testing_support::ShmEntriesOf(session_), std::vector<std::string>{});
}

TEST_F(FlashFramesEndToEndTest, FailingMovieFailsTheCellAndCrashMidFrameEndsTheSession) {
  Serve("/movie/crash", "frames=0\ncrashat=2\n");
  StartBridge();
  // The movie's answer is a 404: the cell fails, no frame ever comes.
  std::unique_ptr<FramesE2eOwner> missing = CreateInstance("/movie/none");
  ASSERT_TRUE(loop_.RunUntil([&] { return missing->cell.GetLoadState() == MediaCell::kFailed; },
                             testing_support::kPatienceSeconds));
  EXPECT_FALSE(missing->ready->TryWait());

  // The plug-in crashes drawing frame 2: the helper dies, the session ends
  // and the frame buffers go.
  std::unique_ptr<FramesE2eOwner> crash = CreateInstance("/movie/crash");
  // Frame 1 may be drawn by the first idle's update already (when the movie
  // came first), so frame 2 comes after one frame taken or none.
  int taken = 0;
  while (bridge_->GetState() != PluginBridge::kStopped) {
    ASSERT_TRUE(loop_.RunUntil(
        [&] { return crash->ready->TryWait() || bridge_->GetState() == PluginBridge::kStopped; },
        testing_support::kPatienceSeconds));
    if (bridge_->GetState() == PluginBridge::kStopped) break;
    ASSERT_LT(++taken, 2);
    ASSERT_TRUE(crash->needed->Post());
  }
  EXPECT_EQ(bridge_->GetLastHelperStatus(), -SIGABRT);
  ASSERT_TRUE(loop_.RunUntil([&] { return crash->dropped && missing->dropped; },
                             testing_support::kPatienceSeconds));
  crash.reset();
  missing.reset();
  bridge_->SetHttpRelay(nullptr);
  bridge_.reset();
  relay_.reset();
  loop_.RunOnce(0.0);
}

TEST_F(FlashFramesEndToEndTest, FilePostsAreRefusedAndOnlyWebLinksOpen) {
  const std::string sink = "/sink";
  Serve("/movie/post", "frames=1\nfetch=/data\npost=" + sink +
                           "\npostfile=file:///etc/hostname\nlink=file:///etc/passwd\n"
                           "target=_blank\n");
  Serve("/data", "fetched");
  StartBridge();
  std::unique_ptr<FramesE2eOwner> owner = CreateInstance("/movie/post");
  ASSERT_TRUE(TakeFrame(*owner));
  // The relative fetch went through the relay; the file post was refused
  // at the plug-in's call.
  ASSERT_TRUE(loop_.RunUntil([&] { return LogHas("NPP_URLNotify url=" + server_->Url("/data")); },
                             testing_support::kPatienceSeconds));
  EXPECT_TRUE(LogHas("call posturl url=/sink target=(null) answer=1"));
  // A "file:" link opens nothing.
  Click(*owner, 5, 5);
  ASSERT_TRUE(loop_.RunUntil([&] { return LogHas("call geturl url=file:///etc/passwd"); },
                             testing_support::kPatienceSeconds));
  // What the click sent has reached the engine once a later record has: the
  // movie's own second request.
  Serve("/movie/post2", "frames=1\n");
  std::unique_ptr<FramesE2eOwner> second = CreateInstance("/movie/post2");
  ASSERT_TRUE(TakeFrame(*second));
  EXPECT_TRUE(owner->controller.opened.empty());
  EXPECT_FALSE(Served(sink));
}

}  // namespace
}  // namespace tesselo
