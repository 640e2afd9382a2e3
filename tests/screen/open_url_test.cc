// Link routing of the wall controller: what reaches the wall, the browser and
// the file manager, and what is refused, by where the link came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/foundation/config_settings.h"
#include "core/foundation/trusted_url.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/layout/layout_action.h"
#include "core/render/recording_stats_log.h"
#include "core/render/window.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/main_layer.h"
#include "core/ui/screen/ui_controller.h"
#include "screen/screen_test_support.h"

namespace tesselo {
namespace {

using testing_support::ControllerTest;
using testing_support::Narrow;
using testing_support::RemovePreference;
using testing_support::SetPreference;
using testing_support::SystemProperty;

// SetUp stores this address as the service tab setting. In the routing table, links that begin
// with it turn into feed queries or sidebar calls, where any other https page would go to the
// browser.
constexpr char16 kTabService[] = u"https://tab.example/wall";

// Where the link under test comes from. The routing table prints the value as a number in its
// trace, so "from 3" in a failure means kRemote.
enum class CurrentFeedKind { kNoFeed, kLocal, kTrusted, kRemote };

// Each test makes a link arrive at a real controller and then reads the recorders that
// ControllerTest installs: host_ for browser, layout and sidebar calls, revealer_ for files,
// shared_ for usage counts. The recorders only accumulate, so a test that tries several links
// clears what it reads between them.
class OpenUrlTest : public ControllerTest {
 protected:
  // The base creates controller_, so it has to run first. The trusted list is then replaced,
  // leaving vendor.example as the host that separates a kTrusted feed from a kRemote one. Without
  // an EGL device no window is opened, so a test that needs one must skip itself.
  void SetUp() override {
    ControllerTest::SetUp();
    SetTrustedHostsForTesting({u"vendor.example"}, {});
    ConfigSettings::Instance()->Set(u"Fargrove", u"kServiceVistramaTab", kTabService);
    if (HasGl()) {
      ASSERT_TRUE(controller_->Open(nullptr));
    }
  }
  // controller_ is null here after the test that deletes it, and has no window if SetUp opened
  // none. Closing comes before the base's TearDown, which deletes the controller. The setting, the
  // trusted hosts and the preference outlive the fixture, so they would leak into the next test if
  // they were not undone here.
  void TearDown() override {
    if (controller_ != nullptr && controller_->GetWindow() != nullptr) controller_->Close();
    ConfigSettings::Instance()->Remove(u"Fargrove", u"kServiceVistramaTab");
    ResetTrustedHostsForTesting();
    RemovePreference(u"com.vistrama.linkout.newtab");
    ControllerTest::TearDown();
  }

  // Makes the chosen feed current and returns it, so that the caller can keep it in current_ for
  // Outcome. kNoFeed sets a null feed, which also drops the one a previous case left. The trusted
  // and remote feeds share a source type and differ only in their URLs.
  ContentFeedPtr SetCurrentFeed(CurrentFeedKind from) {
    ContentFeedPtr feed;
    switch (from) {
      case CurrentFeedKind::kNoFeed:
        break;
      case CurrentFeedKind::kLocal:
        feed = std::make_shared<ContentFeed>(kContentSourceLocalFolder, u"file:///home/u/pics/");
        break;
      case CurrentFeedKind::kTrusted:
        feed = std::make_shared<ContentFeed>(kContentSourceRss, u"https://vendor.example/f/rss");
        break;
      case CurrentFeedKind::kRemote:
        feed = std::make_shared<ContentFeed>(kContentSourceRss, u"http://remote.example/f/rss");
        break;
    }
    controller_->GetFeedController()->SetFeed(feed);
    return feed;
  }

  // What became of one link, as text.
  std::string Outcome() {
    std::string out;
    for (const auto& o : host_.opened) {
      out += "browser " + Narrow(o.url) + (o.inNewTab ? " new-tab" : " same-tab") +
             (o.inForeground ? " fg" : " bg") + ";";
    }
    for (const string16& path : revealer_.revealed) out += "reveal " + Narrow(path) + ";";
    for (const string16& uri : host_.layouts) out += "layout " + Narrow(uri) + ";";
    FeedController* feeds = controller_->GetFeedController();
    // Feeds are compared by pointer, so a new feed object counts as a change even if its address
    // equals the old one.
    if (feeds->GetFeed() != current_) out += "feed " + Narrow(feeds->GetFeed()->GetUri()) + ";";
    for (const std::string& call : host_.sidebar) out += call + ";";
    return out.empty() ? "nothing" : out;
  }

  // The feed that was current before the link, null for none. It must be set before Outcome is
  // called, or the test's own feed would be reported as the link's effect.
  ContentFeedPtr current_;
};

TEST_F(OpenUrlTest, RoutesByKindAndSource) {
  if (!HasGl()) GTEST_SKIP() << "no EGL device";
  struct Case {
    CurrentFeedKind from;
    const char16* url;
    std::string expected;
    // Separates the two ways to get "nothing": a refusal writes one line to stderr, while an empty
    // link or a file on another host is dropped silently.
    bool refused;
  };
  const Case cases[] = {
      // Feeds: relative ones resolved against the current feed.
      {CurrentFeedKind::kNoFeed, u"feed:rss.xml", "feed rss.xml;", false},
      {CurrentFeedKind::kRemote, u"feed:rss.xml", "feed http://remote.example/f/rss.xml;", false},
      {CurrentFeedKind::kRemote, u"feed:http://other.example/rss", "feed http://other.example/rss;",
       false},
      {CurrentFeedKind::kRemote, u"feed:file:///etc/passwd", "nothing", true},
      {CurrentFeedKind::kLocal, u"feed:file:///home/u/other.xml", "feed file:///home/u/other.xml;",
       false},
      {CurrentFeedKind::kRemote, u"jsfeed:s.js", "nothing", true},
      {CurrentFeedKind::kTrusted, u"jsfeed:s.js", "feed jsfeed:https://vendor.example/f/s.js;",
       false},
      {CurrentFeedKind::kLocal, u"jsfeed:http://x.example/s.js",
       "feed jsfeed:http://x.example/s.js;", false},
      // Layouts.
      {CurrentFeedKind::kRemote, u"layout:home", "nothing", true},
      {CurrentFeedKind::kTrusted, u"layout:home", "layout layout:https://vendor.example/f/home;",
       false},
      {CurrentFeedKind::kNoFeed, u"layout:home", "layout layout:home;", false},
      // Files: revealed, never to the browser; not from remote content.
      {CurrentFeedKind::kLocal, u"file:///home/u/pics/a%20b.jpg", "reveal /home/u/pics/a b.jpg;",
       false},
      {CurrentFeedKind::kTrusted, u"file:///tmp/x.jpg", "reveal /tmp/x.jpg;", false},
      {CurrentFeedKind::kRemote, u"file:///tmp/x.jpg", "nothing", true},
      {CurrentFeedKind::kNoFeed, u"file://otherhost/tmp/x.jpg", "nothing", false},
      // Pages: only http and https reach the browser.
      {CurrentFeedKind::kRemote, u"page.html",
       "browser http://remote.example/f/page.html new-tab fg;", false},
      {CurrentFeedKind::kNoFeed, u"https://a.example/", "browser https://a.example/ new-tab fg;",
       false},
      {CurrentFeedKind::kRemote, u"javascript:alert(1)", "nothing", true},
      {CurrentFeedKind::kNoFeed, u"javascript:alert(1)", "nothing", true},
      {CurrentFeedKind::kLocal, u"data:text/html,<b>x</b>", "nothing", true},
      {CurrentFeedKind::kTrusted, u"ftp://files.example/x", "nothing", true},
      {CurrentFeedKind::kNoFeed, u"vistrama:x", "nothing", true},
      // The service tab's URL becomes a feed query, judged by the
      // current feed's URL.
      {CurrentFeedKind::kRemote, u"https://tab.example/wall?f=Home&x=1", "ReactivateCurrentItem;",
       false},
      {CurrentFeedKind::kNoFeed, u"https://tab.example/wall?f=Home", "ReactivateCurrentItem;",
       false},
      {CurrentFeedKind::kRemote, u"https://tab.example/wall?url=jsfeed:http://x.example/s.js",
       "nothing", true},
      {CurrentFeedKind::kTrusted, u"https://tab.example/wall?url=jsfeed:http://x.example/s.js",
       "feed jsfeed:http://x.example/s.js;", false},
      {CurrentFeedKind::kRemote, u"https://tab.example/wall?url=http://x.example/rss&cs=11",
       "feed http://x.example/rss;", false},
      // Bad input.
      {CurrentFeedKind::kNoFeed, u"", "nothing", false},
      {CurrentFeedKind::kNoFeed, u"http://a.example/%zz", "nothing", true},
      {CurrentFeedKind::kNoFeed, u"http://a.example/%4", "nothing", true},
      {CurrentFeedKind::kNoFeed, u"http://a.example/\nx", "nothing", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.url) + " from " + std::to_string(static_cast<int>(c.from)));
    // The feed is set again for every case because the one before may have replaced it. This comes
    // before the recorders are cleared, so that anything the change of feed records is not taken
    // for the link's effect.
    current_ = SetCurrentFeed(c.from);
    host_.opened.clear();
    host_.layouts.clear();
    revealer_.revealed.clear();
    host_.sidebar.clear();
    ::testing::internal::CaptureStderr();
    controller_->OpenUrl(c.url, u"", false, 0);
    // GoogleTest allows one stderr capture at a time, so each pass has to end its own before the
    // next begins.
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Outcome(), c.expected);
    // One line for a refusal, nothing otherwise.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), c.refused ? 1 : 0) << errors;
  }
}

TEST_F(OpenUrlTest, HostileLinksOpenNothing) {
  if (!HasGl()) GTEST_SKIP() << "no EGL device";
  string16 huge = u"http://a.example/";
  // Makes a link of 17 + 1,048,576 characters, which must still produce a short message.
  huge.append(1024 * 1024, u'a');
  string16 with_nul = u"http://a.example/x";
  // The NUL is pushed as a single character because a literal handed over as a pointer would end
  // at it. The string keeps its full length of 23, with "evil" behind the NUL.
  with_nul.push_back(0);
  with_nul += u"evil";
  // Here the NUL is the last character, so the path would look ordinary to code that stops at it.
  string16 file_nul = u"file:///tmp/a";
  file_nul.push_back(0);
  for (const string16& url : {huge, with_nul, file_nul, string16(u"feed:\u0001x")}) {
    ::testing::internal::CaptureStderr();
    controller_->OpenUrl(url, u"guid-1", false, 0);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1);
    // The line is bounded, whatever the link.
    EXPECT_LT(errors.size(), 200u);
  }
  EXPECT_TRUE(host_.opened.empty());
  EXPECT_TRUE(revealer_.revealed.empty());
  // Each link carried guid-1, so an empty value shows that a refused link leaves no pending item
  // behind.
  EXPECT_TRUE(controller_->GetFeedController()->pending_item_guid().empty());
}

TEST_F(OpenUrlTest, NewTabPreferenceAndModifiers) {
  if (!HasGl()) GTEST_SKIP() << "no EGL device";
  struct Case {
    const char16* newtab;  // the preference; null: unset (default "yes")
    unsigned mods;
    // Passed as the third argument of OpenUrl. When true it wins over both the preference and the
    // modifiers, as the last row shows.
    bool same_tab_foreground;
    bool in_new_tab;
    bool in_foreground;
  };
  // With "no", Control or Command turns the same tab into a new background tab, while Shift
  // changes nothing. With "yes", Control changes nothing either: the link still gets a new
  // foreground tab.
  const Case cases[] = {
      {nullptr, 0, false, true, true},          {u"yes", 0, false, true, true},
      {u"no", 0, false, false, true},           {u"no", kModControl, false, true, false},
      {u"no", kModCommand, false, true, false}, {u"no", kModShift, false, false, true},
      {u"yes", kModControl, false, true, true}, {u"yes", kModControl, true, false, true},
  };
  Window* window = controller_->GetWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mods) + (c.newtab ? Narrow(c.newtab) : "unset"));
    // The preference persists from case to case, so the unset case has to remove it explicitly.
    if (c.newtab != nullptr) {
      SetPreference(u"com.vistrama.linkout.newtab", c.newtab);
    } else {
      RemovePreference(u"com.vistrama.linkout.newtab");
    }
    // An unhandled key leaves its modifiers as the window's last event.
    window->DispatchKey(u'q', true, false, c.mods);
    host_.opened.clear();
    controller_->OpenUrl(u"http://a.example/page", u"", c.same_tab_foreground, 7);
    // Stops the test before opened[0] is read from an empty list. The 7 given to OpenUrl must
    // arrive unchanged in flags.
    ASSERT_EQ(host_.opened.size(), 1u);
    EXPECT_EQ(host_.opened[0].inNewTab, c.in_new_tab);
    EXPECT_EQ(host_.opened[0].inForeground, c.in_foreground);
    EXPECT_EQ(host_.opened[0].flags, 7);
  }
}

TEST_F(OpenUrlTest, APageLinkLeavesFullScreenFirst) {
  if (!HasGl()) GTEST_SKIP() << "no EGL device";
  controller_->ToggleFullScreen();
  ASSERT_TRUE(controller_->IsFullScreenMode());
  ::testing::internal::CaptureStderr();
  controller_->OpenUrl(u"javascript:x", u"", false, 0);
  ::testing::internal::GetCapturedStderr();
  // A refused link does not leave full screen.
  EXPECT_TRUE(controller_->IsFullScreenMode());
  controller_->OpenUrl(u"http://a.example/", u"", false, 0);
  EXPECT_FALSE(controller_->IsFullScreenMode());
  // The property must hold "false"; a property without a value would read as "<unset>" and fail.
  EXPECT_EQ(SystemProperty(u"sys.full-screen"), "false");
  ASSERT_EQ(host_.opened.size(), 1u);
}

TEST_F(OpenUrlTest, ABackgroundTabLeavesFullScreenLater) {
  if (!HasGl()) GTEST_SKIP() << "no EGL device";
  controller_->ToggleFullScreen();
  // Calls the browser step directly, without the routing, for a new tab in the background. The
  // host is told at once, but the exit from full screen waits in the main queue until Drain runs
  // it.
  controller_->OpenInBrowser(u"http://a.example/", true, false, 0);
  ASSERT_EQ(host_.opened.size(), 1u);
  EXPECT_TRUE(controller_->IsFullScreenMode());
  pump_.Drain();
  EXPECT_FALSE(controller_->IsFullScreenMode());
}

TEST_F(OpenUrlTest, ABackgroundTabOfADeletedControllerLeavesNothingToDo) {
  if (!HasGl()) GTEST_SKIP() << "no EGL device";
  controller_->ToggleFullScreen();
  controller_->OpenInBrowser(u"http://a.example/", true, false, 0);
  ASSERT_EQ(host_.opened.size(), 1u);
  delete controller_;
  // TearDown tests this pointer before closing, and the base deletes it, so leaving the old value
  // would free the controller twice.
  controller_ = nullptr;
  // The posted exit from full screen is dropped with its controller (the
  // sanitizer build reports a task that reaches the freed controller).
  pump_.Drain();
  EXPECT_EQ(UIController::GetOpenWindowCount(), 0);
}

// A layout's goto-url reaches the same routing through its layer: the link-out
// is logged, then only http and https reach the browser.
TEST_F(OpenUrlTest, LayoutLinksFollowTheSameRule) {
  // The file case depends on a remote feed being current: from a local or trusted one the same
  // kind of link is revealed.
  current_ = SetCurrentFeed(CurrentFeedKind::kRemote);
  struct Case {
    const char16* url;
    std::string expected;
  };
  const Case cases[] = {
      {u"https://a.example/page", "browser https://a.example/page new-tab fg;"},
      {u"javascript:alert(1)", "nothing"},
      {u"file:///etc/passwd", "nothing"},
      {u"data:text/html,<b>x</b>", "nothing"},
  };
  VsLayoutLayer layer(controller_, false);
  // A click's actions act on the layer's item: without one the run stops.
  layer.SetItem(std::make_shared<ContentItem>(current_));
  auto* log = static_cast<RecordingStatsLog*>(controller_->GetStatsLog());
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.url));
    host_.opened.clear();
    log->Clear();
    vistrama_layout::LayoutAction go;
    go.kind = vistrama_layout::LayoutAction::kGotoUrl;
    go.value = c.url;
    ::testing::internal::CaptureStderr();
    layer.OnElementClicked("go", VsLayoutElement::kElementButton, {go});
    // Runs whatever the click left on the main queue, so that Outcome and the log are read after
    // it.
    pump_.Drain();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Outcome(), c.expected);
    const std::vector<std::string> ops = log->Ops();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "LogNamedButtonClick"), 1);
    // Both counts hold for the refused links as well, since logging comes before the decision
    // whether to open.
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "SetCloseMode"), 1) << "logged as a link-out";
  }
}

TEST_F(OpenUrlTest, APendingGuidIsKeptForTheFeed) {
  if (!HasGl()) GTEST_SKIP() << "no EGL device";
  // The guid is kept although this link goes to the browser and changes no feed.
  controller_->OpenUrl(u"http://a.example/", u"item-7", false, 0);
  EXPECT_EQ(controller_->GetFeedController()->pending_item_guid(), u"item-7");
  // An empty link ignores the guid too.
  controller_->OpenUrl(u"", u"item-8", false, 0);
  EXPECT_EQ(controller_->GetFeedController()->pending_item_guid(), u"item-7");
}

TEST_F(OpenUrlTest, FeedLinksCountTheContextualFeatureAndSetThePivotModes) {
  if (!HasGl()) GTEST_SKIP() << "no EGL device";
  // Drops what opening the controller recorded, because the next check compares the whole list.
  // The 9 is the feature's enum value as RecordingSharedLog prints it.
  shared_.calls.clear();
  controller_->OpenUrl(u"feed:http://a.example/rss", u"", false, 0);
  EXPECT_EQ(shared_.calls, (std::vector<std::string>{"RecordFeatureUse 9"}));
  // The same feed again is ignored by the feed controller.
  const ContentFeedPtr first = controller_->GetFeedController()->GetFeed();
  controller_->OpenUrl(u"feed:http://a.example/rss", u"", false, 0);
  // Pointer equality shows that the feed object was kept, not replaced by an equal one.
  EXPECT_EQ(controller_->GetFeedController()->GetFeed(), first);
}

}  // namespace
}  // namespace tesselo
