// The editing state behind the toolkit's text entries: the text, the
// selection and its caret end, moves by character, word and line end, deletes,
// the clipboard, an optional password mask, an optional length limit and the
// editing keys. It knows no layout: the owner handles the keys that need one
// (vertical moves, moves by laid-out glyphs, Return) and is told of every
// change through its Observer.
//
// Offsets are UTF-16 offsets into the text, [0, length()]; the selection's
// ends never rest inside a surrogate pair, and deletes take a pair whole.
//
// The stored text may hold an edit gap at the caret (OpenGap): spare units
// that typing writes into, so a keystroke moves no text. Raw positions index
// the stored units, gap included; offsets leave it out.
//
// With a mask (password entries) the stored text shows one mask unit per unit
// of the real text, which is kept apart. Word moves see only the mask, and
// copy and cut put the mask on the clipboard: the real text never leaves.
#ifndef VISTRAMA_CORE_UI_TEXT_EDIT_MODEL_H_
#define VISTRAMA_CORE_UI_TEXT_EDIT_MODEL_H_

#include <cstdint>
#include <limits>

#include "core/foundation/string16.h"

namespace tesselo {

// Main thread only.
class TextEditModel {
 public:
  // Spare units a new gap holds.
  static constexpr int kGapUnits = 32;
  static constexpr int kNoLimit = std::numeric_limits<int>::max();

  // Told of changes; not owned.
  class Observer {
   public:
    // An edit changed the text from offset `from` on; the selection is
    // already where the edit left it. Never called by SetText.
    virtual void OnTextEdited(int from) = 0;
    // The selection's ends moved without an edit.
    virtual void OnSelectionChanged() = 0;

   protected:
    ~Observer() = default;
  };

  // What HandleKey made of a key.
  enum class KeyResult {
    // Not an editing key: left to the owner.
    kNotHandled,
    kHandled,
    // Backspace or Delete with nothing selected and no character on that
    // side of the caret.
    kNothingToDelete,
  };

  // A raw position that steps over the gap; clamped to [-1, raw length].
  // Reading it needs a position inside the stored text.
  class Position {
   public:
    Position(const TextEditModel* model, int raw) : model_(model), raw_(raw) {}
    int raw() const { return raw_; }
    char16 operator*() const { return model_->text_[static_cast<size_t>(raw_)]; }
    Position& operator++();
    Position& operator--();
    bool operator==(const Position& other) const { return raw_ == other.raw_; }
    bool operator!=(const Position& other) const { return raw_ != other.raw_; }
    bool operator<(const Position& other) const { return raw_ < other.raw_; }
    bool operator>(const Position& other) const { return raw_ > other.raw_; }

   private:
    const TextEditModel* model_;
    int raw_;
  };

  // The observer may be null; it must outlive the model.
  explicit TextEditModel(Observer* observer);

  // When not selectable, Shift does not extend and Select All does nothing.
  void set_selectable(bool selectable) { selectable_ = selectable; }
  bool selectable() const { return selectable_; }
  // 0 for none. Set while the text is empty.
  void set_mask(char16 mask) { mask_ = mask; }
  char16 mask() const { return mask_; }
  // The longest text kept, in UTF-16 units; longer texts and inserts are cut
  // at a character boundary.
  void set_max_length(int units) { maxLength_ = units; }
  int max_length() const { return maxLength_; }

  // The real text, without the gap. The reference stays valid until the
  // next call that changes the model.
  const string16& text() const;
  int length() const { return static_cast<int>(text_.size()) - gapLength_; }
  // Replaces the text (cut to the limit) and clamps the selection; an open
  // gap moves to the caret. No observer call; false when the text was
  // already the same.
  bool SetText(const string16& text);

  int anchor() const { return anchor_; }
  int caret() const { return caret_; }
  bool HasSelection() const { return anchor_ != caret_; }
  // Both ends are clamped to [0, length()] and moved out of a surrogate pair
  // to before it. False when nothing changed.
  bool SetSelection(int anchor, int caret);
  // The caret to `offset`, the anchor too unless `extend`.
  bool MoveCaret(int offset, bool extend) {
    return SetSelection(extend ? anchor_ : offset, offset);
  }
  // Whether a move with these modifier bits (WindowEvent::modFlags) extends
  // the selection: Shift, in a selectable model.
  bool ExtendsSelection(unsigned mod_flags) const;

  // Edits at the caret. Each returns false when it changed nothing.
  bool DeleteSelection();
  // The character (a whole surrogate pair) before or after the caret.
  bool DeleteChar(bool backward);
  // Replaces the selection with `text`, cut to the room the limit leaves.
  bool InsertText(const string16& text);

  // The selection (masked when masked) onto the clipboard; false when
  // nothing is selected or the clipboard refused it.
  bool Copy() const;
  // Copies, and deletes the selection only when that worked.
  bool Cut();
  // The clipboard's text at the caret; false when the clipboard is empty.
  bool Paste();

  // Where word left and word right from the caret go.
  int WordLeftOffset() const;
  int WordRightOffset() const;

  // Left, Right, Home, End, the word moves, Select All, Backspace, Delete,
  // Cut, Copy and Paste (engine key codes), Shift extending the moves.
  KeyResult HandleKey(uint16_t key, unsigned mod_flags);

  // The gap: opened at the caret with kGapUnits spare units, taking the
  // edits while open; closing removes it.
  void OpenGap();
  void CloseGap();
  bool gap_open() const { return gapOpen_; }
  // The stored text, gap included (masked when masked).
  const string16& raw_text() const { return text_; }
  int gap_start() const { return gapEnd_ - gapLength_; }
  int gap_end() const { return gapEnd_; }
  int gap_length() const { return gapLength_; }
  int LogicalToRaw(int offset) const { return offset < gap_start() ? offset : offset + gapLength_; }
  int RawToLogical(int raw) const { return raw >= gapEnd_ ? raw - gapLength_ : raw; }
  // The word walks of text_words.h over raw positions.
  int FindWordStartBackward(int raw_from, int raw_limit) const;
  int FindWordEndForward(int raw_from, int raw_limit) const;

 private:
  // The real text's unit at an offset inside it.
  char16 UnitAt(int offset) const;
  // Whether `offset` falls between the two halves of a surrogate pair.
  bool InsidePair(int offset) const;
  int PreviousBoundary(int offset) const;
  int NextBoundary(int offset) const;
  // `text` cut to at most `room` units without splitting a pair.
  static string16 CutToRoom(const string16& text, int room);
  // Removes `count` units just before the caret (backward) or just after it.
  void EraseAtCaret(int count, bool backward);
  void SetGapLength(int length);
  void MoveGapTo(int offset);
  void Edited(int from);

  Observer* observer_;
  string16 text_;
  string16 realText_;
  mutable string16 plainText_;
  int anchor_ = 0;
  int caret_ = 0;
  int gapEnd_ = 0;
  int gapLength_ = 0;
  bool gapOpen_ = false;
  bool selectable_ = true;
  char16 mask_ = 0;
  int maxLength_ = kNoLimit;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_TEXT_EDIT_MODEL_H_
