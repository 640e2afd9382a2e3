// Yes-or-no values kept as "1" or "0" in a property group.
#include "core/foundation/property_bool.h"

#include <gtest/gtest.h>

#include "core/foundation/property_group.h"

namespace tesselo {
namespace {

// Unlike the typed reads of Preferences, a rejected value has no default to fall back on here: the
// call fails, the entry is removed and the output is untouched.
TEST(GetPropertyBoolTest, ReadsOneAndZeroAndRemovesAnythingElse) {
  struct Case {
    const char16* stored;  // null: absent
    bool ok;
    bool value;
    bool kept;
  };
  const Case cases[] = {
      {u"1", true, true, true},      {u"0", true, false, true},      {nullptr, false, false, false},
      {u"yes", false, false, false}, {u"", false, false, false},     {u"2", false, false, false},
      {u" 1", false, false, false},  {u"true", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored != nullptr ? std::string(c.stored, c.stored + string16(c.stored).size())
                                     : std::string("<absent>"));
    InMemoryPropertyGroup group;
    if (c.stored != nullptr) group.Set(u"k", c.stored, PropertyGroup::kChangeExternal);
    int removals = 0;
    struct Counter : sigslot::has_slots<> {
      int* removals;
      void On(PropertyGroup*, const string16&, const string16* value, PropertyGroup::ChangeMode) {
        // A null value pointer marks a removal; a set passes the new text and is not counted.
        if (value == nullptr) ++*removals;
      }
    } counter;
    counter.removals = &removals;
    group.propertyChanged_.connect(&counter, &Counter::On);
    // The out value stays as it was on failure.
    bool out = !c.value;
    // The output starts as the opposite of the expected value. "0" must turn true into false,
    // while "yes" must leave the initial true alone.
    EXPECT_EQ(GetPropertyBool(&group, u"k", &out), c.ok);
    EXPECT_EQ(out, c.ok ? c.value : !c.value);
    string16 left;
    EXPECT_EQ(group.Get(u"k", &left), c.kept);
    // The absent key is not kept either, but there was nothing to remove, so it must cause no
    // signal.
    EXPECT_EQ(removals, c.stored != nullptr && !c.kept ? 1 : 0);
  }
}

TEST(GetPropertyBoolTest, ANullGroupFails) {
  bool out = true;
  EXPECT_FALSE(GetPropertyBool(nullptr, u"k", &out));
  EXPECT_TRUE(out);
}

}  // namespace
}  // namespace tesselo
