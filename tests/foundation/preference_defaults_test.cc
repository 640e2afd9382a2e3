/*
 * Checks the values an engine starts with: preference defaults, which lie under the stored
 * settings, and system properties, which are worked out anew at start. The fixture installs fakes
 * for folders and platform facts and opens a fresh store, so nearly every expected value is fixed
 * text. Tests change the store, the fakes or another installed source first, then run the set-up
 * function and read the groups back. Change recorders show whether setting up reported anything to
 * listeners.
 */
#include "core/foundation/preference_defaults.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/foundation/app_data.h"
#include "core/foundation/build_version.h"
#include "core/foundation/config_cookie_source.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/host_generation.h"
#include "core/foundation/locale.h"
#include "core/foundation/preferences.h"
#include "core/foundation/storage.h"
#include "core/foundation/system_facts.h"
#include "core/foundation/utf.h"
#include "property_group_test_util.h"
#include "support/settings_store_fixture.h"

namespace tesselo {
namespace {

// Each folder has a different text, so the expected download folder shows that the desktop folder
// was the one used.
class DesktopOnlyAppData : public AppData {
 public:
  string16 GetHomeFolder() override { return u"/home/ana"; }
  string16 GetPicturesFolder() override { return u"/home/ana/Bilder"; }
  string16 GetDesktopFolder() override { return u"/home/ana/Schreibtisch"; }
  string16 GetApplicationSupportFolder() override { return string16(); }
};

class FakeSystemFacts : public SystemFacts {
 public:
  string16 GetLocaleIdentifier() override { return u"de_DE"; }
  std::string GetOsVersionString() override { return "Linux 6.1.0-test"; }
  bool IsFlashPluginAvailable() override { return flash_available; }
  // Leaves the output untouched when the version is not known, as a caller should then go by the
  // return value.
  bool GetFlashPluginVersion(std::string* version) override {
    if (!flash_version_known) return false;
    *version = "11.2.202";
    return true;
  }
  bool flash_available = true;
  bool flash_version_known = true;
};

// Engine globals with both groups over a fresh settings store.
class PreferenceDefaultsTest : public testing_support::SettingsStoreTest {
 protected:
  void SetUp() override {
    // The inherited set-up opens the store used just below, so a fatal failure there must stop
    // this one as well.
    ASSERT_NO_FATAL_FAILURE(SettingsStoreTest::SetUp());
    globals_.preferences = std::make_unique<StoredPropertyGroup>(u"LocalConfig", store_.get());
    globals_.systemProperties = std::make_unique<InMemoryPropertyGroup>();
  }

  PropertyList SystemProperties() {
    PropertyList all;
    EXPECT_TRUE(globals_.systemProperties->GetAll(&all));
    return all;
  }
  string16 UsageProfile(bool version_changed) {
    // A new group for each call, so that the profile read below cannot be left over from an
    // earlier call in the same test.
    globals_.systemProperties = std::make_unique<InMemoryPropertyGroup>();
    EXPECT_TRUE(InitSystemProperties(&globals_, version_changed, store_.get()));
    string16 profile;
    EXPECT_TRUE(globals_.systemProperties->Get(u"sys.usage-profile", &profile));
    return profile;
  }
  // Asks the store itself and goes round the group, which would also answer with a default. This
  // is how a stored value is told from one that only reads as set.
  bool HasRow(const string16& group, const string16& key) {
    string16 value;
    return store_->Get(u"Prefs", group, key, &value);
  }

  EngineGlobals globals_;
  DesktopOnlyAppData appData_;
  FakeSystemFacts facts_;
  // The two installs are declared after the fakes they point to. Members are destroyed in reverse
  // order, so each install ends while its fake still exists.
  AppData::ScopedInstall appDataInstalled_{&appData_};
  SystemFacts::ScopedInstall factsInstalled_{&facts_};
};

// The order counts, since the list is compared as a whole with the registered defaults. A new
// default needs its row at the same place here, and the count of 23 in the test below has to
// follow.
const PropertyList kExpectedDefaults = {
    {u"com.vistrama.slideshow.speed", u"2.618"},
    {u"com.vistrama.wall.tilt", u"45.0"},
    {u"com.vistrama.wall.viscosity", u"1.0"},
    {u"com.vistrama.wall.rows", u"0"},
    {u"com.vistrama.wall.zoom", u"1"},
    {u"com.vistrama.gfx.effects", u"auto"},
    {u"com.vistrama.gfx.background", u""},
    {u"com.vistrama.gfx.ditheredgradients", u"1"},
    {u"com.vistrama.gfx.maxthumbnailsize", u"auto"},
    {u"com.vistrama.gfx.multisampling", u"auto"},
    {u"com.vistrama.debug.performanceoverlay", u"0"},
    {u"com.vistrama.debug.logcontentlatency", u"0"},
    {u"com.vistrama.controls.invertscroll", u"0"},
    {u"com.vistrama.launcher.createdesktopshortcut", u"no"},
    {u"com.vistrama.launcher.createstartmenushortcut", u"no"},
    {u"com.vistrama.folder.download", u"/home/ana/Schreibtisch"},
    {u"com.vistrama.launching.newtab", u"yes"},
    {u"com.vistrama.launching.startfullscreen", u"no"},
    {u"com.vistrama.linkout.newtab", u"yes"},
    {u"com.vistrama.debug.fpslimit", u"1"},
    {u"com.vistrama.env.site", u""},
    {u"com.vistrama.sidebar.pinned", u"1"},
    {u"com.vistrama.hovericon.show", u"1"},
};

TEST_F(PreferenceDefaultsTest, FreshStoreReadsEveryDefaultInRegistrationOrder) {
  // Attached before the defaults are registered. Registering them must stay silent, so the list of
  // changes is still empty at the end.
  ChangeRecorder recorder(globals_.preferences.get());
  ASSERT_TRUE(RegisterPreferenceDefaults(&globals_));
  EXPECT_EQ(globals_.preferences->defaults(), kExpectedDefaults);
  ASSERT_EQ(kExpectedDefaults.size(), 23u);
  Preferences preferences(globals_.preferences.get());
  for (const auto& [key, value] : kExpectedDefaults) {
    SCOPED_TRACE(Utf16ToUtf8(key));
    string16 read;
    ASSERT_TRUE(preferences.Get(key, &read));
    EXPECT_EQ(read, value);
    EXPECT_FALSE(HasRow(u"LocalConfig", key));  // never written
  }
  EXPECT_TRUE(recorder.changes().empty());
}

TEST_F(PreferenceDefaultsTest, StoredPreferencesWinOverTheDefaults) {
  // Written before the defaults are registered, so registration has to leave the row alone. The
  // read must give 30 and not the default of 45.
  ASSERT_TRUE(store_->Set(u"Prefs", u"LocalConfig", u"com.vistrama.wall.tilt", u"30.0"));
  ASSERT_TRUE(RegisterPreferenceDefaults(&globals_));
  float tilt = 0;
  Preferences preferences(globals_.preferences.get());
  ASSERT_TRUE(GetFloatPreference(&preferences, u"com.vistrama.wall.tilt", &tilt));
  EXPECT_FLOAT_EQ(tilt, 30.0f);
}

TEST_F(PreferenceDefaultsTest, WithoutGroupsNothingIsSetUp) {
  // Has neither group. The set-up functions must report failure for it, and registration must also
  // take a null pointer.
  EngineGlobals empty;
  EXPECT_FALSE(RegisterPreferenceDefaults(&empty));
  EXPECT_FALSE(InitSystemProperties(&empty, false, store_.get()));
  EXPECT_FALSE(RegisterPreferenceDefaults(nullptr));
}

TEST_F(PreferenceDefaultsTest, SystemPropertiesInOrderWithInitializeMode) {
  ChangeRecorder recorder(globals_.systemProperties.get());
  ASSERT_TRUE(InitSystemProperties(&globals_, false, store_.get()));
  // These are in the order in which they are set. The locale is asked for and not written out, so
  // this row only checks that the property agrees with `DetectLocale`. The profile is "new"
  // because the store is still empty.
  const PropertyList expected = {
      {u"sys.client-version", u"1012003"},
      {u"sys.client-revision", u"55472"},
      {u"sys.client-browser", u"ff5"},
      {u"sys.build-locale", u"en-US"},
      {u"sys.locale", DetectLocale()},
      {u"sys.client-os", u"linux"},
      {u"sys.client-os-version", u"Linux 6.1.0-test"},
      {u"sys.solid-color-background", u"true"},
      {u"sys.full-screen", u"false"},
      {u"sys.config-cookie", u""},
      {u"sys.flash-version", u"11.2.202"},
      {u"sys.flash-enabled", u"true"},
      {u"sys.filter-menu.items", u"0"},
      {u"sys.filter-menu.height", u"0"},
      {u"sys.filter-menu.width", u"0"},
      {u"sys.usage-profile", u"new"},
  };
  EXPECT_EQ(SystemProperties(), expected);
  // One change for each property: nothing is set twice and nothing is set without listeners
  // hearing of it. The mode lets them tell these first values from later edits.
  ASSERT_EQ(recorder.changes().size(), expected.size());
  for (const Change& change : recorder.changes()) {
    EXPECT_EQ(change.mode, PropertyGroup::kChangeInitialize);
  }
}

// The generation comes from the library, not from the build's constant.
TEST_F(PreferenceDefaultsTest, ClientBrowserIsTheLibrarysGeneration) {
  // A null generation stands for going back to the build's constant, so the second row also undoes
  // the first.
  const struct {
    const char16* set;
    const char16* expected;
  } kCases[] = {{u"ff36", u"ff36"}, {nullptr, kBuildClientBrowser}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(Utf16ToUtf8(c.expected));
    SetHostGeneration(c.set);
    EXPECT_EQ(string16(GetHostGeneration()), c.expected);
    // Runs on the same group in both rounds, so the second run must replace the value of the
    // first.
    ASSERT_TRUE(InitSystemProperties(&globals_, false, store_.get()));
    string16 value;
    EXPECT_TRUE(globals_.systemProperties->Get(u"sys.client-browser", &value));
    EXPECT_EQ(value, c.expected);
  }
  // The generation is set for the whole process, not for these globals, so it is put back for the
  // tests that follow.
  SetHostGeneration(nullptr);
}

TEST_F(PreferenceDefaultsTest, FlashPropertiesOnlyWhenThePlatformReportsThem) {
  facts_.flash_available = false;
  facts_.flash_version_known = false;
  ASSERT_TRUE(InitSystemProperties(&globals_, false, store_.get()));
  string16 value;
  EXPECT_FALSE(globals_.systemProperties->Get(u"sys.flash-version", &value));
  EXPECT_FALSE(globals_.systemProperties->Get(u"sys.flash-enabled", &value));
  // The full set has 16 properties; without the two for Flash 14 are left. They are missing
  // altogether, not present with an empty or false value.
  EXPECT_EQ(SystemProperties().size(), 14u);
}

// The cookie comes from the installed configuration.
TEST_F(PreferenceDefaultsTest, TheConfigCookieComesFromTheInstalledSource) {
  struct FixedCookie : ConfigCookieSource {
    string16 GetCookie() const override { return u"configured"; }
  } config;
  // Lasts until the end of this test. It is declared after `config`, so it is undone before the
  // source it points to is destroyed.
  ConfigCookieSource::ScopedInstall install(&config);
  ASSERT_TRUE(InitSystemProperties(&globals_, false, store_.get()));
  string16 value;
  EXPECT_TRUE(globals_.systemProperties->Get(u"sys.config-cookie", &value));
  EXPECT_EQ(value, u"configured");
}

TEST_F(PreferenceDefaultsTest, UsageProfile) {
  // Not stored: new, even after an update.
  EXPECT_EQ(UsageProfile(true), u"new");
  // With the text "true" stored, the outcome depends on the version: changed gives "upgrade",
  // unchanged gives "repeat".
  ASSERT_TRUE(store_->Set(u"Prefs", u"Misc", u"ShowWelcomeOnUpdate", u"true"));
  EXPECT_EQ(UsageProfile(true), u"upgrade");
  EXPECT_EQ(UsageProfile(false), u"repeat");
  // Only the exact text counts.
  ASSERT_TRUE(store_->Set(u"Prefs", u"Misc", u"ShowWelcomeOnUpdate", u"TRUE"));
  EXPECT_EQ(UsageProfile(true), u"repeat");
  // An empty stored value is not the same as none: it gives "repeat", while a missing row gives
  // "new".
  ASSERT_TRUE(store_->Set(u"Prefs", u"Misc", u"ShowWelcomeOnUpdate", u""));
  EXPECT_EQ(UsageProfile(true), u"repeat");
  // A store that cannot be read counts as nothing stored.
  Storage closed;
  // Set up by hand, because `UsageProfile` passes the fixture's open store. That store still holds
  // a row, so "new" can only come from the closed one.
  globals_.systemProperties = std::make_unique<InMemoryPropertyGroup>();
  ASSERT_TRUE(InitSystemProperties(&globals_, true, &closed));
  string16 profile;
  ASSERT_TRUE(globals_.systemProperties->Get(u"sys.usage-profile", &profile));
  EXPECT_EQ(profile, u"new");
}

}  // namespace
}  // namespace tesselo
