/*
 * Checks the rules the layout records keep: when a record counts as empty, what a subheader shows
 * in its own row, how a list finds its current subheader, what copies share and how buttons are
 * sorted into groups. The emptiness test is driven by a table whose entries hold factories, so a
 * record is built when the loop reaches its entry and is then asked through the LayoutBase
 * interface. The other tests fill records field by field and call their members directly. Each
 * test builds its own records and passes none on to the next.
 */
#include "core/channels/layout.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <memory>
#include <vector>

#include "layout_test_support.h"

namespace tesselo {
namespace {

// One row of the emptiness table. It stores a factory instead of a record because the rows build
// different types, which meet only as LayoutBase pointers.
struct EmptyCase {
  const char* what;
  std::function<std::unique_ptr<LayoutBase>()> make;
  bool empty;
};

// Turns a setter into a factory: the returned function default-constructs a Record, applies the
// setter and hands the result over as a LayoutBase. Callers must spell out Record, since it cannot
// be deduced from a lambda.
template <typename Record>
std::function<std::unique_ptr<LayoutBase>()> With(std::function<void(Record&)> set) {
  // The setter is captured by value because the returned function runs long after this call has
  // ended.
  return [set] {
    auto record = std::make_unique<Record>();
    set(*record);
    return record;
  };
}

// Factory for a record nobody has touched, used where the default state itself is under test.
template <typename Record>
std::function<std::unique_ptr<LayoutBase>()> Default() {
  return [] { return std::make_unique<Record>(); };
}

// Builds a group of default rows with a matching selection: 3 rows give selectedIndex 0, and 0
// rows give -1. The count must not be negative, because the cast to size_t would turn -1 into a
// huge size.
LayoutSubheader SubheaderWithRows(int rows) {
  LayoutSubheader subheader;
  subheader.items.resize(static_cast<size_t>(rows));
  subheader.selectedIndex = rows > 0 ? 0 : -1;
  return subheader;
}

TEST_F(LayoutTest, EachRecordIsEmptyExactlyByItsRule) {
  // Most entries set just the fields in question and leave the rest at their defaults, so a wrong
  // result points to the rule for those fields. Near-miss cases, such as a uri without a name, sit
  // beside the case that tips the result.
  const std::vector<EmptyCase> cases = {
      {"default layout", Default<Layout>(), true},
      {"layout with only a uri", With<Layout>([](Layout& l) { l.params.uri = u"http://l/"; }),
       true},
      {"layout with only a name", With<Layout>([](Layout& l) { l.params.name = u"n"; }), true},
      {"layout with name and uri, all else default", With<Layout>([](Layout& l) {
         l.params = {u"n", u"http://l/"};
       }),
       false},

      {"text with tooltip and count only", With<LayoutText>([](LayoutText& t) {
         // A title alone makes text non-empty; the tooltip and the count have no say.
         t.tooltip = u"tip";
         t.count = 3;
       }),
       true},
      {"text with a title", With<LayoutText>([](LayoutText& t) { t.title = u"A"; }), false},

      {"colour with only a base colour", With<LayoutColor>([](LayoutColor& c) {
         c.baseColor = {0, 1, 0, 1};
       }),
       true},
      {"colour with a bottom gradient",
       With<LayoutColor>([](LayoutColor& c) { c.bottomGradient = 0.5f; }), false},

      {"rect 5 by 0", With<LayoutRect>([](LayoutRect& r) { r.width = 5; }), true},
      {"rect 5 by FLT_EPSILON", With<LayoutRect>([](LayoutRect& r) {
         r.width = 5;
         // Exactly FLT_EPSILON already counts as a size, so the bound is inclusive. Both sides
         // must reach it: 5 by 0 is still empty.
         r.height = FLT_EPSILON;
       }),
       false},
      {"rect 5 by -5", With<LayoutRect>([](LayoutRect& r) {
         r.width = 5;
         // A rect is judged by signed size, so a negative height leaves it empty however large its
         // magnitude.
         r.height = -5;
       }),
       true},

      {"offset (-0.5, 0)", With<LayoutOffset>([](LayoutOffset& o) { o.width = -0.5f; }), false},
      {"offset (1e-8, -1e-8)", With<LayoutOffset>([](LayoutOffset& o) {
         // Offsets go by magnitude, unlike rects, as they may point either way. FLT_EPSILON is
         // about 1.19e-7, so 1e-8 on both axes is still empty, while -0.5 on one axis is enough to
         // be non-empty.
         o.width = 1e-8f;
         o.height = -1e-8f;
       }),
       true},
      {"offset (0, -FLT_EPSILON)",
       With<LayoutOffset>([](LayoutOffset& o) { o.height = -FLT_EPSILON; }), false},

      {"display not given", Default<LayoutDisplay>(), true},
      {"display at 0", With<LayoutDisplay>([](LayoutDisplay& d) { d.position = 0; }), false},
      {"image without url", Default<LayoutImage>(), true},
      {"image with url", With<LayoutImage>([](LayoutImage& i) { i.url = u"http://i/"; }), false},

      {"icon with only a pressed image", With<LayoutIcon>([](LayoutIcon& i) { i.dn = Part("x"); }),
       true},
      {"icon with a normal image", With<LayoutIcon>([](LayoutIcon& i) { i.reg = Part("x"); }),
       false},
      {"resource with a size only", With<LayoutResource>([](LayoutResource& r) {
         // Width and height do not make a resource non-empty; a normal image does.
         r.width = 20;
         r.height = 20;
       }),
       true},
      {"resource with a normal image",
       With<LayoutResource>([](LayoutResource& r) { r.reg = Part("y"); }), false},

      {"filled rect with a colour only",
       With<LayoutFilledRect>([](LayoutFilledRect& f) { f.color.topGradient = 1; }), true},
      {"filled rect 2 by 2", With<LayoutFilledRect>([](LayoutFilledRect& f) {
         // The rect decides here, and a gradient without an area stays empty.
         f.rect.width = 2;
         f.rect.height = 2;
       }),
       false},

      {"background not read", Default<LayoutBackground>(), true},
      {"background of a colour only",
       With<LayoutBackground>([](LayoutBackground& b) { b.colorOnly = true; }), false},
      {"background with a gradient",
       With<LayoutBackground>([](LayoutBackground& b) { b.color.topGradient = 0.2f; }), false},
      {"background with an image",
       With<LayoutBackground>([](LayoutBackground& b) { b.image.url = u"http://i/"; }), false},

      {"state not read", Default<LayoutState>(), true},
      {"state read without values", With<LayoutState>([](LayoutState& s) { s.present = true; }),
       false},
      {"state with a query", With<LayoutState>([](LayoutState& s) { s.prevQuery = u"q"; }), false},

      {"action with only embedFragment",
       With<LayoutAction>([](LayoutAction& a) { a.embedFragment = u"<b/>"; }), true},
      {"action with only msg", With<LayoutAction>([](LayoutAction& a) { a.msg = u"hello"; }), true},
      {"action with only launchRegistrationPanel",
       With<LayoutAction>([](LayoutAction& a) { a.launchRegistrationPanel = true; }), false},
      {"action with only reauthenticate",
       With<LayoutAction>([](LayoutAction& a) { a.reauthenticate = true; }), false},
      {"action with only statusMsg",
       With<LayoutAction>([](LayoutAction& a) { a.statusMsg = u"busy"; }), false},
      {"action with only a url", With<LayoutAction>([](LayoutAction& a) { a.url = u"http://u/"; }),
       false},

      {"wall not read", Default<LayoutWall>(), true},
      {"wall read without settings",
       With<LayoutWall>([](LayoutWall& w) { w.unspecified.set_value(false); }), false},
      {"wall with rows only", With<LayoutWall>([](LayoutWall& w) { w.hasRows.set_value(true); }),
       false},
      {"wall with metadata only",
       With<LayoutWall>([](LayoutWall& w) { w.hasDisplayMetadata.set_value(true); }), false},

      {"search text not read", Default<LayoutSearchText>(), true},
      {"search text read",
       With<LayoutSearchText>([](LayoutSearchText& s) { s.unspecified.set_value(false); }), false},
      {"searchbox with a title and icon but no action", With<LayoutSearch>([](LayoutSearch& s) {
         // A searchbox follows its action, so text and an icon that would be non-empty by
         // themselves do not help.
         s.text.title = u"Find";
         s.icon.reg = Part("x");
       }),
       true},
      {"searchbox with a layout",
       With<LayoutSearch>([](LayoutSearch& s) { s.action.layout = u"http://s/"; }), false},

      {"header with a tooltip only",
       With<LayoutHeader>([](LayoutHeader& h) { h.text.tooltip = u"tip"; }), true},
      {"filter item with a key but no title",
       With<LayoutFilterItem>([](LayoutFilterItem& f) { f.filter = u"recent"; }), true},
      {"filter with an item", With<LayoutFilter>([](LayoutFilter& f) { f.items.emplace_back(); }),
       false},

      {"button with id, title and images but no location", With<LayoutButton>([](LayoutButton& b) {
         // The location alone decides for a button. It is also the key under which
         // AddButtonToGroups files it.
         b.id = u"one";
         b.text.title = u"One";
         b.icon.reg = Part("x");
         b.resource.reg = Part("y");
       }),
       true},
      {"button with a location only",
       With<LayoutButton>([](LayoutButton& b) { b.location = u"ll"; }), false},
      {"buttons with an empty button",
       With<LayoutButtons>([](LayoutButtons& b) { b.buttons.emplace_back(); }), false},

      {"item with an id only", With<LayoutItem>([](LayoutItem& i) { i.id = u"a"; }), true},
      {"item with an empty button group", With<LayoutItem>([](LayoutItem& i) { i.buttons[u"ln"]; }),
       false},

      {"subheader with nothing", Default<LayoutSubheader>(), true},
      {"subheader holding one row",
       With<LayoutSubheader>([](LayoutSubheader& s) { s = SubheaderWithRows(1); }), false},
      {"subheader with a filled rect 1 by 0",
       With<LayoutSubheader>([](LayoutSubheader& s) { s.filledRect.rect.width = 1; }), true},

      {"list with a header title",
       With<LayoutList>([](LayoutList& l) { l.header.text.title = u"H"; }), false},
      {"list with an empty group",
       With<LayoutList>([](LayoutList& l) { l.subheaders.emplace_back(); }), false},
  };
  for (const EmptyCase& c : cases) {
    // Puts the case's label into any failure message, since all cases fail at the same line.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.make()->IsEmpty(), c.empty);
  }
}

// HasContent is narrower than IsEmpty: a subheader with rows is not empty, yet it may have nothing
// to draw for itself.
TEST_F(LayoutTest, SubheaderContentIsWhatItsOwnRowDraws) {
  LayoutSubheader subheader = SubheaderWithRows(2);
  EXPECT_FALSE(subheader.HasContent());  // rows are not the group's own row

  // Every change must be enough alone. The button group entry relies on operator[] inserting an
  // empty group, so the mere presence of a group counts as content.
  const std::vector<std::pair<const char*, std::function<void(LayoutSubheader&)>>> changes = {
      {"title", [](LayoutSubheader& s) { s.text.title = u"T"; }},
      {"icon", [](LayoutSubheader& s) { s.icon.reg = Part("x"); }},
      {"resource", [](LayoutSubheader& s) { s.resource.reg = Part("x"); }},
      {"button group", [](LayoutSubheader& s) { s.buttons[u"ll"]; }},
      {"filled rect",
       [](LayoutSubheader& s) {
         // The smallest rect that still counts, with both sides on the inclusive bound.
         s.filledRect.rect.width = FLT_EPSILON;
         s.filledRect.rect.height = FLT_EPSILON;
       }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    // A fresh subheader for each change, so that an earlier change cannot make a later one pass.
    LayoutSubheader changed;
    change(changed);
    EXPECT_TRUE(changed.HasContent());
    EXPECT_FALSE(changed.IsEmpty());
  }
  // A hover image and a tooltip do not count as content without a normal image or a title.
  LayoutSubheader hover_only;
  hover_only.icon.hv = Part("x");
  hover_only.text.tooltip = u"tip";
  EXPECT_FALSE(hover_only.HasContent());
}

TEST_F(LayoutTest, CurrentSubheaderIsNullWithoutAValidGroup) {
  LayoutList list;
  EXPECT_EQ(list.GetCurrentSubheader(), nullptr);
  // With no current group the call must simply return, even though 3 is no valid row.
  list.SetCurrentSelection(3);  // nothing to change

  // An index left over from before the groups went.
  list.currentSubheader = 0;
  EXPECT_EQ(list.GetCurrentSubheader(), nullptr);
  // The const overload is checked separately, as it must apply the same bounds.
  EXPECT_EQ(std::as_const(list).GetCurrentSubheader(), nullptr);

  list.subheaders.push_back(SubheaderWithRows(0));
  list.subheaders.push_back(SubheaderWithRows(3));
  list.currentSubheader = 1;
  // Addresses are compared to show that the list returns its own element and not a copy, which is
  // what lets SetCurrentSelection write through to it.
  ASSERT_EQ(list.GetCurrentSubheader(), &list.subheaders[1]);
  EXPECT_EQ(std::as_const(list).GetCurrentSubheader(), &list.subheaders[1]);
  list.SetCurrentSelection(2);
  EXPECT_EQ(list.subheaders[1].selectedIndex, 2);
  // The group that is not current keeps the -1 it got for having no rows.
  EXPECT_EQ(list.subheaders[0].selectedIndex, -1);
  EXPECT_EQ(list.GetSubheader(0), &list.subheaders[0]);
  EXPECT_EQ(list.GetSubheader(2), nullptr);

  // One past the end: two groups make 0 and 1 the valid indices.
  list.currentSubheader = 2;
  EXPECT_EQ(list.GetCurrentSubheader(), nullptr);
  list.currentSubheader = LayoutList::kNoSubheader;
  EXPECT_EQ(list.GetCurrentSubheader(), nullptr);
}

TEST_F(LayoutTest, CopiesAreIndependentAndShareBitmaps) {
  Layout source;
  source.params = {u"Places", u"http://l/places"};
  // The group starts with row 0 selected, which lets the copy's later move to row 2 show up as a
  // difference.
  LayoutSubheader group = SubheaderWithRows(3);
  group.icon.reg = Part("x");
  group.items[1].text.title = u"second";
  source.list.subheaders.push_back(group);
  source.list.currentSubheader = 0;
  source.searchbox.icon.reg = Part("y");
  LayoutButton button;
  button.location = u"ll";
  button.resource.reg = Part("x");
  AddButtonToGroups(button, source.buttons);

  Layout copy = source;
  // This works because the copy also took over currentSubheader 0. The selection must change in
  // the copy's own group and leave the source at 0.
  copy.list.SetCurrentSelection(2);
  EXPECT_EQ(source.list.subheaders[0].selectedIndex, 0);
  EXPECT_EQ(copy.list.subheaders[0].selectedIndex, 2);
  EXPECT_EQ(copy.list.subheaders[0].items[1].text.title, u"second");

  const Bitmap* shared = source.list.subheaders[0].icon.reg.bitmap.get();
  // Stops here on null, since the pointer comparisons below would also hold if no bitmap had been
  // loaded at all.
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(copy.list.subheaders[0].icon.reg.bitmap.get(), shared);
  // The button's image came from a separate Part("x") call, so this also expects equal names to
  // yield one bitmap, not just copies to share it.
  EXPECT_EQ(copy.buttons[u"ll"].buttons[0].resource.reg.bitmap.get(), shared);
  EXPECT_EQ(copy.searchbox.icon.reg.bitmap, source.searchbox.icon.reg.bitmap);

  // Assignment over a record that already held other values.
  Layout assigned;
  // Five groups and a feed give the assignment something to replace; leftovers would show in the
  // size and action checks.
  assigned.list.subheaders.resize(5);
  assigned.action.feed = u"http://old/";
  assigned = copy;
  EXPECT_EQ(assigned.params, source.params);
  EXPECT_EQ(assigned.list.subheaders.size(), 1u);
  // The 2 comes from the copy; the source still has 0.
  EXPECT_EQ(assigned.list.subheaders[0].selectedIndex, 2);
  EXPECT_EQ(assigned.action, LayoutAction());
  EXPECT_EQ(assigned.list.subheaders[0].icon.reg.bitmap.get(), shared);
}

TEST_F(LayoutTest, AddButtonToGroupsCreatesGroupsAndKeepsCallOrder) {
  LayoutButtonGroups groups;
  LayoutButton first;
  first.id = u"first";
  first.location = u"ln";
  // Copying keeps the location "ln", so first and second belong to one group, while other is moved
  // to "ll".
  LayoutButton second = first;
  second.id = u"second";
  LayoutButton other = first;
  other.location = u"ll";

  AddButtonToGroups(first, groups);
  ASSERT_EQ(groups.size(), 1u);
  // Added between the two "ln" buttons to show that a different group does not disturb their
  // order.
  AddButtonToGroups(other, groups);
  AddButtonToGroups(second, groups);
  // The size is checked before indexing, because operator[] would itself create a missing group
  // and hide the error.
  ASSERT_EQ(groups.size(), 2u);
  ASSERT_EQ(groups[u"ln"].buttons.size(), 2u);
  EXPECT_EQ(groups[u"ln"].buttons[0].id, u"first");
  EXPECT_EQ(groups[u"ln"].buttons[1].id, u"second");
  ASSERT_EQ(groups[u"ll"].buttons.size(), 1u);
  EXPECT_EQ(groups[u"ll"].buttons[0].location, u"ll");
}

}  // namespace
}  // namespace tesselo
