#include "core/layout/box_layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/layout/control_nodes.h"
#include "core/layout/description.h"
#include "core/layout/text_box_rendering.h"
#include "layout/recording_render_context.h"

namespace vistrama_layout {
namespace {

// Records the node ids the render context is asked image sizes for, in
// order: one per measurement of an image without a style size.
class AskingContext : public RecordingRenderContext {
 public:
  tesselo::TSSize GetImageSize(const std::string& id, const Node* node) override {
    asked_ += (asked_.empty() ? "" : " ") + id;
    return RecordingRenderContext::GetImageSize(id, node);
  }
  std::string asked_;
};

Content* Image(const std::string& id, const std::string& style = "") {
  auto* image = new Content;
  image->id_ = id;
  size_t start = 0;
  while (start < style.size()) {
    size_t end = style.find(';', start);
    if (end == std::string::npos) end = style.size();
    const std::string declaration = style.substr(start, end - start);
    const size_t colon = declaration.find(':');
    image->SetStyle(declaration.substr(0, colon), declaration.substr(colon + 1));
    start = end + 1;
  }
  return image;
}

LayoutMetrics MeasureRoot(LayoutContext& context, const Node& root, float width, float height) {
  LayoutBounds bounds;
  bounds.maximum.size = {width, height};
  LayoutMetrics metrics;
  context.Measure(&root, bounds, metrics);
  return metrics;
}

// Of two flex children below their minimums, the larger overshoot is frozen
// first: b (overshoot 10) and a (30) are measured at 100 each, a is frozen,
// then b is measured at the new share of 85 and frozen; both are measured
// once more when placed.
TEST(BoxLayoutTest, FreezesTheLargestMinimumOvershootFirst) {
  AskingContext asking;
  asking.imageSizes_ = {{"a", {10, 20}}, {"b", {10, 20}}};
  HBox row;
  row.SetStyle("width", "300");
  Content* b = Image("b", "min-width:110;-vs-image-resize:stretch-x;-vs-priority:notrim");
  Content* a = Image("a", "min-width:130;-vs-image-resize:stretch-x;-vs-priority:notrim");
  auto* c = new HBox;
  for (Node* child : std::initializer_list<Node*>{b, a, c}) {
    child->flex_ = 1;
    row.AddChild(child);
  }
  LayoutContext context(&asking);
  const LayoutMetrics metrics = MeasureRoot(context, row, 400, 100);
  EXPECT_EQ("b a b b a", asking.asked_);
  EXPECT_NEAR(300, metrics.size.w, 0.01);
  const std::vector<ZOrderEntry> order = context.DrawOrder();
  ASSERT_EQ(4u, order.size());
  EXPECT_NEAR(110, order[1].rect.size.w, 0.2);
  EXPECT_NEAR(130, order[2].rect.size.w, 0.2);
  EXPECT_NEAR(240, order[3].rect.origin.x, 0.01);
  EXPECT_NEAR(60, order[3].rect.size.w, 0.01);
}

// Writes a text box for itself, as a description's layout does.
class BoxWritingDescription : public Description {
 public:
  void Layout(LayoutContext& context, const LayoutBounds& bounds,
              LayoutMetrics& metrics) const override {
    auto* box = new TextBoxRendering;
    box->truncated_ = true;
    context.SetTextBox(this, box);
    metrics.size = {10, 10};
  }
};

// A node tied to a description by its truncation link is measured in a
// context below the description's, and so sees its text box; the box's
// merge happens only later, when the children are placed.
TEST(BoxLayoutTest, ChainedSiblingsSeeWhatTheirPredecessorRecorded) {
  for (bool linked : {true, false}) {
    SCOPED_TRACE(linked ? "linked" : "not linked");
    RecordingRenderContext recorder;
    HBox row;
    auto* description = new BoxWritingDescription;
    description->id_ = "d";
    Content* more = Image("more", "-vs-show-if-description-truncated-idref:d");
    if (linked) {
      more->truncationSource_ = description;
      description->truncationSource_ = description;
    }
    row.AddChild(description);
    row.AddChild(Image("between"));
    row.AddChild(more);
    LayoutContext context(&recorder);
    MeasureRoot(context, row, 400, 100);
    std::string ids;
    for (const ZOrderEntry& entry : context.DrawOrder()) ids += entry.node->id_ + " ";
    EXPECT_EQ(linked ? " d between more " : " d between ", ids);
    EXPECT_NE(nullptr, context.FindTextBoxById("d")) << "merged into the box's context";
  }
}

TEST(BoxLayoutTest, PrepareUnitesGroupsSharingAKeyIntoOneChain) {
  // Children 0 and 2 share key k1, 2 and 3 share k2, child 1 has none:
  // 0, 2 and 3 form one chain in child order.
  HBox row;
  Content key1, key2;
  Content* children[4];
  for (Content*& child : children) {
    child = Image("c");
    row.AddChild(child);
  }
  auto* inner = Image("inner");
  children[2]->AddChild(inner);
  children[0]->truncationSource_ = &key1;
  children[2]->truncationSource_ = &key1;
  inner->truncationSource_ = &key2;
  children[3]->truncationSource_ = &key2;
  RecordingRenderContext recorder;
  LayoutContext context(&recorder);
  LayoutMetrics metrics;
  LayoutBounds bounds;
  bounds.maximum.size = {100, 100};
  BoxLayout layout(context, row, bounds, metrics);
  layout.Prepare();
  EXPECT_EQ(nullptr, layout.records[0].previous);
  EXPECT_EQ(&layout.records[2], layout.records[0].next);
  EXPECT_EQ(nullptr, layout.records[1].previous);
  EXPECT_EQ(nullptr, layout.records[1].next);
  EXPECT_EQ(&layout.records[0], layout.records[2].previous);
  EXPECT_EQ(&layout.records[3], layout.records[2].next);
  EXPECT_EQ(&layout.records[2], layout.records[3].previous);
}

TEST(BoxLayoutTest, AnEmptyBoxTakesItsBoundsByMode) {
  const struct Case {
    LayoutMode mode;
    tesselo::TSSize size;
  } cases[] = {{kLayoutModeFull, {50, 40}},
               {kLayoutModeShrinkWidth, {5, 40}},
               {kLayoutModeShrinkHeight, {50, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    RecordingRenderContext recorder;
    LayoutContext context(&recorder);
    context.set_mode(c.mode);
    VBox box;
    LayoutBounds bounds;
    bounds.minimum.size = {5, 4};
    bounds.maximum.size = {50, 40};
    LayoutMetrics metrics;
    box.Layout(context, bounds, metrics);
    EXPECT_EQ(c.size.w, metrics.size.w);
    EXPECT_EQ(c.size.h, metrics.size.h);
    EXPECT_EQ(5, metrics.preferred.w);
  }
}

TEST(StackLayoutTest, AutoSizeMeasuresAgainInTheNamedChildsSize) {
  AskingContext asking;
  asking.imageSizes_["b"] = {100, 20};
  Stack stack;
  stack.SetStyle("-vs-auto-size", "b");
  stack.AddChild(Image("a", "-vs-image-resize:stretch-both"));
  stack.AddChild(Image("b"));
  LayoutContext context(&asking);
  const LayoutMetrics metrics = MeasureRoot(context, stack, 400, 100);
  EXPECT_EQ("a b a b", asking.asked_) << "measured twice";
  EXPECT_EQ(100, metrics.size.w);
  EXPECT_EQ(20, metrics.size.h);
  ASSERT_EQ(3u, context.DrawOrder().size()) << "the scratch measurement is dropped";
}

// Each nesting level of boxes measures its children more than once, so the
// work grows exponentially with depth: the pass stops measuring when its
// budget is spent, and the layout still ends.
TEST(BoxLayoutTest, DeeplyNestedBoxesStopAtTheMeasureBudget) {
  auto nest = [](int depth) {
    Node* inner = Image("leaf");
    for (int i = 0; i < depth; ++i) {
      LinearLayout* box = i % 2 ? static_cast<LinearLayout*>(new HBox) : new VBox;
      box->AddChild(inner);
      box->AddChild(Image("x"));
      inner = box;
    }
    return std::unique_ptr<Node>(inner);
  };
  // Eight levels take a few hundred measurements: the budget does not show.
  std::unique_ptr<Node> small = nest(8);
  RecordingRenderContext recorder;
  LayoutContext context(&recorder);
  const LayoutMetrics metrics = MeasureRoot(context, *small, 400, 300);
  EXPECT_LT(LayoutContext::kMeasureBudget - 1000, context.measures_left());
  // Each hbox level adds a 4 x 3 image beside, each vbox level one below.
  EXPECT_EQ(4 + 4 * 4, metrics.size.w);
  EXPECT_EQ(3 + 4 * 3, metrics.size.h);

  // Sixty levels would take about 2^60.
  std::unique_ptr<Node> deep = nest(60);
  LayoutContext limited(&recorder);
  limited.set_measure_budget(20000);
  MeasureRoot(limited, *deep, 400, 300);
  EXPECT_EQ(0, limited.measures_left());
}

}  // namespace
}  // namespace vistrama_layout
