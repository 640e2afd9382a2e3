// Showing an unchanged caption of 40 element layers again (every element
// reused and moved to where it already is), against the render pass of the
// same measured layout into a render context that does nothing: the least a
// show must do.

#include <memory>
#include <string>

#include "baseline.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/utf.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/layout/layout_context.h"
#include "core/layout/layout_parser.h"
#include "core/layout/render_context.h"
#include "core/layout/vs_layout.h"

namespace tesselo {
namespace {

constexpr int kBoxes = 20;  // each with a background and a border: 40 elements

// Writes the caption as XML, parses that to a DOM and the DOM to a layout. A failed XML parse
// gives null, which both benchmarks check before they dereference the layout.
std::shared_ptr<vistrama_layout::VsLayout> Caption() {
  std::string xml = "<xul:window xmlns:xul='" +
                    Utf16ToUtf8(vistrama_layout::kXulNamespaceUri) +
                    "'><xul:vbox id='cell' style='padding:4px'>";
  for (int i = 0; i < kBoxes; ++i) {
    xml += "<xul:box id='b" + std::to_string(i) +
           "' style='width:120px;height:8px;margin:1px;background-color:#203040;"
           "border:1px solid #ffffff'/>";
  }
  xml += "</xul:vbox></xul:window>";
  DomDocumentPtr document = DomDocument::ParseXml(xml, u"", 0);
  return document ? vistrama_layout::ParseLayout(document->GetDocumentElement(), u"", u"")
                  : nullptr;
}

// Measures without images or text.
class NoMedia : public vistrama_layout::RenderContextAdapter {
 public:
  // Leaves the size and both float results untouched, which is enough only because the caption
  // holds no text.
  void MeasureText(const std::string&, size_t, size_t, const FontSpec*, TSSize*, float*,
                   float*) override {}
};

// The measured result stays in the returned context, which is built on a raw pointer to the
// measurer. Both callers therefore declare the measurer first, so that it is destroyed last.
std::unique_ptr<vistrama_layout::LayoutContext> Measure(const vistrama_layout::VsLayout& layout,
                                                        NoMedia* measurer, TSSize* size) {
  auto context = std::make_unique<vistrama_layout::LayoutContext>(measurer);
  vistrama_layout::LayoutBounds bounds;
  // Roomy enough not to squeeze the caption: 20 boxes of at most 8 + 2 (border) + 2 (margin) units
  // are 240 high, and the padding adds 8, so 248 of 400.
  bounds.maximum.size = {400, 400};
  vistrama_layout::LayoutMetrics metrics;
  context->Measure(layout.root, bounds, metrics);
  *size = metrics.size;
  return context;
}

// Hands measured layouts to the layer as its worker would.
class BenchLayer : public VsLayoutLayer {
 public:
  using VsLayoutLayer::OnLayoutMeasured;
};

void ShowAgain(benchmark::State& state) {
  std::shared_ptr<vistrama_layout::VsLayout> layout = Caption();
  if (!layout) {
    state.SkipWithError("no layout");
    return;
  }
  NoMedia measurer;
  BenchLayer layer;
  TSSize size;
  layer.OnLayoutMeasured(Measure(*layout, &measurer, &size), size);
  // Ends whatever the first show started, so that the timed shows begin from a settled layer.
  layer.FinishAnimations();
  const int created = layer.elements_created();
  // The benchmark's name promises 40 elements (2 * 20); another count would time a different
  // caption.
  if (created != 2 * kBoxes) {
    state.SkipWithError("wrong element count");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    // A context serves one show only, since the layer takes it over by move. A new one is measured
    // each time, with the clock stopped so that measuring stays out of the result.
    std::unique_ptr<vistrama_layout::LayoutContext> context = Measure(*layout, &measurer, &size);
    state.ResumeTiming();
    layer.OnLayoutMeasured(std::move(context), size);
  }
  // The counter must still stand at its value from the first show; a higher one means the timed
  // shows paid for making elements as well as for reusing them.
  if (layer.elements_created() != created) state.SkipWithError("an element was made again");
}

void RenderIntoAdapter(benchmark::State& state) {
  std::shared_ptr<vistrama_layout::VsLayout> layout = Caption();
  if (!layout) {
    state.SkipWithError("no layout");
    return;
  }
  NoMedia measurer;
  NoMedia nothing;
  TSSize size;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<vistrama_layout::LayoutContext> context = Measure(*layout, &measurer, &size);
    state.ResumeTiming();
    // The context was built with the measurer, so the target has to be switched between Measure
    // and Render.
    context->set_render_context(&nothing);
    context->Render(TSRect{TSPoint{}, size});
  }
}

VISTRAMA_BENCHMARK_WITH_BASELINE("Layout layer/show a 40-element caption again", ShowAgain,
                                 "LayoutContext::Render into an adapter", RenderIntoAdapter);

}  // namespace
}  // namespace tesselo
