/*
 * Measures a tree of layout nodes, then draws it from the list that measuring leaves behind.
 * Measure records each node with its outer rectangle in a layer for its z-order, and Render walks
 * the layers upwards and turns each entry into tooltip, border, background, gradient and content.
 * A child context collects results of its own, while its lookups for cursors, text boxes by id and
 * occlusion groups climb to its parents; MergeChild then folds those results into the parent.
 * Style caches and the budget of measurements live in the root context and are shared with its
 * descendants.
 */
#include "core/layout/layout_context.h"

#include <algorithm>
#include <cfloat>
#include <utility>

#include "core/layout/description.h"
#include "core/layout/node.h"
#include "core/layout/render_context.h"
#include "core/layout/style_values.h"
#include "core/layout/text_nodes.h"

namespace vistrama_layout {

using tesselo::TSColor;
using tesselo::TSPoint;
using tesselo::TSRect;
using tesselo::TSSize;

namespace {

// A style width or height of -1 is not set.
constexpr float kUnset = -1.0f;

// The size is not clamped: a width of 10 with an inset of 6 becomes -2. Measure and RenderEntry
// therefore test sizes before they use them.
TSRect Inset(const TSRect& rect, float inset) {
  return {{rect.origin.x + inset, rect.origin.y + inset},
          {rect.size.w - 2 * inset, rect.size.h - 2 * inset}};
}

void Grow(TSSize* size, float by) {
  size->w += by;
  size->h += by;
}

// Moves every value of from into to, replacing (and deleting) to's value
// under the same key.
template <class Map>
void MoveInto(Map& from, Map& to) {
  for (auto& [key, value] : from) to.insert_or_assign(key, std::move(value));
  from.clear();
}

}  // namespace

LayoutBounds ConstrainBounds(const BoxStyle& style, const LayoutBounds& bounds) {
  // The largest lower limit and the smallest upper limit win. A set width counts on both sides,
  // which pins the size unless another limit is tighter.
  const float least_w =
      std::max({style.width != kUnset ? style.width : 0.0f, bounds.minimum.size.w, style.minWidth});
  const float least_h = std::max(
      {style.height != kUnset ? style.height : 0.0f, bounds.minimum.size.h, style.minHeight});
  const float greatest_w = std::min(style.width != kUnset ? style.width : 1000000.0f,
                                    std::min(bounds.maximum.size.w, style.maxWidth));
  const float greatest_h = std::min(style.height != kUnset ? style.height : 1000000.0f,
                                    std::min(bounds.maximum.size.h, style.maxHeight));
  // Set sizes include margin, border and padding. With a width of 200, a margin of 5, a border of
  // 1 and a padding of 4 the inset is 10 and the content gets 180.
  const float inset = style.margin + style.borderWidth + style.padding;
  LayoutBounds content;
  content.minimum = Inset({bounds.minimum.origin, {least_w, least_h}}, inset);
  content.maximum = Inset({bounds.maximum.origin, {greatest_w, greatest_h}}, inset);
  return content;
}

NodeBoxes ComputeBoxes(const BoxStyle& style, const TSRect& outer) {
  NodeBoxes boxes;
  // Each box is cut from the one before. An outer width of 100 with margin 5, border 1 and padding
  // 4 gives 90, 88 and 80.
  boxes.border = Inset(outer, style.margin);
  boxes.padding = Inset(boxes.border, style.borderWidth);
  boxes.content = Inset(boxes.padding, style.padding);
  return boxes;
}

std::string DecorationId(const Node& node, const char* suffix) {
  // A node without an id gets an empty decoration id; the bare suffix would be the same for each
  // such node.
  return node.id_.empty() ? std::string() : node.id_ + suffix;
}

LayoutContext::LayoutContext(RenderContext* render_context)
    : renderContext_(render_context), parent_(nullptr), mode_(kLayoutModeFull), root_(this) {}

// Starts with no layers, cursors, text boxes or occlusion groups of its own, so a layout tried in
// it leaves the parent's results alone until it is merged.
LayoutContext::LayoutContext(LayoutContext* parent)
    : renderContext_(parent->renderContext_),
      parent_(parent),
      mode_(parent->mode_),
      systemProperties_(parent->systemProperties_),
      root_(parent->root_) {}

LayoutContext::~LayoutContext() = default;

void LayoutContext::Measure(const Node* node, const LayoutBounds& bounds, LayoutMetrics& metrics) {
  // Returns with the metrics untouched and no entry made, so the node is not drawn.
  if (bounds.maximum.size.w < 0 || bounds.maximum.size.h < 0) return;
  // Counted in the root, so measurements in nested contexts draw on the same budget; once it is
  // used up, further nodes are skipped as above.
  if (root_->measuresLeft_ <= 0) return;
  --root_->measuresLeft_;

  const NodeStyle& node_style = StyleOf(node);
  if (!node_style.truncationIdref->empty()) {
    // The text box has to be measured before this node. If it is not found yet, or its text
    // fitted, this node takes no space and gets no entry.
    const TextBoxRendering* box = FindTextBoxById(*node_style.truncationIdref);
    if (!box || !box->truncated_) {
      metrics.minimum = metrics.preferred = metrics.size = TSSize();
      return;
    }
  }

  const BoxStyle& style = node_style.box;
  const LayoutBounds content = ConstrainBounds(style, bounds);
  // An index, not a reference: the children's entries merged into this
  // context during the layout may move the layer's storage.
  std::vector<ZOrderEntry>& layer = GetZLayer(node_style.zOrder);
  const size_t entry = layer.size();
  // Entered before the children are laid out, so within a layer a node is drawn before, and thus
  // beneath, its children.
  layer.push_back({node, {}});
  if (content.maximum.size.w >= FLT_EPSILON && content.maximum.size.h >= FLT_EPSILON) {
    node->Layout(*this, content, metrics);
    // Puts back on both sides what ConstrainBounds took off: content of 180 with an inset of 10
    // becomes 200 again. This is skipped along with the layout when there is no room for content.
    const float insets = 2 * (style.margin + style.borderWidth + style.padding);
    Grow(&metrics.minimum, insets);
    Grow(&metrics.preferred, insets);
    Grow(&metrics.size, insets);
  }
  const TSRect rect{bounds.maximum.origin, metrics.size};
  layer[entry].rect = rect;
  // The rectangle is known only after the layout, so nodes measured later can find it in the group
  // but this node's own children cannot.
  if (!node_style.occlusionGroup->empty()) AddToOcclusionGroup(*node_style.occlusionGroup, rect);
}

void LayoutContext::Render(const TSRect& area) {
  // A context without a render context can measure but draws nothing.
  if (!renderContext_) return;
  renderContext_->BeginRender(area.size);
  for (const ZLayer& layer : zLayers_) {
    for (const ZOrderEntry& entry : layer.entries) RenderEntry(entry);
  }
  renderContext_->EndRender();
}

void LayoutContext::RenderEntry(const ZOrderEntry& entry) {
  const Node& node = *entry.node;
  const BoxStyle& style = StyleOf(&node).box;
  const NodeBoxes boxes = ComputeBoxes(style, entry.rect);

  if (!style.altText.empty()) {
    renderContext_->RenderTooltip(DecorationId(node, "-TOOLTIP"), boxes.border, style.altText);
  }
  if (style.hasBorder) {
    renderContext_->RenderOutlineRect(DecorationId(node, "-BORDER"), boxes.border,
                                      style.borderColor, style.borderWidth);
  }
  // Tooltip and border come before this test, so a node that is all border still shows them.
  if (boxes.padding.size.w < FLT_EPSILON || boxes.padding.size.h < FLT_EPSILON) return;

  const float opacity = ParseFloat(node.GetStyle("opacity", false, kDefaultValueToken), 1.0f);
  // Parsed into a copy: a colour that fails half-way must not leak into the
  // gradient's fallback.
  TSColor background{1.0f, 1.0f, 1.0f, 1.0f};
  TSColor parsed = background;
  if (ParseColor(node.GetStyle("background-color", false, kEmptyStyleValue), &parsed)) {
    background = parsed;
    // The node's opacity replaces whatever alpha the colour was parsed with.
    background.a = opacity;
    renderContext_->RenderFillRect(DecorationId(node, "-BACKGROUND"), boxes.padding, background);
  }

  TSColor color1{1.0f, 1.0f, 1.0f, 1.0f};
  TSColor color2 = color1;
  parsed = color1;
  const bool has1 = ParseColor(
      node.GetStyle("-vs-background-gradient-color-1", false, kEmptyStyleValue), &parsed);
  if (has1) color1 = parsed;
  parsed = color2;
  const bool has2 = ParseColor(
      node.GetStyle("-vs-background-gradient-color-2", false, kEmptyStyleValue), &parsed);
  if (has2) color2 = parsed;
  if (has1 || has2) {
    // One gradient colour is enough: the other end takes the background colour, or white if that
    // was missing or did not parse. Red as colour 1 over a blue background runs from red to blue.
    if (!has1) color1 = background;
    if (!has2) color2 = background;
    // Each end may have its own opacity and otherwise falls back to the node's.
    color1.a = ParseFloat(
        node.GetStyle("-vs-background-gradient-opacity-1", false, kDefaultValueToken), opacity);
    color2.a = ParseFloat(
        node.GetStyle("-vs-background-gradient-opacity-2", false, kDefaultValueToken), opacity);
    const float angle =
        ParseFloat(node.GetStyle("-vs-background-gradient-angle", false, kDefaultValueToken), 0);
    renderContext_->RenderGradientRect(DecorationId(node, "-GRADIENT"), boxes.padding, color1,
                                       color2, angle);
  }

  if (boxes.content.size.w >= FLT_EPSILON && boxes.content.size.h >= FLT_EPSILON) {
    node.Render(*this, boxes.content);
  }
}

// Keeps the layers in ascending z, with before trailing one step behind. With layers 0 and 5, a
// request for 3 stops at 5 and inserts after 0. Layers are list nodes that do not move, so a
// returned reference survives the insertion of others; Measure holds one while children are laid
// out.
std::vector<ZOrderEntry>& LayoutContext::GetZLayer(int z) {
  auto before = zLayers_.before_begin();
  for (auto it = zLayers_.begin(); it != zLayers_.end() && it->z <= z; before = it++) {
    if (it->z == z) return it->entries;
  }
  return zLayers_.emplace_after(before, ZLayer{z, {}})->entries;
}

// The caller fills in the returned rectangle at once: the next entry added to the same layer may
// move it.
TSRect& LayoutContext::AddToZOrder(const Node* node) {
  std::vector<ZOrderEntry>& entries = GetZLayer(StyleOf(node).zOrder);
  entries.push_back({node, {}});
  return entries.back().rect;
}

const LayoutContext::NodeStyle& LayoutContext::StyleOf(const Node* node) {
  auto [it, added] = root_->styles_.try_emplace(node);
  // This reference is held while the recursive call below inserts the parent's entry into the same
  // map, so the map has to be of a kind that keeps references valid on insertion.
  NodeStyle& style = it->second;
  if (added) {
    ReadBoxStyle(&style.box, *node);
    // The inherited value is the nearest own one up the tree: below a plain
    // parent, the parent's already read value. A text parent also asks its
    // owner, so there the whole lookup runs.
    static const std::string kZOrder = "-vs-z-order";
    if (node->HasStyle(kZOrder) || !node->parent_ || node->parent_->IsTextContainer()) {
      style.zOrder = ParseInt(node->GetStyle(kZOrder, true, kEmptyStyleValue), 0);
    } else {
      style.zOrder = StyleOf(node->parent_).zOrder;
    }
    // These are pointers to the node's own style strings, not copies, so nodes and their styles
    // must stay in place as long as the root context is used.
    style.truncationIdref =
        &node->GetStyle("-vs-show-if-description-truncated-idref", false, kEmptyStyleValue);
    style.occlusionGroup = &node->GetStyle("-vs-occlusion-group-id", false, kEmptyStyleValue);
    style.occlusionRef = &node->GetStyle("-vs-occlusion-group-idref", false, kEmptyStyleValue);
  }
  return style;
}

const LayoutContext::ImageStyle& LayoutContext::ImageStyleOf(const Node* node) {
  auto [it, added] = root_->imageStyles_.try_emplace(node);
  ImageStyle& style = it->second;
  if (added) {
    ReadSizeStyle(*node, "-vs-image-width", "-vs-image-height", &style.size);
    style.resize = &node->GetStyle("-vs-image-resize", false, kEmptyStyleValue);
    style.repeat = node->GetStyle("-vs-image-repeat", false, kEmptyStyleValue) == "true";
    style.nineGrid = !node->GetStyle("-vs-9-grid", false, kEmptyStyleValue).empty();
    const float max_scale =
        ParseFloat(node->GetStyle("-vs-image-max-scale", false, kEmptyStyleValue), 0.0f);
    // Zero, negative and unreadable values all end up as 0.
    style.maxScale = max_scale > 0.0f ? max_scale : 0.0f;
  }
  return style;
}

void LayoutContext::AddToOcclusionGroup(const std::string& id, const TSRect& rect) {
  occlusionGroups_[id].push_back(rect);
}

// The nearest context that knows the id answers alone; rectangles of the same group further up are
// not joined to it.
const std::vector<TSRect>* LayoutContext::FindOcclusionGroup(const std::string& id) const {
  for (const LayoutContext* context = this; context; context = context->parent_) {
    auto it = context->occlusionGroups_.find(id);
    if (it != context->occlusionGroups_.end()) return &it->second;
  }
  return nullptr;
}

// A context advances its own cursor. On first use it copies the nearest parent's, so text flow
// goes on from there while the parent's stays put until MergeChild replaces it; if no parent has
// one, a new cursor is made from the prepared runs.
TextFlowCursor* LayoutContext::GetFlowCursor(const TextContainerNode* root) {
  auto it = flowCursors_.find(root);
  if (it != flowCursors_.end()) return it->second.get();
  for (const LayoutContext* context = parent_; context; context = context->parent_) {
    auto found = context->flowCursors_.find(root);
    if (found != context->flowCursors_.end()) {
      auto copy = std::make_unique<TextFlowCursor>(*found->second);
      return flowCursors_.emplace(root, std::move(copy)).first->second.get();
    }
  }
  auto cursor = std::make_unique<TextFlowCursor>(GetPreparedRuns(root));
  return flowCursors_.emplace(root, std::move(cursor)).first->second.get();
}

TextBoxRendering* LayoutContext::GetTextBox(const Description* description) const {
  auto it = textBoxes_.find(description);
  return it == textBoxes_.end() ? nullptr : it->second.get();
}

void LayoutContext::SetTextBox(const Description* description, TextBoxRendering* box) {
  // Takes ownership of the box and deletes an earlier one for the same description.
  textBoxes_.insert_or_assign(description, std::unique_ptr<TextBoxRendering>(box));
}

TextBoxRendering* LayoutContext::FindTextBoxById(const std::string& id) const {
  for (const LayoutContext* context = this; context; context = context->parent_) {
    for (const auto& [description, box] : context->textBoxes_) {
      if (description->id_ == id) return box.get();
    }
  }
  return nullptr;
}

// Rectangles in the child are relative to its own origin: with an offset of (10, 20), an entry at
// (3, 4) lands at (13, 24). Entries join the layer of the same z behind those already there, which
// keeps the drawing order. The child is left empty of results.
void LayoutContext::MergeChild(LayoutContext* child, const TSPoint& offset) {
  for (ZLayer& layer : child->zLayers_) {
    std::vector<ZOrderEntry>& entries = GetZLayer(layer.z);
    for (ZOrderEntry& entry : layer.entries) {
      entry.rect.origin.x += offset.x;
      entry.rect.origin.y += offset.y;
      entries.push_back(entry);
    }
    layer.entries.clear();
  }
  // The child's cursor wins, as it has moved on from the parent's. Text boxes change owner without
  // moving in memory, so pointers to them stay good.
  MoveInto(child->flowCursors_, flowCursors_);
  MoveInto(child->textBoxes_, textBoxes_);
  for (auto& [id, rects] : child->occlusionGroups_) {
    for (TSRect& rect : rects) {
      rect.origin.x += offset.x;
      rect.origin.y += offset.y;
    }
    auto it = occlusionGroups_.find(id);
    // Unlike cursors and boxes, a group known to both is extended, not replaced.
    if (it == occlusionGroups_.end()) {
      occlusionGroups_.emplace(id, std::move(rects));
    } else {
      it->second.insert(it->second.end(), rects.begin(), rects.end());
    }
  }
  child->occlusionGroups_.clear();
}

// Lists copies of the entries in the order in which Render would draw them.
std::vector<ZOrderEntry> LayoutContext::DrawOrder() const {
  std::vector<ZOrderEntry> order;
  for (const ZLayer& layer : zLayers_) {
    order.insert(order.end(), layer.entries.begin(), layer.entries.end());
  }
  return order;
}

}  // namespace vistrama_layout
