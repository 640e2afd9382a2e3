// Invariants: anchor and caret lie in [0, length()] and never between the two
// halves of a surrogate pair; the gap [gapEnd - gapLength, gapEnd) exists
// only while open and then starts at the caret; with a mask the stored text
// is as long as the real text (gap left out) and holds only the mask.
#include "core/ui/text_edit_model.h"

#include <algorithm>
#include <cstdlib>

#include "core/foundation/clipboard.h"
#include "core/foundation/thread_check.h"
#include "core/render/text_words.h"
#include "core/render/window_event.h"

namespace tesselo {

namespace {

bool IsHigh(char16 c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16 c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// Steps one unit and, on reaching the gap, jumps to the unit behind it: with the gap at [3, 35),
// going on from 2 reaches 3 and lands on 35. The stored length is the furthest stop, one past the
// last readable unit.
TextEditModel::Position& TextEditModel::Position::operator++() {
  ++raw_;
  if (raw_ >= model_->gap_start() && raw_ < model_->gapEnd_) raw_ = model_->gapEnd_;
  raw_ = std::min(raw_, static_cast<int>(model_->text_.size()));
  return *this;
}

// Stepping back from 35 over a gap at [3, 35) lands on 34, inside the gap, and so goes on to 2.
// Before the first unit the result is -1, a position that must not be read.
TextEditModel::Position& TextEditModel::Position::operator--() {
  --raw_;
  if (raw_ >= model_->gap_start() && raw_ < model_->gapEnd_) raw_ = model_->gap_start() - 1;
  raw_ = std::max(raw_, -1);
  return *this;
}

TextEditModel::TextEditModel(Observer* observer) : observer_(observer) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

// ---- Text ----

const string16& TextEditModel::text() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (mask_ != 0) return realText_;
  if (gapLength_ == 0) return text_;
  plainText_.assign(text_, 0, static_cast<size_t>(gap_start()));
  plainText_.append(text_, static_cast<size_t>(gapEnd_), string16::npos);
  return plainText_;
}

char16 TextEditModel::UnitAt(int offset) const {
  const size_t i = static_cast<size_t>(offset);
  return mask_ != 0 ? realText_[i] : text_[static_cast<size_t>(LogicalToRaw(offset))];
}

bool TextEditModel::InsidePair(int offset) const {
  return offset > 0 && offset < length() && IsHigh(UnitAt(offset - 1)) && IsLow(UnitAt(offset));
}

// With a pair at offsets 3 and 4, going back from 5 first reaches 4, which splits the pair, and so
// ends at 3; NextBoundary goes from 3 over 4 to 5 in the same way.
int TextEditModel::PreviousBoundary(int offset) const {
  if (offset <= 0) return 0;
  --offset;
  return InsidePair(offset) ? offset - 1 : offset;
}

int TextEditModel::NextBoundary(int offset) const {
  if (offset >= length()) return length();
  ++offset;
  return InsidePair(offset) ? offset + 1 : offset;
}

string16 TextEditModel::CutToRoom(const string16& text, int room) {
  const size_t limit = static_cast<size_t>(std::max(room, 0));
  if (text.size() <= limit) return text;
  size_t n = limit;
  // The size check above makes text[n] readable. With a limit of 5 and a pair at units 4 and 5,
  // only 4 units are kept rather than half a character.
  if (n > 0 && IsHigh(text[n - 1]) && IsLow(text[n])) --n;
  return text.substr(0, n);
}

bool TextEditModel::SetText(const string16& text) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const string16 kept = CutToRoom(text, maxLength_);
  // The cut comes first, so an over-long text whose kept part is already stored counts as no
  // change. kept is a copy and stays good even when the argument refers to the model's own text.
  if (kept == this->text()) return false;
  // The text is replaced without a gap, then the gap is reopened at the clamped caret, since an
  // open gap has to start there.
  const bool reopen = gapOpen_;
  CloseGap();
  if (mask_ != 0) {
    realText_ = kept;
    text_.assign(kept.size(), mask_);
  } else {
    text_ = kept;
  }
  const int end = length();
  anchor_ = std::min(anchor_, end);
  caret_ = std::min(caret_, end);
  if (InsidePair(anchor_)) --anchor_;
  if (InsidePair(caret_)) --caret_;
  if (reopen) OpenGap();
  return true;
}

// ---- Selection ----

bool TextEditModel::SetSelection(int anchor, int caret) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const int end = length();
  anchor = std::clamp(anchor, 0, end);
  caret = std::clamp(caret, 0, end);
  if (InsidePair(anchor)) --anchor;
  if (InsidePair(caret)) --caret;
  if (anchor == anchor_ && caret == caret_) return false;
  // Edits write and erase at gap_start() and take it to be the caret, so an open gap must follow
  // each caret move. A move of the anchor alone leaves it.
  if (caret != caret_ && gapOpen_) MoveGapTo(caret);
  anchor_ = anchor;
  caret_ = caret;
  if (observer_ != nullptr) observer_->OnSelectionChanged();
  return true;
}

bool TextEditModel::ExtendsSelection(unsigned mod_flags) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return (mod_flags & kModShift) != 0 && selectable_;
}

int TextEditModel::FindWordStartBackward(int raw_from, int raw_limit) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return WalkToWordStart(Position(this, raw_from), Position(this, raw_limit)).raw();
}

int TextEditModel::FindWordEndForward(int raw_from, int raw_limit) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return WalkToWordEnd(Position(this, raw_from), Position(this, raw_limit)).raw();
}

int TextEditModel::WordLeftOffset() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const int end = length();
  if (end == 0) return 0;
  // From the character before the caret, so that a caret on a word's start
  // goes to the word before.
  const int from = std::clamp(caret_ - 1, 0, end - 1);
  const int offset = RawToLogical(FindWordStartBackward(LogicalToRaw(from), LogicalToRaw(0)));
  return InsidePair(offset) ? offset - 1 : offset;
}

int TextEditModel::WordRightOffset() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const int end = length();
  if (end == 0) return 0;
  const int from = std::clamp(caret_, 0, end - 1);
  const int offset =
      RawToLogical(FindWordEndForward(LogicalToRaw(from), static_cast<int>(text_.size())));
  return InsidePair(offset) ? offset + 1 : offset;
}

// ---- Gap ----

void TextEditModel::SetGapLength(int length) {
  // Grows or shrinks the gap at its front and shifts gapEnd_ by the same amount, so gap_start()
  // stays put: a gap at [4, 10) set to 32 units gets 26 more and becomes [4, 36).
  const int d = length - gapLength_;
  const size_t gap_at = static_cast<size_t>(gap_start());
  if (d < 0) {
    text_.erase(gap_at, static_cast<size_t>(-d));
  } else if (d > 0) {
    text_.insert(gap_at, static_cast<size_t>(d), char16{0});
  }
  gapEnd_ += d;
  gapLength_ = length;
}

void TextEditModel::MoveGapTo(int offset) {
  // The units between the old and the new start cross the gap.
  const int old_start = gap_start();
  // For a gap at [2, 5), moving to 4 copies units 5 and 6 to 2 and 3 and leaves the gap at [4, 7).
  // The ranges overlap when the move is longer than the gap, hence copy in one direction and
  // copy_backward in the other.
  if (offset > old_start) {
    std::copy(text_.begin() + gapEnd_, text_.begin() + gapEnd_ + (offset - old_start),
              text_.begin() + old_start);
  } else if (offset < old_start) {
    std::copy_backward(text_.begin() + offset, text_.begin() + old_start, text_.begin() + gapEnd_);
  }
  gapEnd_ += offset - old_start;
}

void TextEditModel::OpenGap() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  gapOpen_ = true;
  if (gapLength_ == 0) {
    // SetGapLength inserts at gap_start(), which with no gap is gapEnd_, so gapEnd_ has to be put
    // at the caret first: caret 4 gives the gap [4, 36).
    gapEnd_ = caret_;
    SetGapLength(kGapUnits);
  }
}

void TextEditModel::CloseGap() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  gapOpen_ = false;
  SetGapLength(0);
  gapEnd_ = 0;
}

// ---- Edits ----

void TextEditModel::Edited(int from) {
  if (observer_ != nullptr) observer_->OnTextEdited(from);
}

// The caller must make sure that count units exist on that side. With a gap no unit moves: at [4,
// 36), a backward erase of 1 gives length 33 and start 3, a forward one moves the end to 37 and
// keeps the start at 4.
void TextEditModel::EraseAtCaret(int count, bool backward) {
  const int from = backward ? caret_ - count : caret_;
  if (gapOpen_) {
    // The gap starts at the caret: it grows over the units.
    if (!backward) gapEnd_ += count;
    gapLength_ += count;
  } else {
    text_.erase(static_cast<size_t>(from), static_cast<size_t>(count));
  }
  if (mask_ != 0) realText_.erase(static_cast<size_t>(from), static_cast<size_t>(count));
  anchor_ = caret_ = from;
}

bool TextEditModel::DeleteSelection() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (anchor_ == caret_) return false;
  const int from = std::min(anchor_, caret_);
  // The selection touches the caret, so it is the units before it when the caret is the larger end
  // and the units after it otherwise.
  EraseAtCaret(std::abs(anchor_ - caret_), caret_ > anchor_);
  Edited(from);
  return true;
}

bool TextEditModel::DeleteChar(bool backward) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const int to = backward ? PreviousBoundary(caret_) : NextBoundary(caret_);
  if (to == caret_) return false;
  EraseAtCaret(std::abs(to - caret_), backward);
  Edited(caret_);
  return true;
}

bool TextEditModel::InsertText(const string16& text) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  DeleteSelection();
  // The selection is gone by now, so its room counts. The inner min stops the difference going
  // negative when the limit was set below the current length: limit 10 and length 12 leave 0.
  const string16 kept = CutToRoom(text, maxLength_ - std::min(maxLength_, length()));
  if (kept.empty()) return false;
  const int n = static_cast<int>(kept.size());
  const int at = caret_;
  const string16 masked = mask_ != 0 ? string16(kept.size(), mask_) : string16();
  const string16& shown = mask_ != 0 ? masked : kept;
  if (gapOpen_) {
    // A gap that n units would just fill is grown too, so an open gap always keeps spare units: 32
    // units into a gap of 32 first make it 64 and leave 32.
    if (gapLength_ <= n) SetGapLength(n + kGapUnits);
    std::copy(shown.begin(), shown.end(), text_.begin() + gap_start());
    gapLength_ -= n;
  } else {
    text_.insert(static_cast<size_t>(at), shown);
  }
  if (mask_ != 0) realText_.insert(static_cast<size_t>(at), kept);
  anchor_ = caret_ = at + n;
  Edited(at);
  return true;
}

// ---- Clipboard ----

bool TextEditModel::Copy() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (anchor_ == caret_) return false;
  const int from = std::min(anchor_, caret_);
  const size_t count = static_cast<size_t>(std::abs(anchor_ - caret_));
  if (mask_ != 0) return SetClipboardText(string16(count, mask_));
  return SetClipboardText(text().substr(static_cast<size_t>(from), count));
}

bool TextEditModel::Cut() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!Copy()) return false;
  DeleteSelection();
  return true;
}

bool TextEditModel::Paste() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  string16 pasted;
  if (!GetClipboardText(&pasted) || pasted.empty()) return false;
  InsertText(pasted);
  return true;
}

// ---- Keys ----

TextEditModel::KeyResult TextEditModel::HandleKey(uint16_t key, unsigned mod_flags) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const bool extend = ExtendsSelection(mod_flags);
  switch (key) {
    case kKeyLeft:
      MoveCaret(PreviousBoundary(caret_), extend);
      break;
    case kKeyRight:
      MoveCaret(NextBoundary(caret_), extend);
      break;
    case kKeyHome:
      MoveCaret(0, extend);
      break;
    case kKeyEnd:
      MoveCaret(length(), extend);
      break;
    case kKeyWordLeft:
      // An empty text has no character to start from.
      if (length() > 0) MoveCaret(WordLeftOffset(), extend);
      break;
    case kKeyWordRight:
      if (length() > 0) MoveCaret(WordRightOffset(), extend);
      break;
    case kKeySelectAll:
      if (selectable_ && length() > 0) SetSelection(0, length());
      break;
    case kKeyBackspace:
    case kKeyDelete:
      // DeleteChar runs only when there was no selection, so one key press removes the selection
      // or one character, not both.
      if (!DeleteSelection() && !DeleteChar(key == kKeyBackspace)) {
        return KeyResult::kNothingToDelete;
      }
      break;
    case kKeyCut:
      Cut();
      break;
    case kKeyCopy:
      Copy();
      break;
    case kKeyPaste:
      Paste();
      break;
    default:
      return KeyResult::kNotHandled;
  }
  return KeyResult::kHandled;
}

}  // namespace tesselo
