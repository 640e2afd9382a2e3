#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/build_version.h"
#include "core/foundation/config_settings.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/host_generation.h"
#include "core/foundation/in_memory_variant.h"
#include "core/foundation/url_escape.h"
#include "core/foundation/utf.h"
#include "core/render/engine_platform.h"
#include "core/render/stats_log.h"
#include "core/service/usage/install_notice_updaters.h"
#include "host/gecko/cookie_jar.h"
#include "host/gecko/in_memory_page_script.h"
#include "host/gecko/plugin.h"
#include "host/gecko/web_page.h"
#include "host/host_launch_page.h"
#include "host/host_test_plugin.h"
#include "support/test_preferences.h"
#include "support/utf_text.h"

namespace tesselo {
namespace {

using testing_support::U8;

// Put into the settings by the fixture, so the expected launch URLs do not depend on the built-in
// address.
constexpr char16 kHostTestTabUrl[] = u"https://tab.vistrama.com/wall";

// The shared part of the host object over a browser side of the test.
class HostTestPlugin final : public testing_support::HostTestPluginBase {
 public:
  WebPage* GetSelectedWebPage() override { return selected; }
  void OpenUrl(const string16& url, bool in_new_tab, bool second_flag, int extra) override {
    opened.push_back(U8(url) + (in_new_tab ? " new" : " same") + (second_flag ? " new" : " same") +
                     " " + std::to_string(extra));
  }
  string16 GetBrowserVersion() override {
    // Counted so that a test can tell a kept answer from a repeated question.
    ++versionAsks;
    return version;
  }

  WebPage* selected = nullptr;
  std::vector<std::string> opened;
  string16 version;
  int versionAsks = 0;
};

class HostTestLaunchButton final : public LaunchButton {
 public:
  void ShowInRect(const TSRect& rect) override {
    // The visible state is held by the base class, so showing and hiding must each set it, or
    // IsVisible would not follow the calls.
    shown.push_back(rect);
    SetVisible(true);
  }
  void Hide() override {
    ++hides;
    SetVisible(false);
  }
  bool ContainsMouse() override { return mouseOver; }

  std::vector<TSRect> shown;
  int hides = 0;
  bool mouseOver = false;
};

class HostTestStatsLog final : public SharedStatsLog {
 public:
  void LogLaunch(LaunchMode mode, const LaunchPage* page) override {
    // A launch without a page is noted as "no page", which keeps it apart from a page with an
    // empty URL.
    launches.push_back(std::to_string(mode) + " " + (page ? U8(page->url) : "no page"));
  }
  void RecordFeatureUse(UsageFeature feature) override { features.push_back(feature); }
  std::vector<std::string> launches;
  std::vector<int> features;
};

// The index counts from zero; null is returned when the document has too few elements of that tag.
DomNodePtr HostTestNth(const DomDocumentPtr& document, const string16& tag, size_t index) {
  DomNodeList list;
  document->GetElementsByTagName(tag, &list);
  return index < list.size() ? list[index] : nullptr;
}

class PluginHostTest : public ::testing::Test {
 protected:
  PluginHostTest() {
    // Set, as a default may say otherwise.
    testing_support::SetPreference(kLaunchNewTabKey, u"no");
    testing_support::SetPreference(kHoverIconShowKey, u"1");
    // Overrides the setting for the whole process until the destructor removes it.
    ConfigSettings::Instance()->Set(u"Fargrove", u"kServiceVistramaTab", kHostTestTabUrl);
  }
  ~PluginHostTest() override {
    ConfigSettings::Instance()->Remove(u"Fargrove", u"kServiceVistramaTab");
    testing_support::RemovePreference(kLaunchNewTabKey);
    testing_support::RemovePreference(kHoverIconShowKey);
  }

  // A page whose script names its first image as an item of a feed.
  std::unique_ptr<WebPage> ScriptPage(const string16& url) {
    // Also fills `image` with the node the page's script describes, so `image` is null until this
    // has been called.
    return testing_support::MakeHostLaunchPage(url, &image);
  }

  HostTestPlugin plugin_;
  HostTestLaunchButton button_;
  // Each installation is declared after the object it points to, so it is undone before that
  // object is destroyed.
  LaunchButton::ScopedInstall buttonInstall_{&button_};
  HostTestStatsLog log_;
  SharedStatsLog::ScopedInstall logInstall_{&log_};
  DomNodePtr image;
};

// An undescribed item gives "#f=Home" and its feed, guid and code are ignored. Otherwise both
// values are escaped and "&cs=" is added for every tested code but 35; 0 still gives "&cs=0".
TEST(LaunchUrlFragmentTest, EscapesTheFeedAndGuidAndAddsTheCodeUnless35) {
  struct Case {
    const char* name;
    bool described;
    string16 feed;
    string16 guid;
    int code;
    const char* expected;
  };
  // Escaping works on UTF-8 bytes: U+00E9 becomes %C3%A9 and U+20AC becomes %E2%82%AC. An empty
  // guid still leaves "&guid=" in place.
  const Case cases[] = {
      {"no feed", false, u"https://x.example/", u"g", 12, "#f=Home"},
      {"script feed", true, u"jsfeed:https://x.example/f", u"", 35,
       "#url=jsfeed%3Ahttps%3A%2F%2Fx.example%2Ff&guid="},
      {"other code", true, u"https://x.example/rss", u"g1", 12,
       "#url=https%3A%2F%2Fx.example%2Frss&guid=g1&cs=12"},
      {"ampersand and hash", true, u"https://x.example/?a=1&b=2#c", u"i&d#e", 0,
       "#url=https%3A%2F%2Fx.example%2F%3Fa%3D1%26b%3D2%23c&guid=i%26d%23e&cs=0"},
      {"non-ASCII", true, u"https://x.example/\u00e9", u"\u20ac", 32,
       "#url=https%3A%2F%2Fx.example%2F%C3%A9&guid=%E2%82%AC&cs=32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(U8(LaunchUrlFragment(c.described, c.feed, c.guid, c.code)), c.expected);
  }
}

TEST_F(PluginHostTest, ToolbarLaunchesOpenHomeWithoutAPageAndCountThePagesSite) {
  // With no page there is no site to count for, yet the home launch is opened and logged.
  plugin_.LaunchFromToolbar(nullptr);
  ASSERT_EQ(plugin_.opened.size(), 1u);
  EXPECT_EQ(plugin_.opened[0], U8(kHostTestTabUrl) + "#f=Home same same 0");

  // A page whose handler describes no feed: home, and the launch counted.
  WebPage plain(u"https://count.example.org/page", nullptr, nullptr);
  plugin_.LaunchFromToolbar(&plain);
  plugin_.LaunchFromToolbar(&plain);
  EXPECT_EQ(plugin_.opened.back(), U8(kHostTestTabUrl) + "#f=Home same same 0");
  string16 count;
  ASSERT_TRUE(
      CookieJar::Instance()->GetCookie(u"count.example.org", kToolbarLaunchCountCookie, &count));
  // Two launches from the page make 2; the launch without a page added nothing to this site.
  EXPECT_EQ(count, u"2");
  const std::string toolbar =
      std::to_string(UserActivityLog_VistramaLaunchEvent::kLaunchToolbar) + " ";
  EXPECT_EQ(log_.launches, (std::vector<std::string>{toolbar + "no page",
                                                     toolbar + "https://count.example.org/page",
                                                     toolbar + "https://count.example.org/page"}));
  // One feature use per launch, with or without a page.
  EXPECT_EQ(log_.features.size(), 3u);
  // The jar outlives the test, so a cookie left here would make a repeated run start counting at
  // 2.
  CookieJar::Instance()->DeleteCookie(u"count.example.org", kToolbarLaunchCountCookie, false);
}

TEST_F(PluginHostTest, TheNewTabPreferenceIsYesInAnyCase) {
  struct Case {
    const char16* value;
    const char* flags;
  };
  // Only the word "yes" counts, in either case tested; "true" and "1" open in the same tab just as
  // an empty value does.
  const Case cases[] = {
      {u"YES", " new new 0"}, {u"yes", " new new 0"}, {u"true", " same same 0"},
      {u"1", " same same 0"}, {u"", " same same 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.value));
    // Changed between launches on one plugin, so the preference has to be read at each launch and
    // not kept.
    testing_support::SetPreference(kLaunchNewTabKey, c.value);
    plugin_.opened.clear();
    plugin_.OpenLaunchUrl(u"https://tab.vistrama.com/wall#f=Home");
    ASSERT_EQ(plugin_.opened.size(), 1u);
    EXPECT_EQ(plugin_.opened[0], "https://tab.vistrama.com/wall#f=Home" + std::string(c.flags));
  }
  plugin_.opened.clear();
  // An empty URL opens nothing at all, not an empty tab.
  plugin_.OpenLaunchUrl(string16());
  EXPECT_TRUE(plugin_.opened.empty());
}

TEST_F(PluginHostTest, ScriptLaunchesEscapeTheirValuesAndNameTheSelectedPage) {
  WebPage selected(u"https://selected.example/", nullptr, nullptr);
  plugin_.selected = &selected;
  // No page is passed in, so the log entry has to take its page from GetSelectedWebPage. The
  // values are escaped one by one: "k&é" becomes "k%26%C3%A9" and "v#1" becomes "v%231", so
  // neither can end a parameter or start another.
  plugin_.LaunchWithUrl(u"https://x.example/a?b=1&c=2#d", u"k&\u00e9", u"v#1");
  ASSERT_EQ(plugin_.opened.size(), 1u);
  EXPECT_EQ(plugin_.opened[0], U8(kHostTestTabUrl) +
                                   "#url=https%3A%2F%2Fx.example%2Fa%3Fb%3D1%26c%3D2%23d"
                                   "&k=k%26%C3%A9&v=v%231 same same 0");
  EXPECT_EQ(log_.launches,
            std::vector<std::string>{
                std::to_string(UserActivityLog_VistramaLaunchEvent::kLaunchJavascript) +
                " https://selected.example/"});
}

// Follows one button through its states: nothing to open, shown, kept under the mouse, dismissed,
// clicked, and hidden by page. The running `hides` count shows which step really hid it.
TEST_F(PluginHostTest, TheButtonShowsOverAnItemAndItsClickOpensTheItem) {
  std::unique_ptr<WebPage> page = ScriptPage(u"https://photos.example.org/album");
  // A click with nothing under the button does nothing and logs nothing.
  plugin_.OnLaunchButtonClicked();
  EXPECT_TRUE(plugin_.opened.empty());
  EXPECT_TRUE(log_.launches.empty());

  plugin_.ShowLaunchButton(page.get(), image);
  ASSERT_EQ(button_.shown.size(), 1u);
  EXPECT_TRUE(button_.IsVisible());
  // Not described by the page: nothing shown, and the shown button goes
  // unless the mouse is over it.
  DomNodePtr text = HostTestNth(page->document(), u"p", 0);
  // With the mouse over the button, moving to an undescribed node must not take it away, or the
  // user could never reach it to click.
  button_.mouseOver = true;
  plugin_.ShowLaunchButton(page.get(), text);
  EXPECT_EQ(button_.hides, 0);
  button_.mouseOver = false;
  // Null stands for no node under the mouse and dismisses the button like an undescribed one. It
  // also forgets the item, so the next click opens nothing.
  plugin_.ShowLaunchButton(page.get(), nullptr);
  EXPECT_EQ(button_.hides, 1);
  plugin_.OnLaunchButtonClicked();
  EXPECT_TRUE(plugin_.opened.empty()) << "dismissed: the click has nothing to open";

  plugin_.ShowLaunchButton(page.get(), image);
  plugin_.OnLaunchButtonClicked();
  ASSERT_EQ(plugin_.opened.size(), 1u);
  // The item's own "#" and "&" arrive as %23 and %26. There is no "&cs=" part, which is what
  // LaunchUrlFragment gives for code 35.
  EXPECT_EQ(plugin_.opened[0], U8(kHostTestTabUrl) +
                                   "#url=jsfeed%3Ahttps%3A%2F%2Ffeeds.example%2Fa%23b"
                                   "&guid=item%261 same same 0");
  EXPECT_EQ(log_.launches, std::vector<std::string>{
                               std::to_string(UserActivityLog_VistramaLaunchEvent::kLaunchDom) +
                               " https://photos.example.org/album"});
  // The first hide was the dismissal, the second came from the click.
  EXPECT_EQ(button_.hides, 2);
  string16 count;
  EXPECT_TRUE(
      CookieJar::Instance()->GetCookie(u"photos.example.org", kThumbnailLaunchCountCookie, &count));
  // Only the click that opened something is counted; the two empty clicks are not.
  EXPECT_EQ(count, u"1");
  CookieJar::Instance()->DeleteCookie(u"photos.example.org", kThumbnailLaunchCountCookie, false);

  // Hiding for another page leaves the button; for its page, it goes.
  plugin_.ShowLaunchButton(page.get(), image);
  WebPage other(u"https://other.example/", nullptr, nullptr);
  // The button belongs to the page it was shown for, so a request from another page leaves the
  // count at 2.
  plugin_.HideLaunchButton(&other);
  EXPECT_EQ(button_.hides, 2);
  plugin_.HideLaunchButton(page.get());
  EXPECT_EQ(button_.hides, 3);
}

TEST_F(PluginHostTest, WithTheHoverIconOffTheButtonNeitherShowsNorGoes) {
  std::unique_ptr<WebPage> page = ScriptPage(u"https://photos.example.org/album");
  plugin_.ShowLaunchButton(page.get(), image);
  ASSERT_EQ(button_.shown.size(), 1u);
  // Switched off while the button is up: from here neither the described image nor a null node has
  // any effect, so both counts stay as they were.
  testing_support::SetPreference(kHoverIconShowKey, u"0");
  plugin_.ShowLaunchButton(page.get(), image);
  plugin_.ShowLaunchButton(page.get(), nullptr);
  EXPECT_EQ(button_.shown.size(), 1u);
  EXPECT_EQ(button_.hides, 0);
  // Not a yes-or-no value: removed, so the default (shown) applies.
  testing_support::SetPreference(kHoverIconShowKey, u"maybe");
  plugin_.ShowLaunchButton(page.get(), image);
  EXPECT_EQ(button_.shown.size(), 2u);
}

TEST_F(PluginHostTest, DisablingSendsTheNoticeAndUninstallingAlsoOpensItsPage) {
  plugin_.NotifyUninstall(UserActivityLog_VistramaInstallEvent::kDisable);
  // The updater is a singleton that keeps the last mode: 3 after disabling, 4 after uninstalling.
  EXPECT_EQ(FargroveUninstallUpdater::Instance()->install_mode(), 3);
  EXPECT_TRUE(plugin_.opened.empty());
  plugin_.NotifyUninstall(UserActivityLog_VistramaInstallEvent::kUninstall);
  EXPECT_EQ(FargroveUninstallUpdater::Instance()->install_mode(), 4);
  ASSERT_EQ(plugin_.opened.size(), 1u);
  // Opens in a new tab although the fixture set the new-tab preference to "no": this page does not
  // go by that preference. "ff5" is the generation given when none has been set.
  EXPECT_EQ(plugin_.opened[0], "https://www.vistrama.com/uninstall?v=" +
                                   U8(UrlEscape(string16(kBuildVersionText))) + "&b=ff5 new new 0");
}

TEST_F(PluginHostTest, TheUninstallPageNamesTheLibrarysGeneration) {
  SetHostGeneration(u"ff36");
  plugin_.NotifyUninstall(UserActivityLog_VistramaInstallEvent::kUninstall);
  // Reset before the assertions, as a failing ASSERT returns at once and would leave "ff36" set
  // for later tests.
  SetHostGeneration(nullptr);
  ASSERT_EQ(plugin_.opened.size(), 1u);
  EXPECT_NE(plugin_.opened[0].find("&b=ff36 new new 0"), std::string::npos) << plugin_.opened[0];
}

TEST_F(PluginHostTest, TheLastWallClosedCancelsThePendingLoads) {
  plugin_.OnControllerClosed(nullptr);
  // The order is part of the check: the closing is handled first, then the loads are cancelled.
  EXPECT_EQ(plugin_.calls, (std::vector<std::string>{"OnWallClosed", "CancelPendingLoads"}));
}

TEST_F(PluginHostTest, TheBrowserVersionIsAskedUntilKnownThenKept) {
  // An empty version counts as unknown and is not kept, so the next call asks again.
  EXPECT_EQ(plugin_.GetCachedBrowserVersion(), u"");
  plugin_.version = u"5.0";
  EXPECT_EQ(plugin_.GetCachedBrowserVersion(), u"5.0");
  plugin_.version = u"6.0";
  EXPECT_EQ(plugin_.GetCachedBrowserVersion(), u"5.0");
  // The empty answer and "5.0" took one question each; the third call used the kept value and so
  // never saw "6.0".
  EXPECT_EQ(plugin_.versionAsks, 2);
  EXPECT_EQ(plugin_.GetPageObject(nullptr, u"objectHolder"), nullptr);
  plugin_.OpenUrlInNewTab(u"https://welcome.example/");
  // Both flags are set even with the preference at "no", since a new tab was asked for by name.
  EXPECT_EQ(plugin_.opened, std::vector<std::string>{"https://welcome.example/ new new 0"});
}

TEST_F(PluginHostTest, GetPreferenceUtf8CutsAtACodePointAndEndsWithNul) {
  std::string long_value;
  for (int i = 0; i < 100; ++i) long_value += "\xE2\x82\xAC";  // 300 bytes
  SetPreferenceUtf8("hostTestLong", long_value.c_str());
  char out[128];
  // Filled with non-zero bytes, so strlen below finds an end only if the function wrote one.
  std::memset(out, 'x', sizeof(out));
  GetPreferenceUtf8("hostTestLong", out, sizeof(out));
  const size_t length = std::strlen(out);
  // Of 128 bytes one is for the NUL. The other 127 hold 42 whole three-byte characters, 126 bytes;
  // a 43rd would be cut after its first byte.
  EXPECT_EQ(length, 126u);
  string16 back;
  // The conversion would fail on a character cut in half.
  EXPECT_TRUE(ConvertUtf8ToUtf16(out, length, &back));
  struct Case {
    const char* name;
    const char* expected;
  };
  // A null name, an empty name and a missing preference all give an empty string, so the caller's
  // buffer is written even when there is nothing to read.
  const Case cases[] = {{nullptr, ""}, {"", ""}, {"hostTestMissing", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "null");
    std::memset(out, 'x', sizeof(out));
    GetPreferenceUtf8(c.name, out, sizeof(out));
    EXPECT_STREQ(out, c.expected);
  }
  testing_support::RemovePreference(u"hostTestLong");
}

}  // namespace
}  // namespace tesselo
