// The layer that shows the layout of one item as element layers. What is
// here is what the element layers use of it: the transition they animate
// over, whether media runs, the two element groups, and the click of a button
// or a link, which runs the actions on a later turn of the main queue.
#ifndef VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_LAYER_H_
#define VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_LAYER_H_

#include <memory>
#include <string>
#include <vector>

#include "core/layout/layer/element_group.h"
#include "core/layout/layer/vs_layout_element.h"
#include "core/layout/layout_action.h"
#include "core/render/layer_2d.h"

namespace tesselo {

class ContentItem;

// Main thread only. Owns its element groups; its element layers are its
// children.
class VsLayoutLayer : public Layer2D {
 public:
  // A click, carried to the main queue by value.
  struct ClickTask {
    VsLayoutLayer* layer = nullptr;
    // The item at click time.
    std::shared_ptr<ContentItem> item;
    std::string elementId;
    VsLayoutElement::Type kind = VsLayoutElement::kElementButton;
    std::vector<vistrama_layout::LayoutAction> actions;
    // Set when the layer is destroyed; the task then does nothing.
    std::shared_ptr<const bool> destroyed;
  };

  VsLayoutLayer();
  // Marks posted clicks dead.
  ~VsLayoutLayer() override;

  // Child hits end at the layer's bounds; the layer itself takes no mouse
  // event, only its element layers do.
  bool ClipsChildHits() override;
  bool IgnoresMouse() override;

  // Posts the click with a copy of the actions and returns; the actions run
  // on a later turn of the main queue, never inside the mouse event.
  void OnElementClicked(const std::string& id, VsLayoutElement::Type kind,
                        const std::vector<vistrama_layout::LayoutAction>& actions);

  ElementGroup* current_group() const { return currentGroup_.get(); }
  ElementGroup* previous_group() const { return previousGroup_.get(); }

  // Seconds over which the next show and its element layers animate.
  double transitionDuration_ = 0.0;
  // New media cells start at once when set.
  bool mediaActivated_ = false;
  std::shared_ptr<ContentItem> item_;

 protected:
  // Runs a click that reached the main queue while the layer lived. Here:
  // nothing yet.
  virtual void RunActions(const ClickTask& task);

 private:
  std::unique_ptr<ElementGroup> currentGroup_;
  std::unique_ptr<ElementGroup> previousGroup_;
  std::shared_ptr<bool> destroyedFlag_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_LAYER_H_
