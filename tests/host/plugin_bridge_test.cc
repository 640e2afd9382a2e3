// The engine's end of the bridge with a real helper started by it: the
// built TesseloHelper, or the session peer program in its place where the
// test needs a helper that makes instances (a script named TesseloHelper in
// a libs folder of the test's making). The main loop runs on the test's
// thread; /proc and the bridge's reaping tell how each helper ended.
#include "host/flashbridge/plugin_bridge_linux.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/feeds/content_item.h"
#include "core/foundation/utf.h"
#include "core/foundation/weak_ptr.h"
#include "core/render/stats_log.h"
#include "core/ui/flash_media_cell.h"
#include "host/bridge_peer_folder.h"
#include "host/bridge_receiver_task.h"
#include "host/flashbridge/ipc/helper_message_fields.h"
#include "host/flashbridge/ipc/helper_session_registry.h"
#include "host/flashbridge/ipc/ipc_names.h"
#include "host/helper_session_fixture.h"
#include "platform/linux/main_loop_linux.h"
#include "support/temp_dir.h"
#include "ui/fake_toolkit_owner.h"

extern char** environ;

namespace tesselo {
namespace {

using testing_support::HelperSessionTest;
using testing_support::kPatience;
using testing_support::ScopedTempDir;

constexpr char kBridgeHelper[] = VISTRAMA_TESSELO_HELPER;

std::string ReadBridgeTestFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The NUL-separated entries of a /proc file.
std::vector<std::string> ProcEntries(const std::string& path) {
  std::vector<std::string> entries;
  std::string text = ReadBridgeTestFile(path);
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\0', start);
    entries.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return entries;
}

// A helper that exits after its last record may be seen gone before that
// record is read; either way the session ended as the helper asked.
bool EndedAsAsked(std::optional<SessionEnd> end) {
  return end == SessionEnd::kEndedByDelegate || end == SessionEnd::kPeerExited;
}

std::vector<std::string> EnvironmentSnapshot() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.push_back(*entry);
  return entries;
}

class BridgeTestCell : public FlashMediaCell {
 public:
  BridgeTestCell() : FlashMediaCell(u"http://movies.test/m.swf", 64, 48, false) {}
  void SendEvent(const WindowEvent& event) override {}
};

// The wall controller of the cell's window, with the item its feed selected.
class BridgeTestController : public testing_support::FakeToolkitOwner {
 public:
  std::shared_ptr<ContentItem> GetFirstSelectedItem() const override { return selected; }
  std::shared_ptr<ContentItem> selected;
};

class BridgeTestFeatures : public SharedStatsLog {
 public:
  void RecordFeatureUse(UsageFeature feature) override { features.push_back(feature); }
  std::vector<int> features;
};

// A Flash cell of the wall as the bridge meets it.
class BridgeTestOwner : public FlashInstanceOwner {
 public:
  void OnInstanceNumbered(int32_t instance_id) override { id = instance_id; }
  void SetFrameBuffer(SharedArray buffer) override { frame = buffer; }
  void DropFrameBuffer() override {
    frame = SharedArray();
    ++drops;
  }
  FlashMediaCell* GetCell() override { return &cell; }
  ToolkitOwner* GetToolkitOwner() override { return &controller; }

  std::optional<int32_t> id;
  SharedArray frame;
  int drops = 0;
  BridgeTestCell cell;
  BridgeTestController controller;
  WeakPtrFactory<FlashInstanceOwner> weakFactory{this};
};

// The HTTP relay as the bridge reaches it: each call, on the main thread.
class BridgeTestRelay : public BridgeHttpRelay {
 public:
  void StartRequest(int32_t instance_id, int32_t request_id, int32_t method, const std::string& url,
                    std::vector<uint8_t> body, uint64_t notify) override {
    calls.push_back("start " + std::to_string(instance_id) + " " + std::to_string(request_id) +
                    " " + std::to_string(method) + " " + url + " " +
                    std::string(body.begin(), body.end()) + " " + std::to_string(notify) +
                    (ThreadQueue::Main()->IsCurrentThread() ? "" : " off main"));
  }
  void Remove(int32_t stream_id) override {
    calls.push_back("remove " + std::to_string(stream_id));
  }
  void RemoveForInstance(int32_t instance_id) override {
    calls.push_back("remove instance " + std::to_string(instance_id));
  }
  void RemoveAll() override { calls.push_back("remove all"); }

  std::vector<std::string> calls;
};

class PluginBridgeTest : public HelperSessionTest {
 protected:
  PluginBridge::Options BridgeOptions(int watchdog_ms) {
    PluginBridge::Options options;
    options.receiver.watchdog_period = std::chrono::milliseconds(watchdog_ms);
    options.registry_path = Utf8ToUtf16(temp_.File("helper_sessions"));
    options.helper_environment = {"VISTRAMA_HELPER_WATCHDOG_MS=200"};
    return options;
  }

  std::unique_ptr<PluginBridgeLinux> MakeBridge(int watchdog_ms, const std::string& helper) {
    return MakeBridge(BridgeOptions(watchdog_ms), helper);
  }
  std::unique_ptr<PluginBridgeLinux> MakeBridge(PluginBridge::Options options,
                                                const std::string& helper) {
    auto bridge = std::make_unique<PluginBridgeLinux>(std::move(options));
    bridge->SetHost({[helper](const string16& name) {
                       return Utf8ToUtf16(testing_support::FolderOfPath(helper) + "/") + name;
                     },
                     [] { return string16(u"Agent/1.0"); }});
    return bridge;
  }

  // Starts `bridge`, keeping its session for the end-of-test check.
  bool StartBridge(PluginBridge* bridge) {
    const bool started = bridge->Start();
    if (!bridge->GetSessionText().empty()) UseSession(bridge->GetSessionText());
    return started;
  }

  // Runs the main loop until `bridge` is stopped again.
  bool RunUntilStopped(PluginBridge* bridge) {
    return loop_.RunUntil([&] { return bridge->GetState() == PluginBridge::kStopped; },
                          testing_support::kPatienceSeconds) &&
           DrainMain();
  }
  // Runs what the receiver posted to the main thread before now.
  bool DrainMain() {
    bool ran = false;
    ThreadQueue::Main()->Post([&] { ran = true; });
    return loop_.RunUntil([&] { return ran; }, testing_support::kPatienceSeconds);
  }
  // A task on the receiver thread, run to its end.
  bool RunOnReceiver(PluginBridge* bridge, Task task) {
    return testing_support::RunOnBridgeReceiver(loop_, bridge, std::move(task));
  }

  // A libs folder whose helper is the session peer (bridge_peer_folder.h).
  std::string MakePeerLibsFolder(const std::string& name, const std::string& mode = "helper") {
    return testing_support::MakePeerHelperFolder(temp_.File(name), mode);
  }

  // The peer's lines once it printed at least `count`.
  std::vector<std::string> PeerLines(const std::string& script, size_t count) {
    std::vector<std::string> lines;
    loop_.RunUntil(
        [&] {
          lines = testing_support::PeerLogLines(script);
          return lines.size() >= count;
        },
        testing_support::kPatienceSeconds);
    return lines;
  }

  MainLoopLinux loop_;
  ScopedTempDir temp_;
};

TEST_F(PluginBridgeTest, StartSpawnsTheHelperWithItsOwnEnvironmentAndNoDescriptors) {
  // A descriptor this process leaves open across exec, as a database or a
  // display connection might be.
  const std::string marker = temp_.File("engine-descriptor");
  const int engine_fd = open(marker.c_str(), O_CREAT | O_RDWR, 0600);
  ASSERT_GE(engine_fd, 3);
  const std::vector<std::string> environment_before = EnvironmentSnapshot();

  // Pings every second: a helper slow to start (under a sanitizer) still
  // answers the first in time.
  auto bridge = MakeBridge(1000, kBridgeHelper);
  ASSERT_TRUE(StartBridge(bridge.get()));
  EXPECT_EQ(bridge->GetState(), PluginBridge::kRunning);
  // A cell keeps the helper from being asked to end at the ticks.
  BridgeTestOwner owner;
  const WeakPtr<FlashInstanceOwner> weak_owner = owner.weakFactory.GetWeakPtr();
  ASSERT_TRUE(RunOnReceiver(bridge.get(), [&] { bridge->RegisterInstance(weak_owner); }));
  // A record answered: the helper runs its loop, the preload is in place.
  ASSERT_TRUE(bridge->SendMessage(MakeInstanceMessage(kMsgDestroyInstance, 9)));
  ASSERT_TRUE(loop_.RunUntil([&] { return bridge->GetCounters().received >= 1; },
                             testing_support::kPatienceSeconds));

  const std::string proc = "/proc/" + std::to_string(bridge->helper_pid());
  EXPECT_EQ(ProcEntries(proc + "/cmdline"),
            (std::vector<std::string>{kBridgeHelper, bridge->GetSessionText()}));
  const std::vector<std::string> helper_environment = ProcEntries(proc + "/environ");
  const std::string preload =
      "LD_PRELOAD=" + testing_support::FolderOfPath(kBridgeHelper) + "/libtesselohelper.so";
  EXPECT_EQ(std::count(helper_environment.begin(), helper_environment.end(), preload), 1);
  EXPECT_NE(ReadBridgeTestFile(proc + "/maps").find("/libtesselohelper.so"), std::string::npos);
  // None of the helper's descriptors is the engine's file.
  for (int fd = 0; fd < 256; ++fd) {
    char target[4096];
    const ssize_t length =
        readlink((proc + "/fd/" + std::to_string(fd)).c_str(), target, sizeof(target) - 1);
    if (length <= 0) continue;
    EXPECT_NE(std::string(target, static_cast<size_t>(length)), marker) << "descriptor " << fd;
  }
  // This process's environment did not change, not even for a moment that
  // left a trace.
  EXPECT_EQ(EnvironmentSnapshot(), environment_before);
  // Each side pings the other every period and answers the other's pings.
  EXPECT_TRUE(loop_.RunUntil(
      [&] {
        const HelperReceiver::Counters counters = bridge->GetCounters();
        return counters.pings_answered >= 1 && counters.pongs_received >= 1;
      },
      testing_support::kPatienceSeconds));

  ASSERT_TRUE(RunOnReceiver(bridge.get(), [&] { bridge->RequestHelperShutdown(); }));
  ASSERT_TRUE(RunUntilStopped(bridge.get()));
  EXPECT_EQ(bridge->GetLastHelperStatus(), 0);
  EXPECT_TRUE(EndedAsAsked(bridge->GetLastSessionEnd()));
  close(engine_fd);
}

TEST_F(PluginBridgeTest, HelperWithoutCellsEndsAtTheFirstTickAndRestartsAsANewSession) {
  auto bridge = MakeBridge(200, kBridgeHelper);
  ASSERT_TRUE(StartBridge(bridge.get()));
  const std::string first = bridge->GetSessionText();
  // Starting again while running answers at once.
  EXPECT_TRUE(bridge->Start());
  EXPECT_EQ(bridge->GetSessionText(), first);
  ASSERT_TRUE(RunUntilStopped(bridge.get()));
  EXPECT_TRUE(EndedAsAsked(bridge->GetLastSessionEnd()));
  EXPECT_EQ(bridge->GetLastHelperStatus(), 0);
  // Tasks go nowhere once stopped.
  EXPECT_FALSE(bridge->PostTask([] {}));

  ASSERT_TRUE(StartBridge(bridge.get()));
  EXPECT_NE(bridge->GetSessionText(), first);
  ASSERT_TRUE(RunUntilStopped(bridge.get()));
  EXPECT_EQ(bridge->GetLastHelperStatus(), 0);
}

TEST_F(PluginBridgeTest, SilentHelperIsKilledAndAnotherEnginesHelperIsLeftAlone) {
  auto bridge = MakeBridge(200, kBridgeHelper);
  auto other = MakeBridge(30000, kBridgeHelper);
  ASSERT_TRUE(StartBridge(other.get()));
  ASSERT_TRUE(StartBridge(bridge.get()));
  // A cell keeps the helper from being asked to end; then it stops answering.
  BridgeTestOwner owner;
  const WeakPtr<FlashInstanceOwner> weak_owner = owner.weakFactory.GetWeakPtr();
  ASSERT_TRUE(RunOnReceiver(bridge.get(), [&] { bridge->RegisterInstance(weak_owner); }));
  ASSERT_EQ(kill(bridge->helper_pid(), SIGSTOP), 0);
  ASSERT_TRUE(RunUntilStopped(bridge.get()));
  EXPECT_EQ(bridge->GetLastSessionEnd(), SessionEnd::kPeerUnresponsive);
  EXPECT_EQ(bridge->GetLastHelperStatus(), -SIGKILL);
  // The cell never loaded: it failed.
  EXPECT_EQ(owner.cell.GetLoadState(), MediaCell::kFailed);

  EXPECT_EQ(other->GetState(), PluginBridge::kRunning);
  EXPECT_TRUE(LiveProcessStartTime(other->helper_pid()).has_value());
  ASSERT_TRUE(RunOnReceiver(other.get(), [&] { other->RequestHelperShutdown(); }));
  ASSERT_TRUE(RunUntilStopped(other.get()));
  EXPECT_EQ(other->GetLastHelperStatus(), 0);
}

TEST_F(PluginBridgeTest, HelperKilledInEachStateFailsLoadingCellsAndLeavesNoNames) {
  struct Row {
    const char* what;
    bool register_cell;
    bool create_instance;
  };
  const Row rows[] = {
      {"no cell", false, false},
      {"a cell numbered", true, false},
      {"a cell with its frame buffer", true, true},
  };
  int round = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string script = MakePeerLibsFolder("libs" + std::to_string(round++));
    auto bridge = MakeBridge(30000, script);
    ASSERT_TRUE(StartBridge(bridge.get()));
    const std::string session = bridge->GetSessionText();
    BridgeTestOwner owner;
    if (row.register_cell) {
      const WeakPtr<FlashInstanceOwner> weak_owner = owner.weakFactory.GetWeakPtr();
      ASSERT_TRUE(RunOnReceiver(bridge.get(), [&] { bridge->RegisterInstance(weak_owner); }));
      ASSERT_TRUE(DrainMain());
      ASSERT_TRUE(owner.id.has_value());
    }
    if (row.create_instance) {
      ASSERT_TRUE(RunOnReceiver(bridge.get(), [&] {
        EXPECT_TRUE(bridge->CreateInstance(*owner.id, "application/x-shockwave-flash",
                                           "http://movies.test/m.swf", 64, 48, true));
      }));
      // The helper made it (the peer answers every creation as made).
      const std::vector<std::string> lines = PeerLines(script, 4);
      ASSERT_GE(lines.size(), 4u);
      EXPECT_EQ(
          lines[3].rfind("create application/x-shockwave-flash|http://movies.test/m.swf|64|48|", 0),
          0u);
      ASSERT_TRUE(DrainMain());
      ASSERT_TRUE(owner.frame);
      int32_t size[2];
      std::memcpy(size, owner.frame.data, sizeof(size));
      EXPECT_EQ(size[0], 64);
      EXPECT_EQ(size[1], 48);
      EXPECT_EQ(owner.frame.size, 64u * 4 * 48 + 8);
      EXPECT_FALSE(testing_support::ShmEntriesOf(session).empty());
    } else {
      PeerLines(script, 2);
    }
    ASSERT_EQ(kill(bridge->helper_pid(), SIGKILL), 0);
    ASSERT_TRUE(RunUntilStopped(bridge.get()));
    // The watcher's quit, or the receiver's own look at the descriptor.
    const std::optional<SessionEnd> end = bridge->GetLastSessionEnd();
    EXPECT_TRUE(end == SessionEnd::kQuit || end == SessionEnd::kPeerExited)
        << (end ? SessionEndName(*end) : "none");
    EXPECT_EQ(bridge->GetLastHelperStatus(), -SIGKILL);
    if (row.register_cell) {
      EXPECT_EQ(owner.cell.GetLoadState(), MediaCell::kFailed);
    }
    EXPECT_EQ(owner.drops, row.register_cell ? 1 : 0);
    EXPECT_FALSE(owner.frame);
    EXPECT_EQ(testing_support::ShmEntriesOf(session), std::vector<std::string>{});
  }
}

// A helper that calls the queues without their mutexes, killed by someone
// else at any moment: its death can leave a queue's own lock taken, and a
// receiver caught in it never ends. The bridge still ends the session
// after the helper's end, removes its names and starts again.
TEST_F(PluginBridgeTest, HelperKilledInsideAQueueNeverHoldsUpTheBridge) {
  PluginBridge::Options options = BridgeOptions(30000);
  options.dead_helper_grace = std::chrono::milliseconds(300);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    const std::string script = MakePeerLibsFolder("flood" + std::to_string(round), "flood");
    auto bridge = MakeBridge(options, script);
    ASSERT_TRUE(StartBridge(bridge.get()));
    const std::string session = bridge->GetSessionText();
    PeerLines(script, 1);
    ASSERT_EQ(kill(bridge->helper_pid(), SIGKILL), 0);
    ASSERT_TRUE(RunUntilStopped(bridge.get()));
    const std::optional<SessionEnd> end = bridge->GetLastSessionEnd();
    EXPECT_TRUE(end == SessionEnd::kQuit || end == SessionEnd::kPeerExited ||
                end == SessionEnd::kLibraryError)
        << (end ? SessionEndName(*end) : "none");
    EXPECT_EQ(bridge->GetLastHelperStatus(), -SIGKILL);
    EXPECT_EQ(testing_support::ShmEntriesOf(session), std::vector<std::string>{});
  }
}

TEST_F(PluginBridgeTest, UserAgentGoesFirstAndHelperRecordsAreHeldToTheirInstance) {
  const std::string script = MakePeerLibsFolder("libs");
  auto bridge = MakeBridge(30000, script);
  ASSERT_TRUE(StartBridge(bridge.get()));
  const std::string session = bridge->GetSessionText();
  BridgeTestOwner owner;
  BridgeTestOwner refused;
  const WeakPtr<FlashInstanceOwner> weak_owner = owner.weakFactory.GetWeakPtr();
  const WeakPtr<FlashInstanceOwner> weak_refused = refused.weakFactory.GetWeakPtr();
  ASSERT_TRUE(RunOnReceiver(bridge.get(), [&] {
    bridge->RegisterInstance(weak_owner);
    bridge->RegisterInstance(weak_refused);
  }));
  ASSERT_TRUE(DrainMain());
  ASSERT_TRUE(owner.id.has_value());
  ASSERT_TRUE(refused.id.has_value());
  EXPECT_NE(*owner.id, *refused.id);
  EXPECT_NE(*owner.id, -1);
  ASSERT_TRUE(RunOnReceiver(bridge.get(), [&] {
    EXPECT_TRUE(bridge->CreateInstance(*owner.id, "application/x-shockwave-flash",
                                       "http://movies.test/m.swf", 8, 8, false));
    // Sides outside 1..4096 make no segment; a URL the record cannot carry
    // fails the cell.
    for (const auto& [w, h] : {std::pair{0, 8}, std::pair{8, 4097}, std::pair{-1, -1}})
      EXPECT_FALSE(bridge->CreateInstance(*refused.id, "application/x-shockwave-flash",
                                          "http://movies.test/m.swf", w, h, false));
    EXPECT_FALSE(bridge->CreateInstance(*refused.id, "application/x-shockwave-flash",
                                        "http://movies.test/" + std::string(2096, 'a'), 8, 8,
                                        false));
  }));
  const std::vector<std::string> lines = PeerLines(script, 3);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "open");
  EXPECT_EQ(lines[1], "got 8 -1");
  EXPECT_EQ(lines[2], "got 2 " + std::to_string(*owner.id));
  ASSERT_TRUE(DrainMain());
  ASSERT_TRUE(owner.frame);
  EXPECT_FALSE(refused.frame);
  EXPECT_EQ(refused.cell.GetLoadState(), MediaCell::kFailed);
  const std::string own_segment(
      InstanceObjectName(InstanceObject::kSharedSegmentBmp, session, *owner.id)->view());

  // Records as the helper would send them, met by the engine's receiver: a
  // segment name of another session, and links other than the web's, change
  // nothing; the web link opens, with the usage log told why.
  SharedDataRegistry foreign_segments;
  const std::string foreign = "SharedSegmentBmp-1-" + std::to_string(*owner.id);
  ASSERT_TRUE(foreign_segments.Get(64, foreign, "SharedBufferBmp-1", 0));
  ASSERT_TRUE(bridge->SendToSelf(EncodeReleaseSharedData({*owner.id, foreign})));
  ASSERT_TRUE(bridge->SendToSelf(EncodeOpenUrl({*owner.id, "file:///etc/passwd", true, true})));
  ASSERT_TRUE(bridge->SendToSelf(EncodeOpenUrl({*owner.id, "javascript:alert(1)", false, false})));
  ASSERT_TRUE(
      bridge->SendToSelf(EncodeOpenUrl({*owner.id + 1000, "http://a.test/", false, false})));
  ASSERT_TRUE(
      bridge->SendToSelf(EncodeOpenUrl({*owner.id, "HTTP://movies.test/next", true, true})));
  ASSERT_TRUE(loop_.RunUntil([&] { return !owner.controller.opened.empty(); },
                             testing_support::kPatienceSeconds));
  EXPECT_EQ(owner.controller.opened, std::vector<string16>{u"HTTP://movies.test/next"});
  EXPECT_EQ(
      owner.controller.log->OpsWithValues(),
      (std::vector<std::string>{
          "SetEndFeedMode " + std::to_string(UserActivityLog_EndFeedEvent_EndFeedMode_kEndClose),
          "SetCloseMode " +
              std::to_string(
                  UserActivityLog_VistramaCloseEvent_CloseMode_kCloseFlashOpenUrlInBrowser)}));
  EXPECT_EQ(owner.drops, 0);
  EXPECT_TRUE(testing_support::Exists("/dev/shm/" + foreign));
  EXPECT_TRUE(testing_support::Exists("/dev/shm/" + own_segment));

  // Its own segment: the cell lets go of the frame, then the name goes. A
  // link followed with an item selected counts as following the item.
  BridgeTestFeatures features;
  SharedStatsLog::ScopedInstall install_features(&features);
  owner.controller.selected = std::make_shared<ContentItem>(std::weak_ptr<ContentFeed>());
  ASSERT_TRUE(bridge->SendToSelf(EncodeReleaseSharedData({*owner.id, own_segment})));
  ASSERT_TRUE(bridge->SendToSelf(EncodeOpenUrl({*owner.id, "https://movies.test/", false, false})));
  ASSERT_TRUE(loop_.RunUntil([&] { return owner.controller.opened.size() == 2; },
                             testing_support::kPatienceSeconds));
  ASSERT_TRUE(DrainMain());
  EXPECT_EQ(owner.drops, 1);
  EXPECT_FALSE(owner.frame);
  EXPECT_FALSE(testing_support::Exists("/dev/shm/" + own_segment));
  EXPECT_EQ(owner.controller.log->Ops(),
            (std::vector<std::string>{"SetEndFeedMode", "SetCloseMode", "SetEndFeedMode",
                                      "SetCloseMode", "LogItemEvent"}));
  EXPECT_EQ(features.features,
            std::vector<int>{UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureLinkout});

  // The helper says the movie shows: the cell is loaded, and stays so when
  // the helper ends.
  ASSERT_TRUE(bridge->SendToSelf(MakeInstanceMessage(kMsgInstanceReady, *owner.id)));
  ASSERT_TRUE(loop_.RunUntil([&] { return owner.cell.GetLoadState() == MediaCell::kLoaded; },
                             testing_support::kPatienceSeconds));

  ASSERT_TRUE(RunOnReceiver(bridge.get(), [&] { bridge->RequestHelperShutdown(); }));
  ASSERT_TRUE(RunUntilStopped(bridge.get()));
  EXPECT_EQ(bridge->GetLastHelperStatus(), 0);
  EXPECT_EQ(owner.cell.GetLoadState(), MediaCell::kLoaded);
  foreign_segments.Release(foreign, true);
}

TEST_F(PluginBridgeTest, RelayHearsRequestsOfKnownInstancesAndDropsAllAtTheEnd) {
  const std::string script = MakePeerLibsFolder("libs");
  auto bridge = MakeBridge(30000, script);
  BridgeTestRelay relay;
  bridge->SetHttpRelay(&relay);
  ASSERT_TRUE(StartBridge(bridge.get()));
  BridgeTestOwner owner;
  const WeakPtr<FlashInstanceOwner> weak_owner = owner.weakFactory.GetWeakPtr();
  ASSERT_TRUE(RunOnReceiver(bridge.get(), [&] { bridge->RegisterInstance(weak_owner); }));
  ASSERT_TRUE(DrainMain());
  ASSERT_TRUE(owner.id.has_value());
  const int32_t id = *owner.id;
  const std::string text = std::to_string(id);
  ASSERT_TRUE(RunOnReceiver(bridge.get(), [&] {
    EXPECT_TRUE(bridge->CreateInstance(id, "application/x-shockwave-flash",
                                       "http://movies.test/m.swf", 8, 8, false));
  }));
  ASSERT_GE(PeerLines(script, 4).size(), 4u);

  UrlRequestFields post;
  post.instance_id = id;
  post.request_id = 4;
  post.method = kRequestMethodPost;
  post.url = "http://movies.test/data";
  post.body = {'a', '=', '1'};
  post.notify = 77;
  UrlRequestFields stranger = post;
  stranger.instance_id = id + 1000;
  ASSERT_TRUE(bridge->SendToSelf(*EncodeUrlRequest(stranger)));
  ASSERT_TRUE(bridge->SendToSelf(*EncodeUrlRequest(post)));
  ASSERT_TRUE(bridge->SendToSelf(EncodeStreamFinished(4)));
  ASSERT_TRUE(
      loop_.RunUntil([&] { return relay.calls.size() >= 2; }, testing_support::kPatienceSeconds));
  // An input event goes to the helper at its movie point, rounded.
  WindowEvent event;
  event.nativeEvent.what = 1;
  ASSERT_TRUE(RunOnReceiver(bridge.get(), [&] {
    bridge->SendInstanceEvent(event, TSPoint{300, 400}, TSPoint{10.6f, 20.4f}, id);
    bridge->DestroyInstance(id);
  }));
  ASSERT_TRUE(
      loop_.RunUntil([&] { return relay.calls.size() >= 3; }, testing_support::kPatienceSeconds));
  EXPECT_EQ(relay.calls,
            (std::vector<std::string>{"start " + text + " 4 2 http://movies.test/data a=1 77",
                                      "remove 4", "remove instance " + text}));
  const std::vector<std::string> lines = PeerLines(script, 7);
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[4], "got 6 " + text);
  EXPECT_EQ(lines[5], "event 20 11");
  EXPECT_EQ(lines[6], "got 3 " + text);

  ASSERT_TRUE(RunOnReceiver(bridge.get(), [&] { bridge->RequestHelperShutdown(); }));
  ASSERT_TRUE(RunUntilStopped(bridge.get()));
  EXPECT_EQ(relay.calls.back(), "remove all");
  // Forgotten before the end, the owner still let go of its frame before
  // the segment went.
  EXPECT_EQ(owner.drops, 1);
  EXPECT_FALSE(owner.frame);
  bridge->SetHttpRelay(nullptr);
}

TEST_F(PluginBridgeTest, StartIsRefusedForAHelperThatCannotRunAsTheEngineRunsIt) {
  struct Row {
    const char* what;
    std::string folder;
    bool make_file;
    mode_t mode;
  };
  const Row rows[] = {
      {"a folder with a space", "lib s", true, 0700},
      {"a folder with a colon", "lib:s", true, 0700},
      {"no helper file", "missing", false, 0},
      {"a helper that is not executable", "plain", true, 0600},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string folder = temp_.File(row.folder);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string helper = folder + "/TesseloHelper";
    if (row.make_file) {
      std::ofstream(helper) << "#!/bin/sh\nexit 0\n";
      ASSERT_EQ(chmod(helper.c_str(), row.mode), 0);
    }
    auto bridge = MakeBridge(30000, helper);
    EXPECT_FALSE(StartBridge(bridge.get()));
    EXPECT_TRUE(RunUntilStopped(bridge.get()));
    EXPECT_FALSE(bridge->PostTask([] {}));
    EXPECT_FALSE(bridge->GetLastHelperStatus().has_value());
  }
}

}  // namespace
}  // namespace tesselo
