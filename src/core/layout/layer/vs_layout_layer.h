// The layer that shows the layout of one item as element layers. It obtains a
// parsed layout (creating it from its item, or handed one by its owner),
// measures it on a worker, replays the measured render pass into itself and
// cross-fades from the layout shown before. The element layers use its
// transition, whether media runs, its two element groups, and its click of a
// button or a link, which runs the actions on a later turn of the main queue.
#ifndef VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_LAYER_H_
#define VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_LAYER_H_

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/foundation/property_group.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/layout/layer/element_group.h"
#include "core/layout/layer/vs_layout_element.h"
#include "core/layout/layout_action.h"
#include "core/layout/layout_request.h"
#include "core/layout/render_context.h"
#include "core/render/animated_value.h"
#include "core/render/geometry.h"
#include "core/render/layer_2d.h"

namespace vistrama_layout {
class LayoutContext;
class VsLayout;
}  // namespace vistrama_layout

namespace tesselo {

class ContentItem;

// Main thread only. Owns its element groups; its element layers are its
// children. Geometry is in layout units times the scale: the layer's size is
// the measured size times scale_.
class VsLayoutLayer : public Layer2D,
                      public vistrama_layout::RenderContextAdapter,
                      public vistrama_layout::LayoutRequest::Listener,
                      public sigslot::has_slots<> {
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

  // The owner's view of the work. Main thread; the layer keeps a raw pointer.
  class LayoutListener {
   public:
    virtual void OnLayoutPhaseChanged(VsLayoutLayer*) {}
    // -1 undetermined, else 0 to 1.
    virtual void OnLayoutProgress(VsLayoutLayer*, float) {}
    virtual void OnLayoutMediaLoaded(VsLayoutLayer*) {}
    virtual void OnLayoutMediaChanged(VsLayoutLayer*) {}
    // The cross-fade ended and the old element layers are gone.
    virtual void OnLayoutTransitionFinished(VsLayoutLayer*) {}
  };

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

  explicit VsLayoutLayer(bool load_tracker_images = false);
  // Cancels the work, clears the layer and marks every posted task dead.
  ~VsLayoutLayer() override;

  // Inputs; each does nothing when the value is unchanged. The item is shared
  // with its feed; the layer follows its property changes and its feed's.
  void SetItem(const std::shared_ptr<ContentItem>& item);
  // An index into the layout state names; states of 4 and above are written
  // to the item as "com.vistrama.state", lower ones remove it.
  void SetDisplayState(int state);
  // Layout units.
  void SetLayoutSize(const TSSize& size);
  void SetScale(float scale);
  void SetActive(bool active);
  // While frozen a measured layout waits; unfreezing shows it on the next
  // turn of the main queue.
  void SetFrozen(bool frozen);
  // For owners that make layouts themselves (autoCreate_ false).
  void SetLayout(const std::shared_ptr<vistrama_layout::VsLayout>& layout);

  // Asks for a new computation; recreate also parses the layout anew.
  void Refresh(bool recreate);
  void FinishAnimations();
  // Rescales what is on screen without recomputing.
  void ScaleShownLayout(float factor);

  bool IsLayoutInteractive() const;
  std::string GetLayoutLogId() const;
  bool IsResizing() const { return sizeAnimation_.IsRunning(); }
  // The size the layer grows to after the show, not the animated one.
  TSSize GetSize() override;
  void Update(Window* window) override;
  void Draw(Window* window) override;

  Phase phase() const { return phase_; }
  // The display state asked for, and the one of the layout on screen.
  int display_state() const { return displayState_; }
  // Layout units, as set.
  const TSSize& layout_size() const { return layoutSize_; }
  int shown_display_state() const { return shownDisplayState_; }
  // The layouts of the last creation by window id; the empty id is the main
  // one.
  const std::map<string16, std::shared_ptr<vistrama_layout::VsLayout>>& named_layouts() const {
    return layouts_;
  }
  float progress() const { return progress_; }
  const TSRect& safe_rect() const { return safeRect_; }
  int window_frame_style() const { return windowFrameStyle_; }
  const std::vector<string16>& used_properties() const { return usedProperties_; }

  // From the item, its feed, the preferences and the system properties.
  void OnPropertyChanged(PropertyGroup* group, const string16& name, const string16* value,
                         PropertyGroup::ChangeMode mode);
  void OnLayoutRequestComplete(vistrama_layout::LayoutRequest* request) override;
  // The render pass: the layer's size heads for the measured size times the
  // scale, at once when nothing was shown yet.
  void BeginRender(const TSSize& size) override;
  // The layer renders measured layouts only; it measures nothing.
  void MeasureText(const std::string& text, size_t begin, size_t end, const FontSpec* font,
                   TSSize* size, float* descent, float* line_height) override;

  // Hides the bottom-most element of the current layout when opaque elements
  // above it cover it completely.
  void HideCoveredBackground();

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
  // Cleared by owners that feed the layer with SetLayout.
  bool autoCreate_ = true;
  LayoutListener* listener_ = nullptr;

 protected:
  // Runs a click that reached the main queue while the layer lived. Here:
  // nothing yet.
  virtual void RunActions(const ClickTask& task);

 private:
  void SetPhase(Phase phase, bool notify);
  // Posts work guarded by destroyedFlag_.
  void PostGuarded(void (VsLayoutLayer::*method)());
  void StartLayout();
  void ApplyLayout(const std::shared_ptr<vistrama_layout::VsLayout>& layout,
                   const std::vector<string16>& used_properties);
  void StartMeasure();
  void OnLayoutMeasured(std::unique_ptr<vistrama_layout::LayoutContext> context,
                        const TSSize& size);
  void ShowComputedLayout();
  void UpdateAnimations();
  void UpdateProgress();
  void CancelLayout();
  void ClearLayout();
  void ClearGroup(ElementGroup* group);
  void RemoveElement(VsLayoutElement* element);
  void ReleasePendingRequest();
  void ConnectItem(bool connect);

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
  TSRect safeRect_;
  vistrama_layout::LayoutRequest* pendingRequest_ = nullptr;
  std::shared_ptr<vistrama_layout::VsLayout> layout_;
  std::unique_ptr<vistrama_layout::LayoutContext> measured_;
  TSSize measuredSize_;
  TSSize targetSize_;
  std::vector<string16> usedProperties_;
  bool showing_ = false;
  bool refreshAfterShow_ = false;
  std::unordered_map<std::string, VsLayoutElement*> elementsById_;
  std::unordered_set<VsLayoutElement*> elements_;
  AnimatedValue<TSSize> sizeAnimation_;
  std::unique_ptr<ElementGroup> currentGroup_;
  std::unique_ptr<ElementGroup> previousGroup_;
  AnimatedValue<float> fade_;
  TSSize previousSize_;
  std::shared_ptr<bool> destroyedFlag_;
  bool loadTrackerImages_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_LAYER_H_
