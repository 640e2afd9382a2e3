// The measure pass of a 300-node layout of boxes and stacks (rows of flex
// boxes, fixed images and stacked badges), against one walk over the same
// tree that reads every node's box style: the least any measure pass must do.

#include <string>

#include "baseline.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/text_break_locator.h"
#include "core/foundation/utf.h"
#include "core/layout/layout_context.h"
#include "core/layout/layout_parser.h"
#include "core/layout/node.h"
#include "core/layout/render_context.h"
#include "core/layout/style.h"
#include "platform/linux/text_break_locator_icu.h"

namespace vistrama_layout {
namespace {

constexpr int kRows = 30;  // ten nodes a row: 300 nodes and the root

// Images are 40 x 30; no text is measured.
class FixedImages : public RenderContextAdapter {
 public:
  // One answer for every image, so the sources need not exist and the result does not depend on
  // them.
  tesselo::TSSize GetImageSize(const std::string&, const Node*) override { return {40, 30}; }
  void MeasureText(const std::string&, size_t, size_t, const tesselo::FontSpec*, tesselo::TSSize*,
                   float*, float*) override {}
};

// Each row is ten nodes: the hbox, its thumb, the flex box, the stack with two images, the vbox
// with two images, and a last image.
std::string Document() {
  std::string xml = "<xul:window xmlns:xul='" + tesselo::Utf16ToUtf8(kXulNamespaceUri) +
                    "'>\n<xul:vbox id='root' style='padding:4px'>\n";
  for (int i = 0; i < kRows; ++i) {
    const std::string n = std::to_string(i);
    xml += "<xul:hbox id='row" + n + "' align='center' pack='start' style='margin:1px'>" +
           "<xul:image id='thumb" + n + "' src='t.png' style='-vs-image-resize:scale-down'/>" +
           "<xul:box flex='1' style='min-width:20px'/>" + "<xul:stack style='-vs-auto-size:badge" +
           n + "'>" + "<xul:image src='b.png' style='-vs-image-resize:stretch-both'/>" +
           "<xul:image id='badge" + n + "' src='c.png'/></xul:stack>" +
           "<xul:vbox flex='2' style='border:1px solid #fff;padding:2px'>" +
           "<xul:image src='d.png' style='-vs-priority:1'/>" +
           "<xul:image src='e.png' style='-vs-image-resize:stretch-x'/></xul:vbox>" +
           "<xul:image src='f.png' style='-vs-priority:2'/></xul:hbox>\n";
  }
  return xml + "</xul:vbox>\n</xul:window>\n";
}

std::shared_ptr<VsLayout> Layout() {
  tesselo::TextBreakLocatorIcu icu;
  // Installed only while the layout is parsed. The locator is declared first because the install
  // points at it and must be undone before it goes.
  tesselo::TextBreakLocator::ScopedInstall install(&icu);
  tesselo::DomDocumentPtr document = tesselo::DomDocument::ParseXml(Document(), u"", 0);
  return document ? ParseLayout(document->GetDocumentElement(), u"", u"") : nullptr;
}

// Counts the node itself and everything below it: a row gives 1 + 1 + 1 + 3 + 3 + 1 = 10, the two
// threes being the stack and the vbox with their images.
int CountNodes(const Node& node) {
  int count = 1;
  for (const Node* child : node.children_) count += CountNodes(*child);
  return count;
}

void MeasurePass(benchmark::State& state) {
  std::shared_ptr<VsLayout> layout = Layout();
  // 30 * 10 + 1 = 301 leaves room for just one node above the rows, so the window and the root
  // vbox may count only once between them, and the newlines between rows must add no nodes. A
  // change to the row markup has to keep this sum or change it here.
  if (!layout || CountNodes(*layout->root) != kRows * 10 + 1) {
    state.SkipWithError("wrong layout");
    return;
  }
  FixedImages images;
  for (auto _ : state) {
    // A new context for each pass, so none carries results over from the pass before; making and
    // destroying it is part of the measured time.
    LayoutContext context(&images);
    LayoutBounds bounds;
    bounds.maximum.size = {800, 2000};
    LayoutMetrics metrics;
    context.Measure(layout->root, bounds, metrics);
    benchmark::DoNotOptimize(metrics.size.h);
  }
}

// The sum means nothing as a layout figure. It is returned so that the style reads have a result
// the caller can hand to DoNotOptimize, which keeps the walk from being dropped.
float ReadStyles(const Node& node) {
  BoxStyle style;
  ReadBoxStyle(&style, node);
  float sum = style.margin + style.padding + style.width;
  for (const Node* child : node.children_) sum += ReadStyles(*child);
  return sum;
}

// Uses the same Layout() as the measure pass, so both sides visit the same tree; parsing it
// happens before the timed loop.
void ReadEveryBoxStyle(benchmark::State& state) {
  std::shared_ptr<VsLayout> layout = Layout();
  if (!layout) {
    state.SkipWithError("no layout");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(ReadStyles(*layout->root));
}

VISTRAMA_BENCHMARK_WITH_BASELINE("Measure/300 boxes, stacks and images", MeasurePass,
                                 "ReadBoxStyle walk", ReadEveryBoxStyle);

}  // namespace
}  // namespace vistrama_layout
