// Text and selection: the model's text is the truth, the selection's ends are
// UTF-16 offsets into it, and glyph positions are derived from the laid-out
// run. Each glyph records the offset of the
// character it shows, because glyphs and characters need not pair up: a
// surrogate pair is one glyph, and a character no font has gets none.
//
// Invariants: both offsets lie in [0, text length]; glyphOffsets_ is strictly
// increasing and has one entry per placement of run_; the lines' stops
// together number the glyphs. Layout runs before any glyph position is read
// (stale_ says the lines no longer match the text, font or width).
#include "core/ui/text_field.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/foundation/thread_check.h"
#include "core/layout/layout_context.h"
#include "core/layout/text_box_rendering.h"
#include "core/layout/text_layout.h"
#include "core/layout/text_nodes.h"
#include "core/render/quad.h"
#include "core/render/window.h"
#include "core/render/window_event.h"
#include "core/ui/font_measurement_render_context.h"

namespace tesselo {

namespace {

constexpr float kFocusBorderInset = 10.0f;
constexpr float kFocusBorderOutset = 5.0f;
constexpr float kMaxLayoutHeight = 1000000.0f;
constexpr char16 kReplacement = 0xFFFD;
const TSColor kInnerColor{0.0f, 0.0f, 1.0f, 0.3f};

bool IsHigh(char16 c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16 c) { return c >= 0xDC00 && c <= 0xDFFF; }

// UTF-8 of `text` for the layout engine, an unpaired surrogate as U+FFFD,
// with the UTF-16 offset of every byte (and of the end).
void ToUtf8WithOffsets(const string16& text, std::string* utf8, std::vector<size_t>* offsets) {
  utf8->clear();
  offsets->clear();
  utf8->reserve(text.size());
  offsets->reserve(text.size() + 1);
  for (size_t i = 0; i < text.size();) {
    uint32_t c = text[i];
    size_t units = 1;
    if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      units = 2;
    } else if (IsHigh(text[i]) || IsLow(text[i])) {
      c = kReplacement;
    }
    char bytes[4];
    size_t n = 0;
    if (c < 0x80) {
      bytes[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
      bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
      bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
      bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes[n++] = static_cast<char>(0xF0 | (c >> 18));
      bytes[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    utf8->append(bytes, n);
    // Each byte of a character gets the offset of its first unit: "a" followed by U+00E9 gives the
    // bytes 61 C3 A9 and the offsets 0, 1, 1, with 2 added for the end.
    offsets->insert(offsets->end(), n, i);
    i += units;
  }
  offsets->push_back(text.size());
}

// The code point the glyph font draws for `c` (its own substitutions).
uint32_t DrawnCodePoint(uint32_t c) {
  // Layout asks the font for the code point returned here to learn whether a character got a
  // glyph, so the mapping has to agree with what LayoutText draws, or the offsets stop matching
  // the placements.
  if (c == 160) return 32;
  if (c < 32 || c == 127 || (c >= 128 && c <= 159)) return 8203;
  return c;
}

}  // namespace

TextField::TextField()
    : focusBorder_(UIPart(std::string("focus.border")), kFocusBorderInset, kFocusBorderInset,
                   kFocusBorderInset, kFocusBorderInset) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  model_.set_max_length(static_cast<int>(kMaxTextLength));
}

TextField::~TextField() = default;

void TextField::RequestRedraw() {
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

// Asks the window, while focused_ records what AcceptFocus and ResignFocus last did; the border
// follows the former and the blinking the latter.
bool TextField::HasKeyboardFocus() const {
  return GetWindow() != nullptr && GetWindow()->GetState().focus == this;
}

// One blink is a fade of the caret's alpha from 1 to 0; Update starts the next one when it has run
// out.
void TextField::RestartBlink() {
  caretBlink_.from = 1.0f;
  caretBlink_.to = 0.0f;
  caretBlink_.startTime = Window::GetFrameTime();
  caretBlink_.duration = 1.0f;
}

// stale_ makes the next reader of glyph positions lay out at once, even if it comes before the
// layout asked for here.
void TextField::TextChanged() {
  stale_ = true;
  SetNeedsLayout();
  RequestRedraw();
}

void TextField::SetText(const string16& text) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (model_.SetText(text)) TextChanged();
}

void TextField::SetFontSpec(const FontSpec& spec) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  fontSpec_ = spec;
  TextChanged();
}

void TextField::set_multiline(bool multiline) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (multiline_ == multiline) return;
  multiline_ = multiline;
  TextChanged();
}

void TextField::EnsureLaidOut() {
  // The width is compared too, because a multi-line text wraps by it. Layout changes only the
  // height and records the width it used, so a second call does nothing until something changes.
  if (stale_ || laidOutWidth_ != GetBounds().size.w) Layout();
}

size_t TextField::anchor() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  EnsureLaidOut();
  return GlyphOfOffset(anchor_offset());
}

size_t TextField::caret() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  EnsureLaidOut();
  return GlyphOfOffset(caret_offset());
}

size_t TextField::glyph_count() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  EnsureLaidOut();
  return glyphOffsets_.size();
}

const std::vector<TextField::Line>& TextField::lines() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  EnsureLaidOut();
  return lines_;
}

const std::vector<size_t>& TextField::glyph_offsets() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  EnsureLaidOut();
  return glyphOffsets_;
}

// Glyph 0 stands for the start of the text and an index past the last for its end, even if
// characters without a glyph lie there. With offsets {0, 1, 3} and 4 units of text, glyph 2 gives
// 3 and glyph 3 gives 4.
size_t TextField::OffsetOfGlyph(size_t glyph) const {
  if (glyph == 0) return 0;
  if (glyph >= glyphOffsets_.size()) return text().size();
  return glyphOffsets_[glyph];
}

// Needs strictly increasing offsets. For {0, 1, 3}, offsets 2 and 3 both give 2, as unit 2 has no
// glyph, and 4 gives 3.
size_t TextField::GlyphOfOffset(size_t offset) const {
  // The glyphs whose characters start before the offset.
  return static_cast<size_t>(std::lower_bound(glyphOffsets_.begin(), glyphOffsets_.end(), offset) -
                             glyphOffsets_.begin());
}

// ---- Layout ----

void TextField::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  lines_.clear();
  run_.Clear();
  glyphOffsets_.clear();
  // Cleared before the font is known: without a font the lines stay empty, and the readers get by
  // with that instead of trying a layout again at each call.
  stale_ = false;
  TSRect bounds = GetBounds();
  laidOutWidth_ = bounds.size.w;

  std::string utf8;
  std::vector<size_t> byte_offsets;
  ToUtf8WithOffsets(text(), &utf8, &byte_offsets);
  GlyphFont* font = GlyphFont::Acquire(fontSpec_);
  if (font == nullptr) return;

  vistrama_layout::Span root;
  auto* node = new vistrama_layout::Text;
  node->text_ = utf8;
  root.AddChild(node);
  vistrama_layout::BuildTextRuns(root);
  FontMeasurementRenderContext measure(font);
  vistrama_layout::LayoutContext context(&measure);
  vistrama_layout::TextFlowCursor cursor(root.runs_.get());
  vistrama_layout::TextBoxRendering box;
  TSSize used;
  // A single-line field is laid out at a fixed width in place of its own, so its size does not
  // wrap the text.
  const float width = multiline_ ? bounds.size.w - 2.0f * inset_ : kUnwrappedWidth;
  vistrama_layout::ComputeTextLayout(context, {width, kMaxLayoutHeight}, nullptr, &root, cursor,
                                     used, box);

  const std::string& flow = root.flowText_;
  float y = inset_;
  for (const vistrama_layout::LineRendering* line_box : box.lines_) {
    Line line;
    line.y = y;
    line.height = line_box->advance_;
    line.firstGlyph = glyphOffsets_.size();
    for (const vistrama_layout::LineItem* item : line_box->items_) {
      // Only the flow's own text: embedded nodes and the shared ellipsis
      // have no characters of the field.
      if (item->segment == nullptr || item->segment->text != &flow || item->embedded) continue;
      const size_t end = std::min(item->end, flow.size());
      const size_t before = run_.placements().size();
      const FontSpec* spec = item->fontSpec != nullptr ? item->fontSpec : &fontSpec_;
      font->LayoutText(flow, item->start, end, TSPoint{item->x, y + item->y}, fontSpec_.color,
                       spec->underline, spec->lineThrough, nullptr, &run_);
      // The characters that got a glyph, in the font's own order of
      // decoding and skipping.
      const char* pos = flow.data() + std::min(item->start, end);
      const char* const stop = flow.data() + end;
      while (pos < stop) {
        const size_t at = static_cast<size_t>(pos - flow.data());
        uint32_t c = 0;
        if (DecodeUtf8(&pos, stop, &c) != kUtf8Ok) break;
        if (font->GetGlyph(DrawnCodePoint(c), true) != nullptr) {
          // at counts bytes of flow, and byte_offsets turns it into a UTF-16 offset; the clamp
          // falls back on the end entry.
          glyphOffsets_.push_back(byte_offsets[std::min(at, byte_offsets.size() - 1)]);
        }
      }
      // Both walks should agree; if they ever do not, keep the two lists the
      // same length so that no index runs past either.
      const size_t added = run_.placements().size() - before;
      // With firstGlyph 5, 2 stops so far and 3 new placements, 10 offsets are expected by now;
      // surplus ones are dropped and lacking ones repeat the last.
      const size_t expected = line.firstGlyph + line.stops.size() + added;
      while (glyphOffsets_.size() > expected) glyphOffsets_.pop_back();
      while (glyphOffsets_.size() < expected) {
        glyphOffsets_.push_back(glyphOffsets_.empty() ? 0 : glyphOffsets_.back());
      }
      for (size_t i = before; i < run_.placements().size(); ++i) {
        const GlyphPlacement& p = run_.placements()[i];
        const float x = p.x - p.glyph->xMin;
        if (!line.stops.empty()) {
          CaretStop& last = line.stops.back();
          // The next glyph's position replaces the advance as the width, which takes in any
          // spacing between the two: a stop at 10 with advance 7 and middle 13.5 gets width 8 and
          // middle 14 when the next is at 18. The last stop of a line keeps its advance.
          last.width = x - last.x;
          last.middle = last.x + last.width * 0.5f;
        }
        line.stops.push_back(CaretStop{x, p.glyph->advance, x + p.glyph->advance * 0.5f});
      }
    }
    y += line.height;
    lines_.push_back(std::move(line));
  }
  // Equal offsets can only come from the mismatch guard: keep them strictly
  // increasing for the searches.
  for (size_t i = 1; i < glyphOffsets_.size(); ++i) {
    // {4, 4, 5} becomes {4, 5, 6}: each entry is raised to at least one more than the one before
    // it, already corrected.
    glyphOffsets_[i] = std::max(glyphOffsets_[i], glyphOffsets_[i - 1] + 1);
  }
  // When the layout made no line, one is still needed, so that the caret has a height and the
  // field does not shrink to its insets. The font is asked before it is released.
  if (lines_.empty()) lines_.push_back(Line{0.0f, font->line_height(), 0, {}});
  font->Release();

  const Line& last = lines_.back();
  bounds.size.h = 2.0f * inset_ + last.y + last.height;
  // Only the height differs from the bounds read above, so laidOutWidth_ stays right and
  // EnsureLaidOut does not lay out again.
  SetBounds(bounds);
  if (focused_) RestartBlink();
}

// ---- Positions ----

size_t TextField::HitTest(const TSPoint& p) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  EnsureLaidOut();
  if (lines_.empty()) return 0;
  // Points below the last line fall on it, and points above the first take the first, whose bottom
  // is already below them.
  const Line* line = &lines_.back();
  for (const Line& l : lines_) {
    if (l.y + l.height > p.y) {
      line = &l;
      break;
    }
  }
  size_t count = 0;
  for (const CaretStop& stop : line->stops) {
    // Passing a glyph's middle puts the caret behind it: with middles 5, 15 and 25, x = 16 counts
    // 2. The result is the number of glyphs before the caret, not the glyph under the point.
    if (stop.middle <= p.x) ++count;
  }
  return line->firstGlyph + count;
}

void TextField::LocateIndex(size_t index, size_t* line, size_t* offset) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  EnsureLaidOut();
  *line = 0;
  *offset = 0;
  if (lines_.empty()) return;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& l = lines_[i];
    // Take lines starting at glyphs 0 and 5 with 5 and 3 stops: index 5 is the start of the second
    // line, not the end of the first, and index 8 matches none and goes to the end of the last
    // line.
    if (index >= l.firstGlyph && index < l.firstGlyph + l.stops.size()) {
      *line = i;
      *offset = index - l.firstGlyph;
      return;
    }
  }
  *line = lines_.size() - 1;
  *offset = lines_.back().stops.size();
}

void TextField::CaretPoint(size_t line_index, size_t offset, TSPoint* point, float* height) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  EnsureLaidOut();
  *point = TSPoint{};
  *height = 0.0f;
  if (line_index >= lines_.size()) return;
  const Line& line = lines_[line_index];
  float x = 0.0f;
  if (offset < line.stops.size()) {
    x = line.stops[offset].x;
  } else if (!line.stops.empty()) {
    // Past the last glyph the caret stands at its right edge; on a line without glyphs x stays 0.
    x = line.stops.back().x + line.stops.back().width;
  }
  *point = TSPoint{x, line.y};
  *height = line.height;
}

// ---- Drawing ----

void TextField::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Comes before the bounds are read, since Layout can change their height.
  EnsureLaidOut();
  const TSRect bounds = GetBounds();
  const TSRect inner{{bounds.origin.x + inset_, bounds.origin.y + inset_},
                     {bounds.size.w - 2.0f * inset_, bounds.size.h - 2.0f * inset_}};
  window->SetColor(kInnerColor);
  window->FillQuad(Quad::FromRect(inner));
  if (HasKeyboardFocus()) {
    window->SetAlpha(1.0f);
    window->DrawNinePartImage(
        TSRect{{inner.origin.x - kFocusBorderOutset, inner.origin.y - kFocusBorderOutset},
               {inner.size.w + 2 * kFocusBorderOutset, inner.size.h + 2 * kFocusBorderOutset}},
        focusBorder_);
  }
  const size_t anchor = GlyphOfOffset(anchor_offset());
  const size_t caret = GlyphOfOffset(caret_offset());
  // Glyph positions are compared, not offsets, so a selection that covers only characters without
  // glyphs shows as a caret.
  if (anchor == caret) {
    size_t line = 0, offset = 0;
    LocateIndex(caret, &line, &offset);
    TSPoint p;
    float h = 0.0f;
    CaretPoint(line, offset, &p, &h);
    TSColor colour = fontSpec_.color;
    colour.a = caretBlink_.GetCurrent();
    window->SetColor(colour);
    window->FillQuad(Quad::FromRect(TSRect{{std::floor(p.x), p.y}, {1.0f, h}}));
  } else {
    size_t start_line = 0, start_offset = 0, end_line = 0, end_offset = 0;
    LocateIndex(std::min(anchor, caret), &start_line, &start_offset);
    LocateIndex(std::max(anchor, caret), &end_line, &end_offset);
    TSPoint s, e;
    float sh = 0.0f, eh = 0.0f;
    CaretPoint(start_line, start_offset, &s, &sh);
    CaretPoint(end_line, end_offset, &e, &eh);
    window->SetColor(selectionColor_);
    const float w = bounds.size.w;
    if (start_line == end_line) {
      window->FillQuad(Quad::FromRect(TSRect{s, {e.x - s.x, sh}}));
    } else {
      window->FillQuad(Quad::FromRect(TSRect{s, {w - s.x, sh}}));
      if (end_line > start_line + 1) {
        window->FillQuad(Quad::FromRect(TSRect{{0.0f, s.y + sh}, {w, e.y - (s.y + sh)}}));
      }
      window->FillQuad(Quad::FromRect(TSRect{{0.0f, e.y}, {e.x, eh}}));
    }
  }
  window->SetAlpha(1.0f);
  run_.Draw(window);
}

// ---- Focus ----

void TextField::Update(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!focused_) return;
  caretBlink_.GetProgress();
  // A finished fade starts over, so the caret blinks as long as focused_ is set, which also costs
  // a redraw per update.
  if (!caretBlink_.IsRunning()) RestartBlink();
  window->SetNeedsRedraw();
}

bool TextField::AcceptFocus() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!editable_ || IsHidden()) return false;
  focused_ = true;
  RestartBlink();
  RequestRedraw();
  return true;
}

bool TextField::ResignFocus() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  focused_ = false;
  caretBlink_.SetTarget(0.0f, false, 0.0f);
  RequestRedraw();
  return true;
}

// ---- Mouse ----

void TextField::OnMouseEnter() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if ((editable_ || selectable()) && GetWindow() != nullptr) GetWindow()->SetCursor(1);
}

void TextField::OnMouseLeave() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if ((editable_ || selectable()) && GetWindow() != nullptr) GetWindow()->SetCursor(0);
}

bool TextField::OnMouseDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSPoint p = WindowToLocal(event.location);
  const size_t glyph = HitTest(p);
  // Without Shift both ends go to the click, and OnMouseDrag then extends from there. Read-only
  // fields get here too: only the focus depends on editable_.
  MoveCaret(glyph, model_.ExtendsSelection(event.modFlags));
  preferredX_ = p.x;
  if (editable_) SetFocused(true);
  return model_.selectable();
}

void TextField::OnMouseDrag(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  MoveCaret(HitTest(WindowToLocal(event.location)), true);
}

void TextField::OnMouseUp(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (event.clickCount == 2) {
    std::printf("TextField double-click\n");
  } else if (event.clickCount == 3) {
    std::printf("TextField triple-click\n");
  }
  std::fflush(stdout);
}

// ---- Keys and editing ----

void TextField::MoveCaret(size_t glyph, bool extend) {
  EnsureLaidOut();
  model_.MoveCaret(static_cast<int>(OffsetOfGlyph(glyph)), extend);
}

bool TextField::OnKeyDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  EnsureLaidOut();
  switch (event.character) {
    case kKeyLeft:
    case kKeyRight: {
      // By the laid-out glyphs: a character without one is no stop.
      const size_t caret = GlyphOfOffset(caret_offset());
      const bool left = event.character == kKeyLeft;
      if (left ? caret == 0 : caret >= glyphOffsets_.size()) return true;
      preferredX_ = -1.0f;
      // Moving by glyph and not by offset skips characters without one: with glyph offsets {0, 1,
      // 3}, Right from offset 1 goes to 3.
      MoveCaret(left ? caret - 1 : caret + 1, model_.ExtendsSelection(event.modFlags));
      return true;
    }
    case kKeyHome:
    case kKeyEnd:
      preferredX_ = -1.0f;
      break;
    case kKeyWordLeft:
    case kKeyWordRight:
      if (!text().empty()) preferredX_ = -1.0f;
      break;
    case kKeyReturn:
      InsertText(string16(1, char16{10}));
      return true;
    default:
      break;
  }
  // Every key is the field's; only a delete that found nothing to delete in
  // a text is left to others.
  if (model_.HandleKey(event.character, event.modFlags) ==
      TextEditModel::KeyResult::kNothingToDelete) {
    // False for Backspace at the start of a text that has characters, true in an empty one.
    return text().empty();
  }
  return true;
}

void TextField::OnTextInput(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  InsertText(string16(1, static_cast<char16>(event.character)));
}

}  // namespace tesselo
