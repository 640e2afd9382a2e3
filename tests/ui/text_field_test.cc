// The layout engine's text field: lines and caret stops from the line
// layout, positions, keys, mouse, the clipboard, and edits that keep to the
// right characters when glyphs and characters do not pair up.
#include "core/ui/text_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/foundation/clipboard.h"
#include "core/foundation/text_break_locator.h"
#include "core/render/font_files.h"
#include "core/render/glyph_font.h"
#include "core/render/window_event.h"
#include "platform/linux/font_files_fontconfig.h"
#include "platform/linux/text_break_locator_icu.h"
#include "ui/toolkit_fixture.h"

namespace tesselo {
namespace {

using testing_support::QuadRect;
using testing_support::ToolkitTest;

// Unassigned: no face has a glyph for it.
constexpr char16 kNoGlyph = 0x0378;

class TextFieldTest : public ToolkitTest {
 protected:
  TextFieldTest() {
    InitTextRenderer();
    atlas_.Add("focus.border", {30, 30});
    spec_.hasFamily = spec_.hasSize = true;
    spec_.family = "DejaVu Sans";
    spec_.size = 16;
    GlyphFont* font = GlyphFont::Acquire(spec_);
    EXPECT_NE(font, nullptr);
    if (font != nullptr) {
      lineHeight_ = font->line_height();
      noGlyph_ = font->GetGlyph(kNoGlyph, true) == nullptr;
      font->Release();
    }
  }

  // A field of `width` at (10, 10) under the root holding `text`.
  void Place(TextField* field, const string16& text, float width = 300) {
    field->SetFontSpec(spec_);
    field->SetFrame(TSRect{{10, 10}, {width, 40}});
    root_.AddChild(field);
    field->SetText(text);
    field->LayoutIfNeeded();
  }
  // Puts the caret at glyph position `glyph` with the keys.
  void CaretTo(TextField* field, size_t glyph) {
    PressKey(field, kKeyHome);
    for (size_t i = 0; i < glyph; ++i) PressKey(field, kKeyRight);
    ASSERT_EQ(field->caret(), glyph);
  }

  FontFilesFontconfig fontFiles_;
  FontFiles::ScopedInstall installedFonts_{&fontFiles_};
  TextBreakLocatorIcu icu_;
  TextBreakLocator::ScopedInstall installedBreaks_{&icu_};
  LocalClipboard clipboard_;
  Clipboard::ScopedInstall installedClipboard_{&clipboard_};
  FontSpec spec_;
  float lineHeight_ = 0;
  bool noGlyph_ = false;
};

TEST_F(TextFieldTest, EmptyTextStillHasOneLineAtTheTop) {
  TextField field;
  Place(&field, u"");
  ASSERT_EQ(field.lines().size(), 1u);
  EXPECT_EQ(field.lines()[0].y, 0.0f);
  EXPECT_FLOAT_EQ(field.lines()[0].height, lineHeight_);
  EXPECT_EQ(field.glyph_count(), 0u);
  EXPECT_FLOAT_EQ(field.GetBounds().size.h, 2 * TextField::kInset + lineHeight_);
  EXPECT_EQ(field.GetBounds().size.w, 300.0f);  // the width stays
}

TEST_F(TextFieldTest, LinesCarryStopsForEveryGlyph) {
  TextField field;
  Place(&field, u"one two three four five six seven", 120);
  const auto& lines = field.lines();
  ASSERT_GT(lines.size(), 1u);
  size_t glyphs = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].firstGlyph, glyphs);
    EXPECT_FLOAT_EQ(lines[i].y, TextField::kInset + lineHeight_ * static_cast<float>(i));
    for (size_t s = 0; s + 1 < lines[i].stops.size(); ++s) {
      const TextField::CaretStop& stop = lines[i].stops[s];
      EXPECT_FLOAT_EQ(stop.x + stop.width, lines[i].stops[s + 1].x);
      EXPECT_FLOAT_EQ(stop.middle, stop.x + stop.width * 0.5f);
    }
    glyphs += lines[i].stops.size();
  }
  // Spaces at the wraps get no glyph.
  EXPECT_EQ(glyphs, field.glyph_count());
  EXPECT_LT(glyphs, field.text().size());
  const TextField::Line& last = lines.back();
  EXPECT_FLOAT_EQ(field.GetBounds().size.h, 2 * TextField::kInset + last.y + last.height);

  // Not multiline: the same text on one line, whatever the width.
  field.set_multiline(false);
  EXPECT_EQ(field.lines().size(), 1u);
  EXPECT_EQ(field.glyph_count(), field.text().size());
}

TEST_F(TextFieldTest, PositionsOfGlyphs) {
  TextField field;
  Place(&field, u"ab cd ef gh ij", 60);
  const auto& lines = field.lines();
  ASSERT_GE(lines.size(), 2u);
  const TextField::Line& second = lines[1];
  ASSERT_FALSE(second.stops.empty());
  // Left of a glyph's middle is before it, right of it after it.
  const TextField::CaretStop& stop = second.stops[0];
  EXPECT_EQ(field.HitTest({stop.middle - 0.5f, second.y + 1}), second.firstGlyph);
  EXPECT_EQ(field.HitTest({stop.middle + 0.5f, second.y + 1}), second.firstGlyph + 1);
  // Below every line: the last one.
  EXPECT_EQ(field.HitTest({1e6f, 1e6f}), field.glyph_count());

  size_t line = 9, offset = 9;
  field.LocateIndex(second.firstGlyph + 1, &line, &offset);
  EXPECT_EQ(line, 1u);
  EXPECT_EQ(offset, 1u);
  field.LocateIndex(field.glyph_count() + 5, &line, &offset);
  EXPECT_EQ(line, lines.size() - 1);
  EXPECT_EQ(offset, lines.back().stops.size());

  TSPoint p;
  float h = 0;
  field.CaretPoint(1, 1, &p, &h);
  EXPECT_EQ(p, (TSPoint{second.stops[1].x, second.y}));
  EXPECT_EQ(h, second.height);
  field.CaretPoint(1, second.stops.size(), &p, &h);
  EXPECT_FLOAT_EQ(p.x, second.stops.back().x + second.stops.back().width);
}

TEST_F(TextFieldTest, KeysMoveAndReportHandling) {
  TextField field;
  Place(&field, u"hello world");
  const size_t n = field.glyph_count();
  ASSERT_EQ(n, 11u);
  struct Case {
    const char* name;
    uint16_t key;
    size_t from;
    unsigned mods;
    bool handled;
    size_t anchor;
    size_t caret;
  };
  const std::vector<Case> cases = {
      {"home", kKeyHome, 5, 0, true, 0, 0},
      {"end", kKeyEnd, 5, 0, true, n, n},
      {"left", kKeyLeft, 5, 0, true, 4, 4},
      {"left at 0", kKeyLeft, 0, 0, true, 0, 0},
      {"right at n", kKeyRight, n, 0, true, n, n},
      {"shift extends", kKeyRight, 5, kModShift, true, 5, 6},
      {"up consumed", kKeyUp, 5, 0, true, 5, 5},
      {"down consumed", kKeyDown, 5, 0, true, 5, 5},
      {"escape consumed", 27, 5, 0, true, 5, 5},
      {"tab consumed", 9, 5, 0, true, 5, 5},
      {"word left from inside", kKeyWordLeft, 8, 0, true, 6, 6},
      {"word left from a word start", kKeyWordLeft, 6, 0, true, 0, 0},
      {"word right", kKeyWordRight, 1, 0, true, 6, 6},
      {"backspace at 0", kKeyBackspace, 0, 0, false, 0, 0},
      {"delete at the end", kKeyDelete, n, 0, false, n, n},
      {"select all", kKeySelectAll, 3, 0, true, 0, n},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    field.SetText(u"hello world");
    CaretTo(&field, c.from);
    EXPECT_EQ(PressKey(&field, c.key, c.mods), c.handled);
    EXPECT_EQ(field.anchor(), c.anchor);
    EXPECT_EQ(field.caret(), c.caret);
    EXPECT_EQ(field.text(), u"hello world");
  }
  // Horizontal moves forget the pressed x.
  field.OnMouseDown(MouseEvent(40, 15));
  EXPECT_GT(field.preferred_x(), 0);
  PressKey(&field, kKeyLeft);
  EXPECT_EQ(field.preferred_x(), -1.0f);
}

TEST_F(TextFieldTest, AnEmptyFieldHandlesBackspaceAndDelete) {
  TextField field;
  Place(&field, u"");
  EXPECT_TRUE(PressKey(&field, kKeyBackspace));
  EXPECT_TRUE(PressKey(&field, kKeyDelete));
  EXPECT_TRUE(PressKey(&field, kKeyReturn));
  EXPECT_EQ(field.text(), u"\n");
}

// The fault this field is built against: caret positions count glyphs, but
// a line feed, a surrogate pair or a character without a glyph makes glyphs
// and characters differ. Every edit must still change the characters at the
// caret.
TEST_F(TextFieldTest, EditsChangeTheCharactersAtTheCaret) {
  ASSERT_TRUE(noGlyph_) << "U+0378 unexpectedly has a glyph";
  const string16 pair = u"\U0001F600";  // one glyph, two units
  const string16 none(1, kNoGlyph);
  struct Case {
    const char* name;
    string16 text;
    // The caret goes after the glyph of this character (by text offset);
    // npos: at the start.
    size_t after;
    uint16_t key;  // 0: type "X"
    string16 expected;
  };
  const size_t npos = string16::npos;
  const std::vector<Case> cases = {
      {"backspace after a pair", u"a" + pair + u"b", 1, kKeyBackspace, u"ab"},
      {"delete a pair", u"a" + pair + u"b", 0, kKeyDelete, u"ab"},
      {"type after a pair", u"a" + pair + u"b", 1, 0, u"a" + pair + u"Xb"},
      {"backspace after a line feed", u"ab\ncd", 3, kKeyBackspace, u"ab\nd"},
      {"delete after a line feed", u"ab\ncd", 3, kKeyDelete, u"ab\nc"},
      {"type before c", u"ab\ncd", 1, 0, u"abX\ncd"},
      {"backspace over a glyph-less character", u"a" + none + u"b", 0, kKeyBackspace, u"ab"},
      {"delete past a glyph-less character", u"a" + none + u"bc", 2, kKeyDelete,
       u"a" + none + u"b"},
      {"type after a glyph-less character", u"a" + none + u"b", 0, 0, u"a" + none + u"Xb"},
      {"type at the start", pair + u"b", npos, 0, u"X" + pair + u"b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextField field;
    Place(&field, c.text);
    // The glyph position after the character at offset c.after.
    size_t glyph = 0;
    if (c.after != npos) {
      const auto& offsets = field.glyph_offsets();
      while (glyph < offsets.size() && offsets[glyph] <= c.after) ++glyph;
    }
    CaretTo(&field, glyph);
    if (c.key == 0) {
      TypeText(&field, u"X");
    } else {
      EXPECT_TRUE(PressKey(&field, c.key));
    }
    EXPECT_EQ(field.text(), c.expected);
    EXPECT_EQ(field.anchor(), field.caret());
  }
}

TEST_F(TextFieldTest, ThePairTypedInTwoHalvesBecomesOneGlyph) {
  TextField field;
  Place(&field, u"ab");
  CaretTo(&field, 1);
  TypeText(&field, u"\U0001F600");
  EXPECT_EQ(field.text(), u"a\U0001F600b");
  EXPECT_EQ(field.glyph_count(), 3u);
  EXPECT_EQ(field.caret(), 2u);
  EXPECT_TRUE(PressKey(&field, kKeyBackspace));
  EXPECT_EQ(field.text(), u"ab");
}

TEST_F(TextFieldTest, SelectionEditsAndTheClipboard) {
  TextField field;
  Place(&field, u"one two");
  CaretTo(&field, 4);
  PressKey(&field, kKeyEnd, kModShift);
  PressKey(&field, kKeyCopy);
  string16 got;
  ASSERT_TRUE(GetClipboardText(&got));
  EXPECT_EQ(got, u"two");
  PressKey(&field, kKeyCut);
  EXPECT_EQ(field.text(), u"one ");
  PressKey(&field, kKeyPaste);
  PressKey(&field, kKeyPaste);
  EXPECT_EQ(field.text(), u"one twotwo");
  // Typing over a selection replaces it.
  PressKey(&field, kKeySelectAll);
  TypeText(&field, u"Z");
  EXPECT_EQ(field.text(), u"Z");
  EXPECT_EQ(field.caret(), 1u);
  // A selection makes Backspace delete it, handled.
  PressKey(&field, kKeyLeft, kModShift);
  EXPECT_TRUE(PressKey(&field, kKeyBackspace));
  EXPECT_EQ(field.text(), u"");
}

TEST_F(TextFieldTest, HostileTextNeverEditsOutsideTheText) {
  TextField field;
  Place(&field, u"");
  const string16 hostile = string16(u"a\0b", 3) + char16{0xD800} + u"\n" + char16{0xDC00} +
                           string16(1, kNoGlyph) + u"\U0001F600";
  ASSERT_TRUE(SetClipboardText(u"ok"));
  field.SetText(hostile);
  for (uint16_t key : {kKeyEnd, kKeyDelete, kKeyRight, kKeyBackspace, kKeyHome, kKeyBackspace,
                       kKeyWordRight, kKeyWordLeft, kKeyPaste}) {
    PressKey(&field, key);
    EXPECT_LE(field.caret_offset(), field.text().size());
    EXPECT_LE(field.caret(), field.glyph_count());
  }
  // 100,000 pasted characters are cut to what the field keeps.
  field.SetText(u"");
  ASSERT_TRUE(SetClipboardText(string16(100000, u'x')));
  PressKey(&field, kKeyPaste);
  EXPECT_EQ(field.text().size(), TextField::kMaxTextLength);
  TypeText(&field, u"y");
  EXPECT_EQ(field.text().size(), TextField::kMaxTextLength);
  EXPECT_EQ(field.glyph_count(), TextField::kMaxTextLength);

  // A font that does not open: no lines from the layout, no glyphs, and
  // editing still works on the text.
  FontSpec broken = spec_;
  broken.size = -4;
  TextField fontless;
  fontless.SetFontSpec(broken);
  fontless.SetText(u"ab");
  EXPECT_TRUE(fontless.lines().empty());
  EXPECT_EQ(fontless.glyph_count(), 0u);
  TypeText(&fontless, u"c");
  EXPECT_EQ(fontless.text(), u"cab");
  EXPECT_TRUE(PressKey(&fontless, kKeyDelete));
  EXPECT_EQ(fontless.text(), u"cb");
}

TEST_F(TextFieldTest, MousePressesDragsAndClicks) {
  TextField field;
  Place(&field, u"hello world");
  const auto& stops = field.lines()[0].stops;
  // Window pixel x of glyph position i (field at x 10, no scale).
  auto x_of = [&](size_t i) { return 10 + stops[i].x + 0.1f; };
  const float y = 10 + field.lines()[0].y + 2;
  EXPECT_TRUE(field.OnMouseDown(MouseEvent(x_of(2), y)));
  EXPECT_EQ(field.anchor(), 2u);
  EXPECT_EQ(field.caret(), 2u);
  field.OnMouseDrag(MouseEvent(x_of(7), y));
  EXPECT_EQ(field.anchor(), 2u);
  EXPECT_EQ(field.caret(), 7u);
  // Shift-press extends from the anchor; a plain press collapses.
  field.OnMouseDown(MouseEvent(x_of(9), y, 1, kModShift));
  EXPECT_EQ(field.anchor(), 2u);
  EXPECT_EQ(field.caret(), 9u);
  field.OnMouseDown(MouseEvent(x_of(4), y));
  EXPECT_EQ(field.anchor(), 4u);
  EXPECT_EQ(field.caret(), 4u);

  // A double click prints its line on release and selects nothing.
  ::testing::internal::CaptureStdout();
  field.OnMouseDown(MouseEvent(x_of(4), y, 2));
  field.OnMouseUp(MouseEvent(x_of(4), y, 2));
  field.OnMouseUp(MouseEvent(x_of(4), y, 3));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "TextField double-click\nTextField triple-click\n");
  EXPECT_EQ(field.anchor(), field.caret());

  field.set_selectable(false);
  EXPECT_FALSE(field.OnMouseDown(MouseEvent(x_of(1), y)));
}

TEST_F(TextFieldTest, FocusBlinksTheCaret) {
  TextField field;
  Place(&field, u"ab");
  EXPECT_TRUE(field.AcceptFocus());
  EXPECT_TRUE(field.focused());
  EXPECT_FLOAT_EQ(field.GetCaretAlpha(), 1.0f);
  Advance(0.5);
  EXPECT_LT(field.GetCaretAlpha(), 1.0f);
  EXPECT_TRUE(field.ResignFocus());
  EXPECT_EQ(field.GetCaretAlpha(), 0.0f);
  field.set_editable(false);
  EXPECT_FALSE(field.AcceptFocus());
  field.set_editable(true);
  field.SetHidden(true);
  EXPECT_FALSE(field.AcceptFocus());
}

TEST_F(TextFieldTest, DrawsInnerAreaFocusBorderSelectionAndGlyphs) {
  TextField field;
  Place(&field, u"ab cd ef gh ij kl", 50);
  ASSERT_GE(field.lines().size(), 3u);
  window_.SetFocusLayer(&field);
  PressKey(&field, kKeyHome);
  PressKey(&field, kKeyEnd, kModShift);
  const auto calls = Draw();
  std::vector<TSRect> fills;
  bool border = false;
  for (const auto& call : calls) {
    if (call.op == "fill") fills.push_back(QuadRect(call.quad));
    if (call.op != "fill") border = true;
  }
  const TSRect b = field.GetBounds();
  ASSERT_GE(fills.size(), 4u);
  EXPECT_EQ(fills[0], (TSRect{{5, 5}, {b.size.w - 10, b.size.h - 10}}));
  EXPECT_TRUE(border);
  // Over three lines or more: the first line's rest, the band between, the
  // last line's start.
  const auto& lines = field.lines();
  EXPECT_EQ(fills[1].origin.y, lines[0].y);
  EXPECT_EQ(fills[2], (TSRect{{0, lines[0].y + lines[0].height},
                              {b.size.w, lines.back().y - (lines[0].y + lines[0].height)}}));
  EXPECT_EQ(fills[3].origin, (TSPoint{0, lines.back().y}));
}

}  // namespace
}  // namespace tesselo
