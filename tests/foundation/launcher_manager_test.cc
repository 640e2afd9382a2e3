// The launcher's two flags in "Prefs"/"Misc" and the shortcuts they ask for.
#include "core/foundation/launcher_manager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/foundation/localized_strings.h"
#include "core/foundation/property_group.h"
#include "core/foundation/shortcuts.h"
#include "core/foundation/storage.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "support/settings_store_fixture.h"

namespace tesselo {
namespace {

// Both flags are stored under "Prefs"/"Misc"; the tests spell the keys out so that a renamed key
// in the launcher fails here instead of losing stored choices.
constexpr char16 kDesktop[] = u"com.vistrama.launcher.createdesktopshortcut";
constexpr char16 kStartMenu[] = u"com.vistrama.launcher.createstartmenushortcut";
// The older key counts by its presence alone: an update that finds it stores "no" for each flag
// that is missing and then deletes it.
constexpr char16 kOld[] = u"CreateDesktopShortcut";

// Every shortcut asked for, as text.
class RecordingShortcuts : public Shortcuts {
 public:
  // Reports failure, unlike the start menu one. The tests still expect the desktop flag to become
  // "no", so a failed try is not repeated.
  bool CreateDesktopShortcut(const string16& url, const string16& title) override {
    calls.push_back("desktop " + Utf16ToUtf8(url));
    titles.push_back(title);
    return false;
  }
  bool CreateStartMenuShortcut(const string16& url, const string16& name, const string16& title,
                               bool overwrite) override {
    // The overwrite argument ends the text as "overwrite" or "keep", so comparing whole calls also
    // checks that an existing shortcut would be kept.
    calls.push_back("start menu " + Utf16ToUtf8(url) + " " + Utf16ToUtf8(name) +
                    (overwrite ? " overwrite" : " keep"));
    titles.push_back(title);
    return true;
  }
  std::vector<std::string> calls;
  std::vector<string16> titles;
};

class LauncherManagerTest : public testing_support::SettingsStoreTest {
 protected:
  // Stops when the base set-up fails, since the tests go on to use store_. The order of the hosts
  // matters: the launch page is built on the first one.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SettingsStoreTest::SetUp());
    SetTrustedHostsForTesting({u"vistrama.com", u"tesselo.com"}, {});
  }
  // The hosts are set outside the fixture object, so they must be put back before another test
  // runs.
  void TearDown() override { ResetTrustedHostsForTesting(); }

  // The flag's value; nullopt when it is not stored.
  std::optional<std::string> Flag(const char16* key) {
    // A stored empty text comes back as "", not nullopt. The tests need the difference: a missing
    // flag asks for a shortcut, an empty one does not.
    string16 value;
    if (!store_->Get(u"Prefs", u"Misc", key, &value)) return std::nullopt;
    return Utf16ToUtf8(value);
  }
  // A failed ASSERT_TRUE ends this helper, not the test that called it.
  void SetFlag(const char16* key, const string16& value) {
    ASSERT_TRUE(store_->Set(u"Prefs", u"Misc", key, value));
  }

  RecordingShortcuts shortcuts_;
  // Declared after shortcuts_, so it is destroyed first and the recorder outlives its
  // installation.
  Shortcuts::ScopedInstall install_{&shortcuts_};
};

// Written the way RecordingShortcuts builds its entries, with the first host from SetUp; "keep"
// stands for overwrite being false.
const std::string kDesktopCall = "desktop https://vistrama.com/launch/index.php";
const std::string kStartMenuCall = "start menu https://vistrama.com/launch/index.php Vistrama keep";

// Nothing is stored here, neither the flags nor the older key, and a missing flag then counts as
// asking. Start runs the update itself; the explicit second update finds "no" twice and asks for
// nothing, so the count stays at 2.
TEST_F(LauncherManagerTest, FreshInstallationTriesBothOnceThenSkips) {
  LauncherManager launcher(store_.get(), nullptr);
  launcher.Start();
  EXPECT_EQ(shortcuts_.calls, (std::vector<std::string>{kDesktopCall, kStartMenuCall}));
  // The title is the localized text of the launcher's key.
  EXPECT_EQ(shortcuts_.titles, (std::vector<string16>(2, Localize("core.launch-vistrama"))));
  EXPECT_EQ(Flag(kDesktop), "no");
  EXPECT_EQ(Flag(kStartMenu), "no");

  launcher.UpdateShortcuts();
  EXPECT_EQ(shortcuts_.calls.size(), 2u);
}

TEST_F(LauncherManagerTest, OlderFlagBecomesBothFlagsWithoutShortcuts) {
  // A flag filled in from the older key never asks, but one already stored keeps its own meaning.
  // In the last row "YES" asks for the desktop shortcut and turns into "no", while "off" neither
  // asks nor changes.
  const struct Case {
    const char* name;
    std::optional<string16> desktop;    // before
    std::optional<string16> startMenu;  // before
    std::optional<std::string> desktopAfter;
    std::optional<std::string> startMenuAfter;
    std::vector<std::string> calls;
  } cases[] = {
      {"neither flag", std::nullopt, std::nullopt, "no", "no", {}},
      {"desktop kept", u"maybe", std::nullopt, "maybe", "no", {}},
      {"start menu kept, asking", std::nullopt, u"yes", "no", "no", {kStartMenuCall}},
      {"both kept", u"YES", u"off", "no", "off", {kDesktopCall}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one store, so the flags left by the row before are removed first; otherwise
    // "neither flag" would hold for the first row alone.
    ASSERT_TRUE(store_->Delete(u"Prefs", u"Misc", kDesktop));
    ASSERT_TRUE(store_->Delete(u"Prefs", u"Misc", kStartMenu));
    if (c.desktop) SetFlag(kDesktop, *c.desktop);
    if (c.startMenu) SetFlag(kStartMenu, *c.startMenu);
    // Its value is not looked at.
    SetFlag(kOld, u"yes");
    shortcuts_.calls.clear();

    LauncherManager(store_.get(), nullptr).UpdateShortcuts();
    // The older key must be gone after one update, or it would go on filling in missing flags
    // later.
    EXPECT_EQ(Flag(kOld), std::nullopt);
    EXPECT_EQ(Flag(kDesktop), c.desktopAfter);
    EXPECT_EQ(Flag(kStartMenu), c.startMenuAfter);
    EXPECT_EQ(shortcuts_.calls, c.calls);
  }
}

// The whole text must be "yes" in ASCII letters of any case. Blanks are not trimmed, the
// full-width y does not match, and the last value is four characters long, so the comparison must
// not stop at its NUL.
TEST_F(LauncherManagerTest, OnlyYesInAnyCaseAsks) {
  const struct Case {
    string16 value;
    bool asks;
  } cases[] = {
      {u"yes", true},   {u"YES", true},
      {u"yEs", true},   {u"no", false},
      {u"", false},     {u"yes ", false},
      {u" yes", false}, {u"y", false},
      {u"true", false}, {u"1", false},
      {u"yess", false}, {u"\uFF59es", false},
      {u"NO", false},   {string16(u"yes\0", 4), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.value));
    SetFlag(kDesktop, c.value);
    SetFlag(kStartMenu, c.value);
    shortcuts_.calls.clear();
    // No preferences are passed, so nothing is listened to and the result comes from this one
    // call.
    LauncherManager(store_.get(), nullptr).UpdateShortcuts();
    if (c.asks) {
      EXPECT_EQ(shortcuts_.calls, (std::vector<std::string>{kDesktopCall, kStartMenuCall}));
      EXPECT_EQ(Flag(kDesktop), "no");
      EXPECT_EQ(Flag(kStartMenu), "no");
    } else {
      EXPECT_TRUE(shortcuts_.calls.empty());
      // A value that does not ask is left exactly as stored, not tidied to "no".
      EXPECT_EQ(Flag(kDesktop), Utf16ToUtf8(c.value));
      EXPECT_EQ(Flag(kStartMenu), Utf16ToUtf8(c.value));
    }
  }
}

// A change of either flag's key, in any case, runs the update; the launcher
// stops listening when it is destroyed.
TEST_F(LauncherManagerTest, ListensToItsTwoKeysWhileAlive) {
  InMemoryPropertyGroup group;
  Preferences preferences(&group);
  SetFlag(kDesktop, u"no");
  SetFlag(kStartMenu, u"no");
  {
    LauncherManager launcher(store_.get(), &preferences);
    group.Set(u"com.vistrama.other", u"yes", PropertyGroup::kChangeExternal);
    // Writing to the store does not notify the launcher; a change in the group does.
    SetFlag(kDesktop, u"yes");
    EXPECT_TRUE(shortcuts_.calls.empty());
    // The group's value "x" is not what decides. The change merely starts an update, which reads
    // "yes" from the store; the key arrives in capitals and still matches.
    group.Set(u"COM.VISTRAMA.LAUNCHER.CREATEDESKTOPSHORTCUT", u"x", PropertyGroup::kChangeExternal);
    EXPECT_EQ(shortcuts_.calls, (std::vector<std::string>{kDesktopCall}));
    SetFlag(kStartMenu, u"yes");
    // A removal counts as a change too. It names the desktop key, yet the start menu shortcut is
    // the one made, because each update looks at both flags.
    group.Remove(u"COM.VISTRAMA.LAUNCHER.CREATEDESKTOPSHORTCUT", PropertyGroup::kChangeExternal);
    EXPECT_EQ(shortcuts_.calls, (std::vector<std::string>{kDesktopCall, kStartMenuCall}));
  }
  // The launcher is gone by now, so the "yes" stays unread and the count remains at the two calls
  // made above.
  SetFlag(kDesktop, u"yes");
  group.Set(kDesktop, u"y", PropertyGroup::kChangeExternal);
  EXPECT_EQ(shortcuts_.calls.size(), 2u);
  EXPECT_EQ(Flag(kDesktop), "yes");
}

// An open store without flags would ask for both shortcuts. One that cannot be read must not be
// taken for that, since the "no" that ends the asking could not be stored either. The launcher
// does not open the store itself.
TEST_F(LauncherManagerTest, StoreThatCannotBeReadOrWrittenChangesNothing) {
  Storage closed;
  LauncherManager launcher(&closed, nullptr);
  launcher.Start();
  EXPECT_TRUE(shortcuts_.calls.empty());
  EXPECT_FALSE(closed.IsOpen());
}

// Without a host there is no page to link to, so the update writes no "no". The flags stay
// missing, and an update made once a host is known can still ask.
TEST_F(LauncherManagerTest, WithoutAVendorHostNoShortcutAndFlagsKept) {
  SetTrustedHostsForTesting({}, {});
  EXPECT_EQ(LauncherManager::GetLaunchPageUrl(), u"");
  LauncherManager(store_.get(), nullptr).UpdateShortcuts();
  EXPECT_TRUE(shortcuts_.calls.empty());
  EXPECT_EQ(Flag(kDesktop), std::nullopt);
  EXPECT_EQ(Flag(kStartMenu), std::nullopt);
}

TEST_F(LauncherManagerTest, LaunchPageIsOnTheFirstVendorHost) {
  EXPECT_EQ(LauncherManager::GetLaunchPageUrl(), u"https://vistrama.com/launch/index.php");
  // The second list does not supply the launch page's host, so the local address given there has
  // no effect.
  SetTrustedHostsForTesting({u"example.net"}, {u"127.0.0.1"});
  EXPECT_EQ(LauncherManager::GetLaunchPageUrl(), u"https://example.net/launch/index.php");
}

}  // namespace
}  // namespace tesselo
