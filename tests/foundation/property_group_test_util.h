// A receiver that records every change a property group signals.
#ifndef VISTRAMA_TESTS_FOUNDATION_PROPERTY_GROUP_TEST_UTIL_H_
#define VISTRAMA_TESTS_FOUNDATION_PROPERTY_GROUP_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

#include "core/foundation/property_group.h"
#include "core/foundation/sigslot.h"

namespace tesselo {

struct Change {
  PropertyGroup* group;
  string16 key;
  std::optional<string16> value;  // none when removed
  PropertyGroup::ChangeMode mode;

  // Compares all four members, with the group by address, so an expected entry must name the same
  // group object and not just an equal one.
  bool operator==(const Change&) const = default;
};

class ChangeRecorder : public sigslot::has_slots<> {
 public:
  // Without a log the recorder fills its own; passing one lets several recorders share a single
  // sequence. Changes made before construction are not recorded.
  explicit ChangeRecorder(PropertyGroup* group, std::vector<Change>* log = nullptr)
      : log_(log ? log : &ownLog_) {
    group->propertyChanged_.connect(this, &ChangeRecorder::OnChanged);
  }

  void OnChanged(PropertyGroup* group, const string16& key, const string16* value,
                 PropertyGroup::ChangeMode mode) {
    // Key and value are copied, since both are only lent for the call and the log is read later. A
    // null value becomes nullopt.
    log_->push_back({group, key, value ? std::optional<string16>(*value) : std::nullopt, mode});
  }

  const std::vector<Change>& changes() const { return *log_; }

 private:
  std::vector<Change> ownLog_;
  std::vector<Change>* log_;
};

// GoogleTest finds this overload through the namespace of Change and uses it to print entries when
// a comparison fails.
inline void PrintTo(const Change& change, std::ostream* os) {
  *os << "{" << ::testing::PrintToString(change.key) << ", "
      << (change.value ? ::testing::PrintToString(*change.value) : "null") << ", mode "
      << change.mode << "}";
}

}  // namespace tesselo

#endif  // VISTRAMA_TESTS_FOUNDATION_PROPERTY_GROUP_TEST_UTIL_H_
