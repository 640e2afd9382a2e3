/*
 * Measures description elements parsed from small XUL strings and checks the sizes and text lines
 * that come out. The fixture wraps a fragment in a window and parses it into a layout. Each test
 * then runs a LayoutContext over that layout with chosen bounds and reads the metrics, or the text
 * box looked up by id. The expected sizes rest on text measuring 10 units per character and 12 per
 * line, so "aa" is 20 by 12.
 */
#include "core/layout/description.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/foundation/dom_document.h"
#include "core/foundation/text_break_locator.h"
#include "core/layout/layout_context.h"
#include "core/layout/layout_parser.h"
#include "layout/recording_render_context.h"
#include "platform/linux/text_break_locator_icu.h"

namespace vistrama_layout {
namespace {

class DescriptionTest : public ::testing::Test {
 protected:
  // The layout of a window whose root is the given element.
  std::shared_ptr<VsLayout> Parse(const std::string& root) {
    const std::string xml =
        "<xul:window xmlns:xul='http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul'>" +
        root + "</xul:window>";
    // The fixture holds the document, so it outlives this call; another call replaces it. A failed
    // parse gives null, which the callers' ASSERT_TRUE(layout) turns into a test failure.
    document_ = tesselo::DomDocument::ParseXml(xml, u"", 0);
    if (!document_) return nullptr;
    return ParseLayout(document_->GetDocumentElement(), u"http://fixtures.test/", u"");
  }

  tesselo::TextBreakLocatorIcu icu_;
  // Must stay declared after icu_: members are destroyed in reverse order, so the installation
  // ends before the locator it points to.
  tesselo::TextBreakLocator::ScopedInstall install_{&icu_};
  tesselo::DomDocumentPtr document_;
  RecordingRenderContext recorder_;
};

TEST_F(DescriptionTest, TextBoxExpandTakesTheRoomExceptWhenShrinkingWidth) {
  struct Case {
    const char* style;
    LayoutMode mode;
    float width;
  };
  const Case cases[] = {
      {"-vs-text-box-expand:true", kLayoutModeFull, 100},
      {"-vs-text-box-expand:true", kLayoutModeShrinkHeight, 100},
      {"-vs-text-box-expand:true", kLayoutModeShrinkWidth, 20},
      {"", kLayoutModeFull, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.style << " mode " << c.mode);
    std::shared_ptr<VsLayout> layout =
        Parse("<xul:description id='d' style='" + std::string(c.style) + "'>aa</xul:description>");
    ASSERT_TRUE(layout);
    LayoutContext context(&recorder_);
    context.set_mode(c.mode);
    LayoutBounds bounds;
    bounds.maximum.size = {100, 50};
    LayoutMetrics metrics;
    context.Measure(layout->root, bounds, metrics);
    EXPECT_FLOAT_EQ(metrics.size.w, c.width);
    EXPECT_FLOAT_EQ(metrics.size.h, 12);
    // Expanding changes only the final size; the preferred width stays that of the text, 20, in
    // every case.
    EXPECT_FLOAT_EQ(metrics.preferred.w, 20);
  }
}

TEST_F(DescriptionTest, BoxThatContinuesIntoANextOneReportsOneByOne) {
  std::shared_ptr<VsLayout> layout = Parse(
      "<xul:vbox><xul:description id='d1'/><xul:description id='d2'/></xul:vbox>"
      "<vs:textFlow xmlns:vs='http://schemas.vistrama.com/layout/2008'>"
      "<xul:description idref='d1'/><xul:description idref='d2'/>aa bb cc</vs:textFlow>");
  ASSERT_TRUE(layout);
  LayoutContext context(&recorder_);
  LayoutBounds bounds;
  // Room for "aa" alone: two characters wide and one line high, which leaves "bb cc" for the
  // second box.
  bounds.maximum.size = {20, 12};
  LayoutMetrics first;
  context.Measure(layout->root->children_[0], bounds, first);
  EXPECT_FLOAT_EQ(first.preferred.w, 1);
  EXPECT_FLOAT_EQ(first.preferred.h, 1);
  EXPECT_FLOAT_EQ(first.minimum.w, 1);
  // The next box of the flow goes on where the first stopped.
  bounds.maximum.size = {100, 50};
  LayoutMetrics last;
  // Needs the same context and must come after the first box's measurement. The remaining "bb cc"
  // is five characters, hence the preferred width of 50.
  context.Measure(layout->root->children_[1], bounds, last);
  EXPECT_FLOAT_EQ(last.preferred.w, 50);
  const TextBoxRendering* box = context.FindTextBoxById("d2");
  ASSERT_TRUE(box && box->lines_.size() == 1 && !box->lines_[0]->items_.empty());
  const LineItem& item = *box->lines_[0]->items_[0];
  EXPECT_EQ(item.segment->text->substr(item.start, item.end - item.start), "bb");
}

TEST_F(DescriptionTest, DescriptionWithoutTextIsAnEmptyBoxClampedToTheBounds) {
  std::shared_ptr<VsLayout> layout = Parse("<xul:description id='d'/>");
  ASSERT_TRUE(layout);
  LayoutContext context(&recorder_);
  LayoutBounds bounds;
  // With no text to give a size, the result comes from this minimum, 5 by 6.
  bounds.minimum.size = {5, 6};
  bounds.maximum.size = {100, 50};
  LayoutMetrics metrics;
  context.Measure(layout->root, bounds, metrics);
  EXPECT_FLOAT_EQ(metrics.size.w, 5);
  EXPECT_FLOAT_EQ(metrics.size.h, 6);
  const TextBoxRendering* box = context.FindTextBoxById("d");
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->lines_.empty());
  EXPECT_FALSE(box->truncated_);
}

}  // namespace
}  // namespace vistrama_layout
