// The text layer: line breaking, scrolling and drawing of the text, the edit
// gap, keys, mouse selection, the clipboard and the password variant, on a
// recording window with the DejaVu widget fonts.
#include "core/ui/text_layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/foundation/clipboard.h"
#include "core/render/ft_font.h"
#include "core/render/window_event.h"
#include "core/ui/scroll_layer.h"
#include "render/test_fonts.h"
#include "ui/toolkit_fixture.h"

namespace tesselo {
namespace {

using testing_support::QuadRect;
using testing_support::ToolkitTest;

// Tests put text layers on a recording window, drive them through direct calls, synthetic events
// and a settable clock, and then read back their state or the drawn frame. Widths and scroll
// offsets are measured with the font the layers use, so expected cuts follow from the font and not
// from fixed pixel numbers. Place sets the geometry before the text is broken into lines, and Edit
// builds on it to give a layer the focus and an edit gap. While that gap exists, raw offsets and
// logical text offsets differ, so tests convert between them where needed.
constexpr int kFontSize = 16;

// Turns each callback into one word, so a test can compare the whole sequence, order included,
// with a single list. The focus and press callbacks yield two words each, chosen by their bool.
class Recorder : public TextLayer::Listener {
 public:
  void OnEditBegin(TextLayer*) override { calls.push_back("begin"); }
  void OnEditEnd(TextLayer*) override { calls.push_back("end"); }
  void OnTextChanged(TextLayer*) override { calls.push_back("changed"); }
  void OnFocusChanged(TextLayer*, bool focused) override {
    calls.push_back(focused ? "focus" : "blur");
  }
  void OnPressed(TextLayer*, bool down) override { calls.push_back(down ? "down" : "up"); }
  std::vector<std::string> calls;
};

class TextLayerTest : public ToolkitTest {
 protected:
  // The fonts are installed before the lookup, and the size matches the one given to the layers,
  // so Width() agrees with what they measure.
  TextLayerTest() {
    test_fonts::InstallWidgetFonts();
    font_ = FtFont::Get(0, kFontSize, 0, kFtEncodingUnicode);
  }

  // A layer of `width` by `lines` lines at (10, 10) under the root.
  void Place(TextLayer* layer, float width, int lines, int wrap) {
    // Wrap mode and frame are set before the callers set the text, so the first line breaking they
    // check already uses the final width.
    layer->SetWrapMode(wrap);
    layer->SetFrame(TSRect{{10, 10}, {width, font_->GetLineHeight() * lines}});
    root_.AddChild(layer);
    layer->LayoutIfNeeded();
    layer->Layout();
  }
  void Focus(TextLayer* layer) { window_.SetFocusLayer(layer); }
  // The end pointer is exclusive, so the whole string is measured, trailing spaces included.
  float Width(const string16& s) { return font_->GetTextAdvance(s.data(), s.data() + s.size()); }
  // An editable, focused one-line layer holding `text`.
  void Edit(TextLayer* layer, const string16& text, float width = 300, int wrap = 0,
            int lines = 1) {
    // The flag has to be set before the focus arrives, because taking the focus is what starts
    // editing. The text goes in first, so the edit gap is opened in the text under test.
    layer->SetFlags(TextLayer::kEditable, true);
    Place(layer, width, lines, wrap);
    layer->SetText(text);
    Focus(layer);
    // A failure here returns from this helper only; the calling test runs on.
    ASSERT_TRUE(layer->editing());
  }

  FtFont* font_ = nullptr;
};

TEST_F(TextLayerTest, BreaksLines) {
  struct Case {
    const char* name;
    string16 text;
    int wrap;
    float width;
    std::vector<int> starts;
  };
  // The widths of a few letters of the serif face decide the expected cuts.
  const float w_abc = Width(u"abc ");
  // The list holds the start of each line and then one closing entry, here the text length. Empty
  // text is thus one empty line, {0, 0}, and "ab\n" has a second, empty line from 3 to 3. In
  // "ab\r\ncd" the second line starts at 4, after both break characters. In the last case "defgh"
  // has room for only "de" after "abc ", so the whole word moves to line two at 4.
  const std::vector<Case> cases = {
      {"empty", u"", TextLayer::kWrapWords, 200, {0, 0}},
      {"unwrapped", u"ab\ncd", TextLayer::kWrapNone, 200, {0, 5}},
      {"trailing line feed", u"ab\n", TextLayer::kWrapWords, 200, {0, 3, 3}},
      {"CR LF is one break", u"ab\r\ncd", TextLayer::kWrapWords, 200, {0, 4, 6}},
      {"word moves down", u"abc defgh", TextLayer::kWrapWords, w_abc + Width(u"de"), {0, 4, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextLayer layer(kFontSize);
    Place(&layer, c.width, 4, c.wrap);
    layer.SetText(c.text);
    EXPECT_EQ(layer.line_starts(), c.starts);
  }
}

TEST_F(TextLayerTest, LongWordsBreakWhereTheWidthRunsOut) {
  // Room for four letters with a pixel to spare, so rounding cannot push the fourth one out. Ten
  // letters then break at 4 and 8, and a single word longer than the line is cut the same way in
  // both modes.
  const float width = Width(u"mmmm") + 1;
  for (int wrap : {TextLayer::kWrapWords, TextLayer::kWrapAnywhere}) {
    SCOPED_TRACE(wrap);
    TextLayer layer(kFontSize);
    Place(&layer, width, 4, wrap);
    layer.SetText(u"mmmmmmmmmm");
    EXPECT_EQ(layer.line_starts(), (std::vector<int>{0, 4, 8, 10}));
  }
  // Anywhere fills each line, words breaks before the word that does not fit.
  TextLayer words(kFontSize), anywhere(kFontSize);
  // In "mm mmm" the space takes part of the room of the fourth letter. Breaking at words ends line
  // one after the space, at 3; breaking anywhere still fits one more "m" and ends it at 4.
  Place(&words, width, 4, TextLayer::kWrapWords);
  Place(&anywhere, width, 4, TextLayer::kWrapAnywhere);
  words.SetText(u"mm mmm");
  anywhere.SetText(u"mm mmm");
  EXPECT_EQ(words.line_starts(), (std::vector<int>{0, 3, 6}));
  EXPECT_EQ(anywhere.line_starts()[1], 4);
  // A line feed at the break still leaves the LF out of the drawn range.
  EXPECT_EQ(words.LineEnd(0), 3);
}

TEST_F(TextLayerTest, ACharacterWiderThanTheLayerStopsBreaking) {
  // One pixel too narrow for even a single "W", so no cut could make progress at that letter.
  const float width = Width(u"W") - 1;
  TextLayer first(kFontSize);
  Place(&first, width, 4, TextLayer::kWrapAnywhere);
  first.SetText(u"Wii");
  // When the text starts with the letter that does not fit, all three characters stay together on
  // one line.
  EXPECT_EQ(first.line_starts(), (std::vector<int>{0, 3}));

  TextLayer later(kFontSize);
  Place(&later, width, 4, TextLayer::kWrapAnywhere);
  later.SetText(u"i\nWii");
  // The line of the W stays empty and the rest belongs to no line.
  EXPECT_EQ(later.line_starts(), (std::vector<int>{0, 2, 2}));
}

TEST_F(TextLayerTest, MeasuresOverTheGap) {
  TextLayer layer(kFontSize);
  Edit(&layer, u"hello world");
  // An empty selection at 5 moves the gap there, between "hello" and the space, so the
  // measurements below have to cross it.
  layer.SetSelection(5, 5);
  ASSERT_EQ(layer.gap_start(), 5);
  // The raw size counts the gap units too, so this is the raw offset just past the last letter,
  // not 11.
  const int end = static_cast<int>(layer.raw_text().size());
  EXPECT_FLOAT_EQ(layer.MeasureText(font_, 0, end), Width(u"hello world"));
  // One pixel into the "o" after "hello w" gives 7, which counts characters and leaves out the
  // gap.
  EXPECT_EQ(layer.IndexAtX(font_, 0, end, Width(u"hello w") + 1), 7);
  // Both word searches take and return raw offsets, hence the conversions. Forward from 0 the word
  // ends after its space, at 6; backward from 8, inside "world", it starts at 6.
  EXPECT_EQ(layer.RawToLogical(layer.FindWordEndForward(0, end)), 6);
  EXPECT_EQ(layer.RawToLogical(layer.FindWordStartBackward(layer.LogicalToRaw(8), 0)), 6);
  EXPECT_EQ(layer.GetText(), u"hello world");
  // Index 11 is the end of the text and still belongs to the last line, where a caret at the end
  // has to be drawn.
  EXPECT_EQ(layer.LineOfIndex(11), 0);
}

TEST_F(TextLayerTest, TheGapTakesTypingAndGrowsForPastes) {
  TextLayer layer(kFontSize);
  Edit(&layer, u"tail");
  layer.SetSelection(0, 0);
  EXPECT_EQ(layer.gap_length(), TextEditModel::kGapUnits);
  EXPECT_EQ(layer.gap_start(), 0);
  // Typing moves no text after the gap.
  TypeText(&layer, string16(31, u'a'));
  // The fresh gap holds 32 units, so 31 typed letters leave one.
  EXPECT_EQ(layer.gap_length(), 1);
  // The text behind the gap is checked in the raw buffer, since GetText() would look the same
  // wherever the gap was.
  EXPECT_EQ(layer.raw_text().substr(layer.gap_end()), u"tail");
  TypeText(&layer, u"b");
  EXPECT_EQ(layer.gap_length(), 32);  // refilled to 33, one used
  EXPECT_EQ(layer.GetText(), string16(31, u'a') + u"btail");

  // A paste grows the gap to its length plus 32 and goes in whole.
  const string16 big(5000, u'x');
  ASSERT_TRUE(SetClipboardText(big));
  EXPECT_TRUE(PressKey(&layer, kKeyPaste));
  EXPECT_EQ(layer.gap_length(), 32);
  // The caret ends behind the pasted text: 32 characters typed before it plus the 5000 pasted.
  EXPECT_EQ(layer.caret(), 32 + 5000);
  EXPECT_EQ(layer.GetText().size(), 32u + 5000 + 4);
  layer.EndEditing();
  // Ending the edit closes the gap, so from here raw and logical offsets are the same.
  EXPECT_EQ(layer.raw_text(), layer.GetText());
}

TEST_F(TextLayerTest, EditsBreakLinesFromTheLineBefore) {
  TextLayer layer(kFontSize);
  // Two pixels more than "aaa bbb " needs, so "ccc" starts the second line at 8.
  const float width = Width(u"aaa bbb ") + 2;
  Edit(&layer, u"aaa bbb ccc", width, TextLayer::kWrapWords, 4);
  ASSERT_EQ(layer.line_starts(), (std::vector<int>{0, 8, 11}));
  // Deleting the break joins the words; the line before is broken again.
  layer.SetSelection(8, 8);
  // This removes the space at 7. The joined "bbbccc" no longer fits behind "aaa ", so a line that
  // begins before the edited one has to be cut anew.
  PressKey(&layer, kKeyBackspace);
  EXPECT_EQ(layer.GetText(), u"aaa bbbccc");
  EXPECT_EQ(layer.line_starts()[0], 0);
  EXPECT_EQ(layer.line_starts().back(), 10);
  layer.SetSelection(1, 1);
  PressKey(&layer, kKeyDelete);
  EXPECT_EQ(layer.GetText(), u"aa bbbccc");
  // With one "a" gone, "aa " ends at 3 and "bbbccc" is still too wide to join it; the text is now
  // 9 long.
  EXPECT_EQ(layer.line_starts(), (std::vector<int>{0, 3, 9}));
}

TEST_F(TextLayerTest, Keys) {
  struct Case {
    const char* name;
    string16 text;
    int wrap;
    int anchor, caret;
    uint16_t key;
    unsigned mods;
    bool handled;
    string16 after;
    int new_anchor, new_caret;
  };
  // Left from a selection of 1 to 3 steps back from the caret to 2 and does not jump to the
  // selection's start. Down from 1 in "ab\ncd" keeps the column: the second line starts at 3, so
  // the caret lands on 4. On the first and last line, Up and Down run to the ends of the text.
  // Return inserts a break only in a wrapping layer. Backspace at 0 is handled without effect, but
  // in an empty text it is left to others.
  const std::vector<Case> cases = {
      {"backspace empty", u"", 0, 0, 0, kKeyBackspace, 0, false, u"", 0, 0},
      {"backspace at 0", u"ab", 0, 0, 0, kKeyBackspace, 0, true, u"ab", 0, 0},
      {"backspace", u"ab", 0, 2, 2, kKeyBackspace, 0, true, u"a", 1, 1},
      {"backspace selection", u"abcd", 0, 1, 3, kKeyBackspace, 0, true, u"ad", 1, 1},
      {"return one line", u"ab", 0, 1, 1, kKeyReturn, 0, false, u"ab", 1, 1},
      {"return wrapped", u"ab", 1, 1, 1, kKeyReturn, 0, true, u"a\nb", 2, 2},
      {"up first line", u"abc", 1, 2, 2, kKeyUp, 0, true, u"abc", 0, 0},
      {"down last line", u"abc", 1, 1, 1, kKeyDown, 0, true, u"abc", 3, 3},
      {"down to next line", u"ab\ncd", 1, 1, 1, kKeyDown, 0, true, u"ab\ncd", 4, 4},
      {"left keeps from caret", u"abcd", 0, 1, 3, kKeyLeft, 0, true, u"abcd", 2, 2},
      {"shift left extends", u"abcd", 0, 1, 3, kKeyLeft, 2, true, u"abcd", 1, 2},
      {"right", u"abcd", 0, 1, 1, kKeyRight, 0, true, u"abcd", 2, 2},
      {"home", u"abcd", 0, 3, 3, kKeyHome, 0, true, u"abcd", 0, 0},
      {"end", u"abcd", 0, 1, 1, kKeyEnd, 0, true, u"abcd", 4, 4},
      {"select all", u"abcd", 0, 1, 1, kKeySelectAll, 0, true, u"abcd", 0, 4},
      {"word left", u"one two", 0, 6, 6, kKeyWordLeft, 0, true, u"one two", 4, 4},
      {"word right", u"one two", 0, 1, 1, kKeyWordRight, 0, true, u"one two", 4, 4},
      {"word left empty", u"", 0, 0, 0, kKeyWordLeft, 0, true, u"", 0, 0},
      {"word right empty", u"", 0, 0, 0, kKeyWordRight, 0, true, u"", 0, 0},
      {"delete at end", u"ab", 0, 2, 2, kKeyDelete, 0, true, u"ab", 2, 2},
      {"delete", u"ab", 0, 0, 0, kKeyDelete, 0, true, u"b", 0, 0},
      {"tab bubbles", u"ab", 0, 1, 1, 9, 0, false, u"ab", 1, 1},
      {"escape bubbles", u"ab", 0, 1, 1, 27, 0, false, u"ab", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextLayer layer(kFontSize);
    Edit(&layer, c.text, 300, c.wrap, 3);
    layer.SetSelection(c.anchor, c.caret);
    Recorder recorder;
    // Attached only after the focus and the selection are set, so the recorder hears nothing but
    // the effects of the key.
    layer.set_listener(&recorder);
    EXPECT_EQ(PressKey(&layer, c.key, c.mods), c.handled);
    EXPECT_EQ(layer.GetText(), c.after);
    EXPECT_EQ(layer.anchor(), c.new_anchor);
    EXPECT_EQ(layer.caret(), c.new_caret);
    // Deleting or inserting nothing tells nobody.
    EXPECT_EQ(recorder.calls.empty(), c.after == c.text);
    // The recorder is declared after the layer and is destroyed before it, so it is detached
    // first. Doing so before the focus is dropped also keeps those calls out of it.
    layer.set_listener(nullptr);
    window_.SetFocusLayer(nullptr);
  }
}

TEST_F(TextLayerTest, VerticalArrowsCanBubbleAtTheEdges) {
  TextLayer layer(kFontSize);
  Edit(&layer, u"ab\ncd", 300, TextLayer::kWrapWords, 3);
  // With this set, Up on the first line and Down on the last one are refused, where they would
  // otherwise move the caret to an end of the text.
  layer.set_stop_vertical_arrows(true);
  layer.SetSelection(1, 1);
  EXPECT_FALSE(PressKey(&layer, kKeyUp));
  layer.SetSelection(4, 4);
  EXPECT_FALSE(PressKey(&layer, kKeyDown));
  // From the second line there is a line to go to, so Up is handled: index 4 is column 1 of "cd"
  // and becomes index 1.
  EXPECT_TRUE(PressKey(&layer, kKeyUp));
  EXPECT_EQ(layer.caret(), 1);
  // Not editing: nothing is handled.
  window_.SetFocusLayer(nullptr);
  EXPECT_FALSE(PressKey(&layer, kKeyHome));
}

TEST_F(TextLayerTest, ListenerHearsEditingInOrder) {
  TextLayer layer(kFontSize);
  Recorder recorder;
  layer.set_listener(&recorder);
  layer.SetFlags(TextLayer::kEditable, true);
  Place(&layer, 300, 1, 0);
  // Setting the text from code is not reported: the expected list begins with "focus" and holds a
  // single "changed", from the typed letter.
  layer.SetText(u"x");
  Focus(&layer);
  TypeText(&layer, u"y");
  Press(20, 15);
  Release(20, 15);
  window_.SetFocusLayer(nullptr);
  // Focus encloses editing: it is reported before editing begins, and its loss only after editing
  // has ended.
  EXPECT_EQ(recorder.calls,
            (std::vector<std::string>{"focus", "begin", "changed", "down", "up", "end", "blur"}));
  // Switching editable off while focused ends editing.
  Focus(&layer);
  ASSERT_TRUE(layer.editing());
  layer.SetFlags(TextLayer::kEditable, false);
  EXPECT_FALSE(layer.editing());
  // Leaving editing through the flag closes the gap just as losing the focus would.
  EXPECT_EQ(layer.gap_length(), 0);
  layer.set_listener(nullptr);
}

TEST_F(TextLayerTest, ClicksSelectByCount) {
  TextLayer layer(kFontSize);
  Edit(&layer, u"one two");
  const float y = 15;
  // The layer starts at window x 10, so this is one pixel into the "w", whose index is 5.
  const float x_on_w = 10 + Width(u"one t") + 1;
  // The handler is called directly, so the click count is what the event says and no timing
  // between presses matters.
  layer.OnMouseDown(MouseEvent(x_on_w, y, 1));
  EXPECT_EQ(layer.anchor(), 5);
  EXPECT_EQ(layer.caret(), 5);
  // Double click on the first letter: the word and its space.
  layer.OnMouseDown(MouseEvent(11, y, 1));
  layer.OnMouseDown(MouseEvent(11, y, 2));
  EXPECT_EQ(layer.anchor(), 0);
  EXPECT_EQ(layer.caret(), 4);
  // Three clicks select the whole text, 0 to 7; a fourth, below, places an empty selection again
  // as a single click does.
  layer.OnMouseDown(MouseEvent(11, y, 3));
  EXPECT_EQ(layer.anchor(), 0);
  EXPECT_EQ(layer.caret(), 7);
  layer.OnMouseDown(MouseEvent(x_on_w, y, 4));
  EXPECT_EQ(layer.anchor(), 5);
  EXPECT_EQ(layer.caret(), 5);
  // Shift extends only while focused.
  layer.OnMouseDown(MouseEvent(11, y, 1, 2));
  EXPECT_EQ(layer.anchor(), 5);
  EXPECT_EQ(layer.caret(), 0);
  window_.SetFocusLayer(nullptr);
  layer.OnMouseDown(MouseEvent(x_on_w, y, 1, 2));
  EXPECT_EQ(layer.anchor(), 5);
  EXPECT_EQ(layer.caret(), 5);
}

TEST_F(TextLayerTest, DoubleClickOnAnEmptyTextSelectsNothing) {
  TextLayer layer(kFontSize);
  Edit(&layer, u"");
  // There is no word to find, so the search has to stop at 0 on both sides.
  layer.OnMouseDown(MouseEvent(12, 15, 2));
  EXPECT_EQ(layer.anchor(), 0);
  EXPECT_EQ(layer.caret(), 0);
}

TEST_F(TextLayerTest, CursorAndIgnoredMouse) {
  TextLayer layer(kFontSize);
  Place(&layer, 200, 1, 0);
  layer.OnMouseEnter();
  layer.OnMouseLeave();
  // Entering the text sets cursor 1 and leaving it sets 0; the layer is not editable here, so this
  // does not depend on editing.
  EXPECT_EQ(window_.cursors, (std::vector<int>{1, 0}));
  layer.set_interactive(false);
  EXPECT_TRUE(layer.IgnoresMouse());
  // The press is turned down and not swallowed, so whatever lies beneath can take it.
  EXPECT_FALSE(layer.OnMouseDown(MouseEvent(12, 15)));
}

TEST_F(TextLayerTest, DragBeyondTheRightEdgeReachesTheEndInHalfASecond) {
  TextLayer layer(kFontSize);
  string16 text(110, u'i');
  Edit(&layer, text, 100);
  layer.SetSelection(0, 0);
  // The index under the pointer, 20 pixels right of the layer; 100
  // characters from there to the end.
  const int at_edge = layer.IndexAtPoint(TSPoint{120, 5});
  text.resize(static_cast<size_t>(at_edge) + 100);
  layer.SetText(text);
  // Anchor and caret start at 0 in the new text, so the drag extends a selection from there.
  layer.SetSelection(0, 0);
  WindowEvent drag = MouseEvent(10 + 120, 15);
  drag.type = WindowEvent::kMouseMove;
  layer.OnMouseDrag(drag);
  ASSERT_TRUE(layer.IsDragScrolling());
  // The drag first takes the caret to the index under the pointer; only the passing of time
  // carries it further.
  EXPECT_EQ(layer.caret(), at_edge);
  // A quarter of a second is half the scroll time, so the caret has to be strictly between the
  // pointer and the end. The clock is set by the test, which makes this exact.
  Advance(0.25);
  EXPECT_GT(layer.caret(), at_edge);
  EXPECT_LT(layer.caret(), at_edge + 100);
  Advance(0.25);
  EXPECT_EQ(layer.caret(), at_edge + 100);
  EXPECT_EQ(layer.anchor(), 0);
  // The view followed the caret, a fifth of the width at a time.
  EXPECT_GT(layer.GetBounds().origin.x, 0);
}

TEST_F(TextLayerTest, OneLineScrollsByAFifthAndNeverBelowZero) {
  TextLayer layer(kFontSize);
  const float w = 100;
  Edit(&layer, u"", w);
  // Right after SetText the view shows the start.
  layer.SetText(string16(60, u'm'));
  EXPECT_EQ(layer.GetBounds().origin.x, 0);
  layer.SetSelection(0, 0);
  int caret = 0;
  // For a width of 100 this is 20 whole pixels.
  const float step = std::floor(w * 0.2f);
  // Step right until the caret passes the edge, one character at a time.
  while (layer.GetBounds().origin.x == 0) {
    // Ends the loop with a failure if the view never scrolls, since 60 steps reach the end of the
    // text.
    ASSERT_LT(caret, 60);
    PressKey(&layer, kKeyRight);
    ++caret;
  }
  EXPECT_EQ(layer.GetBounds().origin.x, step);
  PressKey(&layer, kKeyHome);
  EXPECT_EQ(layer.GetBounds().origin.x, 0);
  PressKey(&layer, kKeyEnd);
  const float end_x = Width(string16(60, u'm'));
  // At the end of the text the view stops with the caret at its right edge and does not add
  // another fifth.
  EXPECT_EQ(layer.GetBounds().origin.x, end_x - w);
}

TEST_F(TextLayerTest, WrappedCaretScrollsTheParentScrollLayer) {
  ScrollLayer scroll;
  // Lines are laid out at whole pixels, so the height is cut to an integer before it is
  // multiplied.
  const float lh = std::trunc(font_->GetLineHeight());
  scroll.SetFrame(TSRect{{0, 0}, {200, lh * 2}});
  root_.AddChild(&scroll);
  TextLayer layer(kFontSize);
  layer.SetFlags(TextLayer::kEditable, true);
  layer.SetWrapMode(TextLayer::kWrapWords);
  layer.SetFrame(TSRect{{0, 0}, {180, font_->GetLineHeight() * 5}});
  scroll.SetContent(&layer);
  layer.Layout();
  layer.SetText(u"1\n2\n3\n4\n5");
  Focus(&layer);
  layer.SetSelection(0, 8);
  // Line 4 becomes the last visible one of a view two lines high.
  EXPECT_FLOAT_EQ(layer.GetBounds().origin.y, 3 * lh);
  EXPECT_FLOAT_EQ(scroll.target_offset(), 3 * lh);
  // The layer is destroyed before the scroll layer that holds it, so it gives up the focus and is
  // detached first.
  window_.SetFocusLayer(nullptr);
  scroll.SetContent(nullptr);
}

TEST_F(TextLayerTest, ClipboardCopyCutPaste) {
  LocalClipboard clipboard;
  // Declared after the clipboard it installs, so it is undone while that clipboard still exists.
  Clipboard::ScopedInstall installed(&clipboard);
  TextLayer layer(kFontSize);
  Edit(&layer, u"hello world");
  string16 got;
  // An empty clipboard: the key is still handled and nothing changes.
  EXPECT_FALSE(layer.Paste());
  // Paste() reports that nothing was inserted, but the key counts as handled all the same.
  EXPECT_TRUE(PressKey(&layer, kKeyPaste));
  EXPECT_EQ(layer.GetText(), u"hello world");
  EXPECT_FALSE(layer.Copy());  // nothing selected
  layer.SetSelection(0, 5);
  EXPECT_TRUE(layer.Copy());
  ASSERT_TRUE(GetClipboardText(&got));
  EXPECT_EQ(got, u"hello");
  // The caret lies before the anchor here; cutting takes the text between them whichever comes
  // first.
  layer.SetSelection(11, 6);
  EXPECT_TRUE(PressKey(&layer, kKeyCut));
  EXPECT_EQ(layer.GetText(), u"hello ");
  ASSERT_TRUE(GetClipboardText(&got));
  EXPECT_EQ(got, u"world");
  layer.SetSelection(0, 0);
  EXPECT_TRUE(layer.Paste());
  EXPECT_EQ(layer.GetText(), u"worldhello ");
  EXPECT_EQ(layer.caret(), 5);
  // A lone surrogate is refused.
  EXPECT_FALSE(SetClipboardText(string16(1, char16{0xD800})));
}

TEST_F(TextLayerTest, PasswordKeepsTheRealText) {
  LocalClipboard clipboard;
  Clipboard::ScopedInstall installed(&clipboard);
  // The raw buffer of this layer holds mask characters while GetText() gives the real text, so
  // each edit has to change both at the same place.
  PasswordTextLayer layer(PasswordTextLayer::kEntryMask, PasswordTextLayer::kEntryFontSize);
  Edit(&layer, u"");
  const string16 typed = u"s3cret";
  string16 expected;
  for (char16 c : typed) {
    TypeText(&layer, string16(1, c));
    expected += c;
    EXPECT_EQ(layer.GetText(), expected);
  }
  PressKey(&layer, kKeyLeft);
  // After Left the caret is at 5, so Backspace removes the "e" at 4, and Delete then removes the
  // "t" that moved into its place.
  PressKey(&layer, kKeyBackspace);
  EXPECT_EQ(layer.GetText(), u"s3crt");
  PressKey(&layer, kKeyDelete);
  EXPECT_EQ(layer.GetText(), u"s3cr");
  layer.SetSelection(1, 3);
  // Typing over the selection from 1 to 3 replaces "3c", leaving "s", "X" and "r".
  TypeText(&layer, u"X");
  EXPECT_EQ(layer.GetText(), u"sXr");
  layer.SetSelection(0, 3);
  EXPECT_TRUE(layer.Copy());
  string16 got;
  ASSERT_TRUE(GetClipboardText(&got));
  // Copying gives three mask characters, one for each selected character, and not the real text.
  EXPECT_EQ(got, string16(3, PasswordTextLayer::kEntryMask));
  ASSERT_TRUE(SetClipboardText(u"pw"));
  EXPECT_TRUE(PressKey(&layer, kKeyPaste));
  EXPECT_EQ(layer.GetText(), u"pw");
  layer.EndEditing();
  EXPECT_EQ(layer.raw_text(), string16(2, PasswordTextLayer::kEntryMask));
}

TEST_F(TextLayerTest, DrawsSelectionCaretAndLines) {
  TextLayer layer(kFontSize);
  const float lh = std::trunc(font_->GetLineHeight());
  Edit(&layer, u"ab", 200);
  Draw();
  // The caret of an empty selection, at x 2 of "ab", one pixel wide.
  auto caret_quads = [&](const std::vector<RecordingWindow::DrawCall>& calls) {
    int n = 0;
    for (const auto& call : calls) {
      if (call.op == "fill" && QuadRect(call.quad).size.w == 1) ++n;
    }
    return n;
  };
  EXPECT_EQ(caret_quads(Draw()), 1);
  layer.SetText(u"");
  const auto calls = Draw();
  bool caret_at_zero = false;
  for (const auto& call : calls) {
    // Positions are in the layer's own coordinates, so the caret of an empty text is at x 0 and
    // not at window x 10.
    if (call.op == "fill" && QuadRect(call.quad).origin.x == 0 && QuadRect(call.quad).size.h == lh)
      caret_at_zero = true;
  }
  EXPECT_TRUE(caret_at_zero);
  EXPECT_EQ(layer.line_starts(), (std::vector<int>{0, 0}));
  EXPECT_FALSE(layer.dirty());

  // A selection of an editable but unfocused layer is hidden; a merely
  // selectable layer shows it.
  layer.SetText(u"abcd");
  layer.SetSelection(0, 3);
  window_.SetFocusLayer(nullptr);
  auto fills = [&]() {
    int n = 0;
    // Draw() clears the recorded calls first, so the count covers one frame; each comparison adds
    // 0 or 1.
    for (const auto& call : Draw()) n += call.op == "fill";
    return n;
  };
  EXPECT_EQ(fills(), 0);
  layer.SetFlags(TextLayer::kEditable, false);
  EXPECT_EQ(fills(), 1);
}

TEST_F(TextLayerTest, EllipsisOnlyWhenFourCharactersStay) {
  const float dots = Width(u"...");
  // The first line's pixels of a layer `width` wide showing `text`.
  auto pixels = [&](const string16& text, float width, bool truncate, bool edit) {
    TextLayer layer(kFontSize);
    if (truncate) layer.set_truncation(TextLayer::kTruncationEllipsis);
    if (edit) {
      Edit(&layer, text, width);
    } else {
      Place(&layer, width, 1, 0);
      layer.SetText(text);
    }
    Draw();
    // The layer ends with this call, so it must not keep the focus.
    window_.SetFocusLayer(nullptr);
    BitmapBufferPtr buffer = layer.line_bitmaps().at(0)->GetLevelBuffer(0);
    std::vector<uint32_t> out;
    for (uint32_t y = 0; y < buffer->height(); ++y) {
      out.insert(out.end(), buffer->row(y), buffer->row(y) + buffer->width());
    }
    return out;
  };
  const string16 long_text = u"mmmmmmmm";
  struct Case {
    const char* name;
    float width;
    bool edit;
    string16 looks_like;
  };
  // In the first case five letters fit before the dots, so the text is cut. In the second only two
  // would stay, fewer than four, so the line is drawn whole and runs out of the width. A layer
  // being edited is not shortened either, so every character can be reached.
  const std::vector<Case> cases = {
      {"keeps five", Width(u"mmmmm") + dots + 1, false, u"mmmmm..."},
      {"keeps two", Width(u"mm") + dots + 1, false, long_text},
      {"editing", Width(u"mmmmm") + dots + 1, true, long_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reference has the same width but neither truncation nor editing, so the images have
    // equal size and differ only if the text was shortened differently.
    EXPECT_EQ(pixels(long_text, c.width, true, c.edit),
              pixels(c.looks_like, c.width, false, false));
  }
}

}  // namespace
}  // namespace tesselo
