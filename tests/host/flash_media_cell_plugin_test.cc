// The wall's Flash cell over a real bridge whose helper is the session peer
// (it makes every instance it is asked for and prints what it gets); the test
// itself plays the helper's frame side: it opens the frame semaphores and the
// frame buffer by name, as the helper does, draws and posts.
#include "host/flashbridge/flash_media_cell_plugin.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/system_facts.h"
#include "core/foundation/utf.h"
#include "core/render/bitmap.h"
#include "host/bridge_peer_folder.h"
#include "host/flashbridge/ipc/helper_message_fields.h"
#include "host/flashbridge/ipc/named_semaphore.h"
#include "host/flashbridge/ipc/shared_data_registry.h"
#include "host/flashbridge/plugin_bridge_linux.h"
#include "host/helper_session_fixture.h"
#include "platform/linux/main_loop_linux.h"
#include "render/fake_window.h"
#include "render/pixel_scene.h"
#include "support/fake_window_owner.h"
#include "support/temp_dir.h"
#include "ui/fake_toolkit_owner.h"

namespace tesselo {
namespace {

using testing_support::HelperSessionTest;
using testing_support::ScopedTempDir;

// The plug-in is there or not, as the test says.
class FlashCellTestFacts : public SystemFacts {
 public:
  string16 GetLocaleIdentifier() override { return u"en_US"; }
  std::string GetOsVersionString() override { return "Linux test"; }
  bool IsFlashPluginAvailable() override { return available; }
  bool GetFlashPluginVersion(std::string* version) override {
    *version = "unknown";
    return true;
  }
  bool available = true;
};

// Both views of the wall controller: the window's owner and the toolkit's.
class FlashCellTestOwner : public testing_support::FakeWindowOwner,
                           public testing_support::FakeToolkitOwner {};

// What the helper holds of one instance: both semaphores, opened only, and
// the frame buffer, opened by name in a registry of its own.
struct FlashCellHelperSide {
  std::unique_ptr<NamedSemaphore> ready;
  std::unique_ptr<NamedSemaphore> needed;
  SharedDataRegistry registry;
  SharedArray frame;
  std::string segment;

  ~FlashCellHelperSide() {
    if (frame) registry.Release(segment, false);
  }
};

class FlashMediaCellPluginTest : public HelperSessionTest {
 protected:
  void SetUp() override {
    BitmapManager::Create();
    owner_.manager.SetWindow(&window_);
    window_.SetViewportSize({400, 300});
    testing_support::MakePixelRoot(&root_, window_);
    window_.SetRootLayer(&root_);
  }

  void TearDown() override {
    if (!blocker_.empty()) rmdir(blocker_.c_str());
    window_.SetRootLayer(nullptr);
    owner_.manager.SetWindow(nullptr);
    if (bridge_) {
      if (bridge_->GetState() == PluginBridge::kRunning)
        bridge_->PostTask([bridge = bridge_.get()] { bridge->RequestHelperShutdown(); });
      EXPECT_TRUE(RunUntilStopped());
      bridge_.reset();
    }
    HelperSessionTest::TearDown();
  }

  // A running bridge over the peer helper, its pings every `watchdog_ms`.
  PluginBridge* StartBridge(int watchdog_ms = 30000) {
    script_ = testing_support::MakePeerHelperFolder(temp_.File("libs"));
    PluginBridge::Options options;
    options.receiver.watchdog_period = std::chrono::milliseconds(watchdog_ms);
    options.registry_path = Utf8ToUtf16(temp_.File("helper_sessions"));
    bridge_ = std::make_unique<PluginBridgeLinux>(options);
    const std::string script = script_;
    bridge_->SetHost({[script](const string16& name) {
                        return Utf8ToUtf16(testing_support::FolderOfPath(script) + "/") + name;
                      },
                      [] { return string16(u"Agent/1.0"); }});
    EXPECT_TRUE(bridge_->Start());
    if (!bridge_->GetSessionText().empty()) UseSession(bridge_->GetSessionText());
    return bridge_.get();
  }

  bool RunUntilStopped() {
    return loop_.RunUntil([&] { return bridge_->GetState() == PluginBridge::kStopped; },
                          testing_support::kPatienceSeconds) &&
           Drain();
  }
  // Runs what was posted to the main thread before now.
  bool Drain() {
    bool ran = false;
    ThreadQueue::Main()->Post([&] { ran = true; });
    return loop_.RunUntil([&] { return ran; }, testing_support::kPatienceSeconds);
  }
  // How many of the peer's lines are `line`, once there are `count` (or
  // the patience ran out).
  size_t PeerLines(const std::string& line, size_t count) {
    size_t seen = 0;
    loop_.RunUntil(
        [&] {
          const std::vector<std::string> lines = testing_support::PeerLogLines(script_);
          seen = static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
          return seen >= count;
        },
        testing_support::kPatienceSeconds);
    return seen;
  }
  // The peer's lines once one starts with `prefix`; the last such line or
  // nothing.
  std::optional<std::string> PeerLine(const std::string& prefix) {
    std::optional<std::string> found;
    loop_.RunUntil(
        [&] {
          for (const std::string& line : testing_support::PeerLogLines(script_)) {
            if (line.rfind(prefix, 0) == 0) found = line;
          }
          return found.has_value();
        },
        testing_support::kPatienceSeconds);
    return found;
  }

  // A cell made by the factory's path, shown at `frame` (window pixels), run
  // until it holds its frame buffer.
  std::shared_ptr<FlashMediaCellPlugin> MakeShownCell(int width, int height, TSRect frame) {
    std::shared_ptr<FlashMediaCell> made = FlashMediaCellPlugin::Create(
        bridge_.get(), &owner_, u"http://movies.test/m.swf", width, height, false, false);
    auto cell = std::dynamic_pointer_cast<FlashMediaCellPlugin>(made);
    EXPECT_NE(cell, nullptr);
    if (!cell) return nullptr;
    cell->SetFrame(frame);
    root_.AddChild(cell.get());
    EXPECT_TRUE(loop_.RunUntil([&] { return cell->frame_buffer() != nullptr; },
                               testing_support::kPatienceSeconds));
    return cell;
  }

  // Opens the instance's objects as the helper does.
  bool OpenAsHelper(const FlashMediaCellPlugin& cell, FlashCellHelperSide* helper) {
    const std::string session = bridge_->GetSessionText();
    const int32_t id = cell.instance_id();
    helper->ready = NamedSemaphore::OpenExisting(
        *InstanceObjectName(InstanceObject::kFrameReadySemaphore, session, id));
    helper->needed = NamedSemaphore::OpenExisting(
        *InstanceObjectName(InstanceObject::kFrameNeededSemaphore, session, id));
    helper->segment =
        std::string(InstanceObjectName(InstanceObject::kSharedSegmentBmp, session, id)->view());
    helper->frame = helper->registry.Open(
        helper->segment, InstanceObjectName(InstanceObject::kSharedBufferBmp, session, id)->view());
    return helper->ready && helper->needed && helper->frame;
  }

  std::vector<std::string> FrameSemaphoreEntries() {
    std::vector<std::string> found;
    for (const std::string& entry : testing_support::ShmEntriesOf(bridge_->GetSessionText())) {
      if (entry.find("FrameReadySemaphore") != std::string::npos ||
          entry.find("FrameNeededSemaphore") != std::string::npos)
        found.push_back(entry);
    }
    return found;
  }

  static uint32_t FramePixel(uint32_t x, uint32_t y, uint32_t frame_number) {
    return 0xFF000000u | ((x * 7 + frame_number) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 |
           (frame_number & 0xFF);
  }
  static void DrawFrame(const SharedArray& frame, int width, int height, uint32_t number) {
    auto* pixels = reinterpret_cast<uint32_t*>(frame.data + 8);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x)
        pixels[y * width + x] =
            FramePixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y), number);
    }
  }
  // Whether the bitmap holds frame `number` of width x height.
  static bool BitmapShows(FlashMediaCell* cell, int width, int height, uint32_t number) {
    const BitmapBufferPtr level = cell->GetBitmap()->GetLevelBuffer(0);
    if (!level || level->width() != static_cast<uint32_t>(width) ||
        level->height() != static_cast<uint32_t>(height))
      return false;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (static_cast<uint32_t>(level->row(static_cast<uint32_t>(y))[x]) !=
            FramePixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y), number))
          return false;
      }
    }
    return true;
  }

  MainLoopLinux loop_;
  ScopedTempDir temp_;
  FlashCellTestFacts facts_;
  SystemFacts::ScopedInstall factsInstalled_{&facts_};
  FlashCellTestOwner owner_;
  RecordingWindow window_{&owner_};
  Layer2D root_;
  std::string script_;
  std::string blocker_;  // a folder in /dev/shm the test made
  std::unique_ptr<PluginBridgeLinux> bridge_;
};

TEST_F(FlashMediaCellPluginTest, CreateNeedsThePluginAUrlAndARunningHelper) {
  PluginBridgeLinux::Options options;
  options.registry_path = Utf8ToUtf16(temp_.File("other_sessions"));
  // No helper in the host's libs folder: it cannot start.
  PluginBridgeLinux helperless(options);
  helperless.SetHost({[](const string16&) { return string16(); }, [] { return string16(); }});
  PluginBridge* running = StartBridge();
  struct Row {
    const char* what;
    bool available;
    PluginBridge* bridge;
    string16 url;
    bool made;
  };
  const Row rows[] = {
      {"everything there", true, running, u"http://movies.test/m.swf", true},
      {"no plug-in", false, running, u"http://movies.test/m.swf", false},
      {"no URL", true, running, u"", false},
      {"no bridge", true, nullptr, u"http://movies.test/m.swf", false},
      {"a helper that cannot start", true, &helperless, u"http://movies.test/m.swf", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    facts_.available = row.available;
    std::shared_ptr<FlashMediaCell> cell =
        FlashMediaCellPlugin::Create(row.bridge, &owner_, row.url, 64, 48, false, false);
    EXPECT_EQ(cell != nullptr, row.made);
    if (cell) {
      EXPECT_EQ(cell->GetLoadState(), MediaCell::kLoading);
      EXPECT_EQ(cell->GetMediaType(), MediaCell::kMediaFlash);
    }
  }
  EXPECT_TRUE(helperless.WaitForState(PluginBridge::kStopped, testing_support::kPatience));
  // The factory the engine installs goes the same way.
  facts_.available = true;
  FlashMediaCellPluginFactory factory(running);
  EXPECT_NE(factory.Create(&owner_, u"http://movies.test/m.swf", 64, 48, false, false), nullptr);
  EXPECT_EQ(factory.Create(&owner_, u"", 64, 48, false, false), nullptr);
}

TEST_F(FlashMediaCellPluginTest, FrameStepCopiesTheReadyFrameAndReturnsTheToken) {
  StartBridge();
  std::shared_ptr<FlashMediaCellPlugin> cell = MakeShownCell(64, 48, TSRect{{40, 30}, {128, 96}});
  ASSERT_NE(cell, nullptr);
  const std::string id = std::to_string(cell->instance_id());
  EXPECT_EQ(
      PeerLine("create "),
      "create application/x-shockwave-flash|http://movies.test/m.swf|64|48|SharedSegmentBmp-" +
          bridge_->GetSessionText() + "-" + id + "|SharedBufferBmp-" + bridge_->GetSessionText() +
          "-" + id + "|0");
  FlashCellHelperSide helper;
  ASSERT_TRUE(OpenAsHelper(*cell, &helper));
  EXPECT_EQ(helper.frame.size, 8u + 64 * 48 * 4);

  // No frame ready: nothing copied, no redraw asked for.
  window_.Render();
  ASSERT_FALSE(window_.NeedsRedraw());
  cell->Update(&window_);
  EXPECT_FALSE(window_.NeedsRedraw());
  EXPECT_EQ(static_cast<uint32_t>(cell->GetBitmap()->GetLevelBuffer(0)->row(0)[0]), 0u);

  for (uint32_t number = 1; number <= 3; ++number) {
    SCOPED_TRACE(number);
    // The helper draws only with the token, then says the frame is there;
    // it writes a header of its own that the engine must not believe.
    ASSERT_TRUE(helper.needed->TryWait());
    EXPECT_FALSE(helper.needed->TryWait()) << "one token only";
    DrawFrame(helper.frame, 64, 48, number);
    const int32_t lying_header[2] = {4096, 4096};
    std::memcpy(helper.frame.data, lying_header, sizeof(lying_header));
    ASSERT_TRUE(helper.ready->Post());

    cell->Update(&window_);
    EXPECT_TRUE(BitmapShows(cell.get(), 64, 48, number));
    EXPECT_TRUE(window_.NeedsRedraw());
    window_.Render();
    // The frame was taken once; the token is back.
    EXPECT_FALSE(helper.ready->TryWait());
    cell->Update(&window_);
    EXPECT_FALSE(window_.NeedsRedraw());
  }
  ASSERT_TRUE(helper.needed->TryWait());
  EXPECT_FALSE(helper.needed->TryWait());
}

TEST_F(FlashMediaCellPluginTest, MovieOfNoSizeIsMadeAtTheDefaultSize) {
  StartBridge();
  std::shared_ptr<FlashMediaCellPlugin> cell = MakeShownCell(0, 0, TSRect{{0, 0}, {275, 200}});
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->GetMediaSize(), (TSSize{550, 400}));
  EXPECT_EQ(cell->GetBitmap()->size(), (TSSize{550, 400}));
  const std::optional<std::string> created = PeerLine("create ");
  ASSERT_TRUE(created.has_value());
  EXPECT_NE(created->find("|550|400|"), std::string::npos) << *created;
  FlashCellHelperSide helper;
  ASSERT_TRUE(OpenAsHelper(*cell, &helper));
  EXPECT_EQ(helper.frame.size, 880008u);
  EXPECT_EQ(ARGBBuffer::BytesFor(0, 0), 880008u);
  int32_t header[2];
  std::memcpy(header, helper.frame.data, sizeof(header));
  EXPECT_EQ(header[0], 550);
  EXPECT_EQ(header[1], 400);
}

TEST_F(FlashMediaCellPluginTest, MovieSidesTheBridgeCannotServeFailTheCell) {
  StartBridge();
  struct Row {
    const char* what;
    int width, height;
    bool served;
    TSSize movie;
  };
  const Row rows[] = {
      {"100000 x 1", 100000, 1, false, {100000, 1}},
      {"4097 x 10", 4097, 10, false, {4097, 10}},
      {"negative sides: the default size", -5, -7, true, {550, 400}},
      {"4096 x 1", 4096, 1, true, {4096, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::shared_ptr<FlashMediaCell> made = FlashMediaCellPlugin::Create(
        bridge_.get(), &owner_, u"http://movies.test/m.swf", row.width, row.height, false, false);
    auto cell = std::dynamic_pointer_cast<FlashMediaCellPlugin>(made);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetMediaSize(), row.movie);
    ASSERT_TRUE(loop_.RunUntil(
        [&] {
          return cell->frame_buffer() != nullptr || cell->GetLoadState() == MediaCell::kFailed;
        },
        testing_support::kPatienceSeconds));
    EXPECT_EQ(cell->frame_buffer() != nullptr, row.served);
    EXPECT_EQ(cell->GetLoadState(), row.served ? MediaCell::kLoading : MediaCell::kFailed);
    // Nothing to take frames from: the step does nothing.
    cell->Update(&window_);
  }
}

TEST_F(FlashMediaCellPluginTest, DestroyedCellRemovesItsNamesAndTheInstance) {
  StartBridge();
  std::shared_ptr<FlashMediaCellPlugin> cell = MakeShownCell(64, 48, TSRect{{0, 0}, {64, 48}});
  ASSERT_NE(cell, nullptr);
  const std::string id = std::to_string(cell->instance_id());
  ASSERT_TRUE(PeerLine("create ").has_value());
  EXPECT_EQ(FrameSemaphoreEntries().size(), 2u);
  // The helper keeps its own handles open past the engine's removal.
  FlashCellHelperSide helper;
  ASSERT_TRUE(OpenAsHelper(*cell, &helper));
  cell->RemoveFromParent();
  cell.reset();
  EXPECT_EQ(FrameSemaphoreEntries(), std::vector<std::string>{});
  EXPECT_EQ(PeerLine("got 3 "), "got 3 " + id);
  EXPECT_TRUE(helper.needed->TryWait()) << "a removed name leaves open handles working";
  helper.ready.reset();
  helper.needed.reset();
  helper.registry.Release(helper.segment, false);
  helper.frame = SharedArray();
  // The session's end takes the frame buffer; nothing of it is left (the
  // fixture's end checks /dev/shm).
  bridge_->PostTask([bridge = bridge_.get()] { bridge->RequestHelperShutdown(); });
  ASSERT_TRUE(RunUntilStopped());
  EXPECT_EQ(testing_support::ShmEntriesOf(bridge_->GetSessionText()), std::vector<std::string>{});
}

TEST_F(FlashMediaCellPluginTest, CellWhoseSemaphoresCannotBeMadeFailsAndRemovesNothingElse) {
  StartBridge();
  const int32_t id = 12345;
  const std::string session = bridge_->GetSessionText();
  // A name that cannot be made: a folder stands where the semaphore would.
  const std::string blocker =
      "/dev/shm/sem." +
      std::string(InstanceObjectName(InstanceObject::kFrameReadySemaphore, session, id)->view());
  ASSERT_EQ(mkdir(blocker.c_str(), 0700), 0);
  blocker_ = blocker;
  window_.Render();
  {
    FlashMediaCellPlugin cell(bridge_.get(), &owner_, u"http://movies.test/m.swf", 64, 48, false);
    cell.Start(id);
    EXPECT_FALSE(cell.has_frame_semaphores());
    EXPECT_EQ(cell.GetLoadState(), MediaCell::kFailed);
    // Nothing to take frames from: the step does nothing.
    cell.Update(&window_);
    EXPECT_FALSE(window_.NeedsRedraw());
  }
  ASSERT_TRUE(Drain());
  EXPECT_TRUE(testing_support::Exists(blocker)) << "not the cell's to remove";
  EXPECT_EQ(FrameSemaphoreEntries(), std::vector<std::string>{blocker.substr(9)});
  // A record sent after anything the cell could have asked for: once the
  // helper has it, no creation came before.
  bridge_->PostTask(
      [bridge = bridge_.get()] { bridge->SendMessage(EncodeSetUserAgent("marker")); });
  ASSERT_EQ(PeerLines("got 8 -1", 2), 2u);
  for (const std::string& line : testing_support::PeerLogLines(script_))
    EXPECT_NE(line.rfind("create ", 0), 0u) << line;
}

TEST_F(FlashMediaCellPluginTest, FrameBufferThatCannotHoldTheMovieFailsTheCell) {
  StartBridge();
  FlashMediaCellPlugin cell(bridge_.get(), &owner_, u"http://movies.test/m.swf", 64, 48, false);
  struct Row {
    const char* what;
    size_t bytes;
    bool usable;
  };
  const Row rows[] = {
      {"one pixel short", 8 + 64 * 48 * 4 - 4, false},
      {"header only", 8, false},
      {"exactly the movie", 8 + 64 * 48 * 4, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<uint8_t> memory(row.bytes, 0);
    // The header says the segment is large; only its size counts.
    const int32_t header[2] = {1, 1};
    std::memcpy(memory.data(), header, sizeof(header));
    cell.SetFrameBuffer(SharedArray{memory.data(), memory.size()});
    EXPECT_EQ(cell.frame_buffer() != nullptr, row.usable);
    cell.DropFrameBuffer();
    EXPECT_EQ(cell.frame_buffer(), nullptr);
  }
  EXPECT_EQ(cell.GetLoadState(), MediaCell::kFailed);
}

TEST_F(FlashMediaCellPluginTest, EventsReachTheHelperAtTheMoviePoint) {
  StartBridge();
  // A 64 x 48 movie shown twice its size at window pixel (40, 30).
  std::shared_ptr<FlashMediaCellPlugin> cell = MakeShownCell(64, 48, TSRect{{40, 30}, {128, 96}});
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(PeerLine("create ").has_value());
  struct Row {
    const char* what;
    TSPoint pixel;
    std::string seen;  // "event v h"
  };
  const Row rows[] = {
      {"inside", {40 + 20, 30 + 10}, "event 5 10"},
      {"left of and above the cell", {0, 0}, "event -15 -20"},
      // Kept at the edge of what the record carries, never wrapped inside.
      {"far outside the window", {100000, -100000}, "event -32768 32767"},
  };
  int sent = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WindowEvent event;
    event.type = WindowEvent::kMouseButton;
    event.down = true;
    event.location = window_.PixelToCamera(row.pixel);
    event.nativeEvent.what = 1;
    cell->SendEvent(event);
    ++sent;
    std::vector<std::string> events;
    loop_.RunUntil(
        [&] {
          events.clear();
          for (const std::string& line : testing_support::PeerLogLines(script_))
            if (line.rfind("event ", 0) == 0) events.push_back(line);
          return static_cast<int>(events.size()) >= sent;
        },
        testing_support::kPatienceSeconds);
    ASSERT_EQ(static_cast<int>(events.size()), sent);
    EXPECT_EQ(events.back().rfind(row.seen, 0), 0u) << events.back();
  }
  // Shown in a window before it had its number, and again on moving into
  // another: the helper hears the window's handle (none here) each time.
  const std::string handle_line = "got 7 " + std::to_string(cell->instance_id());
  ASSERT_EQ(PeerLines(handle_line, 1), 1u);
  RecordingWindow other(&owner_);
  other.SetViewportSize({400, 300});
  Layer2D other_root;
  other.SetRootLayer(&other_root);
  other_root.AddChild(cell.get());
  EXPECT_EQ(PeerLines(handle_line, 2), 2u);
  cell->RemoveFromParent();
  other.SetRootLayer(nullptr);
}

TEST_F(FlashMediaCellPluginTest, HelperAnswersSetTheLoadStateOnce) {
  StartBridge();
  struct Row {
    const char* what;
    std::vector<HelperMessage (*)(int32_t)> answers;
    MediaCell::LoadState state;
  };
  const Row rows[] = {
      {"ready",
       {[](int32_t id) { return MakeInstanceMessage(kMsgInstanceReady, id); }},
       MediaCell::kLoaded},
      {"not created",
       {[](int32_t id) {
          return EncodeInstanceCreated({id, false});
        },
        [](int32_t id) { return MakeInstanceMessage(kMsgInstanceReady, id); }},
       MediaCell::kFailed},
      {"ready, then failed",
       {[](int32_t id) { return MakeInstanceMessage(kMsgInstanceReady, id); },
        [](int32_t id) { return MakeInstanceMessage(kMsgInstanceFailed, id); }},
       MediaCell::kLoaded},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::shared_ptr<FlashMediaCellPlugin> cell = MakeShownCell(64, 48, TSRect{{0, 0}, {64, 48}});
    ASSERT_NE(cell, nullptr);
    for (auto answer : row.answers) ASSERT_TRUE(bridge_->SendToSelf(answer(cell->instance_id())));
    ASSERT_TRUE(loop_.RunUntil([&] { return cell->GetLoadState() != MediaCell::kLoading; },
                               testing_support::kPatienceSeconds));
    ASSERT_TRUE(Drain());
    EXPECT_EQ(cell->GetLoadState(), row.state);
    cell->RemoveFromParent();
  }
}

TEST_F(FlashMediaCellPluginTest, CellGoneBeforeItsNumberLetsTheHelperEnd) {
  // Ticks every 500 ms ask a helper without instances to end.
  StartBridge(500);
  std::shared_ptr<FlashMediaCell> cell = FlashMediaCellPlugin::Create(
      bridge_.get(), &owner_, u"http://movies.test/m.swf", 64, 48, false, false);
  ASSERT_NE(cell, nullptr);
  // Gone before the main loop ran its number's task: the number is
  // forgotten, so no instance is left and the next tick ends the helper.
  cell.reset();
  EXPECT_TRUE(RunUntilStopped());
  EXPECT_EQ(bridge_->GetLastHelperStatus(), 0);
}

}  // namespace
}  // namespace tesselo
