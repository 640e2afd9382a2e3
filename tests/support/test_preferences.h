// Setting and removing preferences from tests, in one place: the writes go
// wherever the preference store keeps its values.
#ifndef VISTRAMA_TESTS_SUPPORT_TEST_PREFERENCES_H_
#define VISTRAMA_TESTS_SUPPORT_TEST_PREFERENCES_H_

#include "core/foundation/preferences.h"

namespace tesselo {
namespace testing_support {

// Stores the value; listeners hear of it.
inline void SetPreference(const string16& key, const string16& value) {
  Preferences::Instance()->Set(key, value);
}

// Removes the stored value; listeners hear of it.
inline void RemovePreference(const string16& key) { Preferences::Instance()->Remove(key); }

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_TEST_PREFERENCES_H_
