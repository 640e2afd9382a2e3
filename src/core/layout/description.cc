/*
 * Lays out a box of text and draws it. Layout breaks the text into lines, works out the sizes it
 * reports, cuts what does not fit and hands the lines to the context; Render fetches them from the
 * same context, so it draws nothing until Layout has run there. Boxes that share a flow read it
 * through one cursor held by the context, so each must be laid out after the box before it. Nodes
 * embedded in the text get their places in Layout, and Render passes over them.
 */
#include "core/layout/description.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/layout/layout_context.h"
#include "core/layout/render_context.h"
#include "core/layout/style_values.h"
#include "core/layout/text_box_rendering.h"
#include "core/layout/text_layout.h"
#include "core/layout/text_nodes.h"

namespace vistrama_layout {

using tesselo::TSRect;
using tesselo::TSSize;

namespace {

constexpr float kTolerance = 0.001f;
constexpr float kNoLimit = 1000000.0f;

// The lines a description shows: only the first without wrapping.
size_t ShownLines(const TextBoxRendering& box, bool nowrap) {
  // Under nowrap the further lines stay in the box unseen: their number is how Layout learns that
  // text was left over.
  return nowrap ? std::min<size_t>(box.lines_.size(), 1) : box.lines_.size();
}

// Ends line with the ellipsis: after the last item that leaves room for it,
// or in that item's place; items that leave no room are removed.
void AppendEllipsis(LayoutContext& context, LineRendering& line, float room_width, float limit,
                    bool only_line_shown, LayoutMetrics& metrics) {
  const SharedEllipsis& ellipsis = GetSharedEllipsis();
  RenderContext* render = context.render_context();
  while (LineItem* item = line.LastItem()) {
    TSSize size;
    float descent = 0.0f;
    float line_height = 0.0f;
    // Measured again for each item, because the ellipsis takes the font of the item it follows or
    // replaces. Without a render context its size stays zero.
    if (render) {
      render->MeasureText(ellipsis.text, 0, ellipsis.text.size(), item->fontSpec, &size, &descent,
                          &line_height);
    }
    const float right = item->x + item->width;
    // On the item's baseline.
    const float y = item->y + item->height - item->descent + descent - size.h;
    // In a room 100 wide, an ellipsis of 12 does not fit after an item that ends at 90, but it
    // fits in that item's place if the item starts at 80.
    if (size.w <= room_width - right + kTolerance && right + size.w <= limit + kTolerance) {
      auto* added = new LineItem;
      added->segment = const_cast<TextSegment*>(&ellipsis.segment);
      added->start = 0;
      added->end = ellipsis.text.size();
      added->fontSpec = item->fontSpec;
      added->width = size.w;
      added->height = size.h;
      added->descent = item->descent;
      added->x = right;
      added->y = y;
      line.items_.push_back(added);
      line.width_ += size.w;
      metrics.preferred.w = std::max(metrics.preferred.w, line.width_);
      metrics.size.w = std::max(metrics.size.w, line.width_);
      return;
    }
    const bool fits_in_place = size.w <= room_width - item->x + kTolerance;
    // The first item of a sole line is not replaced, so such a line does not turn into a bare
    // ellipsis.
    if (fits_in_place && !(only_line_shown && item == line.items_.front())) {
      item->segment = const_cast<TextSegment*>(&ellipsis.segment);
      // Makes the item plain text: Layout would otherwise still place the embedded node, and
      // Render would skip the ellipsis.
      item->embedded = nullptr;
      item->start = 0;
      item->end = ellipsis.text.size();
      item->width = size.w;
      item->height = size.h;
      item->y = y;
      return;
    }
    line.PopItem();
  }
}

}  // namespace

// Never freed, so line items can point to the segment for as long as they live. The segment points
// to the text beside it, so the object must stay at its address.
const SharedEllipsis& GetSharedEllipsis() {
  static const SharedEllipsis* const kEllipsis = [] {
    auto* ellipsis = new SharedEllipsis;
    ellipsis->text = "\xE2\x80\xA6";
    ellipsis->segment.text = &ellipsis->text;
    ellipsis->segment.start = 0;
    ellipsis->segment.end = ellipsis->text.size();
    return ellipsis;
  }();
  return *kEllipsis;
}

void Description::Layout(LayoutContext& context, const LayoutBounds& bounds,
                         LayoutMetrics& metrics) const {
  // Boxes of one flow take it up where the previous box stopped.
  TextFlowCursor own(GetPreparedRuns(flow_));
  TextFlowCursor* cursor = &own;
  // A lone box reads its text from the start with its own cursor. A chained box without a flow or
  // a cursor leaves the metrics untouched and stores no text box.
  if (previous_ || next_) {
    if (!flow_) return;
    cursor = context.GetFlowCursor(flow_);
    if (!cursor) return;
  }

  const TSRect& room = bounds.maximum;
  std::vector<TSRect> occluders;
  const std::string& group = *context.StyleOf(this).occlusionRef;
  if (!group.empty()) {
    if (const std::vector<TSRect>* rects = context.FindOcclusionGroup(group)) {
      occluders = *rects;
      for (TSRect& rect : occluders) {
        // The lines are laid out from the room's corner, so the copied rectangles move there too:
        // one at x 120 in a room that starts at 100 ends up at 20.
        rect.origin.x -= room.origin.x;
        rect.origin.y -= room.origin.y;
      }
    }
  }

  auto box = std::make_unique<TextBoxRendering>();
  TSSize used;
  ComputeTextLayout(context, room.size, occluders.empty() ? nullptr : &occluders, this, *cursor,
                    used, *box);

  const bool nowrap = GetStyle("white-space", false, kEmptyStyleValue) == "nowrap";
  if (nowrap && !box->lines_.empty()) used.h = box->lines_[0]->advance_;

  if (!next_) {
    // A flexible box may be squeezed to a height of 1; others ask for the full height of their
    // text.
    metrics.minimum = {used.w, flex_ != 0 ? 1.0f : used.h};
    metrics.preferred = used;
  } else {
    // The box takes what its parent gives; the rest flows on.
    metrics.minimum = metrics.preferred = {1.0f, 1.0f};
  }
  const bool expanding =
      (flex_ != 0 || GetStyle("-vs-text-box-expand", false, kEmptyStyleValue) == "true") &&
      context.mode() != kLayoutModeShrinkWidth;
  metrics.size = {expanding ? room.size.w : used.w, used.h};
  if (!nowrap && !next_) {
    TSSize wrap;
    for (const LineRendering* line : box->lines_) {
      // Item heights add up as if each item stood on a line of its own. With a minimum height of
      // 30 and two items of 12 per line, the first line gives 24, the second 48, and the third is
      // not looked at.
      if (wrap.h >= bounds.minimum.size.h) break;
      for (const LineItem* item : line->items_) {
        wrap.w = std::max(wrap.w, item->width);
        wrap.h += item->height;
      }
    }
    metrics.wrapMinimum = wrap;
  }
  if (!nowrap && metrics.minimum.w > bounds.minimum.size.w) {
    // Text that wraps can go down to the width of its widest item instead of that of its longest
    // line.
    metrics.minimum.w = metrics.wrapMinimum.w;
  }
  metrics.preferred.w = std::max(metrics.preferred.w, metrics.wrapMinimum.w);

  const bool ellipsis = GetStyle("-vs-text-truncate-mode", true, kEmptyStyleValue) == "ellipsis";
  // Only the last box of a flow can cut text, since the others pass the rest on to their
  // neighbour.
  const bool text_left = !next_ && (cursor->HasMore() || (nowrap && box->lines_.size() > 1));
  if (ellipsis && text_left && !box->lines_.empty()) {
    box->truncated_ = true;
    if (!nowrap && continuationControl_) {
      LayoutContext child(&context);
      child.set_mode(kLayoutModeShrinkHeight);
      LayoutBounds control_bounds;
      control_bounds.maximum.size = room.size;
      LayoutMetrics control;
      // Measured in a child context first, only to learn the control's size; the call on the real
      // context below gives it its place.
      child.Measure(continuationControl_, control_bounds, control);
      const TSSize control_size = control.size;
      float lines_height = 0.0f;
      for (const LineRendering* line : box->lines_) lines_height += line->advance_;
      // Lines give way to the control down to the first.
      while (true) {
        // In a room 100 high with five lines of 20, a control of 15 finds no space. Dropping one
        // line leaves 80, and the control goes in at 80. If it does not fit even under a single
        // line, it is not placed.
        if (control_size.h - kTolerance <= room.size.h - lines_height) {
          LayoutBounds place;
          place.maximum = {{room.origin.x, room.origin.y + lines_height}, control_size};
          LayoutMetrics placed;
          context.Measure(continuationControl_, place, placed);
          metrics.size.h += control_size.h;
          break;
        }
        if (box->lines_.size() <= 1) break;
        lines_height -= box->lines_.back()->advance_;
        box->PopLine();
      }
    }
    const size_t index = nowrap ? 0 : box->lines_.size() - 1;
    const size_t lines = box->lines_.size();
    // Keeps an appended ellipsis from making the last line wider than the line above it. Read
    // after the control has taken its lines, so it refers to the lines that remain.
    const float limit = nowrap || lines < 2 ? kNoLimit : box->lines_[lines - 2]->width_;
    AppendEllipsis(context, *box->lines_[index], room.size.w, limit, nowrap || lines == 1, metrics);
  }

  TextBoxRendering* const kept = box.release();
  // The context takes the box over here, and Render asks it for the box under this description.
  context.SetTextBox(this, kept);

  for (TSSize* size : {&metrics.minimum, &metrics.preferred, &metrics.size}) {
    // The room is applied last and wins over the minimum: a minimum of 50 in a room of 40 gives
    // 40.
    size->w = std::min(std::max(size->w, bounds.minimum.size.w), room.size.w);
    size->h = std::min(std::max(size->h, bounds.minimum.size.h), room.size.h);
  }

  // Embedded nodes are placed only now, because the control and the ellipsis may have removed or
  // replaced their items.
  float top = 0.0f;
  for (size_t i = 0; i < ShownLines(*kept, nowrap); ++i) {
    const LineRendering& line = *kept->lines_[i];
    for (const LineItem* item : line.items_) {
      if (!item->embedded) continue;
      LayoutBounds place;
      place.maximum = {{room.origin.x + item->x, room.origin.y + top + item->y},
                       {item->width, item->height}};
      LayoutMetrics placed;
      context.Measure(item->embedded, place, placed);
    }
    top += line.advance_;
  }
}

void Description::Render(LayoutContext& context, const TSRect& content_box) const {
  const TextBoxRendering* box = context.GetTextBox(this);
  RenderContext* render = context.render_context();
  if (!box || !render) return;
  // Must be the same test as in Layout, or Render would show lines whose embedded nodes were not
  // placed.
  const bool nowrap = GetStyle("white-space", false, kEmptyStyleValue) == "nowrap";
  render->BeginText(id_, content_box);
  float top = 0.0f;
  for (size_t i = 0; i < ShownLines(*box, nowrap); ++i) {
    const LineRendering& line = *box->lines_[i];
    for (const LineItem* item : line.items_) {
      if (item->embedded || !item->segment) continue;
      render->RenderTextRun({{item->x, top + item->y}, {item->width, item->height}}, item->fontSpec,
                            item->segment->text, item->start, item->end, item->linkActions);
    }
    top += line.advance_;
  }
  render->EndText();
}

void Description::Prepare(std::set<const Node*>* keys) const {
  Node::Prepare(keys);
  // The flow is the key under which Layout asks the context for the shared cursor; a lone box
  // needs none.
  if (flow_ && (previous_ || next_)) keys->insert(flow_);
}

}  // namespace vistrama_layout
