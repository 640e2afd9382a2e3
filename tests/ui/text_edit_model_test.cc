// The text-editing model: caret and selection moves with and without Shift,
// word moves, deletes at the edges, the clipboard, the length limit and the
// password mask, each with the edit gap closed and open.
#include "core/ui/text_edit_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/foundation/clipboard.h"
#include "core/render/window_event.h"

namespace tesselo {
namespace {

using KeyResult = TextEditModel::KeyResult;

// U+1F600, one character in two units.
const string16 kPair = u"\U0001F600";

// Stands in for the model's owner and keeps what it is told. The offsets stay in the order they
// arrive, so a test can tell one notice from two and see where each edit began.
class EditRecorder : public TextEditModel::Observer {
 public:
  void OnTextEdited(int from) override { edits.push_back(from); }
  void OnSelectionChanged() override { ++moves; }
  std::vector<int> edits;
  int moves = 0;
};

// The stored text with the gap left out.
string16 WithoutGap(const TextEditModel& model) {
  // Joins the units before gap_start() to those from gap_end() on. It reads the stored units and
  // not text(), so the tests can hold the two against each other; for a password it yields the
  // mask while text() yields the real text. With the gap closed both ends coincide and the whole
  // stored text comes back.
  const string16& raw = model.raw_text();
  return raw.substr(0, static_cast<size_t>(model.gap_start())) +
         raw.substr(static_cast<size_t>(model.gap_end()));
}

class TextEditModelTest : public ::testing::Test {
 protected:
  LocalClipboard clipboard_;
  // Must stay declared after clipboard_: members are built in declaration order and destroyed in
  // reverse, so the clipboard exists before its address is taken here and outlives the
  // installation.
  Clipboard::ScopedInstall installed_{&clipboard_};
};

TEST_F(TextEditModelTest, Keys) {
  struct Case {
    const char* name;
    string16 text;
    // Offsets in UTF-16 units, not characters. The caret is the end that moves and the anchor the
    // end that Shift leaves in place, so an anchor greater than the caret is a backward selection.
    int anchor, caret;
    uint16_t key;
    unsigned mods;
    KeyResult result;
    string16 after;
    int new_anchor, new_caret;
  };
  const KeyResult kDone = KeyResult::kHandled;
  const KeyResult kNone = KeyResult::kNothingToDelete;
  const KeyResult kNot = KeyResult::kNotHandled;
  const string16 pair_text = u"a" + kPair + u"b";  // a, the pair at 1-2, b at 3
  // A plain arrow steps from the caret and brings the anchor along; it does not jump to the edge
  // of the selection. With "abcd" and 1 to 3 selected, Left gives 2, 2 and not 1, 1. A caret that
  // cannot move still drops the selection: from 3, 0 Left gives 0, 0. Deletes differ, since a
  // selection goes whole whichever way it runs, and both ends land on its lower offset.
  const std::vector<Case> cases = {
      {"left", u"abcd", 2, 2, kKeyLeft, 0, kDone, u"abcd", 1, 1},
      {"left collapses from the caret", u"abcd", 1, 3, kKeyLeft, 0, kDone, u"abcd", 2, 2},
      {"shift left extends", u"abcd", 1, 3, kKeyLeft, kModShift, kDone, u"abcd", 1, 2},
      {"left at the start collapses", u"abcd", 3, 0, kKeyLeft, 0, kDone, u"abcd", 0, 0},
      {"shift left at the start", u"abcd", 3, 0, kKeyLeft, kModShift, kDone, u"abcd", 3, 0},
      {"right", u"abcd", 1, 1, kKeyRight, 0, kDone, u"abcd", 2, 2},
      {"shift right extends", u"abcd", 1, 1, kKeyRight, kModShift, kDone, u"abcd", 1, 2},
      {"right at the end", u"abcd", 4, 4, kKeyRight, 0, kDone, u"abcd", 4, 4},
      {"other modifiers do not extend", u"abcd", 1, 1, kKeyRight, kModControl | kModCommand, kDone,
       u"abcd", 2, 2},
      {"right over a pair", pair_text, 1, 1, kKeyRight, 0, kDone, pair_text, 3, 3},
      {"left over a pair", pair_text, 3, 3, kKeyLeft, 0, kDone, pair_text, 1, 1},
      {"shift left over a pair", pair_text, 4, 3, kKeyLeft, kModShift, kDone, pair_text, 4, 1},
      {"home", u"abcd", 3, 3, kKeyHome, 0, kDone, u"abcd", 0, 0},
      {"shift home", u"abcd", 3, 3, kKeyHome, kModShift, kDone, u"abcd", 3, 0},
      {"end", u"abcd", 1, 1, kKeyEnd, 0, kDone, u"abcd", 4, 4},
      {"shift end", u"abcd", 1, 1, kKeyEnd, kModShift, kDone, u"abcd", 1, 4},
      {"select all", u"abcd", 1, 1, kKeySelectAll, 0, kDone, u"abcd", 0, 4},
      {"select all of nothing", u"", 0, 0, kKeySelectAll, 0, kDone, u"", 0, 0},

      {"word left", u"one two", 6, 6, kKeyWordLeft, 0, kDone, u"one two", 4, 4},
      {"word left from a word's start", u"one two", 4, 4, kKeyWordLeft, 0, kDone, u"one two", 0, 0},
      {"word left from the space after", u"one two", 3, 3, kKeyWordLeft, 0, kDone, u"one two", 0,
       0},
      {"shift word left", u"one two", 7, 7, kKeyWordLeft, kModShift, kDone, u"one two", 7, 4},
      {"word right takes the space", u"one two", 1, 1, kKeyWordRight, 0, kDone, u"one two", 4, 4},
      {"word right to the end", u"one two", 4, 4, kKeyWordRight, 0, kDone, u"one two", 7, 7},
      {"shift word right", u"one two", 0, 0, kKeyWordRight, kModShift, kDone, u"one two", 0, 4},
      // Punctuation counts as part of a word.
      {"word right over punctuation", u"foo.bar, baz", 0, 0, kKeyWordRight, 0, kDone,
       u"foo.bar, baz", 9, 9},
      {"word left over punctuation", u"x, y!", 5, 5, kKeyWordLeft, 0, kDone, u"x, y!", 3, 3},
      // Units above 127 are neither word nor space in the C locale the
      // program starts in: they end a word.
      {"word right stops before a non-ASCII letter", u"caf\u00E9 bar", 0, 0, kKeyWordRight, 0,
       kDone, u"caf\u00E9 bar", 3, 3},
      {"word left stops after a non-ASCII letter", u"caf\u00E9 bar", 5, 5, kKeyWordLeft, 0, kDone,
       u"caf\u00E9 bar", 3, 3},
      {"word left past a pair lands before it", pair_text, 3, 3, kKeyWordLeft, 0, kDone, pair_text,
       1, 1},
      {"word left from after the pair's word", pair_text, 4, 4, kKeyWordLeft, 0, kDone, pair_text,
       1, 1},
      {"word right stops before a pair", pair_text, 0, 0, kKeyWordRight, 0, kDone, pair_text, 1, 1},
      {"word right never enters a pair", pair_text, 1, 1, kKeyWordRight, 0, kDone, pair_text, 1, 1},
      {"word left in an empty text", u"", 0, 0, kKeyWordLeft, 0, kDone, u"", 0, 0},
      {"word right in an empty text", u"", 0, 0, kKeyWordRight, 0, kDone, u"", 0, 0},

      {"backspace", u"ab", 2, 2, kKeyBackspace, 0, kDone, u"a", 1, 1},
      {"backspace at the start", u"ab", 0, 0, kKeyBackspace, 0, kNone, u"ab", 0, 0},
      {"backspace in an empty text", u"", 0, 0, kKeyBackspace, 0, kNone, u"", 0, 0},
      {"backspace deletes the selection", u"abcd", 1, 3, kKeyBackspace, 0, kDone, u"ad", 1, 1},
      {"backspace after a pair", pair_text, 3, 3, kKeyBackspace, 0, kDone, u"ab", 1, 1},
      {"delete", u"ab", 0, 0, kKeyDelete, 0, kDone, u"b", 0, 0},
      {"delete at the end", u"ab", 2, 2, kKeyDelete, 0, kNone, u"ab", 2, 2},
      {"delete deletes a backward selection", u"abcd", 3, 1, kKeyDelete, 0, kDone, u"ad", 1, 1},
      {"delete before a pair", pair_text, 1, 1, kKeyDelete, 0, kDone, u"ab", 1, 1},
      {"delete at the end after a pair", u"a" + kPair, 3, 3, kKeyDelete, 0, kNone, u"a" + kPair, 3,
       3},

      {"return is the owner's", u"ab", 1, 1, kKeyReturn, 0, kNot, u"ab", 1, 1},
      {"up is the owner's", u"ab", 1, 1, kKeyUp, 0, kNot, u"ab", 1, 1},
      {"tab is the owner's", u"ab", 1, 1, kKeyTab, 0, kNot, u"ab", 1, 1},
      {"a letter is not a key", u"ab", 1, 1, u'x', 0, kNot, u"ab", 1, 1},
  };
  // Both passes share one table of expected values, so an open gap must not show in any offset,
  // text or result.
  for (const bool gap : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (gap ? ", gap open" : ""));
      EditRecorder recorder;
      TextEditModel model(&recorder);
      model.SetText(c.text);
      // Has to follow SetText, because the offsets are fitted to the text held at that moment.
      model.SetSelection(c.anchor, c.caret);
      // Stops the row if the model adjusted the starting offsets, as it does for one inside a
      // pair. The key would then act from another place than the row describes.
      ASSERT_EQ(model.anchor(), c.anchor);
      ASSERT_EQ(model.caret(), c.caret);
      // Opened only now, so that the gap starts out at the row's caret.
      if (gap) model.OpenGap();
      // Forgets the notice the setup's SetSelection may have caused. Assigning in place matters:
      // the model holds the address of this very object.
      recorder = EditRecorder();
      EXPECT_EQ(model.HandleKey(c.key, c.mods), c.result);
      EXPECT_EQ(model.text(), c.after);
      EXPECT_EQ(WithoutGap(model), c.after);
      EXPECT_EQ(model.anchor(), c.new_anchor);
      EXPECT_EQ(model.caret(), c.new_caret);
      if (gap) {
        // The gap travels with the caret even on a pure move, so Home with the gap open must leave
        // it at 0.
        EXPECT_EQ(model.gap_start(), model.caret());
      }
      // An edit is told once, from where it started; a move once; nothing,
      // never.
      const bool edited = c.after != c.text;
      // The anchor counts too: Left from 3, 0 leaves the caret at 0 but drops the selection, and
      // that is one move.
      const bool moved = c.new_anchor != c.anchor || c.new_caret != c.caret;
      if (edited) {
        // After each edit in the table both ends meet where the removed text began. Backspace in
        // "ab" from 2 removes the unit at 1, leaves the caret at 1 and reports 1.
        EXPECT_EQ(recorder.edits, std::vector<int>{std::min(c.new_anchor, c.new_caret)});
      } else {
        EXPECT_TRUE(recorder.edits.empty());
      }
      // An edit also shifts the caret, yet it must not be reported a second time as a selection
      // change.
      EXPECT_EQ(recorder.moves, !edited && moved ? 1 : 0);
    }
  }
}

TEST_F(TextEditModelTest, NotSelectableNeitherExtendsNorSelectsAll) {
  TextEditModel model(nullptr);
  model.SetText(u"abcd");
  model.set_selectable(false);
  model.SetSelection(1, 1);
  // With selection off, Shift is ignored and not refused: the key still moves the caret from 1 to
  // 2, and the anchor goes with it.
  model.HandleKey(kKeyRight, kModShift);
  EXPECT_EQ(model.anchor(), 2);
  EXPECT_EQ(model.caret(), 2);
  EXPECT_FALSE(model.ExtendsSelection(kModShift));
  model.HandleKey(kKeySelectAll, 0);
  EXPECT_FALSE(model.HasSelection());
}

TEST_F(TextEditModelTest, Clipboard) {
  struct Case {
    const char* name;
    string16 text;
    int anchor, caret;
    uint16_t key;
    // Empty: the clipboard holds nothing before.
    string16 clipboard;
    string16 after;
    int new_anchor, new_caret;
    // What the clipboard holds after; nullptr: nothing.
    const char16_t* clipboard_after;
  };
  // The first half of a surrogate pair with no second half, which is not valid UTF-16. The
  // count-and-unit constructor builds it without writing a malformed literal.
  const string16 lone(1, char16{0xD800});
  const std::vector<Case> cases = {
      {"copy", u"hello world", 0, 5, kKeyCopy, u"", u"hello world", 0, 5, u"hello"},
      {"copy of nothing", u"hello", 2, 2, kKeyCopy, u"", u"hello", 2, 2, nullptr},
      {"cut a backward selection", u"hello world", 11, 6, kKeyCut, u"", u"hello ", 6, 6, u"world"},
      {"paste at the caret", u"hello ", 0, 0, kKeyPaste, u"world", u"worldhello ", 5, 5, u"world"},
      {"paste over the selection", u"a-b", 1, 2, kKeyPaste, u"+", u"a+b", 2, 2, u"+"},
      {"paste of nothing", u"ab", 1, 1, kKeyPaste, u"", u"ab", 1, 1, nullptr},
      {"paste of a pair", u"ab", 1, 1, kKeyPaste, kPair, u"a" + kPair + u"b", 3, 3, kPair.c_str()},
      // The clipboard refuses a lone surrogate: the cut keeps the text.
      {"a refused cut deletes nothing", u"a" + lone + u"b", 1, 2, kKeyCut, u"", u"a" + lone + u"b",
       1, 2, nullptr},
  };
  for (const bool gap : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (gap ? ", gap open" : ""));
      // A fresh clipboard for each row hides the fixture's. Otherwise text copied by one row would
      // still be there for "copy of nothing", which expects none.
      LocalClipboard clipboard;
      Clipboard::ScopedInstall installed(&clipboard);
      if (!c.clipboard.empty()) {
        ASSERT_TRUE(SetClipboardText(c.clipboard));
      }
      TextEditModel model(nullptr);
      model.SetText(c.text);
      model.SetSelection(c.anchor, c.caret);
      if (gap) model.OpenGap();
      // Handled does not mean that something changed: copying without a selection, pasting nothing
      // and the refused cut also return it.
      EXPECT_EQ(model.HandleKey(c.key, 0), KeyResult::kHandled);
      EXPECT_EQ(model.text(), c.after);
      EXPECT_EQ(WithoutGap(model), c.after);
      EXPECT_EQ(model.anchor(), c.new_anchor);
      EXPECT_EQ(model.caret(), c.new_caret);
      string16 got;
      // The return value tells whether the clipboard holds text, which is why the row uses nullptr
      // and not an empty string for nothing.
      EXPECT_EQ(GetClipboardText(&got), c.clipboard_after != nullptr);
      if (c.clipboard_after != nullptr) {
        EXPECT_EQ(got, c.clipboard_after);
      }
    }
  }
}

TEST_F(TextEditModelTest, TheLimitCutsAtACharacterBoundary) {
  TextEditModel model(nullptr);
  // The limit counts units, so a pair uses up two of the five.
  model.set_max_length(5);
  // SetText returns whether the stored text changed, judged after the cut. The next call passes a
  // longer string that is cut to the same "abcde" and so returns false.
  EXPECT_TRUE(model.SetText(u"abcdefg"));
  EXPECT_EQ(model.text(), u"abcde");
  EXPECT_FALSE(model.SetText(u"abcdefgh"));  // cut to the same text
  model.SetSelection(5, 5);
  EXPECT_FALSE(model.InsertText(u"x"));
  EXPECT_EQ(model.text(), u"abcde");
  // Typing over a selection frees its room first.
  model.SetSelection(1, 3);
  // Removing "bc" leaves "ade" and room for two units, so "XY" goes in, "Z" is dropped and the
  // caret ends at 1 + 2 = 3.
  EXPECT_TRUE(model.InsertText(u"XYZ"));
  EXPECT_EQ(model.text(), u"aXYde");
  EXPECT_EQ(model.caret(), 3);
  // A pair that does not fit whole is left out.
  model.SetSelection(4, 5);
  // False means that nothing was inserted, not that the text is unchanged. The selected "e" is
  // already gone, but the one free unit cannot take a pair.
  EXPECT_FALSE(model.InsertText(kPair));
  EXPECT_EQ(model.text(), u"aXYd");
  // Six units against a limit of five: a cut at 5 would split the pair, so it moves back to 4.
  EXPECT_TRUE(model.SetText(u"abcd" + kPair));
  EXPECT_EQ(model.text(), u"abcd");
  // A paste is cut the same way.
  model.SetText(u"ab");
  model.SetSelection(2, 2);
  // With "ab" there is room for three units. "cd" takes two and the pair does not fit in the last
  // one. The "e" behind it would fit but is dropped too, because the cut keeps only a leading
  // part.
  ASSERT_TRUE(SetClipboardText(u"cd" + kPair + u"e"));
  EXPECT_TRUE(model.Paste());
  EXPECT_EQ(model.text(), u"abcd");
  EXPECT_EQ(model.caret(), 4);
}

TEST_F(TextEditModelTest, SetTextClampsTheSelectionAndTellsNobody) {
  EditRecorder recorder;
  TextEditModel model(&recorder);
  model.SetText(u"hello");
  model.SetSelection(5, 2);
  // The anchor is clamped to the end; offset 2 falls inside the pair, so the
  // caret goes before it.
  EXPECT_TRUE(model.SetText(u"a" + kPair));
  EXPECT_EQ(model.anchor(), 3);
  EXPECT_EQ(model.caret(), 1);
  // Offset 2 is again moved to 1, which gives the selection already in place, so the call returns
  // false and sends no notice.
  EXPECT_FALSE(model.SetSelection(3, 2));
  EXPECT_TRUE(recorder.edits.empty());
  // The one move is the SetSelection(5, 2) above. SetText shifted both ends without a notice.
  EXPECT_EQ(recorder.moves, 1);
  // With the gap open the gap follows to the clamped caret.
  model.SetSelection(3, 3);
  model.OpenGap();
  model.SetText(u"xy");
  EXPECT_EQ(model.caret(), 2);
  EXPECT_EQ(model.gap_start(), 2);
  EXPECT_EQ(model.text(), u"xy");
}

TEST_F(TextEditModelTest, TypingOverASelectionTellsTheDeleteAndTheInsert) {
  EditRecorder recorder;
  TextEditModel model(&recorder);
  model.SetText(u"abcd");
  // Selected backwards, so the offsets reported below must come from the lower end, 1, and not
  // from the anchor at 3.
  model.SetSelection(3, 1);
  EXPECT_TRUE(model.InsertText(u"X"));
  EXPECT_EQ(model.text(), u"aXd");
  // First the delete of "bc" at 1, then the insert of "X" at the same offset. The caret's step to
  // 2 adds no move.
  EXPECT_EQ(recorder.edits, (std::vector<int>{1, 1}));
  EXPECT_EQ(recorder.moves, 1);  // the SetSelection
  // Inserting nothing changes nothing and tells nobody.
  EXPECT_FALSE(model.InsertText(u""));
  EXPECT_EQ(recorder.edits.size(), 2u);
}

// A password: the stored text is all mask, the real text is kept apart and
// never reaches the clipboard, and word moves see only the mask.
TEST_F(TextEditModelTest, PasswordMaskKeepsTheRealTextInside) {
  for (const bool gap : {false, true}) {
    SCOPED_TRACE(gap ? "gap open" : "gap closed");
    TextEditModel model(nullptr);
    model.set_mask(u'*');
    model.SetText(u"ab cd");
    if (gap) model.OpenGap();
    EXPECT_EQ(model.text(), u"ab cd");
    // One mask unit for each real unit, the space included, so offsets mean the same in both
    // texts. The pair inserted below therefore adds two and makes seven.
    EXPECT_EQ(WithoutGap(model), u"*****");
    // The mask is one word: word left goes to the start, not to "cd".
    model.HandleKey(kKeyEnd, 0);
    model.HandleKey(kKeyWordLeft, 0);
    EXPECT_EQ(model.caret(), 0);
    model.HandleKey(kKeyEnd, 0);
    model.InsertText(kPair);
    EXPECT_EQ(model.text(), u"ab cd" + kPair);
    EXPECT_EQ(WithoutGap(model), u"*******");
    // The pair goes whole.
    EXPECT_EQ(model.HandleKey(kKeyBackspace, 0), KeyResult::kHandled);
    EXPECT_EQ(model.text(), u"ab cd");
    // Replaces "b c" in the real text, which shows that offsets chosen on the mask edit the
    // matching real units.
    model.SetSelection(1, 4);
    model.InsertText(u"X");
    EXPECT_EQ(model.text(), u"aXd");
    EXPECT_EQ(WithoutGap(model), u"***");

    model.HandleKey(kKeySelectAll, 0);
    EXPECT_EQ(model.HandleKey(kKeyCopy, 0), KeyResult::kHandled);
    string16 got;
    ASSERT_TRUE(GetClipboardText(&got));
    EXPECT_EQ(got, u"***");
    model.HandleKey(kKeyCut, 0);
    ASSERT_TRUE(GetClipboardText(&got));
    EXPECT_EQ(got, u"***");
    EXPECT_EQ(model.text(), u"");
    EXPECT_TRUE(model.Paste());
    // The pasted asterisks are now the real text itself: the cut put only the mask on the
    // clipboard, so the password cannot be brought back by pasting.
    EXPECT_EQ(model.text(), u"***");
  }
}

TEST_F(TextEditModelTest, TheGapTakesTheEditsAndClosesToThePlainText) {
  TextEditModel model(nullptr);
  model.SetText(u"tail");
  model.SetSelection(0, 0);
  model.OpenGap();
  EXPECT_EQ(model.gap_length(), TextEditModel::kGapUnits);
  EXPECT_EQ(model.gap_start(), 0);
  model.InsertText(u"head ");
  // Typing at the caret fills in before the gap, and "tail" stays whole behind it.
  EXPECT_EQ(model.raw_text().substr(static_cast<size_t>(model.gap_end())), u"tail");
  model.HandleKey(kKeyEnd, 0);
  // "head tail" has nine units, so End carries the gap past all of them.
  EXPECT_EQ(model.gap_start(), 9);
  model.HandleKey(kKeyWordLeft, 0);
  EXPECT_EQ(model.caret(), 5);
  // Word left stopped at 5, the start of "tail", so this deletes the space at 4, an edit away from
  // where the gap was opened.
  model.HandleKey(kKeyBackspace, 0);
  EXPECT_EQ(model.text(), u"headtail");
  model.CloseGap();
  EXPECT_EQ(model.gap_length(), 0);
  // Once closed, the stored text needs no WithoutGap: it is the plain text with no spare units
  // left in it.
  EXPECT_EQ(model.raw_text(), u"headtail");
}

}  // namespace
}  // namespace tesselo
