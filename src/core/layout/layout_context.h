// The measure and render passes of a layout and the record that joins them.
//
// LayoutContext::Measure on the root decides every node's size and place and
// records, in the context, which node is drawn where (z-order entries), how
// far each text flow was laid out, each description's laid-out text and the
// occlusion rectangles. LayoutContext::Render later walks that record and
// hands each node with its decorations to the render context.
//
// Geometry: absolute layout coordinates; the root is measured at (0, 0).
//
// Threads: a context is used by one thread at a time. The measure pass runs
// on the measuring worker; the root context is then handed to the main thread
// for the render pass. The node tree is shared read-only; nothing here locks.
#ifndef VISTRAMA_CORE_LAYOUT_LAYOUT_CONTEXT_H_
#define VISTRAMA_CORE_LAYOUT_LAYOUT_CONTEXT_H_

#include <cstdint>
#include <forward_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/layout/style.h"
#include "core/layout/system_properties.h"
#include "core/layout/text_box_rendering.h"
#include "core/layout/text_run.h"
#include "core/render/geometry.h"

namespace vistrama_layout {

class Description;
class Node;
class RenderContext;
class TextContainerNode;

// The space offered to a node. Only maximum's origin places the node;
// minimum's origin is carried along and places nothing.
struct LayoutBounds {
  tesselo::TSRect minimum;  // least size the node must take
  tesselo::TSRect maximum;  // greatest size it may take
};

// What a node reports. Callers zero it before a node's first measurement.
struct LayoutMetrics {
  tesselo::TSSize minimum;
  // A smaller least size reached by wrapping (a description's widest
  // unbreakable item); zero when none. Insets are never added to it.
  tesselo::TSSize wrapMinimum;
  tesselo::TSSize preferred;
  tesselo::TSSize size;  // taken within the offered bounds
};

enum LayoutMode : int {
  kLayoutModeFull = 0,          // lay out in the offered space
  kLayoutModeShrinkWidth = 1,   // find the natural width
  kLayoutModeShrinkHeight = 2,  // find the natural height
};

// One node to draw: its outer box (margins, border and padding included).
struct ZOrderEntry {
  const Node* node = nullptr;
  tesselo::TSRect rect;
};

// The content bounds of a node with style offered bounds: sizes clamped by
// the style's fixed, min and max sizes, then shrunk by the insets. The least
// size may exceed the greatest; nothing clamps it.
LayoutBounds ConstrainBounds(const BoxStyle& style, const LayoutBounds& bounds);

// The border, padding and content boxes inside an outer rectangle.
struct NodeBoxes {
  tesselo::TSRect border;
  tesselo::TSRect padding;
  tesselo::TSRect content;
};
NodeBoxes ComputeBoxes(const BoxStyle& style, const tesselo::TSRect& outer);

// The decoration ids of a node: its id_ with the suffix, or empty.
std::string DecorationId(const Node& node, const char* suffix);

class LayoutContext {
 public:
  // A root context: full mode, no parent. render_context is not owned and
  // may be null (images then measure 0 x 0).
  explicit LayoutContext(RenderContext* render_context);
  // A child context for a tentative measurement: render context, mode and
  // system properties come from parent, which must outlive it. What it
  // records reaches parent only through MergeChild.
  explicit LayoutContext(LayoutContext* parent);
  LayoutContext(const LayoutContext&) = delete;
  LayoutContext& operator=(const LayoutContext&) = delete;
  virtual ~LayoutContext();

  // Node measurements one root measure pass may make, its children's
  // included. Box layouts measure a child several times, so nesting
  // multiplies the work; a hostile document must not keep a worker busy for
  // ever.
  static constexpr int64_t kMeasureBudget = 1000000;

  // Measures node within bounds into metrics and records the node and its
  // descendants here. A negative maximum width or height does nothing, and so
  // does every measurement once the root's budget is spent.
  void Measure(const Node* node, const LayoutBounds& bounds, LayoutMetrics& metrics);

  // Draws everything recorded here through the render context: BeginRender
  // with area's size, each entry by ascending z and in order, EndRender.
  void Render(const tesselo::TSRect& area);

  // The entries of layer z, the layer made (in z order) when missing.
  std::vector<ZOrderEntry>& GetZLayer(int z);
  // Appends an entry for node to the layer of its inherited "-vs-z-order"
  // and returns its rectangle for the caller to fill; valid until the next
  // entry is added to this context.
  tesselo::TSRect& AddToZOrder(const Node* node);
  // Appends rect to this context's group id (parents are not consulted).
  void AddToOcclusionGroup(const std::string& id, const tesselo::TSRect& rect);
  // The rectangles of group id here, else of the nearest ancestor having it;
  // null when none has.
  const std::vector<tesselo::TSRect>* FindOcclusionGroup(const std::string& id) const;
  // The cursor of a text flow in this context: a copy of the nearest
  // ancestor's when only an ancestor has one, a new one at the start of the
  // flow when none has. Owned by this context.
  TextFlowCursor* GetFlowCursor(const TextContainerNode* root);
  // The description's text box in this context only; null when absent.
  TextBoxRendering* GetTextBox(const Description* description) const;
  // Stores box for description, replacing (and deleting) any earlier one;
  // this context owns box from now on.
  void SetTextBox(const Description* description, TextBoxRendering* box);
  // The text box of the description whose id_ is id, here or in an ancestor.
  TextBoxRendering* FindTextBoxById(const std::string& id) const;
  // Moves what child recorded into this context, entries and occlusion
  // rectangles shifted by offset; the child keeps nothing.
  void MergeChild(LayoutContext* child, const tesselo::TSPoint& offset);

  // Every entry in draw order (for tests and tools).
  std::vector<ZOrderEntry> DrawOrder() const;

  RenderContext* render_context() const { return renderContext_; }
  void set_render_context(RenderContext* render_context) { renderContext_ = render_context; }
  LayoutContext* parent() const { return parent_; }
  LayoutMode mode() const { return mode_; }
  void set_mode(LayoutMode mode) { mode_ = mode; }
  // The system property values the measurement reads; set on the root by
  // whoever sets the measurement up, on the main thread.
  const LayoutSystemProperties& system_properties() const { return systemProperties_; }
  void set_system_properties(const LayoutSystemProperties& properties) {
    systemProperties_ = properties;
  }
  // The measurements left to the pass this context belongs to.
  int64_t measures_left() const { return root_->measuresLeft_; }
  // Sets the budget of the whole pass (on any context of it).
  void set_measure_budget(int64_t measures) { root_->measuresLeft_ = measures; }

  // What the passes read of a node's own style. The tree does not change, so
  // a pass reads it once per node, however often the node is measured. Text
  // pointers point into the tree (or at a shared empty value).
  struct NodeStyle {
    BoxStyle box;
    int zOrder = 0;  // inherited
    const std::string* truncationIdref = nullptr;
    const std::string* occlusionGroup = nullptr;
    const std::string* occlusionRef = nullptr;  // "-vs-occlusion-group-idref"
  };
  // What image and button layouts read.
  struct ImageStyle {
    tesselo::TSSize size{-1, -1};  // "-vs-image-width" and "-height"; -1 unless both > 0
    const std::string* resize = nullptr;
    bool repeat = false;  // "-vs-image-repeat" is "true"
    bool nineGrid = false;
    // "-vs-image-max-scale": the most an image is enlarged; 0 for no limit.
    float maxScale = 0.0f;
  };
  // The node's styles, read on first use and kept by the root context for
  // the pass (and the render pass after it).
  const NodeStyle& StyleOf(const Node* node);
  const ImageStyle& ImageStyleOf(const Node* node);

 private:
  struct ZLayer {
    int z = 0;
    std::vector<ZOrderEntry> entries;  // in the order added
  };

  void RenderEntry(const ZOrderEntry& entry);

  RenderContext* renderContext_;
  LayoutContext* parent_;
  LayoutMode mode_;
  std::forward_list<ZLayer> zLayers_;  // ascending z
  std::unordered_map<const TextContainerNode*, std::unique_ptr<TextFlowCursor>> flowCursors_;
  std::unordered_map<const Description*, std::unique_ptr<TextBoxRendering>> textBoxes_;
  std::unordered_map<std::string, std::vector<tesselo::TSRect>> occlusionGroups_;
  LayoutSystemProperties systemProperties_;
  LayoutContext* root_;                    // the root context of the pass; this one for a root
  int64_t measuresLeft_ = kMeasureBudget;  // kept on the root only
  std::unordered_map<const Node*, NodeStyle> styles_;        // kept on the root only
  std::unordered_map<const Node*, ImageStyle> imageStyles_;  // kept on the root only
};

}  // namespace vistrama_layout

#endif  // VISTRAMA_CORE_LAYOUT_LAYOUT_CONTEXT_H_
