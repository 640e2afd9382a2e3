/*
 * Checks how preference changes reach listeners and how typed reads treat stored text. Text is
 * written through a StoredPropertyGroup laid over the fixture's settings store, and a Preferences
 * object on top of that group passes each change to its listeners as a key. Reads go the other
 * way: a stored row wins, and with no row the group's default answers. The listeners write to one
 * shared log, so its order shows who was called and when. They live in the test bodies while the
 * Preferences object belongs to the fixture, so they are unregistered before they go out of scope.
 */
#include "core/foundation/preferences.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/storage.h"
#include "core/foundation/stored_property_group.h"
#include "core/foundation/utf.h"
#include "support/settings_store_fixture.h"

namespace tesselo {
namespace {

// Records the keys it hears in a shared log under its name.
class RecordingListener final : public Preferences::Listener {
 public:
  RecordingListener(std::string name, std::vector<std::string>* log,
                    std::function<void()> action = nullptr)
      : name_(std::move(name)), log_(log), action_(std::move(action)) {}
  void OnPreferenceChanged(const string16& key) override {
    log_->push_back(name_ + ":" + Utf16ToUtf8(key));
    // The log entry comes first because the action may change the listener list or destroy other
    // listeners; the call is on record whatever the action does.
    if (action_) action_();
  }

 private:
  std::string name_;
  // Not owned. The vector must outlive the listener, and several listeners share it so that their
  // calls interleave in one sequence.
  std::vector<std::string>* log_;
  std::function<void()> action_;
};

class PreferencesTest : public testing_support::SettingsStoreTest {
 protected:
  void SetUp() override {
    // A failed assertion in the base SetUp does not return from this function by itself. The macro
    // does, so the group is not built on a store that was not set up.
    ASSERT_NO_FATAL_FAILURE(SettingsStoreTest::SetUp());
    group_ = std::make_unique<StoredPropertyGroup>(u"LocalConfig", store_.get());
    // One default for each typed read: an int, a float and a bool. Defaults are not rows, so
    // HasRow stays false for a key that has only a default.
    group_->SetDefault(u"com.vistrama.wall.rows", u"0");
    group_->SetDefault(u"com.vistrama.slideshow.speed", u"2.618");
    group_->SetDefault(u"com.vistrama.sidebar.pinned", u"1");
    preferences_ = std::make_unique<Preferences>(group_.get());
  }

  // Asks the store directly, past the group and its defaults. That is how a test tells a stored
  // "0" from a default "0", which look the same through Preferences.
  bool HasRow(const string16& key) {
    string16 value;
    return store_->Get(u"Prefs", u"LocalConfig", key, &value);
  }

  // Members are destroyed in reverse order, so preferences_ goes before the group whose raw
  // pointer it was given. Keep the group declared first.
  std::unique_ptr<StoredPropertyGroup> group_;
  std::unique_ptr<Preferences> preferences_;
  std::vector<std::string> log_;
};

TEST_F(PreferencesTest, ListenersHearEveryChangeInRegistrationOrder) {
  RecordingListener a("a", &log_);
  RecordingListener b("b", &log_);
  preferences_->AddListener(&a);
  preferences_->AddListener(&b);
  preferences_->AddListener(&a);  // twice: called twice
  group_->Set(u"com.vistrama.wall.rows", u"3", PropertyGroup::kChangeExternal);
  EXPECT_EQ(log_, (std::vector<std::string>{"a:com.vistrama.wall.rows", "b:com.vistrama.wall.rows",
                                            "a:com.vistrama.wall.rows"}));
  log_.clear();
  // The list a, b, a becomes b, a. Had the last registration gone instead, the next log would read
  // a, b. The second Set also shows that this group signals even when the value is unchanged.
  preferences_->RemoveListener(&a);  // the first registration only
  group_->Set(u"com.vistrama.wall.rows", u"3", PropertyGroup::kChangeExternal);  // same value
  EXPECT_EQ(log_,
            (std::vector<std::string>{"b:com.vistrama.wall.rows", "a:com.vistrama.wall.rows"}));
  log_.clear();
  preferences_->RemoveListener(&a);
  preferences_->RemoveListener(&a);  // absent: nothing
  preferences_->RemoveListener(&b);
  group_->Set(u"com.vistrama.wall.rows", u"4", PropertyGroup::kChangeExternal);
  EXPECT_TRUE(log_.empty());
}

TEST_F(PreferencesTest, RemovingAPreferenceTellsListenersAndTheDefaultComesBack) {
  RecordingListener a("a", &log_);
  preferences_->AddListener(&a);
  group_->Set(u"com.vistrama.wall.rows", u"5", PropertyGroup::kChangeExternal);
  // Listeners receive only the key, so a removal logs the same entry as the set before it, and a
  // listener that needs the value has to read it again.
  group_->Remove(u"com.vistrama.wall.rows", PropertyGroup::kChangeExternal);
  EXPECT_EQ(log_,
            (std::vector<std::string>{"a:com.vistrama.wall.rows", "a:com.vistrama.wall.rows"}));
  string16 value;
  // With the row "5" gone the read falls back to the default "0". The unknown key below has
  // neither row nor default, so its read fails.
  ASSERT_TRUE(preferences_->Get(u"com.vistrama.wall.rows", &value));
  EXPECT_EQ(value, u"0");
  EXPECT_FALSE(preferences_->Get(u"com.vistrama.unknown", &value));
  preferences_->RemoveListener(&a);
}

TEST_F(PreferencesTest, ListenersChangingTheListDuringAFanOut) {
  RecordingListener late("late", &log_);
  RecordingListener removed("removed", &log_);
  // The first listener adds one and removes a later one while the fan-out runs.
  RecordingListener changer("changer", &log_, [&] {
    preferences_->AddListener(&late);
    preferences_->RemoveListener(&removed);
  });
  preferences_->AddListener(&changer);
  preferences_->AddListener(&removed);
  group_->Set(u"com.vistrama.wall.rows", u"1", PropertyGroup::kChangeExternal);
  // The removed listener is not called; the added one waits for the next change.
  EXPECT_EQ(log_, (std::vector<std::string>{"changer:com.vistrama.wall.rows"}));
  log_.clear();
  // The list is now changer, late. The changer has to go before the next change, or its action
  // would register late a second time.
  preferences_->RemoveListener(&changer);
  group_->Set(u"com.vistrama.wall.rows", u"2", PropertyGroup::kChangeExternal);
  EXPECT_EQ(log_, (std::vector<std::string>{"late:com.vistrama.wall.rows"}));
  preferences_->RemoveListener(&late);
}

TEST_F(PreferencesTest, AListenerThatRemovesItselfAndEveryoneElse) {
  std::vector<std::unique_ptr<RecordingListener>> listeners;
  for (int i = 0; i < 3; ++i) {
    // The action captures the vector by reference and runs only at the Set below, when all three
    // listeners are in place.
    listeners.push_back(std::make_unique<RecordingListener>(std::to_string(i), &log_, [&] {
      // Unregister and destroy the others: later calls must not reach them.
      for (auto& listener : listeners) {
        if (listener) preferences_->RemoveListener(listener.get());
      }
      // Entry 0 is left alive because its own action is the one running, and destroying it would
      // destroy the function in mid-call. The other two are unregistered in the loop before they
      // are freed, so no dangling pointer stays in the list.
      listeners[1].reset();
      listeners[2].reset();
    }));
    preferences_->AddListener(listeners.back().get());
  }
  group_->Set(u"com.vistrama.wall.rows", u"1", PropertyGroup::kChangeExternal);
  EXPECT_EQ(log_, (std::vector<std::string>{"0:com.vistrama.wall.rows"}));
}

TEST_F(PreferencesTest, TypedReadOfBadTextRemovesTheRowAndReturnsTheDefault) {
  // Written to the store before the listener is registered, so the single log entry expected below
  // can only come from the removal made inside the read.
  ASSERT_TRUE(store_->Set(u"Prefs", u"LocalConfig", u"com.vistrama.wall.rows", u"abc"));
  RecordingListener a("a", &log_);
  preferences_->AddListener(&a);
  // Starts at -1, which is neither the default nor a likely parse result, so the 0 below proves
  // that the default was written.
  int rows = -1;
  ASSERT_TRUE(GetIntPreference(preferences_.get(), u"com.vistrama.wall.rows", &rows));
  EXPECT_EQ(rows, 0);
  EXPECT_FALSE(HasRow(u"com.vistrama.wall.rows"));
  EXPECT_EQ(log_, (std::vector<std::string>{"a:com.vistrama.wall.rows"}));
  preferences_->RemoveListener(&a);
}

TEST_F(PreferencesTest, TypedReadsParseStrictly) {
  struct Case {
    const char16* key;
    const char16* stored;
    bool removed;  // the stored text did not parse
  };
  // Text must parse as a whole, with no leading space or trailing characters, and must fit the
  // type: 2147483648 is one more than a 32-bit int holds. For a bool only "0" and "1" count, so
  // "00" is rejected although it is numerically zero.
  const Case cases[] = {
      {u"com.vistrama.wall.rows", u"12", false},
      {u"com.vistrama.wall.rows", u"-3", false},
      {u"com.vistrama.wall.rows", u"12x", true},
      {u"com.vistrama.wall.rows", u"", true},
      {u"com.vistrama.wall.rows", u" 1", true},
      {u"com.vistrama.wall.rows", u"2147483648", true},
      {u"com.vistrama.slideshow.speed", u"1.5", false},
      {u"com.vistrama.slideshow.speed", u"1,5", true},
      {u"com.vistrama.slideshow.speed", u"nan", true},
      {u"com.vistrama.slideshow.speed", u"inf", true},
      {u"com.vistrama.sidebar.pinned", u"0", false},
      {u"com.vistrama.sidebar.pinned", u"1", false},
      {u"com.vistrama.sidebar.pinned", u"true", true},
      {u"com.vistrama.sidebar.pinned", u"00", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.key) + " = \"" + Utf16ToUtf8(c.stored) + "\"");
    group_->Set(c.key, c.stored, PropertyGroup::kChangeExternal);
    const string16 key = c.key;
    bool ok = false;
    if (key == u"com.vistrama.wall.rows") {
      int value = 99;
      ok = GetIntPreference(preferences_.get(), key, &value);
      // Starting from 99, "-3" must give -3, while "12x" must give the default 0 and not a partial
      // 12.
      EXPECT_EQ(value, c.removed ? 0 : std::stoi(Utf16ToUtf8(c.stored)));
    } else if (key == u"com.vistrama.slideshow.speed") {
      float value = 99;
      ok = GetFloatPreference(preferences_.get(), key, &value);
      EXPECT_FLOAT_EQ(value, c.removed ? 2.618f : 1.5f);
    } else {
      bool value = false;
      ok = preferences_->GetBool(key, &value);
      // The default for this key is "1", so rejected text such as "true" or "00" reads as true by
      // way of the default, not by its own meaning.
      EXPECT_EQ(value, c.removed ? true : string16(c.stored) == u"1");
    }
    EXPECT_TRUE(ok);
    // The read succeeds for good and bad text alike, since each default parses. Only the missing
    // row shows that the stored text was rejected.
    EXPECT_EQ(HasRow(key), !c.removed);
  }
}

TEST_F(PreferencesTest, TypedReadsWithoutAValueLeaveTheOutputAlone) {
  int value = 42;
  EXPECT_FALSE(GetIntPreference(preferences_.get(), u"com.vistrama.unknown", &value));
  EXPECT_EQ(value, 42);
  // A default that does not parse either: false after one removal, no loop.
  group_->SetDefault(u"com.vistrama.gfx.effects", u"auto");
  EXPECT_FALSE(GetIntPreference(preferences_.get(), u"com.vistrama.gfx.effects", &value));
  EXPECT_EQ(value, 42);
  bool flag = true;
  // A Preferences object may be built without a group; its reads then fail and leave the output as
  // it was.
  Preferences without_group(nullptr);
  EXPECT_FALSE(without_group.GetBool(u"com.vistrama.sidebar.pinned", &flag));
  EXPECT_TRUE(flag);
}

}  // namespace
}  // namespace tesselo
