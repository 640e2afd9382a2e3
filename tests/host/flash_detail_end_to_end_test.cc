// A Flash item end to end: the screens' real controller in an offscreen
// window on a Media RSS feed from a loopback server, whose one item is a
// movie of the test plug-in served by the same server; the item in the
// detail view through the engine's own sheet; the bridge starting the built
// TesseloHelper for real, with the interposer preloaded, and relaying the
// movie's request; clicks given to the window as events. The plug-in's log
// says what reached it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/feeds/rss_content_feed.h"
#include "core/foundation/config_settings.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/system_facts.h"
#include "core/foundation/utf.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/layout/layer/vs_layout_media_cell.h"
#include "core/render/recording_stats_log.h"
#include "core/ui/screen/detail_layer.h"
#include "core/ui/screen/feed_controller.h"
#include "host/flashbridge/flash_media_cell_plugin.h"
#include "host/flashbridge/http_request_mgr.h"
#include "host/flashbridge/plugin_bridge_linux.h"
#include "host/helper_session_fixture.h"
#include "screen/served_content_fixture.h"
#include "support/loopback_http_server.h"
#include "support/reference_image.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

constexpr char kFlashE2eHelper[] = VISTRAMA_TESSELO_HELPER;

// The movie: a 320 x 240 stage, two white opening frames, then numbered
// frames up to 3, where it holds; a mouse-down asks for a link in a new
// window.
constexpr char kFlashE2eMovie[] =
    "size=320x240\n"
    "background=ff3060a0\n"
    "foreground=ffffffff\n"
    "whiteframes=2\n"
    "frames=3\n"
    "link=https://links.test/next\n"
    "target=_blank\n";

std::string FlashE2eRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The plug-in is installed, as far as the engine asks.
class FlashE2eFacts : public SystemFacts {
 public:
  string16 GetLocaleIdentifier() override { return u"en_US"; }
  std::string GetOsVersionString() override { return "Linux test"; }
  bool IsFlashPluginAvailable() override { return true; }
  bool GetFlashPluginVersion(std::string* version) override {
    *version = "unknown";
    return true;
  }
};

class FlashDetailEndToEndTest : public testing_support::ServedPixelTest {
 protected:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 700;

  FlashDetailEndToEndTest() : ServedPixelTest(kWidth, kHeight) {}

  void SetUp() override {
    if (!HasGl()) GTEST_SKIP() << "no EGL device";
    logPath_ = temp_.File("plugin.log");
    ASSERT_NO_FATAL_FAILURE(
        StartServing([this](const LoopbackHttpServer::Request& r) { return Serve(r); }));
    ConfigSettings::Instance()->Set(u"Localization", u"File", Utf8ToUtf16(VISTRAMA_SOURCE_STRINGS));
    ASSERT_TRUE(LocalizedStrings::Instance()->Load());
    ASSERT_NO_FATAL_FAILURE(OpenOffscreen());

    PluginBridge::Options options;
    options.receiver.watchdog_period = std::chrono::milliseconds(1000);
    options.registry_path = Utf8ToUtf16(temp_.File("helper_sessions"));
    options.helper_environment = {"VISTRAMA_TESTPLUGIN_LOG=" + logPath_};
    bridge_ = std::make_unique<PluginBridgeLinux>(options);
    const std::string helper = kFlashE2eHelper;
    const std::string folder = helper.substr(0, helper.rfind('/'));
    bridge_->SetHost({[folder](const string16& name) { return Utf8ToUtf16(folder + "/") + name; },
                      [] { return string16(u"Agent/1.0"); }});
    HttpRequestMgr::Link link;
    PluginBridge* bridge = bridge_.get();
    link.send = [bridge](const HelperMessage& message) {
      bridge->PostTask([bridge, message] { bridge->SendMessage(message); });
    };
    link.session_text = [bridge] { return bridge->GetSessionText(); };
    relay_ = std::make_unique<HttpRequestMgr>(std::move(link));
    bridge_->SetHttpRelay(relay_.get());
    factory_ = std::make_unique<FlashMediaCellPluginFactory>(bridge);
    installFactory_ = std::make_unique<FlashMediaCellFactory::ScopedInstall>(factory_.get());
  }

  void TearDown() override {
    if (controller_ != nullptr && controller_->GetWindow() != nullptr)
      controller_->GetFeedController()->ClearFeed();
    if (bridge_) {
      bridge_->PostTask([bridge = bridge_.get()] { bridge->RequestHelperShutdown(); });
      pump_.RunUntil([&] { return bridge_->GetState() == PluginBridge::kStopped; });
      pump_.Drain();
    }
    ServedPixelTest::TearDown();
    installFactory_.reset();
    if (bridge_) bridge_->SetHttpRelay(nullptr);
    relay_.reset();
    bridge_.reset();
    for (const std::string& session : sessions_) {
      EXPECT_EQ(testing_support::ShmEntriesOf(session), std::vector<std::string>{});
    }
  }

  LoopbackHttpServer::Response Serve(const LoopbackHttpServer::Request& r) {
    if (r.target == "/feed.xml") {
      LoopbackHttpServer::Response response;
      response.headers = {{"Content-Type", "application/rss+xml"}};
      response.parts = {
          "<?xml version=\"1.0\"?><rss version=\"2.0\" "
          "xmlns:media=\"http://search.yahoo.com/mrss/\"><channel><title>Movies</title>"
          "<item><title>A movie</title><guid>movie-1</guid><link>http://site.test/movie</link>"
          "<media:content url=\"" +
          server_->Url("/movie.swf") +
          "\" type=\"application/x-shockwave-flash\" width=\"320\" height=\"240\"/>"
          "</item></channel></rss>"};
      return response;
    }
    if (r.target == "/movie.swf") return LoopbackHttpServer::Response::Text(200, kFlashE2eMovie);
    return LoopbackHttpServer::Response::NotFound();
  }

  std::vector<std::string> LogLines() const {
    std::istringstream text(FlashE2eRead(logPath_));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
  // The index of the first log line starting with `prefix`, or -1.
  int LogIndex(const std::string& prefix) const {
    const std::vector<std::string> lines = LogLines();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    }
    return -1;
  }

  // The detail view's Flash cell once its layout is shown; null before.
  FlashMediaCellPlugin* ShownCell() {
    DetailLayer* detail = controller_->GetMainLayer()->content().GetDetailLayer();
    VsLayoutLayer* current = detail != nullptr ? detail->current_layer() : nullptr;
    if (current == nullptr) return nullptr;
    auto* element = dynamic_cast<VsLayoutMediaCell*>(current->FindElement("picture"));
    if (element == nullptr) return nullptr;
    return dynamic_cast<FlashMediaCellPlugin*>(element->cell().get());
  }
  bool AtRest() {
    DetailLayer* detail = controller_->GetMainLayer()->content().GetDetailLayer();
    VsLayoutLayer* current = detail->current_layer();
    return current != nullptr && current->phase() == VsLayoutLayer::kPhaseIdle &&
           !current->IsLoadingMedia() && !detail->cross_fade().IsRunning() &&
           !detail->box_opacity().IsRunning();
  }

  // The frame's pixel at movie point (x, y), 0xAARRGGBB.
  static uint32_t MoviePixel(FlashMediaCell* cell, int x, int y) {
    const BitmapBufferPtr level = cell->GetBitmap()->GetLevelBuffer(0);
    return static_cast<uint32_t>(level->row(static_cast<uint32_t>(y))[x]);
  }
  // Bit i of the frame number is block i at (4 + 8 i, 4), 6 x 6.
  static int ShownFrameNumber(FlashMediaCell* cell) {
    if (MoviePixel(cell, 160, 120) != 0xff3060a0u) return -1;
    int number = 0;
    for (int bit = 0; bit < 16; ++bit) {
      if (MoviePixel(cell, 4 + 8 * bit + 3, 7) == 0xffffffffu) number |= 1 << bit;
    }
    return number;
  }

  // The window point (camera units) of movie point (x, y) of the cell.
  static TSPoint WindowPointOf(FlashMediaCell* cell, float x, float y) {
    const TSRect bounds = cell->GetBounds();
    return cell->LocalToWindow(TSPoint{bounds.origin.x + x * bounds.size.w / 320.0f,
                                       bounds.origin.y + y * bounds.size.h / 240.0f});
  }
  void Click(const TSPoint& location) {
    NativeEventRecord down;
    down.what = 1;
    NativeEventRecord up;
    up.what = 2;
    window_->DispatchMouseMove(location, 0);
    window_->DispatchMouseButton(0, true, 1, location, 0, down);
    window_->DispatchMouseButton(0, false, 1, location, 0, up);
  }

  // The cell's rectangle in window pixels, cut from a frame read back.
  std::vector<uint8_t> CellPixels(FlashMediaCell* cell, const std::vector<uint8_t>& frame,
                                  int* width, int* height) {
    const TSRect bounds = cell->GetBounds();
    const TSPoint top_left = window_->CameraToPixel(cell->LocalToWindow(bounds.origin));
    const TSPoint bottom_right = window_->CameraToPixel(cell->LocalToWindow(
        TSPoint{bounds.origin.x + bounds.size.w, bounds.origin.y + bounds.size.h}));
    const int x0 = static_cast<int>(top_left.x + 0.5f);
    const int y0 = static_cast<int>(top_left.y + 0.5f);
    *width = static_cast<int>(bottom_right.x + 0.5f) - x0;
    *height = static_cast<int>(bottom_right.y + 0.5f) - y0;
    std::vector<uint8_t> cut;
    if (x0 < 0 || y0 < 0 || *width <= 0 || *height <= 0 || x0 + *width > kWidth ||
        y0 + *height > kHeight)
      return cut;
    for (int y = y0; y < y0 + *height; ++y) {
      const uint8_t* row = testing_support::FramePixel(frame, kWidth, x0, y);
      cut.insert(cut.end(), row, row + static_cast<size_t>(*width) * 4);
    }
    return cut;
  }

  testing_support::ScopedTempDir temp_;
  FlashE2eFacts facts_;
  SystemFacts::ScopedInstall installFacts_{&facts_};
  std::string logPath_;
  std::unique_ptr<PluginBridgeLinux> bridge_;
  std::unique_ptr<HttpRequestMgr> relay_;
  std::unique_ptr<FlashMediaCellPluginFactory> factory_;
  std::unique_ptr<FlashMediaCellFactory::ScopedInstall> installFactory_;
  std::vector<std::string> sessions_;
};

TEST_F(FlashDetailEndToEndTest, DetailViewPlaysTheMovieAndPassesClicksAndLinks) {
  auto feed = std::make_shared<RssContentFeed>(Utf8ToUtf16(server_->Url("/feed.xml")));
  feed->Initialize();
  FeedController* feeds = controller_->GetFeedController();
  feeds->SetFeed(feed);
  testing_support::ShowDisplayAtOnce(controller_, false);
  ASSERT_TRUE(FramesUntil([&] { return !feed->items().empty(); })) << "the feed did not load";
  feeds->SetSelectedItem(feed->items()[0]);

  // Until the movie holds at frame 3, at rest: every frame drawn on the way
  // is watched for a white opening frame and for the load states the cell
  // goes through.
  std::vector<MediaCell::LoadState> states;
  bool white_shown = false;
  ASSERT_TRUE(FramesUntil([&] {
    FlashMediaCellPlugin* cell = ShownCell();
    if (cell == nullptr) return false;
    if (states.empty() || states.back() != cell->GetLoadState())
      states.push_back(cell->GetLoadState());
    if (MoviePixel(cell, 160, 120) == 0xffffffffu) white_shown = true;
    return AtRest() && ShownFrameNumber(cell) == 3;
  })) << "the movie did not reach frame 3; the plug-in's log:\n"
      << FlashE2eRead(logPath_);
  sessions_.push_back(bridge_->GetSessionText());
  FlashMediaCellPlugin* cell = ShownCell();
  ASSERT_NE(cell, nullptr);
  EXPECT_FALSE(white_shown);
  EXPECT_EQ(states, std::vector<MediaCell::LoadState>{MediaCell::kLoaded})
      << "the layout is shown only once the movie loaded, and it stays loaded";
  // The helper drew the white frames, and the cell loaded only after them.
  const int first_white = LogIndex("draw frame=white");
  const int first_numbered = LogIndex("draw frame=1 ");
  EXPECT_GE(first_white, 0);
  EXPECT_GT(first_numbered, first_white);
  EXPECT_EQ(LogIndex("draw frame=3 hilited=1") > first_numbered, true)
      << "the interposer answers for the plug-in's window";

  // The right picture: the movie's blue stage filling the cell; at its top
  // left the frame number 3 as two white blocks side by side (bits 0 and
  // 1, the least significant leftmost), then the dark gaps of the bits not
  // set; at its top right the green highlight marker, on because the
  // interposer was preloaded. No mouse marker yet.
  int cut_width = 0;
  int cut_height = 0;
  const std::vector<uint8_t> picture =
      CellPixels(cell, window_->ReadFrame(), &cut_width, &cut_height);
  ASSERT_FALSE(picture.empty());
  EXPECT_TRUE(testing_support::MatchesReferenceImage(
      std::string(VISTRAMA_TEST_DATA_DIR) + "/flash_detail_frame.png", cut_width, cut_height,
      picture, {.channel = 8, .pixels = 40}));

  // A click at movie point (100, 60): the plug-in has it there, draws its
  // marker in the next frame, and asks for its link in a new window, which
  // the wall opens in the browser with the close modes recorded.
  const TSPoint click = WindowPointOf(cell, 100, 60);
  const TSPoint movie = cell->ToMoviePoint(click);
  ASSERT_NEAR(movie.x, 100.0f, 0.5f);
  ASSERT_NEAR(movie.y, 60.0f, 0.5f);
  Click(click);
  ASSERT_TRUE(FramesUntil([&] { return MoviePixel(cell, 100, 60) == 0xffff0000u; }))
      << FlashE2eRead(logPath_);
  EXPECT_EQ(MoviePixel(cell, 100 + 3, 60), 0xff3060a0u) << "a 5 x 5 marker";
  EXPECT_GE(LogIndex("NPP_HandleEvent what=1 message=0 v=60 h=100"), 0) << FlashE2eRead(logPath_);
  ASSERT_TRUE(FramesUntil([&] { return !host_.opened.empty(); })) << FlashE2eRead(logPath_);
  ASSERT_EQ(host_.opened.size(), 1u);
  EXPECT_EQ(host_.opened[0].url, u"https://links.test/next");
  EXPECT_GE(LogIndex("call geturl url=https://links.test/next target=_blank answer=0"), 0);
  const auto* log = static_cast<RecordingStatsLog*>(controller_->GetStatsLog());
  const std::vector<std::string> ops = log->OpsWithValues();
  EXPECT_NE(
      std::find(ops.begin(), ops.end(),
                "SetCloseMode " +
                    std::to_string(
                        UserActivityLog_VistramaCloseEvent_CloseMode_kCloseFlashOpenUrlInBrowser)),
      ops.end());

  // The window hidden, no frames taken: the plug-in keeps wanting to draw
  // (a second click moved its marker, and the helper has no token), yet
  // the helper stays nearly idle.
  window_->Hide();
  Click(WindowPointOf(cell, 200, 150));
  Click(WindowPointOf(cell, 250, 180));
  const long before = testing_support::ChildCpuTicks("TesseloHelper");
  ASSERT_GE(before, 0);
  const auto start = std::chrono::steady_clock::now();
  pump_.RunUntil(
      [&] { return std::chrono::steady_clock::now() - start >= std::chrono::seconds(2); },
      std::chrono::seconds(3));
  const long used = testing_support::ChildCpuTicks("TesseloHelper") - before;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(static_cast<double>(used) / sysconf(_SC_CLK_TCK), 0.05 * seconds)
      << used << " ticks in " << seconds << " s";
  EXPECT_GE(LogIndex("NPP_HandleEvent what=1 message=0 v=180 h=250"), 0);

  // The cell goes with the feed: the instance is destroyed, its frame
  // buffer released, and at the next tick without cells the helper ends.
  const std::string segment =
      std::string(InstanceObjectName(InstanceObject::kSharedSegmentBmp, bridge_->GetSessionText(),
                                     cell->instance_id())
                      ->view());
  EXPECT_TRUE(testing_support::Exists("/dev/shm/" + segment));
  window_->Show();
  feeds->ClearFeed();
  cell = nullptr;
  ASSERT_TRUE(FramesUntil([&] { return bridge_->GetState() == PluginBridge::kStopped; }));
  pump_.Drain();
  EXPECT_GE(LogIndex("NPP_Destroy"), 0);
  EXPECT_FALSE(testing_support::Exists("/dev/shm/" + segment));
  EXPECT_EQ(bridge_->GetLastHelperStatus(), 0);
  EXPECT_EQ(testing_support::ShmEntriesOf(bridge_->GetSessionText()), std::vector<std::string>{});
}

}  // namespace
}  // namespace tesselo
