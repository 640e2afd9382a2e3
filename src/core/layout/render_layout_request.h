// Measures one parsed layout for an available size on the style-sheet pool
// and hands the measured LayoutContext and size to its owner, which renders
// it later through its own render context.
#ifndef VISTRAMA_CORE_LAYOUT_RENDER_LAYOUT_REQUEST_H_
#define VISTRAMA_CORE_LAYOUT_RENDER_LAYOUT_REQUEST_H_

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/layout/layout_context.h"
#include "core/layout/layout_request.h"
#include "core/layout/measurement_render_context.h"
#include "core/layout/system_properties.h"
#include "core/layout/vs_layout.h"
#include "core/render/geometry.h"

namespace vistrama_layout {

// Owner's use (main thread): new, set_listener, set_layout,
// set_available_size, SetImageSize for the images whose size it knows,
// Start; in the callback TakeContext and size(); Release. Text is measured
// with the engine's glyph fonts, images by GetImageSize.
class RenderLayoutRequest : public LayoutRequest, public DefaultMeasurementRenderContext {
 public:
  RenderLayoutRequest();

  // The request keeps a reference; the layout is only read.
  void set_layout(std::shared_ptr<VsLayout> layout) { layout_ = std::move(layout); }
  // Layout units: the largest size the layout may take.
  void set_available_size(const tesselo::TSSize& size) { availableSize_ = size; }
  // The natural size of the image of `node` (a node of the layout, by
  // identity).
  void SetImageSize(const Node* node, const tesselo::TSSize& size) { imageSizes_[node] = size; }

  // Takes the snapshot of the system properties the measurement reads and
  // posts the measurement to the style-sheet pool. Called once.
  void Start();

  // The measured context, handed over to the caller (its render context is
  // null); null before the measurement ran and after a first take.
  std::unique_ptr<LayoutContext> TakeContext() { return std::move(context_); }
  // The measured size; 0 x 0 until measured.
  const tesselo::TSSize& size() const { return size_; }

  // The size recorded for the node, else 4 x 3; the id is not consulted.
  // Measuring thread.
  tesselo::TSSize GetImageSize(const std::string& id, const Node* node) override;

 protected:
  ~RenderLayoutRequest() override;

 private:
  // Style-sheet pool.
  void Run();

  std::shared_ptr<VsLayout> layout_;
  tesselo::TSSize availableSize_;
  std::unordered_map<const Node*, tesselo::TSSize> imageSizes_;
  std::unique_ptr<LayoutContext> context_;
  tesselo::TSSize size_;
  LayoutSystemProperties systemProperties_;
};

}  // namespace vistrama_layout

#endif  // VISTRAMA_CORE_LAYOUT_RENDER_LAYOUT_REQUEST_H_
