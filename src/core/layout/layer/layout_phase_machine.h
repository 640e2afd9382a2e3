// The phases of a layout layer's work on one show: the layout obtained
// (created from the item or handed over), its media loaded, measured on a
// worker, then shown; with the inputs the work uses and the inputs of the
// layout on screen.
#ifndef VISTRAMA_CORE_LAYOUT_LAYER_LAYOUT_PHASE_MACHINE_H_
#define VISTRAMA_CORE_LAYOUT_LAYER_LAYOUT_PHASE_MACHINE_H_

#include <map>
#include <memory>
#include <vector>

#include "core/foundation/string16.h"
#include "core/foundation/weak_ptr.h"
#include "core/render/geometry.h"

namespace vistrama_layout {
class LayoutContext;
class LayoutRequest;
class VsLayout;
}  // namespace vistrama_layout

namespace tesselo {

class LayoutMediaLoader;
class LayoutRenderReplay;
class VsLayoutLayer;

// Main thread only. Owned by its layout layer, which is the listener of its
// requests, the render context of its shows and the one it tells of phase
// and progress changes; the loader and the replay are the layer's too. Sizes
// are in layout units unless said otherwise.
class LayoutPhaseMachine {
 public:
  enum Phase {
    kPhaseStale = 0,         // a start is posted, or a refresh waits for the show
    kPhaseCreating = 1,      // the layout is being created
    kPhaseLoadingMedia = 2,  // applied; awaited loads are under way
    kPhaseMeasuring = 3,     // measured on a worker
    kPhaseReady = 4,         // measured, waiting to be shown
    kPhaseShowing = 5,       // being rendered into the element layers
    kPhaseIdle = 6,          // nothing to do
    kPhaseFailed = 7,        // the creation gave no main layout
  };

  // None is owned; all outlive the machine.
  LayoutPhaseMachine(VsLayoutLayer* layer, LayoutMediaLoader* media, LayoutRenderReplay* replay);
  // Posted starts and shows are dropped.
  ~LayoutPhaseMachine();
  LayoutPhaseMachine(const LayoutPhaseMachine&) = delete;
  LayoutPhaseMachine& operator=(const LayoutPhaseMachine&) = delete;

  // Inputs; each does nothing when the value is unchanged. The display state
  // is a valid index into the layout state names.
  void SetDisplayState(int state);
  void SetLayoutSize(const TSSize& size);
  void SetScale(float scale);
  void SetActive(bool active);
  void SetFrozen(bool frozen);
  void SetLayout(const std::shared_ptr<vistrama_layout::VsLayout>& layout);

  // Asks for a new computation; recreate also parses the layout anew.
  void Refresh(bool recreate);
  // The layout is given up: the request is released, the media that may be
  // reused kept, and the phase is Stale.
  void Cancel();
  // Back to nothing: no request, no elements, no media, no layout, the
  // inputs as constructed, and Idle without telling the layer.
  void Clear();

  void OnRequestComplete(vistrama_layout::LayoutRequest* request);
  // Takes the measured layout and shows it at once unless frozen or while
  // the layer resizes.
  void OnMeasured(std::unique_ptr<vistrama_layout::LayoutContext> context, const TSSize& size);
  // A media load ended (not one that went on to the next source); remeasure
  // as the loader answered.
  void OnMediaLoadEnded(bool remeasure);
  // The layer's size animation has just ended.
  void OnResizeEnded();
  // Rescales the inputs of what is on screen without recomputing.
  void ScaleShown(float factor);

  // The load progress over the media, told to the layer's listener when it
  // changes.
  void UpdateProgress();
  void SetProgress(float progress);

  Phase phase() const { return phase_; }
  float progress() const { return progress_; }
  int display_state() const { return displayState_; }
  int shown_display_state() const { return shownDisplayState_; }
  const TSSize& layout_size() const { return layoutSize_; }
  // The layer's size after the show: the measured size times the scale.
  const TSSize& target_size() const { return targetSize_; }
  const std::shared_ptr<vistrama_layout::VsLayout>& layout() const { return layout_; }
  const std::map<string16, std::shared_ptr<vistrama_layout::VsLayout>>& named_layouts() const {
    return layouts_;
  }
  const std::vector<string16>& used_properties() const { return usedProperties_; }
  int window_frame_style() const { return windowFrameStyle_; }

 private:
  void SetPhase(Phase phase, bool notify);
  // Posts a step of the machine; it is dropped when the machine is gone.
  void PostGuarded(void (LayoutPhaseMachine::*method)());
  void Start();
  void Apply(const std::shared_ptr<vistrama_layout::VsLayout>& layout,
             const std::vector<string16>& used_properties);
  void StartMeasure();
  void Show();
  void ReleasePendingRequest();

  VsLayoutLayer* layer_;
  LayoutMediaLoader* media_;
  LayoutRenderReplay* replay_;

  // Inputs and the inputs of the layout on screen.
  TSSize layoutSize_;
  float scale_ = 1.0f;
  bool active_ = true;
  int displayState_ = 0;
  TSSize shownSize_;
  float shownScale_ = 1.0f;
  bool shownActive_ = true;
  int shownDisplayState_ = 0;
  bool frozen_ = false;

  Phase phase_ = kPhaseIdle;
  float progress_ = 1.0f;
  std::map<string16, std::shared_ptr<vistrama_layout::VsLayout>> layouts_;
  int windowFrameStyle_ = 0;
  vistrama_layout::LayoutRequest* pendingRequest_ = nullptr;
  std::shared_ptr<vistrama_layout::VsLayout> layout_;
  std::unique_ptr<vistrama_layout::LayoutContext> measured_;
  TSSize measuredSize_;
  // Layer units.
  TSSize targetSize_;
  std::vector<string16> usedProperties_;
  bool showing_ = false;
  bool refreshAfterShow_ = false;
  WeakPtrFactory<LayoutPhaseMachine> weakFactory_{this};
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_LAYOUT_LAYER_LAYOUT_PHASE_MACHINE_H_
