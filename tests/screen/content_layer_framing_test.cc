// The content layer's framing layouts (background, foreground, navigation
// bar) from real layout requests on the default style sheet, and the layout
// layer it carries from one display to the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/http_request.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "core/foundation/xslt_loader.h"
#include "core/layout/create_layout_request.h"
#include "core/layout/layout_parser.h"
#include "core/layout/vs_layout.h"
#include "core/ui/screen/content_layer.h"
#include "platform/linux/http_request_curl.h"
#include "platform/linux/text_break_locator_icu.h"
#include "screen/recording_screen_fixture.h"
#include "support/loopback_http_server.h"

namespace tesselo {
namespace {

using testing_support::RecordingScreenTest;

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A box; `style` is added to its own style.
std::shared_ptr<vistrama_layout::VsLayout> ParseBox(DomDocumentPtr* keep,
                                                    const std::string& style = "") {
  const std::string xml =
      "<xul:window xmlns:xul='http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul'>"
      "<xul:box id='root' style='width:200px;height:100px;" +
      style + "'/></xul:window>";
  *keep = DomDocument::ParseXml(xml, u"http://base.test/page.xml", 0);
  if (!*keep) return nullptr;
  return vistrama_layout::ParseLayout((*keep)->GetDocumentElement(), u"http://base.test/page.xml",
                                      u"file:///res/");
}

// The parameter the served default sheet adds to the navigation bar.
constexpr char16 kBarParameter[] = u"com.vistrama.test-bar-title";

// The engine's default style sheet is served from a loopback server, with
// one parameter more that the navigation bar shows; the controller opens
// after the server is set as the default sheet's host.
class FramingTest : public RecordingScreenTest {
 protected:
  void SetUp() override {
    sheet_ = ReadWholeFile(VISTRAMA_SOURCE_RESOURCE_DIR "/default.xslt");
    const std::string param = "<xsl:param name=\"vs:com.vistrama.favorite\"/>";
    const size_t at = sheet_.find(param);
    ASSERT_NE(at, std::string::npos);
    sheet_.insert(at + param.size(), "<xsl:param name=\"vs:com.vistrama.test-bar-title\"/>");
    const std::string title =
        "<xsl:value-of select=\"normalize-space(*[local-name() = 'title'][1])\"/>";
    const size_t title_at = sheet_.find(title);
    ASSERT_NE(title_at, std::string::npos);
    sheet_.insert(title_at, "<xsl:value-of select=\"$vs:com.vistrama.test-bar-title\"/>");
    server_ = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& r) {
      if (r.target == "/layout/default.xslt")
        return LoopbackHttpServer::Response::Text(200, sheet_);
      return LoopbackHttpServer::Response::NotFound();
    });
    ASSERT_TRUE(server_->Start());
    SetTrustedHostsForTesting({u"vendor.test"}, {u"127.0.0.1"});
    SetResourceFolder(Utf8ToUtf16(VISTRAMA_SOURCE_RESOURCE_DIR));
    XsltLoader::ForgetAllForTesting();
    vistrama_layout::SetDefaultStyleSheetUrlForTesting(Utf8ToUtf16(
        "http://127.0.0.1:" + std::to_string(server_->port()) + "/layout/default.xslt"));
    RecordingScreenTest::SetUp();
    content_ = &main_->content();
  }
  void TearDown() override {
    RecordingScreenTest::TearDown();
    XsltLoader::ForgetAllForTesting();
    vistrama_layout::SetDefaultStyleSheetUrlForTesting(string16());
    SetResourceFolder(string16());
    ResetTrustedHostsForTesting();
    server_.reset();
  }

  // Runs the main queue and a frame after each batch until `done`; shows
  // happen in frames, so an unfinished check asks for another batch.
  bool RunFramesUntil(const std::function<bool()>& done) {
    return pump_.StepUntil([this] { Step(0.0); }, done);
  }
  bool Settle() {
    return RunFramesUntil([this] { return !content_->layout_request_running(); });
  }
  bool Shown(ContentLayer::FramingLayout which) {
    return RunFramesUntil([&] { return Layer(which)->phase() == VsLayoutLayer::kPhaseIdle; });
  }
  VsLayoutLayer* Layer(ContentLayer::FramingLayout which) {
    return content_->GetFramingLayer(which);
  }
  static ContentFeedPtr MakeFeed(bool complete) {
    auto feed = std::make_shared<ContentFeed>(kContentSourceRss, u"http://f.example/rss");
    feed->Initialize();
    if (complete) feed->SetCompleteRange();
    return feed;
  }

  TextBreakLocatorIcu icu_;
  TextBreakLocator::ScopedInstall installIcu_{&icu_};
  HttpRequestCurlFactory curl_;
  HttpRequestFactory::ScopedInstall installCurl_{&curl_};
  std::string sheet_;
  std::unique_ptr<LoopbackHttpServer> server_;
  ContentLayer* content_ = nullptr;
};

TEST_F(FramingTest, FramingLayoutsFollowTheWindowAndComeFromTheDefaultSheet) {
  ASSERT_TRUE(Settle());
  const TSSize pixels = window_->GetViewport().size;
  for (auto which : {ContentLayer::kBackground, ContentLayer::kForeground}) {
    SCOPED_TRACE(which);
    EXPECT_EQ(Layer(which)->layout_size(), pixels);
  }
  EXPECT_FALSE(content_->layouts_suspended());
  // The background fills the layout size once shown.
  ASSERT_TRUE(Shown(ContentLayer::kBackground));
  EXPECT_EQ(Layer(ContentLayer::kBackground)->GetSize(), pixels);
  // The bar's layer is sized by the bar; it shows what it was given.
  ASSERT_TRUE(Shown(ContentLayer::kNavBar));
  const std::vector<string16>& dependencies = content_->layout_dependencies();
  EXPECT_NE(std::find(dependencies.begin(), dependencies.end(), kBarParameter), dependencies.end());
}

TEST_F(FramingTest, OnlyAChangeALayoutDependsOnAsksAgain) {
  ASSERT_TRUE(Settle());
  // Through the system properties, as any change reaches it.
  PropertyGroup* system = EngineGlobals::Instance()->systemProperties.get();
  system->Set(u"com.vistrama.nothing-uses-this", u"1", PropertyGroup::kChangeExternal);
  EXPECT_FALSE(content_->layout_request_running());
  system->Set(kBarParameter, u"Bar", PropertyGroup::kChangeExternal);
  EXPECT_TRUE(content_->layout_request_running());
  // A change queued during the request that nothing depends on asks for
  // nothing once it completes.
  content_->OnPropertyChanged(nullptr, u"com.vistrama.nothing-uses-this", nullptr,
                              PropertyGroup::kChangeExternal);
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(content_->layout_request_running());
}

TEST_F(FramingTest, AnEmptyFeedStillLoadingAsksForNothing) {
  ASSERT_TRUE(Settle());
  feeds_->SetFeed(MakeFeed(false));
  EXPECT_TRUE(content_->layouts_suspended());
  EXPECT_FALSE(content_->layout_request_running());
  // Finished loading, still empty: the suspension ends.
  ContentFeedPtr feed = feeds_->GetFeed();
  feed->SetCompleteRange();
  feed->feedUpdated_.emit(feed);
  EXPECT_FALSE(content_->layouts_suspended());
  EXPECT_TRUE(content_->layout_request_running());
  ASSERT_TRUE(Settle());
}

TEST_F(FramingTest, AnItemsLayoutsTakeTheirPlacesUntilTheFeedsAreForced) {
  ASSERT_TRUE(Settle());
  DomDocumentPtr keep;
  auto box = ParseBox(&keep);
  ASSERT_NE(box, nullptr);
  ContentFeedPtr feed = MakeFeed(true);
  auto item = std::make_shared<ContentItem>(feed);
  // The item supplies the background and the navigation bar.
  content_->ApplyLayouts({{u"background", box}, {u"nav-bar", box}, {u"other", box}}, item);
  EXPECT_TRUE(content_->item_supplies(ContentLayer::kBackground));
  EXPECT_FALSE(content_->item_supplies(ContentLayer::kForeground));
  EXPECT_TRUE(content_->item_supplies(ContentLayer::kNavBar));
  EXPECT_EQ(Layer(ContentLayer::kBackground)->item(), item);
  EXPECT_EQ(Layer(ContentLayer::kNavBar)->item(), item);
  ASSERT_TRUE(Shown(ContentLayer::kBackground));

  // Feed layouts leave what the item supplies alone and fill the rest;
  // names they miss get an empty layout.
  DomDocumentPtr keep2;
  auto other = ParseBox(&keep2);
  content_->ApplyLayouts({{u"background", other}}, nullptr);
  EXPECT_EQ(Layer(ContentLayer::kBackground)->phase(), VsLayoutLayer::kPhaseIdle);
  EXPECT_NE(Layer(ContentLayer::kForeground)->phase(), VsLayoutLayer::kPhaseIdle);
  ASSERT_TRUE(Shown(ContentLayer::kForeground));

  // Without force nothing is asked while the item supplies all three.
  content_->ApplyLayouts({{u"background", box}, {u"foreground", box}, {u"nav-bar", box}}, item);
  content_->RequestLayouts(false);
  EXPECT_FALSE(content_->layout_request_running());
  // Clearing the selection forces the feed's own.
  feeds_->SetFeed(feed);
  ASSERT_TRUE(Settle());
  feeds_->ClearSelection();
  EXPECT_FALSE(content_->item_supplies(ContentLayer::kBackground));
  ASSERT_TRUE(Settle());
}

// A display that hands over (or takes) a layout layer of a fixed size.
class CarryingDisplay : public Layer2D, public ContentDisplayLayer {
 public:
  CarryingDisplay(ContentLayer* owner, TSRect frame) : ContentDisplayLayer(owner), frame_(frame) {
    SetHidden(true);
  }
  ~CarryingDisplay() override { delete held; }

  Layer* GetLayer() override { return this; }
  void RefreshView() override {}
  void SetFeed(const ContentFeedPtr&) override {}
  void ShowItem(const ContentItemPtr&) override {}
  VsLayoutLayer* GetTransitionLayer() override { return held; }
  void PrepareTransitionLayer(VsLayoutLayer*) override {}
  void OnTransitionLayerLaidOut(VsLayoutLayer*) override {}
  void BeginTransitionOut() override { contentLayer_->ContinueTransition(this); }
  void CancelTransitionOut() override {}
  void TakeTransitionLayer(VsLayoutLayer*& layer, TSRect& frame) override {
    if (held == nullptr) return;
    held->RemoveFromParent();
    layer = held;
    held = nullptr;
    frame = frame_;
  }
  void PlaceTransitionLayer(VsLayoutLayer*, TSRect& frame) override { frame = frame_; }
  void AdoptTransitionLayer(VsLayoutLayer*& layer) override {
    if (!adopts) return;
    adoptedTransform = layer->HasTransform() ? layer->GetTransform() : Transform3D::Identity;
    adoptedBounds = layer->GetBounds();
    held = layer;
    layer = nullptr;
  }

  VsLayoutLayer* held = nullptr;
  bool adopts = true;
  Transform3D adoptedTransform = Transform3D::Zero;
  TSRect adoptedBounds;

 private:
  TSRect frame_;
};

// Counts its destruction, so a test sees that a carried layer nobody
// adopts is deleted.
class CountedLayer : public VsLayoutLayer {
 public:
  explicit CountedLayer(int* deleted) : deleted_(deleted) {}
  ~CountedLayer() override { ++*deleted_; }

 private:
  int* deleted_;
};

TEST_F(FramingTest, ShownBackgroundAndForegroundLogTheirSectionIds) {
  ASSERT_TRUE(Settle());
  DomDocumentPtr keep[3];
  auto channel = ParseBox(&keep[0], "-vs-log-id:channel-7");
  auto bar = ParseBox(&keep[1], "-vs-log-id:bar");
  auto plain = ParseBox(&keep[2]);
  ASSERT_TRUE(channel && bar && plain);
  auto item = std::make_shared<ContentItem>(MakeFeed(true));
  const auto sections = [this] {
    std::vector<std::string> ids;
    for (const auto& entry : log_->entries()) {
      if (entry.op == "LogSectionLayout") ids.push_back(testing_support::Narrow(entry.host));
    }
    return ids;
  };
  struct Case {
    const char* name;
    std::shared_ptr<vistrama_layout::VsLayout> background;
    std::shared_ptr<vistrama_layout::VsLayout> foreground;
    std::vector<std::string> logged;
  };
  // The navigation bar's id is never logged; a layout without one logs
  // nothing.
  const Case cases[] = {
      {"background", channel, plain, {"channel-7"}},
      {"foreground", plain, channel, {"channel-7"}},
      {"neither", plain, plain, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_->Clear();
    content_->ApplyLayouts(
        {{u"background", c.background}, {u"foreground", c.foreground}, {u"nav-bar", bar}}, item);
    for (auto which :
         {ContentLayer::kBackground, ContentLayer::kForeground, ContentLayer::kNavBar}) {
      ASSERT_TRUE(Shown(which));
    }
    EXPECT_EQ(sections(), c.logged);
  }
}

TEST_F(FramingTest, ACarriedLayerScalesAndMovesFromFrameToFrame) {
  CarryingDisplay from(content_, TSRect{{10, 20}, {200, 100}});
  CarryingDisplay to(content_, TSRect{{100, 50}, {400, 200}});
  content_->AddChild(&from);
  content_->AddChild(&to);
  content_->SetDisplay(&from);

  int deleted = 0;
  auto* layer = new CountedLayer(&deleted);
  DomDocumentPtr keep;
  layer->SetAutoCreate(false);
  layer->SetLayoutSize(TSSize{400, 300});
  layer->SetLayout(ParseBox(&keep));
  ASSERT_TRUE(RunFramesUntil([&] { return layer->phase() == VsLayoutLayer::kPhaseIdle; }));
  ASSERT_EQ(layer->GetSize(), (TSSize{200, 100}));
  from.held = layer;
  layer->SetTransitionDuration(0.5);

  content_->ShowDisplay(&to);
  ASSERT_EQ(content_->GetTransitionState(), ContentLayer::kTransitionAnimating);
  EXPECT_EQ(content_->carried_layer(), layer);
  EXPECT_EQ(layer->GetParent(), content_->transition_pane());
  // End scale: target height 200 over the layer's 100.
  EXPECT_FLOAT_EQ(layer->GetTransform().m11, 2.0f);
  EXPECT_FLOAT_EQ(layer->GetTransform().m22, 2.0f);
  EXPECT_FLOAT_EQ(content_->progress().duration, 0.5f);

  Step(0.25);
  // Half way in time is half way along the eased path.
  const TSRect frame = layer->GetFrame();
  EXPECT_GT(frame.origin.x, 10.0f);
  EXPECT_LT(frame.origin.x, 100.0f);
  Step(0.5);
  EXPECT_EQ(content_->GetTransitionState(), ContentLayer::kTransitionIdle);
  EXPECT_EQ(to.held, layer);
  EXPECT_TRUE(to.adoptedTransform == Transform3D::Identity);
  EXPECT_EQ(to.adoptedBounds, (TSRect{{0, 0}, {200, 100}}));
  EXPECT_EQ(deleted, 0);

  // Back, to a display that does not adopt it: it is deleted.
  from.adopts = false;
  content_->ShowDisplay(&from);
  Step(1.0);
  EXPECT_EQ(content_->GetTransitionState(), ContentLayer::kTransitionIdle);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(content_->carried_layer(), nullptr);
  content_->SetDisplay(nullptr);
}

TEST_F(FramingTest, NothingCarriedIsAOneSecondCrossFadeAtScaleOne) {
  CarryingDisplay from(content_, TSRect{});
  CarryingDisplay to(content_, TSRect{});
  content_->AddChild(&from);
  content_->AddChild(&to);
  content_->SetDisplay(&from);
  content_->ShowDisplay(&to);
  EXPECT_EQ(content_->carried_layer(), nullptr);
  EXPECT_FLOAT_EQ(content_->progress().duration, ContentLayer::kTransitionSeconds);
  Step(1.0);
  EXPECT_EQ(content_->GetCurrentDisplay(), &to);
  content_->SetDisplay(nullptr);
}

}  // namespace
}  // namespace tesselo
