#include "core/layout/text_layout.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/layout/layout_context.h"
#include "core/layout/node.h"
#include "core/layout/render_context.h"
#include "core/layout/style.h"
#include "core/layout/style_values.h"
#include "core/layout/text_nodes.h"

namespace vistrama_layout {

using tesselo::FontSpec;
using tesselo::TSRect;
using tesselo::TSSize;

namespace {

constexpr float kTolerance = 0.001f;
// How far a piece may overhang the line before it counts as not fitting.
constexpr float kFitTolerance = 0.003f;
constexpr float kEmbeddedRoom = 1000000.0f;

struct Measured {
  TSSize size;
  float descent = 0.0f;
  float lineHeight = 0.0f;
};

// A context that cannot measure leaves the zeros: the piece takes no room.
Measured MeasureBytes(LayoutContext& context, const std::string& text, size_t begin, size_t end,
                      const FontSpec* font) {
  Measured out;
  if (RenderContext* render = context.render_context()) {
    render->MeasureText(text, begin, end, font, &out.size, &out.descent, &out.lineHeight);
  }
  return out;
}

// The offsets where the UTF-8 characters of text[begin, end) start, and end.
std::vector<size_t> CharacterBoundaries(const std::string& text, size_t begin, size_t end) {
  std::vector<size_t> bounds;
  for (size_t i = begin; i < end; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) bounds.push_back(i);
  }
  bounds.push_back(end);
  return bounds;
}

// Lets the render context keep its fonts for a whole layout of lines.
class TextMeasurementScope {
 public:
  explicit TextMeasurementScope(RenderContext* render) : render_(render) {
    if (render_) render_->BeginTextMeasurement();
  }
  ~TextMeasurementScope() {
    if (render_) render_->EndTextMeasurement();
  }
  TextMeasurementScope(const TextMeasurementScope&) = delete;
  TextMeasurementScope& operator=(const TextMeasurementScope&) = delete;

 private:
  RenderContext* render_;
};

// Whether two copies of a cursor read on from the same place.
bool SamePosition(const TextFlowCursor& a, const TextFlowCursor& b) {
  if (a.run != b.run || a.inRun != b.inRun || a.pending != b.pending ||
      a.pendingStart != b.pendingStart || a.pushedBack != b.pushedBack) {
    return false;
  }
  return !a.inRun || a.segment == b.segment;
}

}  // namespace

namespace {

// MergeFontSpecs into an existing FontSpec, which must hold the defaults.
void MergeFontSpecsInto(const FontSpec& base, const FontSpec& over, FontSpec* out) {
#define VISTRAMA_MERGE(flag, ...) \
  if (over.flag) {                \
    out->flag = true;             \
    __VA_ARGS__(over);            \
  } else if (base.flag) {         \
    out->flag = true;             \
    __VA_ARGS__(base);            \
  }
  auto family = [out](const FontSpec& s) { out->family = s.family; };
  auto bold = [out](const FontSpec& s) { out->bold = s.bold; };
  auto italic = [out](const FontSpec& s) { out->italic = s.italic; };
  auto underline = [out](const FontSpec& s) { out->underline = s.underline; };
  auto hover_underline = [out](const FontSpec& s) { out->hoverUnderline = s.hoverUnderline; };
  auto clicked_underline = [out](const FontSpec& s) { out->clickedUnderline = s.clickedUnderline; };
  auto line_through = [out](const FontSpec& s) { out->lineThrough = s.lineThrough; };
  auto size = [out](const FontSpec& s) { out->size = s.size; };
  auto color = [out](const FontSpec& s) { out->color = s.color; };
  auto hover_color = [out](const FontSpec& s) { out->hoverColor = s.hoverColor; };
  auto clicked_color = [out](const FontSpec& s) { out->clickedColor = s.clickedColor; };
  VISTRAMA_MERGE(hasFamily, family)
  VISTRAMA_MERGE(hasWeight, bold)
  VISTRAMA_MERGE(hasStyle, italic)
  VISTRAMA_MERGE(hasUnderline, underline)
  VISTRAMA_MERGE(hasHoverUnderline, hover_underline)
  VISTRAMA_MERGE(hasClickedUnderline, clicked_underline)
  VISTRAMA_MERGE(hasLineThrough, line_through)
  VISTRAMA_MERGE(hasSize, size)
  VISTRAMA_MERGE(hasColor, color)
  VISTRAMA_MERGE(hasHoverColor, hover_color)
  VISTRAMA_MERGE(hasClickedColor, clicked_color)
#undef VISTRAMA_MERGE
}

}  // namespace

FontSpec* MergeFontSpecs(const FontSpec& base, const FontSpec& over) {
  auto* out = new FontSpec;
  MergeFontSpecsInto(base, over, out);
  return out;
}

bool FindExclusionOverlap(ExclusionInterval span, const std::vector<ExclusionInterval>* intervals,
                          ExclusionInterval& hit) {
  if (!intervals) return false;
  const float l = span.first;
  const float r = span.second;
  auto inside = [l, r](float v) { return v > l - kTolerance && v < r + kTolerance; };
  for (const ExclusionInterval& interval : *intervals) {
    const float a = interval.first;
    const float b = interval.second;
    if (inside(a) || inside(b) || (a < l + kTolerance && b > r - kTolerance)) {
      hit = {a - 0.002f, b + 0.002f};
      return true;
    }
  }
  return false;
}

void ComputeLineExclusions(const TSRect& band, const std::vector<TSRect>& occluders,
                           std::vector<ExclusionInterval>& out) {
  for (const TSRect& rect : occluders) {
    const float left = std::max(band.origin.x, rect.origin.x);
    const float right = std::min(band.origin.x + band.size.w, rect.origin.x + rect.size.w);
    const float top = std::max(band.origin.y, rect.origin.y);
    const float bottom = std::min(band.origin.y + band.size.h, rect.origin.y + rect.size.h);
    if (left < right && top < bottom) out.emplace_back(left, right);
  }
}

void AlignTextLine(LineRendering& line, int alignment,
                   const std::vector<ExclusionInterval>* exclusions) {
  if (alignment < kTextAlignCenter || alignment > kTextAlignJustify || line.slack_ < 0) return;
  std::vector<LineItem*>& items = line.items_;
  auto is_space = [](const LineItem* item) { return item->segment && item->segment->isSpace; };
  const int spaces = static_cast<int>(std::count_if(items.begin(), items.end(), is_space));
  float shift = line.slack_;
  float extra = 0.0f;
  if (alignment == kTextAlignCenter) {
    shift = line.slack_ * 0.5f;
  } else if (alignment == kTextAlignJustify) {
    if (line.lastLine_ || spaces == 0) return;
    extra = line.slack_ / static_cast<float>(spaces);
    if (extra > line.advance_) {
      // Each gap grows by at most one line advance; the rest stays at the end.
      extra = line.advance_;
      shift = line.advance_ * static_cast<float>(spaces);
    }
  }
  for (size_t i = items.size(); i-- > 0 && shift > 0;) {
    LineItem& item = *items[i];
    if (is_space(&item)) {
      item.x += shift - extra;
      item.width += extra;
      shift -= extra;
      continue;
    }
    float left = item.x + shift;
    if (exclusions) {
      ExclusionInterval hit;
      while (left >= 0 && FindExclusionOverlap({left, left + item.width}, exclusions, hit)) {
        left = hit.first - item.width;
      }
      shift = left - item.x;
      // Moving left would run into the items before it: it stays.
      if (shift <= 0) break;
      if (extra > 0) {
        const int before =
            static_cast<int>(std::count_if(items.begin(), items.begin() + i, is_space));
        extra = before > 0 ? shift / static_cast<float>(before) : 0.0f;
      }
    }
    item.x = left;
  }
}

namespace {

// Hands back the word being placed: its joined pieces already on the line,
// last first, so the next line reads them in order; then drops a space
// before it. Returns the right edge of the last item kept.
float HandBackWord(TextFlowCursor& cursor, LineRendering& line, TextSegment* segment, size_t start,
                   int joined_pieces) {
  cursor.PushBack(segment, start);
  for (; joined_pieces > 0; --joined_pieces) {
    LineItem* item = line.LastItem();
    if (!item || !item->segment || !item->segment->joinsNext) break;
    cursor.PushBack(item->segment, item->start);
    line.PopItem();
  }
  LineItem* last = line.LastItem();
  if (last && last->segment && last->segment->isSpace) {
    line.PopItem();
    last = line.LastItem();
  }
  return last ? last->x + last->width : 0.0f;
}

// A distinct merged font of one layout, with what its lines need again and
// again.
struct LayoutFont {
  FontSpec spec;
  float boxLineHeight = 0.0f;  // the box's "line-height" for this font, else 0
  // The line's own copy of spec, for the line numbered copyLine.
  FontSpec* copy = nullptr;
  unsigned copyLine = 0;
};

// What a run's lines read from the styles: the same for every line of one
// layout, so it is looked up once per run.
struct RunStyle {
  size_t font = 0;  // the box's font merged with the run's, in LineStyles' fonts
  float paragraphSpacing = 0.0f;
  float lineHeight = 0.0f;  // "line-height" of the run's node, else the box's, else 0
};

// The styles one layout of lines reads: the box's, and each run's on first
// use.
class LineStyles {
 public:
  explicit LineStyles(const Node& style_node)
      : styleNode_(style_node),
        boxSpacing_(style_node.GetStyle("-vs-paragraph-spacing", true, kEmptyStyleValue)),
        boxSpacingLength_(ParseLength(boxSpacing_, 0.0f)) {
    GetFontSpec(style_node, &base_);
  }

  // Valid until the next call.
  const RunStyle& Of(const TextRun& run) {
    const size_t searched = std::min(added_, kKeptRuns);
    for (size_t i = 1; i <= searched; ++i) {
      auto& [kept_run, kept_style] = runs_[(added_ - i) % kKeptRuns];
      if (kept_run == &run) return kept_style;
    }
    static const FontSpec kNoSpec;
    auto& [kept_run, style] = runs_[added_++ % kKeptRuns];
    kept_run = &run;
    merged_ = FontSpec();
    MergeFontSpecsInto(base_, run.fontSpec_ ? *run.fontSpec_ : kNoSpec, &merged_);
    style.font = FindFont(merged_);
    const LayoutFont& font = fonts_[style.font];
    const Node& node = *run.node_;
    const std::string& spacing = node.GetStyle("-vs-paragraph-spacing", true, boxSpacing_);
    style.paragraphSpacing =
        &spacing == &boxSpacing_ ? boxSpacingLength_ : ParseLength(spacing, 0.0f);
    style.lineHeight = GetLineHeight(node, font.spec, font.boxLineHeight);
    return style;
  }

  // Starts a new line: fonts are copied into it afresh.
  void BeginLine() { ++line_; }

  // The current line's own copy of a font: items of runs with the same
  // merged font share one.
  FontSpec* LineCopy(size_t font, LineRendering& line) {
    LayoutFont& entry = fonts_[font];
    if (entry.copy && entry.copyLine == line_) return entry.copy;
    entry.copy = nullptr;
    for (size_t i = line.fontSpecs_.size(); i-- > 0 && !entry.copy;) {
      if (*line.fontSpecs_[i] == entry.spec) entry.copy = line.fontSpecs_[i];
    }
    if (!entry.copy) entry.copy = line.fontSpecs_.emplace_back(new FontSpec(entry.spec));
    entry.copyLine = line_;
    return entry.copy;
  }

  // Bytes begin..end of text in a font, measured once per layout: words and
  // spaces recur in most text, and a look-up costs far less than a measure.
  // text must outlive the layout.
  Measured Piece(size_t font, LayoutContext& context, const std::string& text, size_t begin,
                 size_t end) {
    const std::string_view bytes = std::string_view(text).substr(begin, end - begin);
    if (pieces_.empty()) pieces_.resize(kFirstPieceSlots);
    size_t slot = PieceHash(font, bytes) & (pieces_.size() - 1);
    for (; pieces_[slot].known; slot = (slot + 1) & (pieces_.size() - 1)) {
      if (pieces_[slot].font == font && pieces_[slot].bytes == bytes) return pieces_[slot].measured;
    }
    const Measured measured = MeasureBytes(context, text, begin, end, &fonts_[font].spec);
    if (piecesKnown_ < kMostPieces) {
      pieces_[slot] = {true, font, bytes, measured};
      // At most half full, so every search ends at a free slot.
      if (++piecesKnown_ * 2 > pieces_.size()) GrowPieces();
    }
    return measured;
  }

 private:
  struct KnownPiece {
    bool known = false;
    size_t font = 0;
    std::string_view bytes;
    Measured measured;
  };
  static constexpr size_t kFirstPieceSlots = 64;
  static constexpr size_t kMostPieces = 4096;

  static size_t PieceHash(size_t font, std::string_view bytes) {
    uint64_t hash = 14695981039346656037ull ^ font;
    for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return static_cast<size_t>(hash ^ (hash >> 29));
  }

  void GrowPieces() {
    std::vector<KnownPiece> old(pieces_.size() * 2);
    old.swap(pieces_);
    for (const KnownPiece& piece : old) {
      if (!piece.known) continue;
      size_t slot = PieceHash(piece.font, piece.bytes) & (pieces_.size() - 1);
      while (pieces_[slot].known) slot = (slot + 1) & (pieces_.size() - 1);
      pieces_[slot] = piece;
    }
  }

  size_t FindFont(const FontSpec& spec) {
    for (size_t i = fonts_.size(); i-- > 0;) {
      // The size and weight tell most fonts apart before the family is read.
      const FontSpec& known = fonts_[i].spec;
      if (known.size == spec.size && known.bold == spec.bold && known == spec) return i;
    }
    LayoutFont& font = fonts_.emplace_back();
    font.spec = spec;
    font.boxLineHeight = GetLineHeight(styleNode_, font.spec, 0.0f);
    return fonts_.size() - 1;
  }

  // Runs are read in flow order, going back only to the few handed back: the
  // last ones are kept, and one read again after them is looked up again.
  static constexpr size_t kKeptRuns = 16;

  const Node& styleNode_;
  const std::string& boxSpacing_;
  const float boxSpacingLength_;
  FontSpec base_;
  FontSpec merged_;  // scratch for Of
  std::array<std::pair<const TextRun*, RunStyle>, kKeptRuns> runs_{};
  size_t added_ = 0;                // runs looked up so far
  std::vector<KnownPiece> pieces_;  // open addressing; a power of two slots
  size_t piecesKnown_ = 0;
  std::vector<LayoutFont> fonts_;
  unsigned line_ = 0;
};

void LayOutLine(float width, LayoutContext& context,
                const std::vector<ExclusionInterval>* exclusions, LineStyles& styles,
                TextFlowCursor& cursor, LineRendering& line, bool& pushed_by_exclusion) {
  FontSpec* current = nullptr;  // the line's FontSpec of the run being read
  size_t current_font = 0;      // its index in styles
  styles.BeginLine();
  line.width_ = 0.0f;
  line.contentHeight_ = 0.0f;
  pushed_by_exclusion = false;
  float ascent = 0.0f;
  float largest_line_height = 0.0f;
  float largest_embedded = 0.0f;
  float last_word_end = 0.0f;
  float paragraph_spacing = 0.0f;
  bool word_placed = false;
  int joined_pieces = 0;
  const TextRun* previous_run = nullptr;
  bool ended_by_break = false;

  TextRun* run = nullptr;
  TextSegment* segment = nullptr;
  size_t start = 0;
  while (cursor.Next(run, segment, start)) {
    if (run != previous_run) {
      previous_run = run;
      const RunStyle& style = styles.Of(*run);
      paragraph_spacing = style.paragraphSpacing;
      current_font = style.font;
      current = styles.LineCopy(current_font, line);
      largest_line_height = std::max(largest_line_height, style.lineHeight);
    }

    if (segment) {
      const std::string& text = *segment->text;
      if (text.size() == 1 && text[0] == '\n') continue;
      Node* embedded = run->node_->GetEmbeddedNode();
      TSSize size;
      float descent = 0.0f;
      float height = 0.0f;
      size_t end = segment->end;
      if (embedded) {
        LayoutContext child(&context);
        LayoutBounds bounds;
        bounds.maximum.size = {kEmbeddedRoom, kEmbeddedRoom};
        LayoutMetrics metrics;
        child.Measure(embedded, bounds, metrics);
        size = metrics.preferred;
        descent =
            ParseLength(embedded->GetStyle("-vs-baseline-height", false, kEmptyStyleValue), 0.0f);
        height = size.h;
        largest_embedded = std::max(largest_embedded, height);
      } else {
        const Measured measured = styles.Piece(current_font, context, text, start, end);
        size = measured.size;
        height = measured.lineHeight;
        descent = measured.descent;
      }

      float left = line.width_;
      if (exclusions) {
        ExclusionInterval hit;
        while (FindExclusionOverlap({left, left + size.w}, exclusions, hit) &&
               left + size.w <= width) {
          pushed_by_exclusion = true;
          left = hit.second;
        }
      }

      if (left + size.w > width + kFitTolerance && !segment->isSpace) {
        // A joined word that began the line is cut like any long word.
        if (embedded || word_placed || pushed_by_exclusion) {
          // An embedded node that does not fit after the start of a word
          // that began the line goes alone; the word's start stays.
          last_word_end = HandBackWord(cursor, line, segment, start,
                                       word_placed || pushed_by_exclusion ? joined_pieces : 0);
          line.width_ = last_word_end;
          break;
        }
        // One word longer than the line: the longest prefix of whole
        // characters that fits; the rest starts the next line.
        const std::vector<size_t> bounds = CharacterBoundaries(*segment->text, start, end);
        size_t fits = 0;  // index into bounds of the longest fitting prefix
        size_t low = 1;
        size_t high = bounds.size() - 1;  // the whole range does not fit
        while (low < high) {
          const size_t mid = (low + high) / 2;
          const Measured measured =
              MeasureBytes(context, *segment->text, start, bounds[mid], current);
          if (line.width_ + measured.size.w <= width + kFitTolerance) {
            fits = mid;
            low = mid + 1;
          } else {
            high = mid;
          }
        }
        end = bounds[fits];
        const Measured measured = MeasureBytes(context, *segment->text, start, end, current);
        size = measured.size;
        if (end == start) size.w = 0.0f;
        left = line.width_;
        cursor.pending = segment;
        cursor.pendingStart = end;
      }

      auto* item = new LineItem;
      item->segment = segment;
      item->embedded = embedded;
      item->start = start;
      item->end = embedded ? segment->end : end;
      item->fontSpec = current;
      item->width = size.w;
      item->height = height;
      item->descent = descent;
      item->x = left;
      item->linkActions = run->linkActions_;
      line.items_.push_back(item);

      if (segment->joinsNext) {
        ++joined_pieces;
      } else {
        if (!segment->isSpace) word_placed = true;
        joined_pieces = 0;
      }
      ascent = std::max(ascent, height - descent);
      const float right = left + size.w;
      if (!segment->isSpace) last_word_end = right;
      line.width_ = right;
      if (cursor.pending) break;
      continue;
    }

    // The end of a run: a paragraph start ends a line holding text; a break
    // ends any line.
    if ((run->paragraphStart_ && line.width_ > kTolerance) || run->breakAfter_) {
      if (!run->node_->IsParagraph()) paragraph_spacing = 0.0f;
      if (line.items_.empty()) {
        // Kept for the process: measuring workers may still lay out at exit.
        static const std::string& kSpace = *new std::string(" ");
        line.contentHeight_ = styles.Piece(current_font, context, kSpace, 0, 1).lineHeight;
      }
      ended_by_break = true;
      break;
    }
  }

  float content_height = line.contentHeight_;
  for (LineItem* item : line.items_) {
    item->y = ascent + item->descent - item->height;
    content_height = std::max(content_height, item->y + item->height);
  }
  line.contentHeight_ = content_height;
  if (ended_by_break) {
    line.lastLine_ = true;
  } else {
    line.lastLine_ = !cursor.HasMore();
    paragraph_spacing = 0.0f;
  }
  line.slack_ = width - last_word_end;
  const float height = largest_line_height > kTolerance ? largest_line_height : line.contentHeight_;
  line.advance_ = std::max(height + paragraph_spacing, largest_embedded);
}

}  // namespace

void LayoutTextLine(float width, LayoutContext& context,
                    const std::vector<ExclusionInterval>* exclusions, const Node* style_node,
                    TextFlowCursor& cursor, LineRendering& line, bool& pushed_by_exclusion) {
  LineStyles styles(*style_node);
  LayOutLine(width, context, exclusions, styles, cursor, line, pushed_by_exclusion);
}

void ComputeTextLayout(LayoutContext& context, const TSSize& available,
                       const std::vector<TSRect>* occluders, const Node* style_node,
                       TextFlowCursor& cursor, TSSize& used, TextBoxRendering& box) {
  used = {0.0f, 0.0f};
  const TextMeasurementScope measuring(context.render_context());
  LineStyles styles(*style_node);
  TextFlowCursor saved = cursor;
  size_t expected_items = 16;
  const int alignment =
      context.mode() == kLayoutModeShrinkWidth
          ? kTextAlignLeft
          : ParseTextAlign(style_node->GetStyle("text-align", false, kEmptyStyleValue),
                           kTextAlignLeft);
  while (cursor.HasMore()) {
    std::vector<ExclusionInterval> exclusions;
    if (occluders) {
      TextFlowCursor trial = cursor;
      LineRendering scratch;
      bool pushed = false;
      LayOutLine(available.w, context, nullptr, styles, trial, scratch, pushed);
      const TSRect band{{0.0f, used.h}, {available.w, scratch.advance_}};
      ComputeLineExclusions(band, *occluders, exclusions);
    }
    const TextFlowCursor before = cursor;
    auto line = std::make_unique<LineRendering>();
    // Room for about as many items as the line before: no regrowing.
    line->items_.reserve(expected_items);
    line->fontSpecs_.reserve(4);
    bool pushed = false;
    LayOutLine(available.w, context, occluders ? &exclusions : nullptr, styles, cursor, *line,
               pushed);
    // A line fully blocked by exclusions moves the next attempt one unit
    // down. The unit goes into the line's advance, where the line tops are
    // summed from, so the lines below are drawn where they were laid out.
    const bool blocked = line->items_.empty() && pushed;
    if (blocked) line->advance_ += 1.0f;
    if (used.h + line->advance_ > available.h + kTolerance) break;
    // A line that took nothing, placed nothing and moved nothing down would
    // repeat for ever (an embedded node wider than the box, with no height).
    if (!blocked && line->advance_ <= kTolerance && SamePosition(before, cursor)) break;
    expected_items = line->items_.size() + 8;
    used.w = std::max(used.w, line->width_);
    used.h += line->advance_;
    saved = cursor;
    LineRendering& kept = *line;
    box.lines_.push_back(line.release());
    if (alignment != kTextAlignLeft) {
      AlignTextLine(kept, alignment, occluders ? &exclusions : nullptr);
    }
  }
  cursor = saved;
}

}  // namespace vistrama_layout
