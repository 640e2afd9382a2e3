/*
 * Pins down the contract of the property group base class and of its in-memory version. The base
 * stores nothing and emits no signals, while the in-memory group keeps entries in insertion order
 * and signals real changes synchronously through propertyChanged_. A ChangeRecorder connected to
 * that signal turns each emission into a comparable entry. Receivers run in the order they
 * connected, so the order in which a test constructs them is part of what it checks.
 */
#include "core/foundation/property_group.h"

#include <gtest/gtest.h>

#include "property_group_test_util.h"

namespace tesselo {
namespace {

using Mode = PropertyGroup::ChangeMode;

// The numeric values are fixed on purpose: reordering or inserting an enumerator must fail here.
TEST(PropertyGroup, ChangeModesHaveTheirNumbers) {
  EXPECT_EQ(PropertyGroup::kChangeExternal, 0);
  EXPECT_EQ(PropertyGroup::kChangeInitialize, 1);
  EXPECT_EQ(PropertyGroup::kChangeInternal, 2);
}

TEST(PropertyGroup, BaseGroupHasNothingAndChangesNothing) {
  PropertyGroup group;
  ChangeRecorder recorder(&group);
  string16 value = u"untouched";
  EXPECT_FALSE(group.Get(u"a", &value));
  EXPECT_EQ(value, u"untouched");
  // The list starts with one entry to show that a failing GetAll neither clears nor fills it.
  PropertyList all = {{u"k", u"v"}};
  EXPECT_FALSE(group.GetAll(&all));
  EXPECT_EQ(all.size(), 1u);
  group.Set(u"a", u"1", PropertyGroup::kChangeExternal);
  group.Remove(u"a", PropertyGroup::kChangeExternal);
  EXPECT_FALSE(group.Get(u"a", &value));
  EXPECT_TRUE(recorder.changes().empty());
}

TEST(PropertyGroup, BaseInvokeMethodFinishesAtOnceWithNoResult) {
  PropertyGroup group;
  int calls = 0;
  // Any non-null address will do, as it is never dereferenced. It lets the null check below prove
  // that the completion really passed null.
  MethodResult* seen = reinterpret_cast<MethodResult*>(&calls);
  // The invocation frees itself; ASan reports it if it does not.
  auto* invocation =
      new MethodInvocation(u"share", {u"x"}, {{u"to", u"me"}}, [&](MethodResult* result) {
        ++calls;
        seen = result;
      });
  // The group takes over the invocation, so it must not be used after this call. The count is
  // checked right away because the completion runs before InvokeMethod returns.
  group.InvokeMethod(invocation);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, nullptr);
  // Without a completion it is simply freed.
  group.InvokeMethod(new MethodInvocation);
}

TEST(InMemoryPropertyGroup, SignalsOnlyRealChangesWithTheCallersMode) {
  InMemoryPropertyGroup group;
  ChangeRecorder recorder(&group);
  group.Set(u"a", u"1", PropertyGroup::kChangeExternal);
  group.Set(u"a", u"1", PropertyGroup::kChangeInternal);  // same value: nothing
  group.Set(u"a", u"2", PropertyGroup::kChangeInitialize);
  group.Remove(u"absent", PropertyGroup::kChangeExternal);  // nothing
  group.Remove(u"a", PropertyGroup::kChangeInternal);
  // Five calls leave three entries, each with the mode of the call that caused it. The removal
  // carries no value.
  const std::vector<Change> expected = {
      {&group, u"a", u"1", PropertyGroup::kChangeExternal},
      {&group, u"a", u"2", PropertyGroup::kChangeInitialize},
      {&group, u"a", std::nullopt, PropertyGroup::kChangeInternal},
  };
  EXPECT_EQ(recorder.changes(), expected);
}

TEST(InMemoryPropertyGroup, KeepsInsertionOrderAcrossReplaceAndRemove) {
  InMemoryPropertyGroup group;
  group.Set(u"a", u"1", PropertyGroup::kChangeExternal);
  group.Set(u"a", u"2", PropertyGroup::kChangeExternal);
  // A successful GetAll replaces the list, so the stale entry must be gone and not merely followed
  // by the real ones.
  PropertyList all = {{u"stale", u"entry"}};
  ASSERT_TRUE(group.GetAll(&all));
  EXPECT_EQ(all, (PropertyList{{u"a", u"2"}}));

  group.Set(u"b", u"x", PropertyGroup::kChangeExternal);
  group.Set(u"c", u"y", PropertyGroup::kChangeExternal);
  group.Set(u"a", u"3", PropertyGroup::kChangeExternal);  // replaced in place
  // The order goes from a, b, c to a, c, and the next Set puts b last: a removed key does not get
  // its old place back.
  group.Remove(u"b", PropertyGroup::kChangeExternal);
  group.Set(u"b", u"z", PropertyGroup::kChangeExternal);  // back at the end
  ASSERT_TRUE(group.GetAll(&all));
  EXPECT_EQ(all, (PropertyList{{u"a", u"3"}, {u"c", u"y"}, {u"b", u"z"}}));

  string16 value;
  EXPECT_TRUE(group.Get(u"c", &value));
  EXPECT_EQ(value, u"y");
  EXPECT_FALSE(group.Get(u"C", &value));  // keys compare exactly
  EXPECT_FALSE(group.Get(u"", &value));
  // The empty string is an ordinary key, missing only until it is set.
  group.Set(u"", u"empty key", PropertyGroup::kChangeExternal);
  EXPECT_TRUE(group.Get(u"", &value));
  EXPECT_EQ(value, u"empty key");
}

TEST(InMemoryPropertyGroup, ReceiversRunInConnectionOrder) {
  InMemoryPropertyGroup group;
  std::vector<Change> log;
  ChangeRecorder first(&group, &log);
  ChangeRecorder second(&group, &log);
  group.Set(u"k", u"v", PropertyGroup::kChangeExternal);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], log[1]);
}

// A receiver that changes the group from its slot sees a value that stays
// valid, and the nested change is signalled after the outer one.
class Rewriter : public sigslot::has_slots<> {
 public:
  explicit Rewriter(InMemoryPropertyGroup* group) : group_(group) {
    group->propertyChanged_.connect(this, &Rewriter::OnChanged);
  }
  void OnChanged(PropertyGroup*, const string16& key, const string16* value, Mode) {
    // The Remove below re-enters this slot with a null value. Returning here ends the recursion
    // and avoids reading through the null pointer.
    if (key != u"a" || !value) return;
    // Copied first, because the next call removes the very entry that value reports.
    const string16 before = *value;
    group_->Remove(u"a", PropertyGroup::kChangeInternal);
    seen_after_remove = *value;  // must still be readable
    EXPECT_EQ(before, seen_after_remove);
  }
  string16 seen_after_remove;

 private:
  InMemoryPropertyGroup* group_;
};

TEST(InMemoryPropertyGroup, ASlotMayChangeTheGroupDuringTheSignal) {
  InMemoryPropertyGroup group;
  // Must connect before the recorder. The other way round, the recorder would log the set first
  // and the nested removal second.
  Rewriter rewriter(&group);
  ChangeRecorder recorder(&group);
  group.Set(u"a", u"1", PropertyGroup::kChangeExternal);
  EXPECT_EQ(rewriter.seen_after_remove, u"1");
  string16 value;
  EXPECT_FALSE(group.Get(u"a", &value));
  // The removal was emitted inside the first emission, before the recorder
  // heard of the set.
  const std::vector<Change> expected = {
      {&group, u"a", std::nullopt, PropertyGroup::kChangeInternal},
      {&group, u"a", u"1", PropertyGroup::kChangeExternal},
  };
  EXPECT_EQ(recorder.changes(), expected);
}

}  // namespace
}  // namespace tesselo
