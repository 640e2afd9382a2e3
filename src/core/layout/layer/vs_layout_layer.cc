#include "core/layout/layer/vs_layout_layer.h"

#include <utility>

#include "core/feeds/content_item.h"
#include "core/foundation/thread_queue.h"

namespace tesselo {

VsLayoutLayer::VsLayoutLayer()
    : currentGroup_(std::make_unique<ElementGroup>()),
      previousGroup_(std::make_unique<ElementGroup>()),
      destroyedFlag_(std::make_shared<bool>(false)) {}

VsLayoutLayer::~VsLayoutLayer() { *destroyedFlag_ = true; }

bool VsLayoutLayer::ClipsChildHits() { return true; }

bool VsLayoutLayer::IgnoresMouse() { return true; }

void VsLayoutLayer::OnElementClicked(const std::string& id, VsLayoutElement::Type kind,
                                     const std::vector<vistrama_layout::LayoutAction>& actions) {
  ClickTask task;
  task.layer = this;
  task.item = item_;
  task.elementId = id;
  task.kind = kind;
  task.actions = actions;
  task.destroyed = destroyedFlag_;
  ThreadQueue::Main()->Post([task = std::move(task)] {
    if (*task.destroyed) return;
    task.layer->RunActions(task);
  });
}

void VsLayoutLayer::RunActions(const ClickTask&) {}

}  // namespace tesselo
