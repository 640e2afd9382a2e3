#include "core/foundation/stored_property_group.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/foundation/storage.h"
#include "core/foundation/utf.h"
#include "property_group_test_util.h"
#include "support/settings_store_fixture.h"

namespace tesselo {
namespace {

// A group named "LocalConfig" over a fresh settings store in a temporary folder.
class StoredPropertyGroupTest : public testing_support::SettingsStoreTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SettingsStoreTest::SetUp());
    group_ = std::make_unique<StoredPropertyGroup>(u"LocalConfig", store_.get());
    recorder_ = std::make_unique<ChangeRecorder>(group_.get());
  }

  // The row as the store holds it; nullopt when there is none.
  std::optional<string16> Row(const string16& key) {
    string16 value;
    if (!store_->Get(u"Prefs", u"LocalConfig", key, &value)) return std::nullopt;
    return value;
  }
  std::optional<string16> Read(const string16& key) {
    string16 value = u"untouched";
    if (!group_->Get(key, &value)) {
      EXPECT_EQ(value, u"untouched");
      return std::nullopt;
    }
    return value;
  }

  std::unique_ptr<StoredPropertyGroup> group_;
  std::unique_ptr<ChangeRecorder> recorder_;
};

TEST_F(StoredPropertyGroupTest, StoreValueWinsOverDefaultAndIsCachedAfterward) {
  ASSERT_TRUE(store_->Set(u"Prefs", u"LocalConfig", u"k", u"stored"));
  group_->SetDefault(u"k", u"default");
  EXPECT_EQ(Read(u"k"), u"stored");
  // Cached: a later write by another path is not seen.
  ASSERT_TRUE(store_->Set(u"Prefs", u"LocalConfig", u"k", u"changed behind"));
  EXPECT_EQ(Read(u"k"), u"stored");
  // Rows of other groups are not this group's.
  ASSERT_TRUE(store_->Set(u"Prefs", u"Misc", u"other", u"x"));
  EXPECT_EQ(Read(u"other"), std::nullopt);
  EXPECT_TRUE(recorder_->changes().empty());
}

TEST_F(StoredPropertyGroupTest, DefaultIsHandedOutCachedAndNeverWritten) {
  group_->SetDefault(u"k", u"first");
  group_->SetDefault(u"k", u"second");  // never used
  EXPECT_EQ(Read(u"k"), u"first");
  EXPECT_EQ(Row(u"k"), std::nullopt);
  // The default was cached: a row written behind the group's back is not seen.
  ASSERT_TRUE(store_->Set(u"Prefs", u"LocalConfig", u"k", u"behind"));
  EXPECT_EQ(Read(u"k"), u"first");
  EXPECT_EQ(group_->defaults(), (PropertyList{{u"k", u"first"}, {u"k", u"second"}}));
  EXPECT_TRUE(recorder_->changes().empty());
}

TEST_F(StoredPropertyGroupTest, MissingKeyIsNotAskedForAgain) {
  EXPECT_EQ(Read(u"k"), std::nullopt);
  // Neither a row written behind the group's back nor a late default makes it
  // visible: the key is in the missing list.
  ASSERT_TRUE(store_->Set(u"Prefs", u"LocalConfig", u"k", u"behind"));
  group_->SetDefault(u"k", u"late default");
  EXPECT_EQ(Read(u"k"), std::nullopt);
  // Setting it makes it visible.
  group_->Set(u"k", u"set", PropertyGroup::kChangeExternal);
  EXPECT_EQ(Read(u"k"), u"set");
}

TEST_F(StoredPropertyGroupTest, RemoveOfAMissingKeyLetsTheDefaultThrough) {
  EXPECT_EQ(Read(u"k"), std::nullopt);
  group_->SetDefault(u"k", u"late default");
  group_->Remove(u"k", PropertyGroup::kChangeExternal);
  EXPECT_EQ(Read(u"k"), u"late default");
}

TEST_F(StoredPropertyGroupTest, SetWritesThroughAndSignalsEveryTime) {
  group_->Set(u"k", u"v", PropertyGroup::kChangeExternal);
  group_->Set(u"k", u"v", PropertyGroup::kChangeInternal);  // same value again
  EXPECT_EQ(Row(u"k"), u"v");
  EXPECT_EQ(Read(u"k"), u"v");
  const std::vector<Change> expected = {
      {group_.get(), u"k", u"v", PropertyGroup::kChangeExternal},
      {group_.get(), u"k", u"v", PropertyGroup::kChangeInternal},
  };
  EXPECT_EQ(recorder_->changes(), expected);
  // A new group over the same store reads the written row.
  StoredPropertyGroup again(u"LocalConfig", store_.get());
  string16 value;
  ASSERT_TRUE(again.Get(u"k", &value));
  EXPECT_EQ(value, u"v");
}

TEST_F(StoredPropertyGroupTest, RemoveDeletesTheRowAndFallsBackOnTheDefault) {
  group_->SetDefault(u"k", u"default");
  group_->Set(u"k", u"v", PropertyGroup::kChangeExternal);
  group_->Remove(u"k", PropertyGroup::kChangeInitialize);
  EXPECT_EQ(Row(u"k"), std::nullopt);
  EXPECT_EQ(Read(u"k"), u"default");
  // Removing a key that has no row still signals: the store call succeeded.
  group_->Remove(u"never", PropertyGroup::kChangeExternal);
  const std::vector<Change> expected = {
      {group_.get(), u"k", u"v", PropertyGroup::kChangeExternal},
      {group_.get(), u"k", std::nullopt, PropertyGroup::kChangeInitialize},
      {group_.get(), u"never", std::nullopt, PropertyGroup::kChangeExternal},
  };
  EXPECT_EQ(recorder_->changes(), expected);
}

TEST_F(StoredPropertyGroupTest, AfterRemoveTheStoreIsAskedAgain) {
  group_->Set(u"k", u"v", PropertyGroup::kChangeExternal);
  group_->Remove(u"k", PropertyGroup::kChangeExternal);
  ASSERT_TRUE(store_->Set(u"Prefs", u"LocalConfig", u"k", u"behind"));
  EXPECT_EQ(Read(u"k"), u"behind");
}

TEST_F(StoredPropertyGroupTest, GetAllAndMethodsKeepTheBaseBehaviour) {
  group_->Set(u"k", u"v", PropertyGroup::kChangeExternal);
  PropertyList all;
  EXPECT_FALSE(group_->GetAll(&all));
  EXPECT_TRUE(all.empty());
}

// A store that was never opened fails every call: the group then changes
// nothing and signals nothing.
TEST(StoredPropertyGroup, FailedStoreWritesLeaveEverythingAsItWas) {
  Storage closed;
  StoredPropertyGroup group(u"LocalConfig", &closed);
  ChangeRecorder recorder(&group);
  group.SetDefault(u"cached", u"default");
  string16 value;
  ASSERT_TRUE(group.Get(u"cached", &value));
  ASSERT_FALSE(group.Get(u"missing", &value));

  group.Set(u"cached", u"new", PropertyGroup::kChangeExternal);
  group.Set(u"missing", u"new", PropertyGroup::kChangeExternal);
  group.Remove(u"cached", PropertyGroup::kChangeExternal);

  ASSERT_TRUE(group.Get(u"cached", &value));
  EXPECT_EQ(value, u"default");
  EXPECT_FALSE(group.Get(u"missing", &value));
  EXPECT_TRUE(recorder.changes().empty());
}

}  // namespace
}  // namespace tesselo
