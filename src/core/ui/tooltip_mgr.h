// Placeholder of the tooltip manager of a wall window: it keeps what it is
// told (the hovered layer, the updates) and shows no tooltip yet.
#ifndef VISTRAMA_CORE_UI_TOOLTIP_MGR_H_
#define VISTRAMA_CORE_UI_TOOLTIP_MGR_H_

#include "core/foundation/sigslot.h"

namespace tesselo {

class Layer;
class UIController;
struct WindowState;

// Owned by its controller. Main thread only. Layers are not owned.
class TooltipMgr : public sigslot::has_slots<> {
 public:
  explicit TooltipMgr(UIController* controller) : controller_(controller) {}

  // A visible layer with tooltip text, during the update pass.
  void UpdateTooltip(const WindowState& state, Layer* layer) {
    lastUpdated_ = layer;
    ++updateCount_;
  }
  // The hit layer changed (either may be null).
  void OnHoverChanged(Layer* previous, Layer* current, double time) { hoverLayer_ = current; }
  // A layer with tooltip text accepted a press: its tooltip is not shown.
  void ForgetTooltipLayer(Layer* layer) {
    if (hoverLayer_ == layer) hoverLayer_ = nullptr;
  }
  // Slot of the controller's opened/closed signal: nothing is hovered.
  void OnControllerOpenedOrClosed(UIController* controller) {
    hoverLayer_ = nullptr;
    ++openedClosedCount_;
  }

  Layer* hover_layer() const { return hoverLayer_; }
  Layer* last_updated() const { return lastUpdated_; }
  int update_count() const { return updateCount_; }
  int opened_closed_count() const { return openedClosedCount_; }
  UIController* controller() const { return controller_; }

 private:
  UIController* controller_;
  Layer* hoverLayer_ = nullptr;
  Layer* lastUpdated_ = nullptr;
  int updateCount_ = 0;
  int openedClosedCount_ = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_TOOLTIP_MGR_H_
