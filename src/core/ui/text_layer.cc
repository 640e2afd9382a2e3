// Invariants: the model's gap is open exactly while editing; lineStarts
// holds at least two entries once laid out, the last one the text length; a
// position never rests inside the gap.
#include "core/ui/text_layer.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/thread_check.h"
#include "core/render/ft_font.h"
#include "core/render/quad.h"
#include "core/render/text_drawing.h"
#include "core/render/text_words.h"
#include "core/render/window.h"
#include "core/render/window_event.h"
#include "core/ui/scroll_layer.h"

namespace tesselo {

namespace {

// Below this a size counts as none.
constexpr float kMinExtent = 1.1920929e-7f;
constexpr char16 kLineFeed = 10;
constexpr char16 kCarriageReturn = 13;
// An ellipsis needs at least this many characters left before it.
constexpr int kMinCharsBeforeEllipsis = 4;
// A one-line layer scrolls by this share of its width.
constexpr float kScrollStepShare = 0.2f;
// Seconds of travel per character per unit beyond the edge while dragging.
constexpr float kDragSecondsPerChar = 0.1f;

// Either half of a CR LF pair counts as a break here. FitText and LineEnd do the pairing, so that
// the two characters end one line and not two.
bool IsBreak(char16 c) { return c == kLineFeed || c == kCarriageReturn; }

}  // namespace

TextLayer::TextLayer(int font_size) : TextLayer(font_size, 0) {}

TextLayer::TextLayer(int font_size, char16 mask)
    : font_(FtFont::Get(0, font_size, 0, kFtEncodingUnicode)) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  model_.set_mask(mask);
  SetNeedsLayout();
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

TextLayer::~TextLayer() = default;

bool TextLayer::HasKeyboardFocus() const {
  return GetWindow() != nullptr && GetWindow()->GetState().focus == this;
}

// Marks the line bitmaps out of date, so the next Draw renders the glyphs again. Code that only
// moves the blink along asks the window for a redraw instead and keeps the bitmaps.
void TextLayer::Changed() {
  dirty_ = true;
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

// ---- Text and settings ----

void TextLayer::SetText(const string16& text) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const bool was_editing = editing_;
  // Closes the gap before the text is replaced. Editing is taken up again at the end, so a
  // listener hears an edit end and an edit begin for a SetText made while editing.
  if (was_editing) EndEditing();
  model_.SetText(text);
  // The lines must match the new text before the selection moves, because OnSelectionChanged looks
  // the caret's line up in lineStarts_.
  RelayoutLines(0);
  const int end = TextLength();
  // The caret follows the new lines even when it stays at the same index.
  if (!model_.SetSelection(end, end)) OnSelectionChanged();
  const TSRect& bounds = GetBounds();
  // Putting the caret at the end may have scrolled the bounds. This brings the origin back, so
  // that the start of the new text shows.
  SetBounds(TSRect{{0, 0}, bounds.size});
  dirty_ = true;
  if (was_editing) BeginEditing();
  Changed();
}

// The lines still have the old font's breaks when this returns; the requested Layout makes new
// ones.
void TextLayer::SetFont(FtFont* font) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  font_ = font;
  SetNeedsLayout();
  Changed();
}

void TextLayer::SetWrapMode(int mode) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (mode == wrapMode_) return;
  wrapMode_ = mode;
  RelayoutLines(0);
  ScrollToCaret();
  Changed();
}

// Editing starts or stops on a focused layer only when `bits` is exactly kEditable. A mask that
// combines it with other flags changes the flags alone.
void TextLayer::SetFlags(uint32_t bits, bool on) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const uint32_t old_flags = flags_;
  flags_ = on ? (flags_ | bits) : (flags_ & ~bits);
  if (bits == kEditable && HasKeyboardFocus()) {
    // The comparison with the old flags keeps a repeated call from beginning an edit that is
    // already running, or ending one that is not.
    if (on && (old_flags & kEditable) == 0) {
      BeginEditing();
    } else if (!on && (old_flags & kEditable) != 0) {
      EndEditing();
    }
  }
  model_.set_selectable(Selectable());
  focusBehavior_.SetDisabled((flags_ & (kEditable | kSelectable)) == 0);
  if (flags_ != old_flags) {
    if (Window* window = GetWindow()) window->SetNeedsRedraw();
  }
}

void TextLayer::InitEntryStyle(bool editable, float font_size) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  textColor_ = TSColor{0.9f, 0.9f, 0.9f, 1.0f};
  // The size is cut to a whole number, so 14.6 asks for a font of size 14.
  font_ = FtFont::Get(0, static_cast<int>(font_size), 0, kFtEncodingUnicode);
  SetNeedsLayout();
  Changed();
  if (editable) {
    // Set in a call of its own, since SetFlags starts editing only for kEditable by itself.
    SetFlags(kEditable, true);
    SetFlags(kSelectable, true);
  }
}

TSSize TextLayer::GetContentSize() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const float line_height = font_->GetLineHeight();
  if (Wrapping()) {
    // The last entry closes the last line and starts none. With entries {0, 5, 9} and a line
    // height of 20 the content is two lines, 40 high.
    const float lines = lineStarts_.empty() ? 0.0f : static_cast<float>(lineStarts_.size() - 1);
    return TSSize{GetBounds().size.w, line_height * lines};
  }
  return TSSize{MeasureText(font_, 0, static_cast<int>(raw_text().size())), line_height};
}

// ---- Measuring ----

float TextLayer::MeasureText(FtFont* font, int from, int to) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  float width = 0.0f;
  for (Position p(&model_, from), end(&model_, to); p < end;) {
    const char16 c = *p;
    const char16 next = (++p) < end ? *p : 0;
    if (font->LoadGlyph(c)) width += font->GetAdvance(c, next);
  }
  return width;
}

// Returns a number of characters counted from `from`, not an offset, so callers add the line's
// logical start. A character is passed once x reaches its middle: with two advances of 10, x = 14
// gives 1 and x = 16 gives 2.
int TextLayer::IndexAtX(FtFont* font, int from, int to, float x) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  int count = 0;
  float left = 0.0f;
  for (Position p(&model_, from), end(&model_, to); p < end; ++count) {
    const char16 c = *p;
    const char16 next = (++p) < end ? *p : 0;
    const float advance = font->LoadGlyph(c) ? font->GetAdvance(c, next) : 0.0f;
    if (x < left + advance * 0.5f) break;
    left += advance;
  }
  return count;
}

// Returns the raw offset behind the last character that fits, or `from` itself when not even the
// first one does. RelayoutLines relies on that result to leave its loop.
int TextLayer::FitText(FtFont* font, int from, int to, bool stop_at_newline,
                       float max_width) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  float width = 0.0f;
  Position p(&model_, from);
  const Position end(&model_, to);
  while (p < end) {
    const char16 c = *p;
    Position next = p;
    ++next;
    // A break is tested before any width is added, so one that follows a full line still belongs
    // to that line. CR LF is consumed as a pair.
    if (stop_at_newline && IsBreak(c)) {
      if (c == kCarriageReturn && next < end && *next == kLineFeed) ++next;
      return next.raw();
    }
    const char16 next_char = next < end ? *next : 0;
    const float advance = font->LoadGlyph(c) ? font->GetAdvance(c, next_char) : 0.0f;
    if (width + advance > max_width) return p.raw();
    width += advance;
    p = next;
  }
  return p.raw();
}

// Turns a line number into a raw offset, while lineStarts_ holds logical ones. Line numbers out of
// range are clamped, and with no lines made yet the result is the start of the text.
int TextLayer::LineBegin(int line) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (lineStarts_.size() < 2) return LogicalToRaw(0);
  line = std::clamp(line, 0, static_cast<int>(lineStarts_.size()) - 2);
  return LogicalToRaw(lineStarts_[static_cast<size_t>(line)]);
}

int TextLayer::LineEnd(int line) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (lineStarts_.size() < 2) return LogicalToRaw(0);
  line = std::clamp(line, 0, static_cast<int>(lineStarts_.size()) - 2);
  const int begin = LineBegin(line);
  Position end(&model_, LogicalToRaw(lineStarts_[static_cast<size_t>(line) + 1]));
  if (Wrapping() && end.raw() > begin) {
    Position before = end;
    --before;
    if (*before == kLineFeed) {
      end = before;
      if (end.raw() > begin) {
        --before;
        if (*before == kCarriageReturn) end = before;
      }
    } else if (*before == kCarriageReturn) {
      end = before;
    }
  }
  return end.raw();
}

int TextLayer::LineOfIndex(int index) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const int entries = static_cast<int>(lineStarts_.size());
  for (int i = 0; i + 1 < entries; ++i) {
    if (lineStarts_[static_cast<size_t>(i) + 1] > index) return i;
  }
  return std::max(entries - 2, 0);
}

// ---- Lines and layout ----

void TextLayer::RelayoutLines(int index) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSSize size = GetBounds().size;
  // Without an area there is no width to break at, so the existing lines stay as they are.
  if (size.w < kMinExtent || size.h < kMinExtent) return;
  const int length = TextLength();
  if (!Wrapping()) {
    // Without wrapping, breaks in the text do not split it: one line spans everything.
    lineStarts_.assign({0, length});
    return;
  }
  // The line holding the index, or the one before when the index starts a
  // line: an edit there may pull words up.
  const auto at_or_after = std::lower_bound(lineStarts_.begin(), lineStarts_.end(), index);
  // With entries {0, 4, 9}, index 6 restarts at the line from 4, and index 4 at the line from 0.
  // Entries before the chosen one are kept.
  size_t entry = at_or_after == lineStarts_.begin()
                     ? 0
                     : static_cast<size_t>(at_or_after - lineStarts_.begin()) - 1;
  // After a deletion an old line start can lie beyond the shorter text, hence the limit.
  const int start = lineStarts_.empty() ? 0 : std::min(lineStarts_[entry], length);
  const int raw_length = static_cast<int>(raw_text().size());
  Position pos(&model_, LogicalToRaw(start));
  bool nothing_fit = false;
  // Writes over old entries in place and appends once they run out. The resize at the end drops
  // those left over from a longer layout.
  auto store = [&](int value) {
    if (entry < lineStarts_.size()) {
      lineStarts_[entry] = value;
    } else {
      lineStarts_.push_back(value);
    }
    ++entry;
  };
  for (;;) {
    store(RawToLogical(pos.raw()));
    int end = FitText(font_, pos.raw(), raw_length, true, size.w);
    // Reached at the end of the text or when the width does not hold one character. Without this
    // exit the loop would store the same start for ever.
    if (end == pos.raw()) {
      nothing_fit = true;
      break;
    }
    // A cut inside a word moves back to the word's start: if "hello wo" is what fits of "hello
    // world", the line ends at 6 and "world" goes to the next. A word that fills the line from its
    // start is cut where it stops fitting, since moving back would leave an empty line and no
    // progress.
    if (wrapMode_ == kWrapWords && end < raw_length) {
      Position before(&model_, end);
      --before;
      if (!IsBreak(*before) && !IsWordSpace(*before)) {
        const int word_start = FindWordStartBackward(end, pos.raw());
        if (word_start != pos.raw()) end = word_start;
      }
    }
    pos = Position(&model_, end);
    if (end >= raw_length) break;
  }
  const int stop = RawToLogical(pos.raw());
  // Empty text, or a first character wider than the layer, still gets the two entries that one
  // line needs.
  if (stop == 0) {
    lineStarts_.assign({0, length});
    return;
  }
  // Text that ends in a break has an empty line after it for the caret: "ab\n" gives {0, 3, 3}.
  // When nothing fitted, the loop has already stored that start, and storing it here too would add
  // a line.
  if (!nothing_fit) {
    Position before = pos;
    --before;
    if (IsBreak(*before)) store(stop);
  }
  store(stop);
  lineStarts_.resize(entry);
}

void TextLayer::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  lineBitmaps_.clear();
  const TSSize size = GetBounds().size;
  const float line_height = font_->GetLineHeight();
  if (size.w >= kMinExtent && size.h >= kMinExtent && line_height >= kMinExtent) {
    // Only whole lines get a bitmap: a height of 50 with lines of 20 makes two.
    const int lines = Wrapping() ? static_cast<int>(std::floor(size.h / line_height)) : 1;
    for (int i = 0; i < lines; ++i) {
      lineBitmaps_.push_back(
          Bitmap::CreateBlank(TSSize{size.w, line_height}, Bitmap::kBitmapKeepPixels));
    }
  }
  // New lines come first, since ScrollToCaret finds the caret's line among them.
  RelayoutLines(0);
  ScrollToCaret();
  dirty_ = true;
}

void TextLayer::ScrollToCaret() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSRect bounds = GetBounds();
  if (bounds.size.w == 0.0f) return;
  // Updated even without focus, because Draw and MoveVertically read currentLine_. The scrolling
  // below is for the focused layer only.
  currentLine_ = LineOfIndex(caret());
  if (!HasKeyboardFocus()) return;
  auto* scroll_parent = dynamic_cast<ScrollLayer*>(GetParent());
  const float view_height = scroll_parent != nullptr ? scroll_parent->GetSize().h : bounds.size.h;
  if ((flags_ & kKeepCaretVisible) != 0) {
    TSRect moved = bounds;
    if (Wrapping()) {
      // Draw places its rows at multiples of the truncated line height, so the scroll position is
      // worked out with the same value.
      const float h = std::trunc(font_->GetLineHeight());
      const float y = h * static_cast<float>(currentLine_);
      const float top = bounds.origin.y;
      float new_top = top;
      if (y < top) {
        new_top = y;
      } else if (view_height < y - top + h && h > 0.0f) {
        new_top = (static_cast<float>(currentLine_) - std::floor(view_height / h) + 1.0f) * h;
      }
      moved = TSRect{{0, new_top}, bounds.size};
    } else {
      const float c = MeasureText(font_, LineBegin(currentLine_), LogicalToRaw(caret()));
      float left = std::max(0.0f, bounds.origin.x);
      const float w = bounds.size.w;
      const float step = std::floor(w * kScrollStepShare);
      // Scrolls by a fifth of the width, or as far as the caret needs if that is more. With a
      // width of 100 and left at 0, a caret at 110 moves left to 20, and one at 150 moves it to
      // 50.
      if (c - left > w) {
        left += step;
        if (c - left > w) left = c - w;
      } else if (c < left) {
        // Going back, left = 60 and a caret at 50 give 40; a caret at 10 gives 10, so the caret
        // never ends up left of the view.
        left = std::min(std::max(left - step, 0.0f), c);
      }
      moved = TSRect{{left, 0}, bounds.size};
    }
    // Only a real move sets the bounds, which spares a new rendering when the caret is already in
    // view.
    if (moved.origin.x != bounds.origin.x || moved.origin.y != bounds.origin.y) {
      SetBounds(moved);
      Changed();
    }
  }
  if (scroll_parent != nullptr) scroll_parent->SyncFromContent();
}

// ---- Drawing ----

void TextLayer::DrawTextRun(int from, int to, Bitmap* target, const TSRect& clip,
                            TSPoint* pen) const {
  if (from >= to || font_->face().face() == nullptr) return;
  const float colour[4] = {textColor_.r, textColor_.g, textColor_.b, textColor_.a};
  const float right = clip.origin.x + clip.size.w;
  // Characters left of the clip are still passed to RenderChar, because the pen has to travel over
  // them. The walk ends once the pen reaches the clip's right edge.
  for (Position p(&model_, from), end(&model_, to); p < end && pen->x < right;) {
    const char16 c = *p;
    const char16 next = (++p) < end ? *p : 0;
    font_->RenderChar(c, next, target, clip, pen, colour);
  }
}

void TextLayer::RenderLines() {
  const TSRect& bounds = GetBounds();
  const int last_line = static_cast<int>(lineStarts_.size()) - 2;
  for (size_t k = 0; k < lineBitmaps_.size(); ++k) {
    Bitmap* bitmap = lineBitmaps_[k].get();
    if (bitmap == nullptr) continue;
    // Cleared even when no line is left for this bitmap, or a removed line's text would stay on
    // screen.
    bitmap->ClearPixels();
    const int line = static_cast<int>(k);
    if (line <= last_line) {
      const TSSize bitmap_size = bitmap->size();
      int from = LineBegin(line);
      int to = LineEnd(line);
      bool ellipsis = false;
      // The ellipsis is for a one-line layer at rest: while editing or scrolled sideways, the real
      // characters have to show.
      if (!editing_ && truncation_ == kTruncationEllipsis && bounds.origin.x == 0.0f &&
          !Wrapping()) {
        const string16& dots = EllipsisText();
        const float dots_width = font_->GetTextAdvance(dots.data(), dots.data() + dots.size());
        if (dots_width < bitmap_size.w) {
          const int cut = FitText(font_, from, to, false, bitmap_size.w - dots_width);
          if (cut < to && RawToLogical(cut) - RawToLogical(from) >= kMinCharsBeforeEllipsis) {
            to = cut;
            ellipsis = true;
          }
        }
      }
      TSRect clip{{0, 0}, bitmap_size};
      // A horizontal scroll of 30 starts the pen at -30, so the text slides left under a fixed
      // bitmap.
      TSPoint pen{clip.origin.x - bounds.origin.x, font_->GetAscender()};
      DrawTextRun(from, to, bitmap, clip, &pen);
      if (ellipsis) {
        // The width shrinks before the origin moves, as it needs the old origin. A pen at 80 in a
        // clip of 100 leaves 20 for the dots, with the right edge unchanged.
        clip.size.w -= pen.x - clip.origin.x;
        clip.origin.x = pen.x;
        const string16& dots = EllipsisText();
        const float colour[4] = {textColor_.r, textColor_.g, textColor_.b, textColor_.a};
        for (size_t i = 0; i < dots.size(); ++i) {
          font_->RenderChar(dots[i], i + 1 < dots.size() ? dots[i + 1] : 0, bitmap, clip, &pen,
                            colour);
        }
      }
    }
    bitmap->UpdatePixels(bitmap->GetLevelBuffer(0));
  }
  dirty_ = false;
}

void TextLayer::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSRect& bounds = GetBounds();
  const float lh = std::trunc(font_->GetLineHeight());
  const TSRect drawing{{bounds.origin.x, 0}, bounds.size};
  // Rendering waits until here, so several changes between two frames cost one pass over the
  // glyphs.
  if (dirty_) RenderLines();
  if (backgroundColor_.a > 0.0f) {
    window->SetColor(backgroundColor_);
    window->FillQuad(Quad::FromRect(bounds));
  }
  const int length = TextLength();
  const int anchor = model_.anchor();
  const int caret = model_.caret();
  // An editable layer hides its selection while it lacks the focus; one that cannot be edited
  // keeps showing it.
  if (anchor != caret && (!Editable() || HasKeyboardFocus())) {
    window->SetColor(selectionColor_);
    const int sel_start = std::min(anchor, caret);
    const int sel_end = std::max(anchor, caret);
    const int first = LineOfIndex(sel_start);
    const int last = LineOfIndex(sel_end);
    for (int line = first; line <= last; ++line) {
      const float y = lh * static_cast<float>(line);
      // The first line is filled from the selection's start, later ones from their own beginning.
      // Lines before the last are filled up to LineEnd, which leaves out a wrapped line's break.
      const int start = line == first ? sel_start : lineStarts_[static_cast<size_t>(line)];
      if (lh + y < 0.0f || y >= bounds.size.h) continue;
      const int line_begin = LineBegin(line);
      const float x = MeasureText(font_, line_begin, LogicalToRaw(std::min(start, length)));
      const int from = LogicalToRaw(std::clamp(start, 0, std::max(length - 1, 0)));
      const int to = line == last ? LogicalToRaw(sel_end) : LineEnd(line);
      const float w = MeasureText(font_, from, to);
      const TSRect fill = IntersectRects(TSRect{{x, y}, {w, lh}}, drawing);
      if (fill.size.w > 0.0f && fill.size.h > 0.0f) window->FillQuad(Quad::FromRect(fill));
    }
  }
  // The caret shows only while nothing is selected. It takes the text's colour with the blink's
  // current value as alpha.
  if (editing_ && anchor == caret) {
    TSColor caret_colour = textColor_;
    caret_colour.a = caretBlink_.GetCurrent();
    window->SetColor(caret_colour);
    const float x = std::ceil(MeasureText(font_, LineBegin(currentLine_), LogicalToRaw(caret)));
    window->FillQuad(Quad::FromRect(TSRect{{x, lh * static_cast<float>(currentLine_)}, {1, lh}}));
  }
  window->SetColor(textColor_);
  float y = 0.0f;
  for (const BitmapPtr& bitmap : lineBitmaps_) {
    if (y > bounds.size.h) break;
    window->DrawBitmap(Quad::FromRect(TSRect{{drawing.origin.x, y}, {drawing.size.w, lh}}),
                       bitmap.get());
    y += lh;
  }
}

// ---- Selection and editing ----

void TextLayer::OnSelectionChanged() {
  // Goes first because it sets currentLine_, which the next Draw uses to place the caret.
  ScrollToCaret();
  RestartBlink();
  Changed();
}

void TextLayer::OnTextEdited(int from) {
  // An edit may pull words up onto the line before.
  const int line = LineOfIndex(from);
  // Runs while lineStarts_ still describes the text before the edit. RelayoutLines steps back one
  // line more from a line start: with entries {0, 10, 20, 30} and an edit at 25, it gets 10 and
  // starts again from 0.
  RelayoutLines(line > 0 ? lineStarts_[static_cast<size_t>(line) - 1] : from);
  OnSelectionChanged();
  // Told last, so the listener finds the lines, the caret and the scroll position up to date.
  if (listener_ != nullptr) listener_->OnTextChanged(this);
}

void TextLayer::RestartBlink() {
  // Starting from full alpha makes the caret visible right after each move or edit.
  caretBlink_.from = 1.0f;
  caretBlink_.to = 0.0f;
  caretBlink_.startTime = Window::GetFrameTime();
  caretBlink_.duration = 1.0f;
}

void TextLayer::BeginEditing() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  editing_ = true;
  // The listener is called before the gap opens, and in EndEditing after it has closed, so in both
  // calls the text has no gap.
  if (listener_ != nullptr) listener_->OnEditBegin(this);
  model_.OpenGap();
  RestartBlink();
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

void TextLayer::EndEditing() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  editing_ = false;
  model_.CloseGap();
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
  if (listener_ != nullptr) listener_->OnEditEnd(this);
}

// ---- Frames, focus and mouse ----

void TextLayer::Update(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!HasKeyboardFocus()) return;
  // Called for its effect on the animation, since the result is dropped. The duration is tested
  // right after it, and a fade found at 0 starts over.
  caretBlink_.GetProgress();
  if (caretBlink_.duration == 0.0f) RestartBlink();
  // Moves the selection's end along while the mouse is held still outside the layer; OnMouseDrag
  // sets the pace.
  if (dragScroll_.duration != 0.0f) {
    const float value = dragScroll_.GetCurrent();
    SetSelection(anchor(), static_cast<int>(std::floor(value)));
  }
  window->SetNeedsRedraw();
}

bool TextLayer::AcceptFocus() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (listener_ != nullptr) listener_->OnFocusChanged(this, true);
  // A hidden or read-only layer takes the focus too, but does not start an edit.
  if (!IsHidden() && Editable()) BeginEditing();
  return true;
}

bool TextLayer::ResignFocus() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The edit ends before the focus change is reported, so a listener gets OnEditEnd first.
  if (editing_) EndEditing();
  if (listener_ != nullptr) listener_->OnFocusChanged(this, false);
  return true;
}

void TextLayer::WillMoveToWindow(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (editing_) EndEditing();
}

void TextLayer::OnMouseEnter() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if ((Selectable() || Editable()) && GetWindow() != nullptr) GetWindow()->SetCursor(1);
}

void TextLayer::OnMouseLeave() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (GetWindow() != nullptr) GetWindow()->SetCursor(0);
}

int TextLayer::IndexAtPoint(const TSPoint& local) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const float line_height = font_->GetLineHeight();
  const int length = TextLength();
  const int lines = std::max(static_cast<int>(lineStarts_.size()) - 1, 1);
  const float line_f = line_height > 0.0f ? std::floor(local.y / line_height) : 0.0f;
  // Written as a negation so that a NaN also ends here and never reaches the conversion to int.
  if (!(line_f >= 0.0f)) return 0;
  if (line_f > static_cast<float>(lines - 1)) return length;
  const int line = static_cast<int>(line_f);
  const int line_start = lineStarts_.empty() ? 0 : lineStarts_[static_cast<size_t>(line)];
  int index = IndexAtX(font_, LineBegin(line), LineEnd(line), local.x) + line_start;
  const int next_start = static_cast<size_t>(line) + 1 < lineStarts_.size()
                             ? lineStarts_[static_cast<size_t>(line) + 1]
                             : length;
  if (index < length && index >= next_start) --index;
  return index;
}

bool TextLayer::OnMouseDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!interactive_) return false;
  if (Selectable()) {
    const int i = IndexAtPoint(WindowToLocal(event.location));
    // The count goes round in threes: one click sets the caret, two select a word, three select
    // everything, and a fourth acts like the first.
    switch (event.clickCount % 3) {
      case 1: {
        // Shift extends only a selection in an already focused layer, so this has to be read
        // before SetFocused below.
        const bool extend = (event.modFlags & kModShift) != 0 && HasKeyboardFocus();
        model_.MoveCaret(i, extend);
        break;
      }
      case 2:
        SelectWord();
        break;
      default:
        if (TextLength() > 0) SetSelection(0, TextLength());
        break;
    }
  }
  if (listener_ != nullptr) listener_->OnPressed(this, true);
  if (!Editable()) return false;
  SetFocused(true);
  return true;
}

void TextLayer::SelectWord() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // An empty text has no character to stand on.
  const int length = TextLength();
  if (length == 0) {
    SetSelection(0, 0);
    return;
  }
  // A caret at the end of the text stands behind the last character, so the search starts from
  // that character instead.
  const int at = std::clamp(caret(), 0, length - 1);
  const int line = LineOfIndex(at);
  const int next_line_start = static_cast<size_t>(line) + 1 < lineStarts_.size()
                                  ? LogicalToRaw(lineStarts_[static_cast<size_t>(line) + 1])
                                  : static_cast<int>(raw_text().size());
  // Both searches stop at the bounds of the caret's line, so a word cut by wrapping is selected
  // only as far as it lies on this line.
  const int end = FindWordEndForward(LogicalToRaw(at), next_line_start);
  const int start = FindWordStartBackward(LogicalToRaw(at), LineBegin(line));
  SetSelection(RawToLogical(start), RawToLogical(end));
}

void TextLayer::OnMouseDrag(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!interactive_) return;
  const TSPoint p = WindowToLocal(event.location);
  const int i = IndexAtPoint(p);
  const TSRect& bounds = GetBounds();
  const int length = TextLength();
  const bool inside = p.x >= bounds.origin.x && p.x < bounds.origin.x + bounds.size.w &&
                      p.y >= bounds.origin.y && p.y < bounds.origin.y + bounds.size.h;
  // Back inside, the automatic travel stops and the selection follows the mouse alone.
  if (inside) {
    dragScroll_.duration = 0.0f;
  } else if (p.x > bounds.size.w && i < length) {
    // The farther out the mouse, the faster the travel: 50 characters left to go at 10 units
    // beyond the edge take 50 / 10 * 0.1 = 0.5 seconds. A further drag event starts the run again
    // from the index under the mouse.
    dragScroll_.from = static_cast<float>(i);
    dragScroll_.to = static_cast<float>(length);
    dragScroll_.startTime = Window::GetFrameTime();
    dragScroll_.duration =
        static_cast<float>(length - i) / (p.x - bounds.size.w) * kDragSecondsPerChar;
  } else if (p.x < 0.0f && i > 0) {
    dragScroll_.from = static_cast<float>(i);
    dragScroll_.to = 0.0f;
    dragScroll_.startTime = Window::GetFrameTime();
    dragScroll_.duration = static_cast<float>(i) / -p.x * kDragSecondsPerChar;
  }
  if (i != caret()) SetSelection(anchor(), i);
}

void TextLayer::OnMouseUp(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!interactive_) return;
  dragScroll_.duration = 0.0f;
  if (listener_ != nullptr) listener_->OnPressed(this, false);
}

// ---- Keys ----

bool TextLayer::MoveVertically(bool down, int* caret) {
  const int last_line = std::max(static_cast<int>(lineStarts_.size()) - 2, 0);
  const int line = currentLine_;
  // On the outermost line the caret goes to the start or end of the text, or the key is refused
  // when stopVerticalArrows_ is set. With no lines made yet both directions end here, so the
  // indexing below has entries to read.
  if (down ? line >= last_line : line <= 0) {
    if (stopVerticalArrows_) return false;
    *caret = down ? TextLength() : 0;
    return true;
  }
  // Keeps the column by distance and not by character count: the caret lands at the boundary
  // nearest to the same x on the target line.
  const float x = std::trunc(MeasureText(font_, LineBegin(line), LogicalToRaw(model_.caret())));
  const int target = down ? line + 1 : line - 1;
  currentLine_ = target;
  *caret = IndexAtX(font_, LineBegin(target), LineEnd(target), x) +
           lineStarts_[static_cast<size_t>(target)];
  return true;
}

bool TextLayer::OnKeyDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!interactive_ || !editing_) return false;
  switch (event.character) {
    case kKeyReturn:
      // A one-line layer reports Return as not handled and inserts nothing.
      if (!Wrapping()) return false;
      InsertChar(kLineFeed);
      return true;
    case kKeyUp:
    case kKeyDown: {
      int caret = model_.caret();
      if (!MoveVertically(event.character == kKeyDown, &caret)) return false;
      model_.MoveCaret(caret, model_.ExtendsSelection(event.modFlags));
      return true;
    }
    case kKeyBackspace:
      // With nothing to delete, Backspace counts as not handled; otherwise it goes on to the model
      // like the remaining keys.
      if (TextLength() == 0) return false;
      break;
    default:
      break;
  }
  return model_.HandleKey(event.character, event.modFlags) != TextEditModel::KeyResult::kNotHandled;
}

void TextLayer::OnTextInput(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (interactive_ && editing_) InsertChar(event.character);
}

}  // namespace tesselo
