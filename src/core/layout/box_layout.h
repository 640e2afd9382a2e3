// The working state of one box layout (LinearLayout::Layout): a record per
// child and the chains that tie dependent siblings together.
//
// Each child is measured in a child context of its own, so that a tentative
// measurement can be thrown away or redone; the arrange step merges each
// child's last context into the box's context at the child's final place.
// Siblings whose subtrees share a key (Node::Prepare: a text flow continued
// over several descriptions, a node shown only when a description is cut) are
// chained in child order: a chain member is measured in a context below its
// predecessor's and makes its successor dirty.
//
// Invariants: a hidden child is not measured, summed, placed or merged; the
// measure pass and summing step run at most four times; a context a later one
// may have as parent is kept (retired) until the layout ends.
#ifndef VISTRAMA_CORE_LAYOUT_BOX_LAYOUT_H_
#define VISTRAMA_CORE_LAYOUT_BOX_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/layout/box_nodes.h"
#include "core/layout/layout_context.h"

namespace vistrama_layout {

struct BoxLayout;

struct BoxChildRecord {
  BoxLayout* owner = nullptr;
  const Node* child = nullptr;
  size_t index = 0;
  std::unique_ptr<LayoutContext> context;  // of the latest measurement
  // Every "-vs-occlusion-group-idref" in the child's subtree.
  std::set<std::string> occlusionRefs;
  LayoutBounds bounds;
  LayoutMetrics metrics;
  tesselo::TSRect placed;  // maximum's origin and the size, right after measuring
  bool hidden = false;     // dropped by priority
  bool frozen = false;     // a flex child whose main size is settled
  bool dirty = true;
  float extraMain = 0.0f;  // unused part of a flex share, left after the child
  float crossOffset = 0.0f;
  BoxChildRecord* previous = nullptr;  // chain neighbours
  BoxChildRecord* next = nullptr;
};

// A set of records tied by a key; united groups point at their root.
struct BoxChildGroup {
  const Node* key = nullptr;
  BoxChildGroup* parent = nullptr;
  std::set<size_t> members;  // record indices
};

struct BoxLayout {
  BoxLayout(LayoutContext& context, const LinearLayout& box, const LayoutBounds& bounds,
            LayoutMetrics& result);

  // Runs the whole layout into result.
  void Run();

  void Prepare();
  void MeasureChild(BoxChildRecord& record, LayoutMode mode);
  float MinimumMain(const BoxChildRecord& record) const;
  void MeasurePass();
  // False when the pass ended by dropping children and must start again.
  bool MeasureFixedAndFlex();
  bool DropByPriority();
  void Shrink();
  void Sum();
  bool NeedsAnotherPass();
  void ResetPass();
  void Pack();
  void Arrange();
  bool MeetsOcclusion(const BoxChildRecord& record, const tesselo::TSRect& wanted) const;

  float Main(const tesselo::TSSize& size) const { return box->MainSize(size); }
  float Cross(const tesselo::TSSize& size) const { return box->CrossSize(size); }

  LayoutContext* context;
  const LinearLayout* box;
  tesselo::TSRect minimumRect;
  tesselo::TSRect maximumRect;
  float mainOrigin;
  float crossOrigin;
  float mainAvailable;
  float crossAvailable;
  const std::vector<Node*>& children;
  size_t count;
  std::optional<size_t> autoSizeIndex;
  std::vector<BoxChildRecord> records;
  std::vector<std::unique_ptr<LayoutContext>> retiredContexts;
  float usedMain = 0.0f;
  float flexMinimumSum = 0.0f;
  float fixedMinimumSum = 0.0f;
  // Wider than the int flex_ values: their sum must not overflow.
  int64_t totalFlex = 0;
  std::map<const Node*, std::unique_ptr<BoxChildGroup>> groups;
  bool crossChanged = false;
  bool trimmed = false;
  float minimumMainSum = 0.0f;
  float minimumCrossMax = 0.0f;
  float preferredMainSum = 0.0f;
  float preferredCrossMax = 0.0f;
  float sizeMainSum = 0.0f;
  float sizeCrossMax = 0.0f;
  float packStart = 0.0f;
  LayoutMetrics* result;
};

}  // namespace vistrama_layout

#endif  // VISTRAMA_CORE_LAYOUT_BOX_LAYOUT_H_
