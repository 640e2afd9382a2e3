// Setting and removing preferences from tests, in one place: the writes go
// through the engine's preference group to the settings store, as the host's
// would, and Preferences' listeners hear of them.
#ifndef VISTRAMA_TESTS_SUPPORT_TEST_PREFERENCES_H_
#define VISTRAMA_TESTS_SUPPORT_TEST_PREFERENCES_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/foundation/engine_globals.h"
#include "core/foundation/preferences.h"
#include "core/foundation/storage.h"
#include "core/foundation/stored_property_group.h"
#include "core/foundation/utf.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace testing_support {

// The engine's preference group, made on first use over a settings store in
// a fresh temporary folder (removed when the program ends), before anything
// asks Preferences::Instance().
inline StoredPropertyGroup* TestPreferenceGroup() {
  static StoredPropertyGroup* const group = [] {
    EngineGlobals* globals = EngineGlobals::Instance();
    if (!globals->preferences) {
      static ScopedTempDir folder("vistrama-test-prefs");
      if (folder.ok()) Storage::Instance()->Open(Utf8ToUtf16(folder.path()));
      globals->preferences = std::make_unique<StoredPropertyGroup>(u"LocalConfig");
    }
    Preferences::Instance();
    return globals->preferences.get();
  }();
  return group;
}

// Preferences binds to the group it finds on first use, and any test may be
// first to use it: the group is made before every test of a program that
// includes this header.
class TestPreferenceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { TestPreferenceGroup(); }
};
inline ::testing::Environment* const kTestPreferenceEnvironment =
    ::testing::AddGlobalTestEnvironment(new TestPreferenceEnvironment);

// Stores the value; listeners hear of it.
inline void SetPreference(const string16& key, const string16& value) {
  TestPreferenceGroup()->Set(key, value, PropertyGroup::kChangeExternal);
}

// Removes the stored value; listeners hear of it.
inline void RemovePreference(const string16& key) {
  TestPreferenceGroup()->Remove(key, PropertyGroup::kChangeExternal);
}

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_TEST_PREFERENCES_H_
