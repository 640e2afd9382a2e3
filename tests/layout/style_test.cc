/*
 * Checks how style text set on nodes turns into BoxStyle and FontSpec values and into a line
 * height. The tests set properties on small node trees, run one reader and compare the result with
 * the defaults or with converted values. Box properties are read from the node itself, while font
 * properties and line height also come from its ancestors. A FontSpec carries a flag beside each
 * value to tell "set" from "default", and the readers leave alone what they cannot read, so
 * several tests prepare the spec before the call.
 */
#include "core/layout/style.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/layout/box_nodes.h"
#include "core/render/font_spec.h"

namespace vistrama_layout {
namespace {

using tesselo::FontSpec;
using tesselo::TSColor;

using Properties = std::map<std::string, std::string>;

// The map is sorted, so styles are set in name order whatever order a test writes them in. No test
// can depend on one property being set before another.
void SetAll(Node* node, const Properties& properties) {
  for (const auto& [name, value] : properties) node->SetStyle(name, value);
}

// White is what the readers leave when no colour was given; black is the border colour when only a
// width is given.
const TSColor kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const TSColor kBlack{0.0f, 0.0f, 0.0f, 1.0f};

// The parent has a width, margin, border and alt text, and the child must show none of them. Only
// then does the child get properties of its own.
TEST(BoxStyleTest, OwnPropertiesOnly) {
  Stack parent;
  SetAll(
      &parent,
      {{"width", "50"}, {"margin", "4"}, {"border", "2px solid #ff0000"}, {"alt-text", "parent"}});
  Stack* child = new Stack;
  parent.AddChild(child);

  BoxStyle inherited;
  ReadBoxStyle(&inherited, *child);
  // These are the defaults: -1 stands for a width that was not given, while an absent margin or
  // border width is 0.
  EXPECT_EQ(inherited.width, -1.0f);
  EXPECT_EQ(inherited.margin, 0.0f);
  EXPECT_FALSE(inherited.hasBorder);
  EXPECT_EQ(inherited.borderWidth, 0.0f);
  EXPECT_EQ(inherited.borderColor, kWhite);
  EXPECT_EQ(inherited.altText, "");

  // Units become pixels here: 12pt is 16 and 1.5em is 24, at 16 to the em. The unreadable
  // max-height leaves the default of 1000000, and a negative margin is kept.
  SetAll(child, {{"min-width", "3"},
                 {"min-height", "4"},
                 {"width", "12pt"},
                 {"height", "1.5em"},
                 {"max-width", "300"},
                 {"max-height", "bad"},
                 {"margin", "-2"},
                 {"padding", "5px"},
                 {"alt-text", "Tip"}});
  // A new BoxStyle, so that no value can be left over from the first read.
  BoxStyle own;
  ReadBoxStyle(&own, *child);
  EXPECT_EQ(own.minWidth, 3.0f);
  EXPECT_EQ(own.minHeight, 4.0f);
  EXPECT_EQ(own.width, 16.0f);
  EXPECT_EQ(own.height, 24.0f);
  EXPECT_EQ(own.maxWidth, 300.0f);
  EXPECT_EQ(own.maxHeight, 1000000.0f);
  EXPECT_EQ(own.margin, -2.0f);
  EXPECT_EQ(own.padding, 5.0f);
  EXPECT_EQ(own.altText, "Tip");
}

TEST(BoxStyleTest, Borders) {
  struct Case {
    const char* name;
    Properties properties;
    bool hasBorder;
    float width;
    TSColor color;
  };
  // A shorthand that parses wins outright. Otherwise border-width and border-color are read one by
  // one, and one readable value is enough for a border: a missing or unreadable width becomes 1, a
  // missing colour black. With neither readable there is no border, and the width stays 0.
  const Case cases[] = {
      {"none", {}, false, 0.0f, kWhite},
      {"shorthand", {{"border", "2px solid #ff0000"}}, true, 2.0f, {1, 0, 0, 1}},
      {"shorthand wins",
       {{"border", "2px solid #ff0000"}, {"border-width", "5"}, {"border-color", "#00f"}},
       true,
       2.0f,
       {1, 0, 0, 1}},
      {"colour alone: width 1", {{"border-color", "#00ff00"}}, true, 1.0f, {0, 1, 0, 1}},
      {"width alone: black", {{"border-width", "3px"}}, true, 3.0f, kBlack},
      {"bad shorthand falls back",
       {{"border", "2px dotted #f00"}, {"border-width", "4"}},
       true,
       4.0f,
       kBlack},
      {"unreadable width: 1",
       {{"border-width", "thick"}, {"border-color", "#fff"}},
       true,
       1.0f,
       kWhite},
      {"unreadable colour: none", {{"border-color", "blue"}}, false, 0.0f, kWhite},
      {"bad shorthand alone: none", {{"border", "2px  solid #f00"}}, false, 0.0f, kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Node and style are made anew for each case, since properties left from an earlier one would
    // mix with the next.
    Stack node;
    SetAll(&node, c.properties);
    BoxStyle style;
    ReadBoxStyle(&style, node);
    EXPECT_EQ(style.hasBorder, c.hasBorder);
    EXPECT_EQ(style.borderWidth, c.width);
    EXPECT_EQ(style.borderColor, c.color);
  }
}

TEST(FontSpecTest, DefaultsSetNothing) {
  const FontSpec spec;
  // The flags, not the values, say whether a property was given. A default size of 10 with hasSize
  // false must not count as a chosen size when specs are merged.
  EXPECT_FALSE(spec.hasFamily || spec.hasWeight || spec.hasStyle || spec.hasUnderline ||
               spec.hasHoverUnderline || spec.hasClickedUnderline || spec.hasLineThrough ||
               spec.hasSize || spec.hasColor || spec.hasHoverColor || spec.hasClickedColor);
  EXPECT_EQ(spec.family, "");
  EXPECT_FALSE(spec.bold || spec.italic || spec.underline || spec.hoverUnderline ||
               spec.clickedUnderline || spec.lineThrough);
  EXPECT_EQ(spec.size, 10.0f);
  EXPECT_EQ(spec.color, kWhite);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(spec.hoverColor, (TSColor{0.0f, 0.5f, 1.0f, 1.0f}));
  EXPECT_EQ(spec.clickedColor, kWhite);
}

TEST(FontSpecTest, SameFontIsFamilyWeightSlantAndOptionallySize) {
  FontSpec a;
  a.family = "DejaVu Sans";
  a.bold = true;
  // The copy differs in flags, colours and decorations, none of which choose a font face, so the
  // two must still compare equal.
  FontSpec b = a;
  b.hasFamily = true;
  b.hasWeight = true;
  b.hasColor = true;
  b.color = kBlack;
  b.hoverColor = kBlack;
  b.underline = true;
  b.lineThrough = true;
  EXPECT_TRUE(a.IsSameFont(b, true));

  // Size counts only when the second argument is true: 10 against 10.5 is the same font without it
  // and another font with it.
  b.size = 10.5f;
  EXPECT_TRUE(a.IsSameFont(b, false));
  EXPECT_FALSE(a.IsSameFont(b, true));

  // Each copy changes one field of a. Size is left out of the comparison, so the difference must
  // come from slant, weight or family.
  FontSpec upright = a;
  upright.italic = true;
  EXPECT_FALSE(a.IsSameFont(upright, false));
  FontSpec regular = a;
  regular.bold = false;
  EXPECT_FALSE(a.IsSameFont(regular, false));
  FontSpec other = a;
  other.family = "DejaVu Serif";
  EXPECT_FALSE(a.IsSameFont(other, false));
}

TEST(FontSpecReaderTest, SetsOnlyWhatItFinds) {
  Stack node;
  FontSpec spec;
  // A node without styles must leave both the flags and the values as they were.
  GetFontSpec(node, &spec);
  const FontSpec untouched;
  EXPECT_FALSE(spec.hasFamily || spec.hasWeight || spec.hasStyle || spec.hasSize || spec.hasColor ||
               spec.hasUnderline);
  EXPECT_EQ(spec.size, untouched.size);

  // "oblique italic" counts as italic, and a decoration may name two lines at once. The hover and
  // clicked variants have their own properties; "none" and "bad" are there to set nothing.
  SetAll(&node, {{"font-family", "DejaVu Serif"},
                 {"font-weight", "bold"},
                 {"font-style", "oblique italic"},
                 {"text-decoration", "line-through underline"},
                 {"-vs-text-decoration-hover", "underline"},
                 {"-vs-text-decoration-clicked", "none"},
                 {"font-size", "12pt"},
                 {"color", "#f00"},
                 {"-vs-color-hover", "#00ff00"},
                 {"-vs-color-clicked", "bad"}});
  // Alpha starts at 0.25 so that the opaque red expected below proves that the reader writes alpha
  // too, and not only the three channels in the text.
  spec.color.a = 0.25f;
  GetFontSpec(node, &spec);
  EXPECT_TRUE(spec.hasFamily);
  EXPECT_EQ(spec.family, "DejaVu Serif");
  EXPECT_TRUE(spec.hasWeight && spec.bold);
  EXPECT_TRUE(spec.hasStyle && spec.italic);
  EXPECT_TRUE(spec.hasUnderline && spec.underline);
  EXPECT_TRUE(spec.hasLineThrough && spec.lineThrough);
  EXPECT_TRUE(spec.hasHoverUnderline && spec.hoverUnderline);
  EXPECT_FALSE(spec.hasClickedUnderline || spec.clickedUnderline);
  EXPECT_TRUE(spec.hasSize);
  EXPECT_EQ(spec.size, 16.0f);
  EXPECT_TRUE(spec.hasColor);
  EXPECT_EQ(spec.color, (TSColor{1, 0, 0, 1}));  // a set colour is opaque
  EXPECT_TRUE(spec.hasHoverColor);
  EXPECT_EQ(spec.hoverColor, (TSColor{0, 1, 0, 1}));
  EXPECT_FALSE(spec.hasClickedColor);
  EXPECT_EQ(spec.clickedColor, untouched.clickedColor);
}

TEST(FontSpecReaderTest, ValuesThatSetNoFlag) {
  Stack node;
  // None of these values turns anything on, yet weight differs from the others: "normal" still
  // sets hasWeight, which lets a node undo an inherited bold.
  SetAll(&node, {{"font-style", "oblique"},
                 {"font-weight", "normal"},
                 {"font-size", "big"},
                 {"text-decoration", "overline"}});
  // An italic merged in earlier stays when the node's value does not say italic.
  FontSpec spec;
  spec.hasStyle = true;
  spec.italic = true;
  GetFontSpec(node, &spec);
  EXPECT_TRUE(spec.hasStyle && spec.italic);
  EXPECT_TRUE(spec.hasWeight);  // any weight text sets the flag
  EXPECT_FALSE(spec.bold);
  EXPECT_FALSE(spec.hasSize);
  EXPECT_EQ(spec.size, 10.0f);
  EXPECT_FALSE(spec.hasUnderline || spec.hasLineThrough);

  // The same rule from a fresh spec: "normal" as font-style sets neither the flag nor italic.
  Stack plain;
  plain.SetStyle("font-style", "normal");
  FontSpec fresh;
  GetFontSpec(plain, &fresh);
  EXPECT_FALSE(fresh.hasStyle || fresh.italic);
}

TEST(FontSpecReaderTest, FontPropertiesAreInherited) {
  VBox root;
  // The leaf has no styles of its own. Size and colour must reach it from the root, two levels up,
  // while the weight comes from the middle node, which is closer.
  SetAll(&root, {{"font-size", "20"}, {"color", "#00f"}, {"font-weight", "bold"}});
  HBox* middle = new HBox;
  root.AddChild(middle);
  middle->SetStyle("font-weight", "normal");
  Stack* leaf = new Stack;
  middle->AddChild(leaf);

  FontSpec spec;
  GetFontSpec(*leaf, &spec);
  EXPECT_EQ(spec.size, 20.0f);
  EXPECT_EQ(spec.color, (TSColor{0, 0, 1, 1}));
  EXPECT_TRUE(spec.hasWeight);
  EXPECT_FALSE(spec.bold);  // the nearest value wins
}

TEST(LineHeightTest, LengthPercentOrDefault) {
  struct Case {
    const char* value;  // null: not set
    float expected;
  };
  // Percentages are taken of the spec's size, so 150% of 10 is 15, but 2em is 32 whatever the font
  // size. A negative length falls back to 99 while a negative percentage is accepted, giving -0.1.
  // 1e39 is too large for a float and falls back as well.
  const Case cases[] = {
      {nullptr, 99.0f}, {"", 99.0f},    {"150%", 15.0f}, {"20", 20.0f},   {"2em", 32.0f},
      {"-1", 99.0f},    {"-1%", -0.1f}, {"tall", 99.0f}, {"1e39", 99.0f},
  };
  FontSpec spec;
  // The percentages in the table hold only for a size of 10, so a changed default stops the test
  // here.
  ASSERT_EQ(spec.size, 10.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    VBox parent;
    Stack* node = new Stack;
    parent.AddChild(node);
    if (c.value) parent.SetStyle("line-height", c.value);  // inherited
    EXPECT_FLOAT_EQ(GetLineHeight(*node, spec, 99.0f), c.expected);
  }
  VBox node;
  node.SetStyle("line-height", "150%");
  // The size comes from the spec passed in, not from the node: 150% of 20 is 30.
  spec.size = 20.0f;
  EXPECT_EQ(GetLineHeight(node, spec, 99.0f), 30.0f);
}

}  // namespace
}  // namespace vistrama_layout
