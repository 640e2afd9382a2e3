/*
 * Tests how an installation is classified from its stored and running versions, and when an update
 * deletes a stored setting. The first fixture test goes through the settings store: it writes a
 * version, runs the check and reads the fields it filled in. The migration test skips that step
 * and fills the check by hand, so each case controls the previous version directly.
 */
#include "core/service/version_check.h"

#include <gtest/gtest.h>

#include "core/foundation/build_info.h"
#include "core/foundation/storage.h"
#include "support/settings_store_fixture.h"

namespace tesselo {
namespace {

class VersionCheckTest : public testing_support::SettingsStoreTest {
 protected:
  // Tells only whether the row is present; the value read is dropped.
  bool HasRow(const string16& group, const string16& key) {
    string16 value;
    return store_->Get(u"Prefs", group, key, &value);
  }
};

TEST_F(VersionCheckTest, KindsOfInstallation) {
  const string16 running = GetClientVersion();
  // The table below spells this version out, so its "same version" row holds only while the two
  // agree.
  ASSERT_EQ(running, u"1.12.3.55472");
  struct Case {
    const char* name;
    const char16_t* stored;
    int kind;
  };
  const Case cases[] = {
      {"first installation", u"", VersionCheck::kNewInstall},
      {"update", u"1.11.0.50000", VersionCheck::kUpdate},
      {"same version", u"1.12.3.55472", VersionCheck::kSameVersion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_->SetVersion(c.stored);
    VersionCheck check;
    check.Check(store_.get());
    EXPECT_EQ(check.kind, c.kind);
    EXPECT_EQ(check.previousVersion, c.stored);
    EXPECT_EQ(check.currentVersion, running);
  }
}

// The running version has no letters, so the rule is shown on the texts.
TEST(VersionKindTest, DifferenceOfLetterCaseIsTheSameVersion) {
  EXPECT_EQ(VersionCheck::KindOf(u"1.12.3.55472-RC", u"1.12.3.55472-rc"),
            VersionCheck::kSameVersion);
  EXPECT_EQ(VersionCheck::KindOf(u"1.12.3.55472-RC", u"1.12.3.55472-rd"), VersionCheck::kUpdate);
  // Two empty texts are equal, yet the empty previous version decides first.
  EXPECT_EQ(VersionCheck::KindOf(u"", u""), VersionCheck::kNewInstall);
}

TEST_F(VersionCheckTest, MigrateLocalConfigDeletesOnlyAfterA180UpdateOfAnotherPartner) {
  struct Case {
    const char* name;
    const char16_t* previous;
    bool effectsStored;
    const char16_t* partner;  // null: not stored
    bool deleted;
  };
  // Must outlive the table, since one row keeps a pointer into its characters.
  const string16 built_in = GetBuiltInPartnerId();
  ASSERT_EQ(built_in.size(), 12u);
  const Case cases[] = {
      {"1.8.0 build, other partner", u"1.8.0.1234", true, u"OtherPartner", true},
      {"1.8.0 build, no partner stored", u"1.8.0.1234", true, nullptr, true},
      {"1.8.0 build, built-in partner", u"1.8.0.1234", true, built_in.c_str(), false},
      {"1.9.0", u"1.9.0", true, u"OtherPartner", false},
      {"1.8.01 also starts with 1.8.0", u"1.8.01", true, u"OtherPartner", true},
      {"prefix is case-sensitive", u"v1.8.0", true, u"OtherPartner", false},
      {"new installation", u"", true, u"OtherPartner", false},
      {"nothing to delete", u"1.8.0.1", false, u"OtherPartner", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one store, so rows left by the previous case are removed first.
    store_->Delete(u"Prefs", u"LocalConfig", u"EffectsMode");
    store_->Delete(u"Prefs", u"DownloadPartner", u"dlpId");
    if (c.effectsStored) {
      ASSERT_TRUE(store_->Set(u"Prefs", u"LocalConfig", u"EffectsMode", u"2"));
    }
    if (c.partner) {
      ASSERT_TRUE(store_->Set(u"Prefs", u"DownloadPartner", u"dlpId", c.partner));
    }
    VersionCheck check;
    check.previousVersion = c.previous;
    check.currentVersion = u"1.12.3.55472";
    // The kind is an update even in the "new installation" case, so there the empty previous
    // version alone has to prevent the deletion.
    check.kind = VersionCheck::kUpdate;
    MigrateLocalConfig(check, store_.get());
    // For "1.9.0" this is true && !false, so the row must remain; for "1.8.01" it is true &&
    // !true, so it must be gone.
    EXPECT_EQ(HasRow(u"LocalConfig", u"EffectsMode"), c.effectsStored && !c.deleted);
    // The migration must leave the partner row as it was, whether or not it deletes the setting.
    EXPECT_EQ(HasRow(u"DownloadPartner", u"dlpId"), c.partner != nullptr);
  }
}

}  // namespace
}  // namespace tesselo
