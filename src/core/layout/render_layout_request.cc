#include "core/layout/render_layout_request.h"

#include "core/foundation/engine_globals.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/worker_pool.h"

// States: queued (Start posted Run) -> measuring (pool) -> completing (main)
// -> done. A request released before Run begins measures nothing. The node
// tree is read-only while measured; the context belongs to the pool thread
// until the posted completion hands it to the main thread.

namespace vistrama_layout {

RenderLayoutRequest::RenderLayoutRequest() : imageSizes_(100) { VISTRAMA_DCHECK_ON_MAIN_THREAD(); }

RenderLayoutRequest::~RenderLayoutRequest() = default;

void RenderLayoutRequest::Start() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  BeginJob();
  systemProperties_ =
      ReadLayoutSystemProperties(tesselo::EngineGlobals::Instance()->systemProperties.get());
  tesselo::GetXsltWorkerPool()->Post([this] { Run(); });
}

void RenderLayoutRequest::Run() {
  if (!released() && layout_ && layout_->root) {
    auto context = std::make_unique<LayoutContext>(this);
    context->set_system_properties(systemProperties_);
    LayoutBounds bounds;
    bounds.minimum = {{0, 0}, {0, 0}};
    bounds.maximum = {{0, 0}, availableSize_};
    LayoutMetrics metrics{};
    context->Measure(layout_->root, bounds, metrics);
    context->set_render_context(nullptr);
    context_ = std::move(context);
    size_ = metrics.size;
  }
  PostComplete();
}

tesselo::TSSize RenderLayoutRequest::GetImageSize(const std::string& id, const Node* node) {
  const auto found = imageSizes_.find(node);
  if (found != imageSizes_.end()) return found->second;
  return DefaultMeasurementRenderContext::GetImageSize(id, node);
}

}  // namespace vistrama_layout
