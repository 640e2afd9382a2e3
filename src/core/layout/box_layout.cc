/*
 * Lays out the children of a box one after another along its main axis and aligns them on the
 * cross axis. A nonempty box goes through a BoxLayout, which links children that share keys, then
 * measures them, and sums the results. Measuring repeats, up to a limit, while the cross size
 * still changes. Packing then settles offsets and final sizes, and arranging measures again what
 * no longer fits before merging the children into the box's context. The steps share running
 * totals and per-child records, so the totals must be zeroed before measuring starts over.
 */
#include "core/layout/box_layout.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "core/layout/style_values.h"

namespace vistrama_layout {

using tesselo::TSPoint;
using tesselo::TSRect;
using tesselo::TSSize;

namespace {

// Sizes closer than this count as equal.
constexpr float kSlack = 0.001f;
// The box measures at most this many times before packing.
constexpr int kMaxPasses = 4;
// "-vs-auto-size" when the box names no child.
const std::string kNoAutoSize = "-VS-DO-NOT-AUTO-SIZE";

// Walks the whole subtree, the node itself included, because a reference deep inside a child can
// affect how that child must be measured. MeetsOcclusion looks up the ids gathered here.
void CollectOcclusionRefs(LayoutContext& context, const Node& node, std::set<std::string>* refs) {
  const std::string& ref = *context.StyleOf(&node).occlusionRef;
  if (!ref.empty()) refs->insert(ref);
  for (const Node* child : node.children_) CollectOcclusionRefs(context, *child, refs);
}

// Groups joined in Prepare form a chain of parents, and the members live in the group at its end.
// Inserting into another group of the chain would split one set of linked children in two.
BoxChildGroup* Root(BoxChildGroup* group) {
  while (group->parent) group = group->parent;
  return group;
}

bool Meets(const std::vector<TSRect>* rects, const TSRect& rect) {
  if (!rects) return false;
  for (const TSRect& other : *rects) {
    const TSRect overlap = tesselo::IntersectRects(other, rect);
    // The overlap must have extent on both axes, so rectangles that merely share an edge do not
    // meet: spans 0 to 10 and 10 to 20 overlap by 0.
    if (overlap.size.w >= FLT_EPSILON && overlap.size.h >= FLT_EPSILON) return true;
  }
  return false;
}

TSRect Scaled(const TSRect& rect, float factor) {
  return {{rect.origin.x * factor, rect.origin.y * factor},
          {rect.size.w * factor, rect.size.h * factor}};
}

}  // namespace

void LinearLayout::Layout(LayoutContext& context, const LayoutBounds& bounds,
                          LayoutMetrics& metrics) const {
  // An empty box takes all the room offered except along the axis being shrunk, where it takes the
  // minimum. With a minimum of 0 by 0 and a maximum of 300 by 200, shrinking the width gives 0 by
  // 200.
  if (children_.empty()) {
    metrics.minimum = metrics.preferred = bounds.minimum.size;
    switch (context.mode()) {
      case kLayoutModeShrinkWidth:
        metrics.size = {bounds.minimum.size.w, bounds.maximum.size.h};
        break;
      case kLayoutModeShrinkHeight:
        metrics.size = {bounds.maximum.size.w, bounds.minimum.size.h};
        break;
      default:
        metrics.size = bounds.maximum.size;
    }
    return;
  }
  BoxLayout(context, *this, bounds, metrics).Run();
}

// Restates the bounds in main and cross terms, so the later steps serve rows and columns alike.
// The records get their final number here and must not be resized afterwards, as Prepare stores
// pointers between them. Context, box and result are held by pointer and must outlive this object.
BoxLayout::BoxLayout(LayoutContext& context, const LinearLayout& box, const LayoutBounds& bounds,
                     LayoutMetrics& result)
    : context(&context),
      box(&box),
      minimumRect(bounds.minimum),
      maximumRect(bounds.maximum),
      mainOrigin(box.MainPosition(bounds.maximum.origin)),
      crossOrigin(box.CrossPosition(bounds.maximum.origin)),
      mainAvailable(box.MainSize(bounds.maximum.size)),
      crossAvailable(box.CrossSize(bounds.maximum.size)),
      children(box.children_),
      count(box.children_.size()),
      records(box.children_.size()),
      result(&result) {}

void BoxLayout::Run() {
  Prepare();
  // With no room on either axis nothing is measured, and the result keeps whatever values the
  // caller put in it.
  if (mainAvailable <= 0 || crossAvailable <= 0) return;
  MeasurePass();
  Sum();
  // The pass limit is tested first because NeedsAnotherPass clears the totals when it returns
  // true. Asking it after the last permitted pass could leave Pack with zeros.
  for (int pass = 1; pass < kMaxPasses && NeedsAnotherPass(); ++pass) {
    MeasurePass();
    Sum();
  }
  Pack();
  Arrange();
}

void BoxLayout::Prepare() {
  const std::string& auto_size = box->GetStyle("-vs-auto-size", false, kNoAutoSize);
  for (size_t i = 0; i < count; ++i) {
    BoxChildRecord& record = records[i];
    record.owner = this;
    record.child = children[i];
    record.index = i;
    CollectOcclusionRefs(*context, *record.child, &record.occlusionRefs);
    // If several children carry the named id, the last one is used.
    if (record.child->id_ == auto_size) autoSizeIndex = i;

    std::set<const Node*> keys;
    record.child->Prepare(&keys);
    BoxChildGroup* root = nullptr;
    // Children sharing a key, directly or through another child, end in one group. If child 0 has
    // key A, child 1 has B and child 2 has both, child 2 joins the two groups and the root holds
    // 0, 1 and 2.
    for (const Node* key : keys) {
      std::unique_ptr<BoxChildGroup>& slot = groups[key];
      if (!slot) {
        slot = std::make_unique<BoxChildGroup>();
        slot->key = key;
      }
      BoxChildGroup* group = Root(slot.get());
      if (!root) {
        root = group;
      } else if (group != root) {
        root->members.merge(group->members);
        group->parent = root;
      }
    }
    if (root) root->members.insert(i);
  }
  // Each index was inserted into one root and moves along when groups merge, so a record gets its
  // neighbours from a single group.
  for (const auto& [key, group] : groups) {
    BoxChildRecord* previous = nullptr;
    for (size_t index : group->members) {
      BoxChildRecord* record = &records[index];
      record->previous = previous;
      if (previous) previous->next = record;
      previous = record;
    }
  }
}

void BoxLayout::MeasureChild(BoxChildRecord& record, LayoutMode mode) {
  // The replaced context is kept alive, since the context of a linked later child may have been
  // created with it as parent.
  if (record.context) retiredContexts.push_back(std::move(record.context));
  LayoutContext* parent =
      record.previous && record.previous->context ? record.previous->context.get() : context;
  record.context = std::make_unique<LayoutContext>(parent);
  record.context->set_mode(mode);
  record.context->Measure(record.child, record.bounds, record.metrics);
  record.dirty = false;
  record.placed = {record.bounds.maximum.origin, record.metrics.size};
  // The next linked child was measured on top of the context just replaced, so its result is
  // stale. Measuring it marks the one after it in turn, which carries the change down the chain.
  if (record.next) record.next->dirty = true;
}

// A wrap minimum that is zero on both axes counts as not given; otherwise it would pull the
// minimum down to 0. With a wrap minimum of 40 and a plain minimum of 60 the child may go down to
// 40.
float BoxLayout::MinimumMain(const BoxChildRecord& record) const {
  const TSSize& wrap = record.metrics.wrapMinimum;
  if (wrap.w >= kSlack || wrap.h >= kSlack) {
    return std::min(Main(wrap), Main(record.metrics.minimum));
  }
  return Main(record.metrics.minimum);
}

void BoxLayout::MeasurePass() {
  // Runs at most twice: dropping children sets the trimmed flag, which keeps DropByPriority from
  // dropping again in the same pass.
  while (!MeasureFixedAndFlex()) {
  }
  Shrink();
}

bool BoxLayout::MeasureFixedAndFlex() {
  // Fixed children at their natural main size, one after another.
  const LayoutMode shrink = box->IsHorizontal() ? kLayoutModeShrinkWidth : kLayoutModeShrinkHeight;
  float position = 0;
  for (BoxChildRecord& record : records) {
    if (record.hidden) continue;
    if (record.child->flex_ != 0) {
      totalFlex += record.child->flex_;
      continue;
    }
    const TSPoint origin = box->MakePoint(mainOrigin + position, crossOrigin);
    record.bounds.minimum = {origin, {}};
    record.bounds.maximum = {origin, box->MakeSize(mainAvailable, crossAvailable)};
    MeasureChild(record, shrink);
    const float minimum = MinimumMain(record);
    // The measuring position advances by minimums while usedMain adds up preferred sizes, so
    // usedMain may exceed the room; Shrink deals with that. The positions are provisional, as
    // Arrange shifts each child to its final place.
    position += minimum;
    fixedMinimumSum += minimum;
    usedMain += Main(record.metrics.preferred);
  }

  // Flex children share what is left, in cycles: a child that stops short of
  // its share, or cannot go below its minimum, is frozen and the rest share
  // again.
  const bool packed = !box->GetStyle("pack", false, kEmptyStyleValue).empty();
  while (totalFlex > 0) {
    const float free_main = std::max(mainAvailable - usedMain, 0.0f);
    const float per_flex = free_main / static_cast<float>(totalFlex);
    // Restarted in each cycle because it covers just the children still sharing; the minimum of a
    // frozen child is added to fixedMinimumSum instead.
    flexMinimumSum = 0;
    float worst_overshoot = kSlack;
    BoxChildRecord* worst = nullptr;
    float flex_position = usedMain;
    bool stopped_short = false;
    for (BoxChildRecord& record : records) {
      if (record.hidden || record.child->flex_ == 0 || record.frozen) continue;
      const float share = per_flex * static_cast<float>(record.child->flex_);
      // A child that exactly filled the same share before keeps its measurement, unless a linked
      // earlier child was measured again.
      if (Main(record.placed.size) != share || record.dirty) {
        const TSPoint origin = box->MakePoint(mainOrigin + flex_position, crossOrigin);
        record.bounds.minimum = {origin, {}};
        record.bounds.maximum = {origin, box->MakeSize(share, crossAvailable)};
        MeasureChild(record, kLayoutModeFull);
      }
      const float minimum = MinimumMain(record);
      const float size = Main(record.metrics.size);
      // With 200 free and two children of flex 1, each share is 100. If the first stops at 60, a
      // box without "pack" keeps the other 40 as extra space behind it, and the second still gets
      // 100. With "pack" the 40 returns to the pool and the second gets 140.
      if (share - size > kSlack) {
        if (packed) {
          record.metrics.preferred = record.metrics.size;
          record.extraMain = 0;
        } else {
          record.extraMain = share - size;
        }
        record.frozen = true;
        totalFlex -= record.child->flex_;
        fixedMinimumSum += minimum;
        usedMain += size + record.extraMain;
        stopped_short = true;
        break;
      }
      if (minimum - share > worst_overshoot) {
        worst_overshoot = minimum - share;
        worst = &record;
      }
      flexMinimumSum += minimum;
      flex_position += size + record.extraMain;
    }
    if (stopped_short) continue;
    // Just the worst child is frozen per cycle, because its minimum changes the shares of the
    // rest. With 300 free, two equal shares are 150; a child with minimum 200 is frozen at 200 and
    // the other then gets 100. An overshoot of up to 1 is tolerated.
    if (worst_overshoot > 1.0f && worst) {
      const float minimum = MinimumMain(*worst);
      flexMinimumSum -= minimum;
      worst->extraMain = 0;
      worst->dirty = true;
      worst->frozen = true;
      totalFlex -= worst->child->flex_;
      fixedMinimumSum += minimum;
      usedMain += minimum;
      continue;
    }
    break;
  }
  return !DropByPriority();
}

// True when children were dropped and the pass must start again.
bool BoxLayout::DropByPriority() {
  // Dropping is for when even the minimums do not fit; if preferred sizes alone are too large,
  // Shrink handles it.
  if (trimmed || flexMinimumSum + fixedMinimumSum <= mainAvailable + kSlack) return false;
  static const std::string kNoPriority = "NO-PRIORITY";
  std::vector<std::pair<int, size_t>> listed;  // (priority, index)
  for (const BoxChildRecord& record : records) {
    const std::string& priority = record.child->GetStyle("-vs-priority", false, kNoPriority);
    if (priority != "notrim") listed.emplace_back(ParseInt(priority, 0), record.index);
  }
  std::stable_sort(listed.begin(), listed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  float total = flexMinimumSum + fixedMinimumSum;
  std::vector<size_t> marked;
  // The largest priority number goes first, and among equals the later child. With 200 available
  // and minimums 100, 80 and 60 at priorities 1, 2 and 3, dropping the third brings 240 to 180 and
  // the loop stops.
  for (auto it = listed.rbegin(); it != listed.rend() && total + kSlack > mainAvailable; ++it) {
    marked.push_back(it->second);
    total -= Main(records[it->second].metrics.minimum);
  }
  // If dropping every permitted child still would not make the rest fit, none is dropped.
  if (marked.empty() || total >= mainAvailable - kSlack) return false;
  // Must come before the marking, since it clears the hidden and trimmed flags.
  ResetPass();
  for (size_t index : marked) records[index].hidden = true;
  trimmed = true;
  return true;
}

// Gives each child its minimum plus an equal fraction of the distance to its preferred size. With
// 100 available and children of minimum 20, preferred 80 and minimum 30, preferred 70, room is 50
// and span 100, so the ratio is 0.5 and both get 50. Flex children still sharing go to their
// minimum.
void BoxLayout::Shrink() {
  if (flexMinimumSum + usedMain - mainAvailable <= kSlack) return;
  const float room = std::max(mainAvailable - fixedMinimumSum - flexMinimumSum, 0.0f);
  float span = usedMain - fixedMinimumSum;
  // Keeps the division below from using a zero or tiny span when preferred sizes and minimums
  // nearly agree.
  if (span <= 1.0f) span = 1.0f;
  const float ratio = room / span;
  const TSPoint origin = box->MakePoint(mainOrigin, crossOrigin);
  for (BoxChildRecord& record : records) {
    if (record.hidden) continue;
    float main;
    if (record.child->flex_ != 0 && !record.frozen) {
      main = Main(record.metrics.minimum);
    } else {
      const float minimum = MinimumMain(record);
      main = (Main(record.metrics.preferred) - minimum) * ratio + minimum;
    }
    record.bounds.minimum = {origin, {}};
    record.bounds.maximum = {origin, box->MakeSize(main, crossAvailable)};
    MeasureChild(record, kLayoutModeFull);
  }
}

void BoxLayout::Sum() {
  const LayoutMode mode = context->mode();
  const bool horizontal = box->IsHorizontal();
  const bool cross_shrinking =
      horizontal ? mode == kLayoutModeShrinkHeight : mode == kLayoutModeShrinkWidth;
  const bool main_shrinking =
      horizontal ? mode == kLayoutModeShrinkWidth : mode == kLayoutModeShrinkHeight;
  crossChanged = false;
  for (BoxChildRecord& record : records) {
    if (record.hidden) continue;
    LayoutMetrics& metrics = record.metrics;
    minimumMainSum += Main(metrics.minimum);
    minimumCrossMax = std::max(minimumCrossMax, Cross(metrics.minimum));
    preferredCrossMax = std::max(preferredCrossMax, Cross(metrics.preferred));
    preferredMainSum += Main(metrics.preferred);
    if (cross_shrinking) {
      sizeMainSum += Main(metrics.size) + record.extraMain;
      sizeCrossMax = preferredCrossMax;
    } else if (main_shrinking) {
      sizeMainSum += Main(metrics.preferred);
      sizeCrossMax = std::max(sizeCrossMax, Cross(metrics.size));
      // Arrange places and measures by this size, so it must match the preferred size that was
      // just summed.
      metrics.size = box->MakeSize(Main(metrics.preferred), Cross(metrics.size));
    } else {
      sizeMainSum += Main(metrics.size) + record.extraMain;
      sizeCrossMax = std::max(sizeCrossMax, Cross(metrics.size));
    }
  }
  if (cross_shrinking) {
    // Children were measured against the old cross size, so a real change calls for another pass
    // at the new one. Once the preferred size repeats, the difference falls within the slack and
    // the passes end.
    crossChanged = std::fabs(crossAvailable - preferredCrossMax) > kSlack;
    crossAvailable = preferredCrossMax;
    for (BoxChildRecord& record : records) {
      if (record.hidden) continue;
      TSSize& size = record.metrics.size;
      if (Cross(size) > crossAvailable) size = box->MakeSize(Main(size), crossAvailable);
    }
  } else if (main_shrinking) {
    mainAvailable = sizeMainSum;
  }
}

bool BoxLayout::NeedsAnotherPass() {
  if (crossChanged) {
    ResetPass();
    return true;
  }
  if (!autoSizeIndex) return false;
  // The named child sets the cross size, but not below the largest minimum of the visible
  // children. With 300 available, a named child of 180 and another's minimum of 200, the next pass
  // uses 200. A gain of 2 or less is not worth a pass.
  float cross = Cross(records[*autoSizeIndex].metrics.size);
  for (const BoxChildRecord& record : records) {
    if (!record.hidden) cross = std::max(cross, Cross(record.metrics.minimum));
  }
  if (cross >= crossAvailable - 2.0f) return false;
  ResetPass();
  crossAvailable = cross;
  return true;
}

// Clears totals and flags but leaves mainAvailable and crossAvailable alone, so a size narrowed by
// an earlier pass carries over. Dropped children become visible again and the next pass decides
// about them anew.
void BoxLayout::ResetPass() {
  usedMain = flexMinimumSum = fixedMinimumSum = 0;
  totalFlex = 0;
  minimumMainSum = minimumCrossMax = preferredMainSum = 0;
  preferredCrossMax = sizeMainSum = sizeCrossMax = 0;
  trimmed = false;
  for (BoxChildRecord& record : records) {
    record.placed.size = {};
    record.extraMain = 0;
    record.crossOffset = 0;
    record.hidden = false;
    record.frozen = false;
    record.dirty = true;
  }
}

void BoxLayout::Pack() {
  const float least_main = Main(minimumRect.size);
  const float least_cross = Cross(minimumRect.size);
  mainAvailable = std::max(mainAvailable, least_main);
  crossAvailable = std::max(crossAvailable, least_cross);

  const std::string& pack_text = box->GetStyle("pack", false, kEmptyStyleValue);
  if (!pack_text.empty()) {
    float free_main = std::max(mainAvailable - sizeMainSum, 0.0f);
    const float over = least_main - sizeMainSum;
    const Alignment read = ParseAlignment(pack_text, kAlignStart);
    Alignment pack = read;
    // A box without padding has spare room only when its children fall short of the required
    // minimum. With children of 60, a minimum of 100 and an overflow value of center, the spare 40
    // puts the first child at 20 and the box reports 100.
    if (pack == kAlignNoPadding && over > 0) {
      pack =
          ParseAlignment(box->GetStyle("-vs-pack-overflow", false, kEmptyStyleValue), kAlignStart);
      free_main = over;
    }
    if (pack == kAlignCenter) packStart = free_main * 0.5f;
    if (pack == kAlignEnd) packStart = free_main;
    // Tests the value as first read, since pack may by now hold the overflow alignment.
    if (read != kAlignNoPadding) {
      sizeMainSum = mainAvailable;
    } else if (over > 0) {
      sizeMainSum = least_main;
    }
  }

  const std::string& box_align = box->GetStyle("align", false, kEmptyStyleValue);
  bool aligned = false;
  for (BoxChildRecord& record : records) {
    if (record.hidden) continue;
    TSSize& size = record.metrics.size;
    switch (ParseAlignment(record.child->GetStyle("-vs-align-override", false, box_align),
                           kAlignStart)) {
      case kAlignStart:
        record.crossOffset = 0;
        break;
      case kAlignCenter:
        // Negative when the child is larger than the box: 130 in 100 gives -15, so it sticks out
        // equally on both sides.
        record.crossOffset = (crossAvailable - Cross(size)) * 0.5f;
        aligned = true;
        break;
      case kAlignEnd:
        record.crossOffset = crossAvailable - Cross(size);
        aligned = true;
        break;
      case kAlignStretch:
        record.crossOffset = 0;
        size = box->MakeSize(Main(size), sizeCrossMax);
        aligned = true;
        break;
      default:
        break;
    }
  }
  // The offsets above were worked out against crossAvailable, so the box has to report at least
  // that size for them to hold.
  if (aligned) sizeCrossMax = std::max(sizeCrossMax, crossAvailable);

  sizeMainSum = std::max(sizeMainSum, least_main);
  preferredMainSum = std::max(preferredMainSum, least_main);
  sizeCrossMax = std::max(sizeCrossMax, least_cross);
  preferredCrossMax = std::max(preferredCrossMax, least_cross);
}

// Checks the final place against the areas known to the box, then the measured place against those
// known to the child's own context. A hit in either means the earlier measurement may not suit the
// final position.
bool BoxLayout::MeetsOcclusion(const BoxChildRecord& record, const TSRect& wanted) const {
  for (const std::string& id : record.occlusionRefs) {
    if (Meets(context->FindOcclusionGroup(id), wanted)) return true;
  }
  if (!record.context) return false;
  for (const std::string& id : record.occlusionRefs) {
    if (Meets(record.context->FindOcclusionGroup(id), record.placed)) return true;
  }
  return false;
}

void BoxLayout::Arrange() {
  float position = packStart;
  for (BoxChildRecord& record : records) {
    if (record.hidden) continue;
    // Copied because MeasureChild overwrites the metrics. The following children are positioned by
    // the packed size, whatever the last measurement returns.
    const TSSize size = record.metrics.size;
    const TSRect wanted{box->MakePoint(mainOrigin + position, crossOrigin + record.crossOffset),
                        size};
    if (!record.dirty && MeetsOcclusion(record, wanted)) record.dirty = true;
    if (record.dirty || std::fabs(Main(record.placed.size) - Main(size)) > kSlack ||
        std::fabs(Cross(record.placed.size) - Cross(size)) > kSlack) {
      // Measured slightly large so that rounding cannot make the child miss
      // the space it had; the merge offset takes the origin back.
      record.bounds.minimum = record.bounds.maximum = Scaled(wanted, 1.001f);
      MeasureChild(record, kLayoutModeFull);
    }
    if (record.context) {
      const TSPoint& measured = record.bounds.maximum.origin;
      // Moves the child from where it was measured to where it belongs. A child wanted at 100 and
      // measured at the scaled origin 100.1 is shifted by -0.1; one that Shrink measured at the
      // box origin is shifted by its whole position.
      const TSPoint offset =
          box->MakePoint(box->MainPosition(wanted.origin) - box->MainPosition(measured),
                         box->CrossPosition(wanted.origin) - box->CrossPosition(measured));
      context->MergeChild(record.context.get(), offset);
    }
    position += Main(size) + record.extraMain;
  }
  result->minimum = box->MakeSize(std::max(Main(minimumRect.size), minimumMainSum),
                                  std::max(Cross(minimumRect.size), minimumCrossMax));
  result->preferred = box->MakeSize(preferredMainSum, preferredCrossMax);
  result->size = box->MakeSize(sizeMainSum, sizeCrossMax);
}

}  // namespace vistrama_layout
