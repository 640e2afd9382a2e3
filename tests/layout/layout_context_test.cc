/*
 * Measures nodes through a LayoutContext and checks the metrics, the draw order and the calls that
 * reach a recording render context. Nodes are built by hand or parsed from a short document.
 * Measuring adds nodes to the z-order, and Render then draws from what was gathered. A child
 * context looks things up through its parent but keeps its own z-order entries, occlusion
 * rectangles, flow cursors and text boxes until MergeChild moves them to the parent, shifting the
 * rectangles by the child's offset. Checks on the parent therefore come after the merge.
 */
#include "core/layout/layout_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/foundation/dom_document.h"
#include "core/foundation/text_break_locator.h"
#include "core/foundation/utf.h"
#include "core/foundation/xsl_transform.h"
#include "core/layout/box_nodes.h"
#include "core/layout/control_nodes.h"
#include "core/layout/description.h"
#include "core/layout/layout_parser.h"
#include "core/layout/text_box_rendering.h"
#include "core/layout/text_nodes.h"
#include "layout/recording_render_context.h"
#include "platform/linux/text_break_locator_icu.h"

namespace vistrama_layout {
namespace {

using tesselo::TSRect;

// Joins the ids in draw order, lowest z layer first, with single spaces between them; a context
// with no entries gives an empty string.
std::string Ids(const LayoutContext& context) {
  std::string ids;
  for (const ZOrderEntry& entry : context.DrawOrder()) {
    ids += (ids.empty() ? "" : " ") + entry.node->id_;
  }
  return ids;
}

// Only the maximum size is set; the minimum and both origins keep their defaults.
LayoutBounds Offered(float width, float height) {
  LayoutBounds bounds;
  bounds.maximum.size = {width, height};
  return bounds;
}

TEST(LayoutContextTest, ANegativeMaximumLeavesMetricsAndContextUntouched) {
  RecordingRenderContext recorder;
  LayoutContext context(&recorder);
  Content image;
  image.id_ = "i";
  // One case has a negative width, the other a negative height, so either one alone must be enough
  // to stop the measuring.
  for (const LayoutBounds& bounds : {Offered(-1, 10), Offered(10, -0.5f)}) {
    LayoutMetrics metrics;
    // Filled with distinct values beforehand, so that a write to the metrics, even of zero, would
    // show.
    metrics.minimum = {1, 2};
    metrics.size = {3, 4};
    context.Measure(&image, bounds, metrics);
    EXPECT_EQ(1, metrics.minimum.w);
    EXPECT_EQ(4, metrics.size.h);
  }
  EXPECT_TRUE(context.DrawOrder().empty());
  // The node was not even asked for its size, so the bounds are rejected before its layout begins.
  EXPECT_EQ(0, recorder.imageSizeQueries_);
}

TEST(LayoutContextTest, ContentBelowEpsilonIsRecordedButNotLaidOut) {
  RecordingRenderContext recorder;
  LayoutContext context(&recorder);
  Content image;
  image.id_ = "i";
  image.SetStyle("padding", "5px");  // the 10 x 10 offered leaves no content
  LayoutMetrics metrics;
  context.Measure(&image, Offered(10, 10), metrics);
  // Padding takes 5 from each side, 10 - 2 x 5 = 0, so the image size is not needed and must not
  // be requested.
  EXPECT_EQ(0, recorder.imageSizeQueries_);
  EXPECT_EQ(0, metrics.size.w) << "insets are added only after a layout";
  ASSERT_EQ(1u, context.DrawOrder().size());
}

TEST(ConstrainBoundsTest, ClampsByTheStyleThenTakesTheInsetsOff) {
  BoxStyle style;
  style.width = 300;
  style.maxHeight = 50;
  style.minHeight = 20;
  style.margin = 1;
  style.borderWidth = 2;
  style.padding = 3;
  LayoutBounds bounds;
  bounds.minimum = {{7, 8}, {10, 10}};
  bounds.maximum = {{4, 5}, {400, 100}};
  // Margin, border and padding make 1 + 2 + 3 = 6 on each side, 12 along each axis. Origins move
  // in by 6: 7 becomes 13, 4 becomes 10 and 5 becomes 11. The width of 300 raises the minimum of
  // 10 and lowers the maximum of 400, so both end at 288. The heights are clamped separately, 10
  // up to 20 and 100 down to 50.
  const LayoutBounds content = ConstrainBounds(style, bounds);
  EXPECT_EQ(13, content.minimum.origin.x);
  EXPECT_EQ(288, content.minimum.size.w);  // 300 - 12
  EXPECT_EQ(8, content.minimum.size.h);    // min-height 20 - 12
  EXPECT_EQ(10, content.maximum.origin.x);
  EXPECT_EQ(11, content.maximum.origin.y);
  EXPECT_EQ(288, content.maximum.size.w);
  EXPECT_EQ(38, content.maximum.size.h);  // max-height 50 - 12

  // Each box lies inside the one before it. The border box loses the margin, 100 - 2 = 98; the
  // padding box also loses the border, 100 - 6 = 94; the content box loses all three insets, 50 -
  // 12 = 38 in height.
  const NodeBoxes boxes = ComputeBoxes(style, {{0, 0}, {100, 50}});
  EXPECT_EQ(1, boxes.border.origin.x);
  EXPECT_EQ(98, boxes.border.size.w);
  EXPECT_EQ(3, boxes.padding.origin.y);
  EXPECT_EQ(94, boxes.padding.size.w);
  EXPECT_EQ(6, boxes.content.origin.x);
  EXPECT_EQ(38, boxes.content.size.h);
}

TEST(LayoutContextTest, ZLayersKeepAscendingOrderAndEntriesTheirOrder) {
  // The cast picks the constructor, since a bare null pointer would fit a parent context as well.
  // No render context is needed, as nothing is measured or drawn.
  LayoutContext context(static_cast<RenderContext*>(nullptr));
  Content a, b, c, d;
  a.id_ = "a";
  b.id_ = "b";
  b.SetStyle("-vs-z-order", "5");
  c.id_ = "c";
  c.SetStyle("-vs-z-order", "-3");
  d.id_ = "d";
  d.SetStyle("-vs-z-order", "5");
  // Node a has no z-order style and lands in layer 0, between -3 and 5. Nodes b and d share layer
  // 5 and keep the order in which they were added.
  for (const Node* node : {&a, &b, &c, &d}) context.AddToZOrder(node);
  EXPECT_EQ("c a b d", Ids(context));
  EXPECT_EQ(2u, context.GetZLayer(5).size());
  // Asking for a layer that does not exist creates it, and it must go into its sorted place; being
  // empty, it leaves the draw order as it was.
  EXPECT_TRUE(context.GetZLayer(1).empty()) << "a new layer between 0 and 5";
  EXPECT_EQ("c a b d", Ids(context));
}

// Two siblings measured in child contexts, each registering its outer box
// under one occlusion group: after both merges the parent holds both
// rectangles, each shifted by its own offset.
TEST(LayoutContextTest, OcclusionRectanglesOfSiblingContextsJoinOneGroup) {
  RecordingRenderContext recorder;
  LayoutContext parent(&recorder);
  Content first, second;
  first.SetStyle("-vs-occlusion-group-id", "g");
  second.SetStyle("-vs-occlusion-group-id", "g");
  LayoutContext child1(&parent);
  LayoutContext child2(&parent);
  LayoutMetrics metrics1, metrics2;
  // Each box is measured at the origin of its own context and comes out 4 x 3, so the positions
  // checked below are purely the merge offsets.
  child1.Measure(&first, Offered(100, 100), metrics1);
  child2.Measure(&second, Offered(100, 100), metrics2);
  ASSERT_NE(nullptr, child2.FindOcclusionGroup("g"));
  EXPECT_EQ(nullptr, child2.FindOcclusionGroup("other"));
  // The group lists its rectangles in the order of the merges, so swapping these two calls would
  // swap the entries.
  parent.MergeChild(&child1, {10, 0});
  parent.MergeChild(&child2, {0, 20});
  const std::vector<TSRect>* group = parent.FindOcclusionGroup("g");
  ASSERT_NE(nullptr, group);
  ASSERT_EQ(2u, group->size());
  EXPECT_EQ("10 0 4 3", FormatRect((*group)[0]));
  EXPECT_EQ("0 20 4 3", FormatRect((*group)[1]));
  // The same address as the parent's list: the child's rectangles have moved out, so its search
  // goes on to the parent.
  EXPECT_EQ(group, child1.FindOcclusionGroup("g")) << "the child keeps none of its own";
  // The z-order entries moved with the same offsets.
  const std::vector<ZOrderEntry> order = parent.DrawOrder();
  ASSERT_EQ(2u, order.size());
  EXPECT_EQ("10 0 4 3", FormatRect(order[0].rect));
  EXPECT_EQ("0 20 4 3", FormatRect(order[1].rect));
  // A child context finds the group through its parent.
  LayoutContext grandchild(&parent);
  EXPECT_EQ(group, grandchild.FindOcclusionGroup("g"));
}

TEST(LayoutContextTest, AChildReadsOnFromItsParentsFlowCursorWithoutMovingIt) {
  Span root;
  root.runs_.reset(new std::vector<TextRun*>{new TextRun, new TextRun});
  LayoutContext parent(static_cast<RenderContext*>(nullptr));
  TextFlowCursor* parent_cursor = parent.GetFlowCursor(&root);
  // Asking twice gives the same cursor, so progress made through the pointer is kept between
  // calls.
  EXPECT_EQ(parent_cursor, parent.GetFlowCursor(&root));
  EXPECT_EQ(root.runs_->begin(), parent_cursor->run);
  // The parent now stands on the second of the two runs, which is where the child has to start.
  ++parent_cursor->run;

  LayoutContext child(&parent);
  TextFlowCursor* child_cursor = child.GetFlowCursor(&root);
  ASSERT_NE(parent_cursor, child_cursor);
  EXPECT_EQ(parent_cursor->run, child_cursor->run) << "a copy of the parent's";
  // The child has now read both runs, while the parent still stands on the second; only the merge
  // brings the parent to the end.
  ++child_cursor->run;
  EXPECT_EQ(root.runs_->begin() + 1, parent_cursor->run);

  parent.MergeChild(&child, {});
  EXPECT_EQ(root.runs_->end(), parent.GetFlowCursor(&root)->run) << "the child's replaces it";

  Span unprepared;  // no runs: reads as an empty flow
  TextFlowCursor* empty = parent.GetFlowCursor(&unprepared);
  // A node without prepared runs still gets a cursor, and reading through it stops at once because
  // its position equals its end.
  EXPECT_EQ(empty->run, empty->runEnd);
}

TEST(LayoutContextTest, TextBoxesAreFoundByDescriptionIdUpTheContexts) {
  Description d;
  d.id_ = "d";
  Description e;
  e.id_ = "e";
  LayoutContext parent(static_cast<RenderContext*>(nullptr));
  auto* box = new TextBoxRendering;
  parent.SetTextBox(&d, box);
  LayoutContext child(&parent);
  // The search by id goes up to the parent, while GetTextBox, checked next, looks in this context
  // alone.
  EXPECT_EQ(box, child.FindTextBoxById("d"));
  EXPECT_EQ(nullptr, child.GetTextBox(&d)) << "this context only";
  EXPECT_EQ(nullptr, child.FindTextBoxById("e"));
  auto* replacement = new TextBoxRendering;
  child.SetTextBox(&d, replacement);
  // Both contexts hold a box for the same description: the child's wins, and the child is left
  // without one.
  parent.MergeChild(&child, {5, 5});
  EXPECT_EQ(replacement, parent.GetTextBox(&d));
  EXPECT_EQ(nullptr, child.GetTextBox(&d));
}

// Parses a layout document body inside a window declaring xul and vs.
std::shared_ptr<VsLayout> ParseBody(const std::string& body) {
  // The body is inserted as it stands, so it must be well-formed and may use only the xul and vs
  // prefixes declared here. Null comes back when the XML does not parse.
  const std::string xml = "<xul:window xmlns:xul='" + tesselo::Utf16ToUtf8(kXulNamespaceUri) +
                          "' xmlns:vs='" + tesselo::Utf16ToUtf8(tesselo::kLayoutNamespaceUri) +
                          "'>" + body + "</xul:window>";
  tesselo::DomDocumentPtr document = tesselo::DomDocument::ParseXml(xml, u"", 0);
  if (!document) return nullptr;
  return ParseLayout(document->GetDocumentElement(), u"", u"");
}

// A node shown only when a description's text was cut: its text box is
// placed by hand, as the description's layout would leave it.
TEST(LayoutContextTest, ATruncationLinkedNodeShowsOnlyWhenTheTextWasCut) {
  tesselo::TextBreakLocatorIcu icu;
  // Declared after the locator it points to, so it is uninstalled before the locator is destroyed.
  tesselo::TextBreakLocator::ScopedInstall install(&icu);
  for (bool truncated : {false, true}) {
    SCOPED_TRACE(truncated ? "truncated" : "fits");
    // 90 wide; in 40 x 12 with the ellipsis mode it is cut.
    const std::string style =
        truncated ? " style='width:40px;height:12px;-vs-text-truncate-mode:ellipsis'" : "";
    std::shared_ptr<VsLayout> layout =
        ParseBody("<xul:hbox id='row'><xul:description id='d'" + style +
                  ">Some text</xul:description><xul:image id='more' src='m.png' "
                  "style='-vs-show-if-description-truncated-idref:d'/></xul:hbox>");
    ASSERT_TRUE(layout);
    RecordingRenderContext recorder;
    recorder.imageSizes_["more"] = {30, 10};
    LayoutContext context(&recorder);
    LayoutMetrics metrics;
    // The row comes with its description ahead of the image, so the description's text box is
    // there when the image has to decide whether to show.
    context.Measure(layout->root, Offered(200, 50), metrics);
    EXPECT_EQ(truncated ? "row d more" : "row d", Ids(context));
    // Cut, the row is 40 for the text plus 30 for the image; otherwise it is just the 90 of the
    // text, and the hidden image takes no room.
    EXPECT_EQ(truncated ? 70 : 90, metrics.size.w);
    context.Render({{}, metrics.size});
    bool image_drawn = false;
    // Collects over all calls, so one media call anywhere is enough; the image is the only node
    // here that would make one.
    for (const RecordedCall& call : recorder.calls_) image_drawn |= call.op == "RenderMedia";
    EXPECT_EQ(truncated, image_drawn);
  }
  std::shared_ptr<VsLayout> layout = ParseBody(
      "<xul:hbox id='row'><xul:description id='d'>Some text</xul:description>"
      "<xul:image id='more' src='m.png' "
      "style='-vs-show-if-description-truncated-idref:d'/></xul:hbox>");
  ASSERT_TRUE(layout);
  // Without any text box the node is hidden too.
  RecordingRenderContext recorder;
  LayoutContext context(&recorder);
  LayoutMetrics metrics;
  // A marker value that shows whether measuring a hidden node writes to this field.
  metrics.wrapMinimum = {9, 9};
  // Measures the second child, the image, by itself. The description has not been measured in this
  // context, so the lookup by id finds no text box.
  context.Measure(layout->root->children_[1], Offered(200, 50), metrics);
  EXPECT_EQ(0, metrics.size.w);
  EXPECT_EQ(9, metrics.wrapMinimum.w) << "left as it was";
  EXPECT_TRUE(context.DrawOrder().empty());
}

TEST(LayoutContextTest, DecorationColoursFollowTheirFallbacks) {
  // An opacity multiplies the alpha of its colour: 1 x 0.5 gives 0.5 for the background and 1 x
  // 0.25 gives 0.25 for the first gradient colour. A value that does not parse, such as "bad",
  // leaves the alpha at 1. In the last case a border of 5 on both sides uses up the 10 x 10 box,
  // so the background has no area left to fill.
  const struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> style;
    // Compared in order, as one string for each call. Raw strings that follow each other without a
    // comma join into a single call.
    std::vector<std::string> calls;  // between BeginRender and EndRender
  } cases[] = {
      {"background faded by opacity",
       {{"background-color", "#f00"}, {"opacity", "0.5"}},
       {R"(<RenderFillRect id="n-BACKGROUND" rect="0 0 10 10" color="1 0 0 0.5"/>)"}},
      {"an unparsable background draws none; a lone gradient colour pairs with white",
       {{"background-color", "#12345g"},
        {"-vs-background-gradient-color-1", "#000"},
        {"-vs-background-gradient-opacity-1", "0.25"}},
       {R"(<RenderGradientRect id="n-GRADIENT" rect="0 0 10 10" color1="0 0 0 0.25" )"
        R"(color2="1 1 1 1" angle="0"/>)"}},
      {"the second colour alone runs from the background colour",
       {{"background-color", "#0f0"},
        {"-vs-background-gradient-color-2", "#000000"},
        {"-vs-background-gradient-angle", "90"},
        {"-vs-background-gradient-opacity-2", "bad"}},
       {R"(<RenderFillRect id="n-BACKGROUND" rect="0 0 10 10" color="0 1 0 1"/>)",
        R"(<RenderGradientRect id="n-GRADIENT" rect="0 0 10 10" color1="0 1 0 1" )"
        R"(color2="0 0 0 1" angle="90"/>)"}},
      {"no padding box: only tooltip and border",
       {{"border", "5px solid #fff"}, {"background-color", "#f00"}, {"alt-text", "hi"}},
       {R"(<RenderTooltip id="n-TOOLTIP" rect="0 0 10 10" text="hi"/>)",
        R"(<RenderOutlineRect id="n-BORDER" rect="0 0 10 10" color="1 1 1 1" width="5"/>)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingRenderContext recorder;
    LayoutContext context(&recorder);
    TextField node;
    node.id_ = "n";
    for (const auto& [name, value] : c.style) node.SetStyle(name, value);
    // AddToZOrder returns the new entry's rectangle, which is filled in here directly, so the node
    // can be drawn without being measured.
    context.AddToZOrder(&node) = {{0, 0}, {10, 10}};
    // The origin of 3, 3 does not appear in the expected calls: their rectangles start at 0, 0,
    // and BeginRender is recorded with the size alone.
    context.Render({{3, 3}, {10, 10}});
    std::vector<std::string> got;
    for (const RecordedCall& call : recorder.calls_) {
      // Leaves out the frame around the drawing and the text field's own content call, so that
      // only the decorations are compared.
      if (call.op != "BeginRender" && call.op != "EndRender" && call.op != "RenderTextField") {
        got.push_back(FormatCall(call));
      }
    }
    EXPECT_EQ(c.calls, got);
    EXPECT_EQ(R"(<BeginRender size="10 10"/>)", FormatCall(recorder.calls_.front()));
  }
}

}  // namespace
}  // namespace vistrama_layout
