/*
 * Feeds small XML documents to the layout parser and checks the fields of the Layout that comes
 * out. Most tests give Read the children of a valid root. ReadDocument takes a whole document
 * where the root itself matters, and Element yields a single element for calling Parse on a part
 * that already holds values. The early tests cover the root, namespaces and lists, the middle ones
 * go through the value forms and the single parts, and the last ones read damaged and very long
 * documents. ExpectNothingRead and ExpectSound hold the checks for an untouched result and for the
 * invariants of an arbitrary one.
 */
#include "core/channels/layout_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/foundation/decimal_text.h"
#include "layout_test_support.h"

namespace tesselo {
namespace {

// Every part of a description that a document can set is empty.
void ExpectNothingRead(const Layout& layout) {
  EXPECT_TRUE(layout.state.IsEmpty());
  EXPECT_TRUE(layout.background.IsEmpty());
  EXPECT_TRUE(layout.wall.IsEmpty());
  EXPECT_TRUE(layout.action.IsEmpty());
  EXPECT_TRUE(layout.searchbox.IsEmpty());
  EXPECT_TRUE(layout.searchtext.IsEmpty());
  EXPECT_TRUE(layout.filter.IsEmpty());
  EXPECT_TRUE(layout.list.IsEmpty());
  // The map itself has no entries, which is stricter than holding groups without buttons: an empty
  // group element still makes an entry.
  EXPECT_TRUE(layout.buttons.empty());
  EXPECT_EQ(layout.list.currentSubheader, LayoutList::kNoSubheader);
}

// One pass over the common parts together, with the less obvious forms mixed in: ids with a
// prefix, an empty switch value, a feed scheme in capitals and rows placed directly in the list.
TEST_F(LayoutTest, ReadsAWholeDescription) {
  const Layout layout = Read(
      "<c:wall rows='3' enableZoom=''/>"
      "<c:list><c:item id='ns:a'><c:text title='A'/></c:item>"
      "<c:item id='b' default=''><c:text title='B'/><c:action url='FEED:http://h/f.xml'/></c:item>"
      "</c:list>"
      "<c:buttons location='ln'><c:button id='x:one'><c:display position='0'/>"
      "<c:text title='One'/></c:button></c:buttons>");

  // The name and URI are handed in by the caller and stored as given. Nothing in the document sets
  // them.
  EXPECT_EQ(layout.params, (LayoutBase::Params{u"Test", u"http://layouts.test/l"}));
  EXPECT_FALSE(layout.IsEmpty());
  EXPECT_EQ(layout.wall.rows, 3);
  EXPECT_TRUE(layout.wall.hasRows);
  EXPECT_TRUE(layout.wall.enableZoom);
  // Each has-flag records that the attribute was present, apart from its value. Consumers need it
  // to tell a value that was given from a default that happens to be equal.
  EXPECT_TRUE(layout.wall.hasEnableZoom);
  EXPECT_FALSE(layout.wall.unspecified);
  EXPECT_FALSE(layout.wall.hasMaxTilt);

  // Rows placed directly in the list are gathered into one group, whose id is empty here because
  // the list has none.
  ASSERT_EQ(layout.list.subheaders.size(), 1u);
  const LayoutSubheader& group = layout.list.subheaders[0];
  EXPECT_EQ(group.id, u"");
  ASSERT_EQ(group.items.size(), 2u);
  // The part of an id up to the colon is cut off, so ns:a is stored as a, and x:one below as one.
  EXPECT_EQ(group.items[0].id, u"a");
  EXPECT_EQ(group.items[0].text.title, u"A");
  EXPECT_EQ(group.items[1].id, u"b");
  EXPECT_EQ(group.selectedIndex, 1);
  EXPECT_EQ(layout.list.currentSubheader, 0u);
  EXPECT_EQ(layout.list.GetCurrentSubheader(), &group);
  const LayoutAction& action = group.items[1].action;
  // A url with the feed scheme is moved into feed without its prefix, and url is left empty. The
  // scheme is matched in any case.
  EXPECT_EQ(action.feed, u"http://h/f.xml");
  EXPECT_EQ(action.url, u"");
  EXPECT_TRUE(group.items[0].action.IsEmpty());

  ASSERT_EQ(layout.buttons.size(), 1u);
  const LayoutButtons& ln = layout.buttons.at(u"ln");
  ASSERT_EQ(ln.buttons.size(), 1u);
  EXPECT_EQ(ln.buttons[0].id, u"one");
  // The location stands on the group element and is copied to each button, so a button can be used
  // apart from its group.
  EXPECT_EQ(ln.buttons[0].location, u"ln");
  EXPECT_EQ(ln.buttons[0].display.position, 0);
  EXPECT_EQ(ln.buttons[0].text.title, u"One");

  // Fields the document did not give stay empty.
  EXPECT_TRUE(layout.state.IsEmpty());
  EXPECT_TRUE(layout.background.IsEmpty());
  EXPECT_TRUE(layout.searchtext.IsEmpty());
  EXPECT_TRUE(layout.filter.IsEmpty());
}

TEST_F(LayoutTest, ARootThatIsNotALayoutGivesOnlyTheParams) {
  const std::string ns = Utf16ToUtf8(kCustomUiNamespaceUri);
  // Holds a wall and an action that would both be noticed if a rejected root were read any
  // further.
  const std::string body = "<c:wall rows='3'/><c:action feed='http://f/'/>";
  const struct {
    const char* what;
    std::string xml;
  } cases[] = {
      {"version 2", "<c:layout " + Ns() + " version='2'>" + body + "</c:layout>"},
      {"version 1.0", "<c:layout " + Ns() + " version='1.0'>" + body + "</c:layout>"},
      {"version ' 1'", "<c:layout " + Ns() + " version=' 1'>" + body + "</c:layout>"},
      {"no version", "<c:layout " + Ns() + ">" + body + "</c:layout>"},
      {"another namespace",
       "<c:layout xmlns:c='" + ns + "/other' version='1'>" + body + "</c:layout>"},
      {"no namespace", "<layout version='1'><wall rows='3'/></layout>"},
      {"another root", "<c:layouts " + Ns() + " version='1'>" + body + "</c:layouts>"},
      {"root name in capitals", "<c:Layout " + Ns() + " version='1'>" + body + "</c:Layout>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The version has to be exactly "1", so 1.0 and a leading space fail like version 2 does. The
    // root's name and namespace are compared just as strictly.
    const Layout layout = ReadDocument(c.xml);
    EXPECT_EQ(layout.params, (LayoutBase::Params{u"Test", u"http://layouts.test/l"}));
    ExpectNothingRead(layout);
  }

  // The prefix does not matter, a default namespace reads the same.
  const Layout plain = ReadDocument("<layout xmlns='" + ns +
                                    "' version='1'><wall rows='4'/>"
                                    "<c:wall " +
                                    Ns() + " rows='9'/></layout>");
  // Both walls are in the layout namespace, one by default and one through a prefix. The first one
  // is taken, so the result is 4 and not 9.
  EXPECT_EQ(plain.wall.rows, 4);

  // Without a root nothing happens, not even the params.
  Layout untouched;
  // Returns before the params are stored, so a Layout passed along with a null root keeps what it
  // had.
  ParseLayout(untouched, {u"n", u"u"}, nullptr);
  EXPECT_EQ(untouched.params, LayoutBase::Params());
}

TEST_F(LayoutTest, ElementsOfOtherNamespacesAreIgnored) {
  const Layout layout = Read(
      "<o:wall xmlns:o='http://other.test/' rows='7'/>"
      "<wall rows='8'/>"
      "<c:list><o:item xmlns:o='http://other.test/'><c:text title='A'/></o:item></c:list>"
      "<c:buttons location='ll'><c:button id='a'/><o:button xmlns:o='http://other.test/'/>"
      "</c:buttons>");
  // The root declares just the prefix c, so the wall written without a prefix belongs to no
  // namespace and is skipped like the foreign one.
  EXPECT_TRUE(layout.wall.IsEmpty());
  // The foreign row is skipped along with everything inside it, although its text element is in
  // the right namespace.
  EXPECT_TRUE(layout.list.IsEmpty());
  ASSERT_EQ(layout.buttons.at(u"ll").buttons.size(), 1u);
}

// Three groups cover the ways a selection comes about: no row marked, several rows marked, and no
// rows at all.
TEST_F(LayoutTest, ListGroupsAndTheirSelection) {
  const Layout layout = Read(
      "<c:list><c:header><c:text title='Channels'/></c:header>"
      "<c:subheader id='g:one' indentOffset='12'><c:item id='a'/><c:item id='b'/></c:subheader>"
      "<c:subheader id='two'><c:text title='Two'/><c:offset width='3' height='4'/>"
      "<c:item id='c'/><c:item id='d' default=''/><c:item id='e' default='no'/>"
      "<c:item id='f'/></c:subheader>"
      "<c:subheader id='three' stretch='true'><c:text title='Empty group'/></c:subheader>"
      "<c:item id='ignored-beside-groups'/>"
      "</c:list>");
  const LayoutList& list = layout.list;
  EXPECT_EQ(list.header.text.title, u"Channels");
  // Three and not four: once a list has group elements, a row placed beside them doesn't form a
  // group of its own.
  ASSERT_EQ(list.subheaders.size(), 3u);
  // The group holding a marked row becomes the current one, in preference to the first group.
  EXPECT_EQ(list.currentSubheader, 1u);

  const LayoutSubheader& one = list.subheaders[0];
  EXPECT_EQ(one.id, u"one");
  // indentOffset is short for a width alone, so the height stays 0.
  EXPECT_EQ(one.offset.width, 12.0f);
  EXPECT_EQ(one.offset.height, 0.0f);
  // Without a mark the first row is selected, so a group with rows always has a selection.
  EXPECT_EQ(one.selectedIndex, 0);
  for (const LayoutItem& item : one.items) EXPECT_EQ(item.subheaderId, u"one");
  EXPECT_FALSE(one.stretch);

  const LayoutSubheader& two = list.subheaders[1];
  // The offset child replaces both values.
  EXPECT_EQ(two.offset.width, 3.0f);
  EXPECT_EQ(two.offset.height, 4.0f);
  ASSERT_EQ(two.items.size(), 4u);
  EXPECT_EQ(two.selectedIndex, 2);  // the last row marked default, whatever its value
  EXPECT_EQ(two.items[0].subheaderId, u"two");

  const LayoutSubheader& three = list.subheaders[2];
  EXPECT_TRUE(three.items.empty());
  // -1 stands for no selection and goes with having no rows, so selectedIndex has to be checked
  // before it is used as an index.
  EXPECT_EQ(three.selectedIndex, -1);
  EXPECT_TRUE(three.stretch);
  EXPECT_FALSE(three.IsEmpty());
}

// Here the list element plays two parts. Its id, indent, text and buttons go to the single group
// made for its rows, while the header stays with the list.
TEST_F(LayoutTest, AListHoldingRowsDirectlyIsOneGroup) {
  const Layout layout = Read(
      "<c:list id='p:places' indentOffset='5' stretch='true'>"
      "<c:header><c:text title='H'/></c:header><c:text title='Group'/>"
      "<c:buttons location='ll'><c:button id='b'/></c:buttons>"
      "<c:item id='a'/><c:item id='b'/></c:list>");
  ASSERT_EQ(layout.list.subheaders.size(), 1u);
  const LayoutSubheader& group = layout.list.subheaders[0];
  EXPECT_EQ(group.id, u"places");
  EXPECT_EQ(group.text.title, u"Group");
  EXPECT_EQ(group.offset.width, 5.0f);
  EXPECT_TRUE(group.stretch);
  EXPECT_EQ(group.buttons.at(u"ll").buttons.size(), 1u);
  ASSERT_EQ(group.items.size(), 2u);
  EXPECT_EQ(group.items[1].subheaderId, u"places");
  EXPECT_EQ(group.selectedIndex, 0);
  EXPECT_EQ(layout.list.currentSubheader, 0u);
  EXPECT_EQ(layout.list.header.text.title, u"H");

  // Without groups or rows, a list read again keeps what it had.
  LayoutList list = layout.list;
  // Reading into a filled list replaces what the element gives, here the header. With neither
  // groups nor rows in the new element, the old group and its selection are kept.
  list.Parse(Element("<c:list " + Ns() + "><c:header><c:text title='New'/></c:header></c:list>"));
  EXPECT_EQ(list.subheaders.size(), 1u);
  EXPECT_EQ(list.currentSubheader, 0u);
  EXPECT_EQ(list.header.text.title, u"New");
}

TEST_F(LayoutTest, FilterKeepsOnlyTitledEntries) {
  const Layout layout = Read(
      "<c:filter>"
      "<c:filterItem filter='sort:recent' default=''><c:text title='Recent'/>"
      "<c:action layout='http://l/recent'/></c:filterItem>"
      "<c:filterItem filter='none'/>"
      "<c:filterItem filter='empty'><c:text title=''/></c:filterItem>"
      "<c:filterItem filter='top'><c:text title='Top'/></c:filterItem>"
      "</c:filter>");
  // The entry "none" has no text and "empty" has a blank title, so both are dropped and two of
  // four remain.
  ASSERT_EQ(layout.filter.items.size(), 2u);
  EXPECT_EQ(layout.filter.items[0].filter, u"recent");
  EXPECT_TRUE(layout.filter.items[0].isDefault);
  EXPECT_EQ(layout.filter.items[0].action.layout, u"http://l/recent");
  EXPECT_EQ(layout.filter.items[1].filter, u"top");
  EXPECT_FALSE(layout.filter.items[1].isDefault);

  // Reading appends to what the filter held.
  LayoutFilter filter = layout.filter;
  // Entries are added and never replaced, so 2 held and 1 read make 3. A caller wanting a fresh
  // filter has to start from an empty one.
  filter.Parse(Element("<c:filter " + Ns() +
                       "><c:filterItem><c:text title='More'/></c:filterItem></c:filter>"));
  EXPECT_EQ(filter.items.size(), 3u);
}

// Each attribute string is put on the row, its text and its wall at once, and each element picks
// out the attributes it knows. One line of the table thus covers several readers.
TEST_F(LayoutTest, NumbersAndSwitchesReadInTheirForms) {
  struct Case {
    const char* attributes;
    int count;
    int selection_replacement;
    int rows;
    bool has_rows;
    bool enable_zoom;
    bool has_enable_zoom;
    bool display_metadata;
  };
  // A number has to fill the whole attribute: 3a, a leading space and 99999999999, which doesn't
  // fit an int, all give the default, -1 or 0. The two switches lean in opposite directions:
  // enableZoom is off only for "false", displayMetadata is on only for "true", so "maybe" leaves
  // zoom on and "TRUE" leaves metadata off.
  const Case cases[] = {
      {"", -1, -1, 0, false, true, false, false},
      {"count='x' selectionReplacement='' rows='3a'", -1, -1, 0, true, true, false, false},
      {"count='12' selectionReplacement='4' rows='6'", 12, 4, 6, true, true, false, false},
      {"count='99999999999' selectionReplacement='-2' rows='99999999999'", -1, -2, 0, true, true,
       false, false},
      {"count=' 5' rows=' 5'", -1, -1, 0, true, true, false, false},
      {"enableZoom='' displayMetadata=''", -1, -1, 0, false, true, true, false},
      {"enableZoom='maybe' displayMetadata='TRUE'", -1, -1, 0, false, true, true, false},
      {"enableZoom='false' displayMetadata='true'", -1, -1, 0, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    const std::string a = c.attributes;
    const Layout layout =
        Read("<c:list><c:item " + a + "><c:text " + a + "/><c:wall " + a + "/></c:item></c:list>");
    ASSERT_EQ(layout.list.subheaders.size(), 1u);
    ASSERT_EQ(layout.list.subheaders[0].items.size(), 1u);
    const LayoutItem& item = layout.list.subheaders[0].items[0];
    EXPECT_EQ(item.text.count, c.count);
    EXPECT_EQ(item.selectionReplacement, c.selection_replacement);
    EXPECT_EQ(item.wall.rows, c.rows);
    // True even when the number was unreadable, because the flag follows the presence of the
    // attribute. For rows='3a' a consumer sees rows given as 0.
    EXPECT_EQ(static_cast<bool>(item.wall.hasRows), c.has_rows);
    EXPECT_EQ(static_cast<bool>(item.wall.enableZoom), c.enable_zoom);
    EXPECT_EQ(static_cast<bool>(item.wall.hasEnableZoom), c.has_enable_zoom);
    EXPECT_EQ(static_cast<bool>(item.wall.displayMetadata), c.display_metadata);
    EXPECT_EQ(static_cast<bool>(item.wall.hasDisplayMetadata), a.find("displayMetadata") != a.npos);
  }

  // A wall element without attributes imposes nothing but is not empty.
  const Layout bare = Read("<c:wall/>");
  // An element that is present counts, even with no attributes. It can therefore stand in front of
  // another wall that would apply otherwise.
  EXPECT_FALSE(bare.wall.IsEmpty());
  EXPECT_TRUE(bare.wall.enableZoom);
  EXPECT_FALSE(bare.wall.hasRows);
}

// Positions and sizes go into arithmetic later, where one infinity or NaN would spread, so the
// parser turns them into 0 at the source. 1e99 overflows a float and becomes 0, while 1e38 is
// below the largest float and is kept. Trailing text, as in 3px, also gives 0.
TEST_F(LayoutTest, FloatsThatAreNotFiniteReadAsZero) {
  const struct {
    const char* text;
    float value;
  } cases[] = {
      {"2.5", 2.5f},  {"-4", -4.0f},   {"inf", 0.0f}, {"-infinity", 0.0f}, {"nan", 0.0f},
      {"1e99", 0.0f}, {"1e38", 1e38f}, {"3px", 0.0f}, {"", 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string v = c.text;
    // The same text goes into every float attribute the layout has here, so a reader that skipped
    // the check would stand out.
    const Layout layout = Read("<c:wall maxTilt='" + v + "' viscosity='" + v +
                               "'/>"
                               "<c:searchbox><c:icon width='" +
                               v + "' height='" + v +
                               "'/></c:searchbox>"
                               "<c:list><c:subheader indentOffset='" +
                               v + "'><c:filledRect><c:rect x='" + v + "' y='" + v + "' width='" +
                               v + "' height='" + v +
                               "'/></c:filledRect></c:subheader></c:list>"
                               "<c:buttons location='ll'><c:button><c:offset width='" +
                               v + "' height='" + v + "'/></c:button></c:buttons>");
    EXPECT_EQ(layout.wall.maxTilt, c.value);
    EXPECT_EQ(layout.wall.viscosity, c.value);
    EXPECT_EQ(layout.searchbox.icon.width, c.value);
    EXPECT_EQ(layout.searchbox.icon.height, c.value);
    ASSERT_EQ(layout.list.subheaders.size(), 1u);
    const LayoutSubheader& group = layout.list.subheaders[0];
    EXPECT_EQ(group.offset.width, c.value);
    const LayoutRect& rect = group.filledRect.rect;
    EXPECT_EQ(rect.x, c.value);
    EXPECT_EQ(rect.y, c.value);
    EXPECT_EQ(rect.width, c.value);
    EXPECT_EQ(rect.height, c.value);
    const LayoutOffset& offset = layout.buttons.at(u"ll").buttons[0].offset;
    EXPECT_EQ(offset.width, c.value);
    EXPECT_EQ(offset.height, c.value);
  }
  // A missing element reads as a zero point or size, so callers may pass the result of a failed
  // lookup straight on.
  EXPECT_EQ(ReadPointAttributes(nullptr), TSPoint());
  EXPECT_EQ(ReadSizeAttributes(nullptr), TSSize());
}

TEST_F(LayoutTest, DisplayPositionAndOffsetsOfItems) {
  const Layout layout = Read(
      "<c:list><c:item channel='ch:news' rightAlign='no'>"
      "<c:initialOffset width='1' height='2'/><c:leftOffset width='3'/>"
      "<c:rightOffset height='-4'/></c:item></c:list>"
      "<c:buttons location='ll'><c:button><c:display/></c:button>"
      "<c:button><c:display position='7'/></c:button><c:button/></c:buttons>");
  const LayoutItem& item = layout.list.subheaders.at(0).items.at(0);
  EXPECT_EQ(item.channel, u"news");
  // The value "no" still turns it on, since the presence of the attribute is what counts here, as
  // with default on a row.
  EXPECT_TRUE(item.rightAlign);
  EXPECT_FALSE(item.isDefault);
  EXPECT_EQ(item.initialOffset.width, 1.0f);
  EXPECT_EQ(item.initialOffset.height, 2.0f);
  // Width and height are read separately, and an offset may give just one of them.
  EXPECT_EQ(item.leftOffset.width, 3.0f);
  EXPECT_EQ(item.rightOffset.height, -4.0f);
  const std::vector<LayoutButton>& buttons = layout.buttons.at(u"ll").buttons;
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0].display.position, 0);  // an element without position
  EXPECT_EQ(buttons[1].display.position, 7);
  // A button without a display element can be told from one that asks for position 0. Both would
  // look the same if the default were 0.
  EXPECT_EQ(buttons[2].display.position, LayoutDisplay::kPositionNotGiven);
}

TEST_F(LayoutTest, ButtonGroupsByLocation) {
  const Layout layout = Read(
      "<c:buttons location='ll'><c:button id='first'/></c:buttons>"
      "<c:buttons location=''><c:button id='nowhere'/></c:buttons>"
      "<c:buttons><c:button id='no-location'/></c:buttons>"
      "<c:buttons location='ln'/>"
      "<c:buttons location='ll'><c:button id='second'/><c:button id='third'/></c:buttons>");
  // The groups with an empty or absent location are dropped, which leaves "ll" and "ln". No map
  // key is therefore ever empty.
  ASSERT_EQ(layout.buttons.size(), 2u);
  const std::vector<LayoutButton>& ll = layout.buttons.at(u"ll").buttons;
  // A later element for the same location replaces the earlier group whole, so "first" is gone and
  // two buttons remain. This differs from the wall, where the first element wins.
  ASSERT_EQ(ll.size(), 2u);
  EXPECT_EQ(ll[0].id, u"second");
  EXPECT_EQ(ll[1].id, u"third");
  // A group element without buttons still makes its (empty) group.
  EXPECT_TRUE(layout.buttons.at(u"ln").IsEmpty());
}

// A colour is # and exactly six digits, a level # and exactly two. A wrong length or a missing #
// gives opaque white for the colour and 0 for the level.
TEST_F(LayoutTest, ColoursAndLevels) {
  const TSColor white{1, 1, 1, 1};
  // Each row pairs a colour with a level, and both are scaled by 255: #80 is 8*16 = 128, so
  // 128/255. In #gg10zz the pairs are 0, 1*16 = 16 and 0, and #g1 gives 0*16 + 1 = 1. Each
  // accented letter is one UTF-16 unit, so those strings have the right length and their letters
  // count as 0.
  const struct {
    const char* base;
    TSColor color;
    const char* level;
    float gradient;
  } cases[] = {
      {"#00ff00", {0, 1, 0, 1}, "#ff", 1.0f},
      {"#FF8000", {1, 128 / 255.0f, 0, 1}, "#80", 128 / 255.0f},
      {"#0f0", white, "#8", 0.0f},
      {"00ff00", white, "80", 0.0f},
      {"#00ff00 ", white, "#800", 0.0f},
      {"", white, "", 0.0f},
      // Units that are not hexadecimal digits count as 0.
      {"#gg10zz", {0, 16 / 255.0f, 0, 1}, "#g1", 1 / 255.0f},
      {"#\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", {0, 0, 0, 1}, "#\u00e9f", 15 / 255.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    // Both gradients get the same level, so the colorOnly check below needs a single value to
    // decide by.
    const std::string color = std::string("baseColor='") + c.base + "' topGradient='" + c.level +
                              "' bottomGradient='" + c.level + "'";
    const Layout layout = Read("<c:background><c:color " + color + "/></c:background>");
    const LayoutColor& read = layout.background.color;
    EXPECT_EQ(read.baseColor.r, c.color.r);
    EXPECT_EQ(read.baseColor.g, c.color.g);
    EXPECT_EQ(read.baseColor.b, c.color.b);
    EXPECT_EQ(read.baseColor.a, c.color.a);
    EXPECT_EQ(read.topGradient, c.gradient);
    EXPECT_EQ(read.bottomGradient, c.gradient);
    // A background counts as plain colour only while its gradients are 0, which is also what an
    // unreadable level gives.
    EXPECT_EQ(layout.background.colorOnly, c.gradient == 0.0f);
  }

  // Text colours: a colour element without baseColor is opaque white.
  const Layout text = Read(
      "<c:searchtext><c:text title='Search'><c:color/><c:downColor baseColor='#102030'/></c:text>"
      "</c:searchtext>");
  EXPECT_FALSE(text.searchtext.IsEmpty());
  EXPECT_EQ(text.searchtext.text.color.baseColor.g, 1.0f);
  // 0x10 is 16, so red is 16/255. downColor is read apart from color, which stays white beside it.
  EXPECT_EQ(text.searchtext.text.downColor.baseColor.r, 0x10 / 255.0f);
}

// The background half separates two questions: whether the element was there at all, and whether
// it is no more than a flat colour.
TEST_F(LayoutTest, BackgroundAndState) {
  const struct {
    const char* what;
    const char* body;
    bool empty;
    bool color_only;
  } cases[] = {
      {"absent", "", true, false},
      {"colour only", "<c:background><c:color baseColor='#102030'/></c:background>", false, true},
      {"no children", "<c:background/>", false, true},
      {"image", "<c:background><c:image url='http://i/bg.png'/><c:color/></c:background>", false,
       false},
      {"gradient", "<c:background><c:color topGradient='#10'/></c:background>", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Layout layout = Read(c.body);
    EXPECT_EQ(layout.background.IsEmpty(), c.empty);
    // An absent background is empty and not colour-only, while a background without children is
    // the reverse. Checking one flag can't replace checking the other.
    EXPECT_EQ(layout.background.colorOnly, c.color_only);
  }

  const Layout state = Read(
      "<c:state><c:prevItem>item-7</c:prevItem><c:prevStore>s<b>t</b></c:prevStore>"
      "<c:prevItem>second</c:prevItem></c:state>");
  EXPECT_TRUE(state.state.present);
  // Of two prevItem elements the first one is kept.
  EXPECT_EQ(state.state.prevItem, u"item-7");
  EXPECT_EQ(state.state.prevQuery, u"");
  // Text from nested elements is joined in document order, so s followed by t inside a child reads
  // as st.
  EXPECT_EQ(state.state.prevStore, u"st");
  // The presence of the element is recorded in itself, so a state without children is still not
  // empty.
  EXPECT_FALSE(Read("<c:state/>").state.IsEmpty());
}

// A url starting with the feed or layout scheme is an older way of writing the feed or layout
// attribute, and the parser brings both to one form so that consumers needn't look at the scheme.
TEST_F(LayoutTest, ActionUrlsOfTheFeedAndLayoutSchemes) {
  const struct {
    const char* attributes;
    const char16* layout;
    const char16* feed;
    const char16* url;
  } cases[] = {
      {"url='FEED:http://h/f.xml' feed='http://other/'", u"", u"http://h/f.xml", u""},
      {"url='feed:'", u"", u"", u""},
      {"url='Layout:http://l/x' layout='http://other/'", u"http://l/x", u"", u""},
      {"url='feed:layout:x'", u"", u"layout:x", u""},
      {"url='http://h/page' feed='http://f/' layout='http://l/'", u"http://l/", u"http://f/",
       u"http://h/page"},
      {"url='feeds:x'", u"", u"", u"feeds:x"},
      {"url='jsfeed:x'", u"", u"", u"jsfeed:x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    const LayoutAction action = Read(std::string("<c:action ") + c.attributes + "/>").action;
    EXPECT_EQ(action.layout, c.layout);
    EXPECT_EQ(action.feed, c.feed);
    EXPECT_EQ(action.url, c.url);
  }

  const Layout flags = Read(
      "<c:action launchRegistrationPanel='' reauthenticate='false' statusMsg='s' msg='m' "
      "embedFragment='e'/>");
  EXPECT_TRUE(flags.action.launchRegistrationPanel);
  // Set although the value is "false": these two flags go by presence, unlike enableZoom on a
  // wall.
  EXPECT_TRUE(flags.action.reauthenticate);
  EXPECT_EQ(flags.action.statusMsg, u"s");
  EXPECT_EQ(flags.action.msg, u"m");
  EXPECT_EQ(flags.action.embedFragment, u"e");

  // Only embedFragment or msg: read, but nothing to run.
  EXPECT_TRUE(Read("<c:action embedFragment='e' msg='m'/>").action.IsEmpty());
}

// Icons name their parts by a URL with a scheme, resources by the bare name. Both look the name up
// in the atlas that the fixture provides.
TEST_F(LayoutTest, IconsAndResourcesFromTheAtlas) {
  const Layout layout = Read(
      "<c:searchbox><c:text title='Find'/>"
      "<c:icon reg='uiparts:x' dn='UIPARTS:y' hv='anything' width='20' height='10'/>"
      "<c:resource reg='x' dn='missing' hv=''/>"
      "<c:action layout='http://l/search'/></c:searchbox>");
  const LayoutSearch& search = layout.searchbox;
  EXPECT_FALSE(search.IsEmpty());
  EXPECT_TRUE(search.icon.reg == Part("x"));
  // Makes sure that Part("x") is a real part. If the atlas lacked it, the comparison above would
  // hold between two empty parts.
  ASSERT_TRUE(search.icon.reg.bitmap);
  EXPECT_TRUE(search.icon.dn == Part("y"));  // the scheme is not compared
  // "anything" is as long as "uiparts:", so it isn't one of the values too short to hold a scheme.
  // It is looked up, and the part is set to an empty one.
  EXPECT_TRUE(search.icon.hv == UIPart());   // a name the atlas lacks
  EXPECT_EQ(search.icon.width, 20.0f);
  EXPECT_EQ(search.icon.height, 10.0f);
  EXPECT_TRUE(search.resource.reg == Part("x"));
  // A name that isn't in the atlas gives an empty part, whereas an empty attribute leaves the part
  // as it was.
  EXPECT_TRUE(search.resource.dn == UIPart());
  EXPECT_FALSE(search.resource.IsEmpty());

  // Empty values, and part URLs too short to hold the scheme, leave the part.
  LayoutIcon icon;
  icon.reg = Part("x");
  icon.dn = Part("y");
  icon.hv = Part("x");
  // The icon is filled beforehand to tell "left alone" from "set to empty". The value x has one
  // character and uipart six, both fewer than the eight of the scheme.
  icon.Parse(Element("<c:icon " + Ns() + " reg='' dn='x' hv='uipart'/>"));
  EXPECT_TRUE(icon.reg == Part("x"));
  EXPECT_TRUE(icon.dn == Part("y"));
  EXPECT_TRUE(icon.hv == Part("x"));
  EXPECT_EQ(icon.width, 0.0f);  // sizes are assigned always

  LayoutResource resource;
  resource.reg = Part("y");
  resource.Parse(Element("<c:resource " + Ns() + " reg=''/>"));
  EXPECT_TRUE(resource.reg == Part("y"));
}

// Documents as they may arrive: cut short, with bytes changed, dropped or
// repeated. Each is read without a crash, and what is read keeps the
// invariants consumers rely on.
void ExpectSound(const Layout& layout) {
  const LayoutList& list = layout.list;
  // kNoSubheader is a marker and not an index, so it has to be ruled out before the lookup.
  if (list.currentSubheader != LayoutList::kNoSubheader) {
    // Fatal on purpose, because the next line indexes with this value. It ends only this function,
    // so a caller that goes on has to check for the failure itself.
    ASSERT_LT(list.currentSubheader, list.subheaders.size());
    // The current group always has rows, which lets a consumer go from the current group to its
    // selected row.
    EXPECT_FALSE(list.subheaders[list.currentSubheader].items.empty());
  }
  // Button groups occur in three places, on the layout, on a group and on a row, and have to
  // satisfy the same rules in each.
  auto expect_groups = [](const LayoutButtonGroups& groups) {
    for (const auto& [location, group] : groups) {
      EXPECT_FALSE(location.empty());
      for (const LayoutButton& button : group.buttons) {
        EXPECT_EQ(button.location, location);
        EXPECT_TRUE(std::isfinite(button.offset.width) && std::isfinite(button.offset.height));
      }
    }
  };
  expect_groups(layout.buttons);
  for (const LayoutSubheader& group : list.subheaders) {
    expect_groups(group.buttons);
    // Holds in both directions: no selection exactly when there are no rows. With the upper bound
    // on the next line, any other value is a usable index.
    EXPECT_EQ(group.selectedIndex == -1, group.items.empty());
    EXPECT_LT(group.selectedIndex, static_cast<int>(group.items.size()));
    EXPECT_TRUE(std::isfinite(group.filledRect.rect.width));
    for (const LayoutItem& item : group.items) {
      EXPECT_EQ(item.subheaderId, group.id);
      expect_groups(item.buttons);
    }
  }
  // The filter shows entries by title, and an entry without one is dropped while reading.
  for (const LayoutFilterItem& item : layout.filter.items) EXPECT_FALSE(item.text.title.empty());
  EXPECT_TRUE(std::isfinite(layout.wall.maxTilt) && std::isfinite(layout.wall.viscosity));
}

// Two sound documents that differ in shape, so that damage reaches both ways through the parser:
// one uses a prefix and group elements, the other the default namespace and rows directly in the
// list.
std::vector<std::string> Fixtures() {
  const std::string ns = Utf16ToUtf8(kCustomUiNamespaceUri);
  return {
      "<c:layout xmlns:c='" + ns +
          "' version='1'><c:state><c:prevItem>7</c:prevItem></c:state>"
          "<c:background><c:image url='http://i/'/><c:color baseColor='#aabbcc' "
          "topGradient='#10'/></c:background><c:wall rows='3' maxTilt='0.5' viscosity='2'/>"
          "<c:action url='feed:http://f/'/><c:searchbox><c:text title='S' count='4'/>"
          "<c:icon reg='uiparts:x' width='9' height='9'/><c:action layout='l'/></c:searchbox>"
          "<c:filter><c:filterItem filter='a:b'><c:text title='T'/></c:filterItem></c:filter>"
          "<c:list><c:header><c:text title='H'/></c:header><c:subheader id='s'>"
          "<c:filledRect><c:rect width='5' height='5'/><c:color/></c:filledRect>"
          "<c:item id='i' default=''><c:buttons location='ll'><c:button id='b'>"
          "<c:offset width='1' height='2'/></c:button></c:buttons></c:item></c:subheader>"
          "<c:subheader id='t'/></c:list><c:buttons location='ln'><c:button id='n'>"
          "<c:display position='2'/></c:button></c:buttons></c:layout>",
      "<layout xmlns='" + ns +
          "' version='1'><list id='l' indentOffset='4'><item id='a'><text title='A'/>"
          "<wall enableZoom='false'/><filter><filterItem><text title='F'/></filterItem></filter>"
          "</item><item id='b' default='' selectionReplacement='2'/></list></layout>",
  };
}

TEST_F(LayoutTest, DamagedDocumentsReadSoundly) {
  // The seed is fixed and the draws are reduced with % instead of a library distribution, so each
  // run damages the documents in the same way and a failure can be repeated.
  std::mt19937 random(20240611);
  const std::vector<std::string> fixtures = Fixtures();
  // The undamaged documents have to pass first. Otherwise a failure below could lie in the fixture
  // or in the checks.
  for (const std::string& fixture : fixtures) ExpectSound(ReadDocument(fixture));
  // Made up of markup characters and the pieces of numbers, including the letters of inf and e for
  // exponents, so a changed byte often gives something that still reads as a tag or a number.
  const std::string alphabet = "<>/='\"#:c 01x.-eEinf";
  for (int round = 0; round < 1500; ++round) {
    // Alternates between the two fixtures, which gives each 750 of the 1500 rounds.
    std::string text = fixtures[round % fixtures.size()];
    const int edits = 1 + static_cast<int>(random() % 6);
    // An edit can empty the text, and the remainder by text.size() below would then divide by
    // zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = random() % text.size();
      switch (random() % 4) {
        case 0:
          text[at] = alphabet[random() % alphabet.size()];
          break;
        case 1:
          // The position is inside the text, and erase stops at its end when fewer than the 1 to 8
          // bytes asked for are left.
          text.erase(at, 1 + random() % 8);
          break;
        case 2:
          // Repeats up to 40 bytes in place, which tends to double attributes, tags or whole
          // elements.
          text.insert(at, text.substr(at, 1 + random() % 40));
          break;
        default:
          text.resize(at);  // cut short
          break;
      }
    }
    // Prints the damaged document with a failure, so it can be turned into a case of its own.
    SCOPED_TRACE(text);
    ExpectSound(ReadDocument(text));
    // A fatal failure inside ExpectSound only leaves that helper, so the loop has to be ended
    // here.
    if (HasFatalFailure()) return;
  }
}

// Thousands of rows are read; past the bound the rest is ignored, default
// marks included.
TEST_F(LayoutTest, LongListsAreReadUpToTheBound) {
  // Five rows past the bound, enough to place a marked row beyond it.
  const int rows = static_cast<int>(kMaxLayoutListEntries) + 5;
  std::string items;
  for (int i = 0; i < rows; ++i) {
    // One mark lies within the bound and one beyond it, at the bound plus 3. The last mark read
    // wins, so a parser that still looked at marks past the bound would not select 4321.
    const bool marked = i == 4321 || i == rows - 2;
    items += "<c:item id='r:" + std::to_string(i) + "'" + (marked ? " default=''" : "") +
             "><c:text title='Row " + std::to_string(i) + "' count='" + std::to_string(i) +
             "'/></c:item>";
  }
  const Layout layout = Read("<c:list>" + items + "</c:list>");
  ASSERT_EQ(layout.list.subheaders.size(), 1u);
  const LayoutSubheader& group = layout.list.subheaders[0];
  ASSERT_EQ(group.items.size(), kMaxLayoutListEntries);
  EXPECT_EQ(group.selectedIndex, 4321);
  const LayoutItem& last = group.items.back();
  // Rows are numbered from 0, so the last one kept has the bound minus 1 as its number, and its id
  // has lost the r: prefix. Checking the id and the count shows that the first rows were kept, in
  // order.
  EXPECT_EQ(last.id, IntToString16(static_cast<int>(kMaxLayoutListEntries) - 1));
  EXPECT_EQ(last.text.count, static_cast<int>(kMaxLayoutListEntries) - 1);
}

}  // namespace
}  // namespace tesselo
