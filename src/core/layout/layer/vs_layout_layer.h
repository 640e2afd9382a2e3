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
#include "core/layout/layer/vs_layout_text.h"
#include "core/layout/layout_action.h"
#include "core/layout/layout_request.h"
#include "core/layout/node.h"
#include "core/layout/render_context.h"
#include "core/render/animated_value.h"
#include "core/render/geometry.h"
#include "core/render/glyph_font.h"
#include "core/render/layer_2d.h"
#include "core/ui/media_cell.h"

namespace vistrama_layout {
class LayoutContext;
class VsLayout;
}  // namespace vistrama_layout

namespace tesselo {

class ContentItem;
class LayoutLayerOwner;
class VsLayoutMediaCell;

// Main thread only. Owns its element groups; its element layers are its
// children. Geometry is in layout units times the scale: the layer's size is
// the measured size times scale_.
class VsLayoutLayer : public Layer2D,
                      public vistrama_layout::RenderContextAdapter,
                      public MediaCell::Listener,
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

  // The media of one node of the applied layout: the source tried, its cell
  // and what the measurement knows of its size. Sizes in layout units.
  struct MediaRecord {
    // A node of layout_ (not owned).
    const vistrama_layout::Node* node = nullptr;
    std::vector<vistrama_layout::MediaSource> sources;
    // The measurement waits for this load.
    bool waitForLoad = false;
    // -1: no source tried yet.
    int sourceIndex = -1;
    bool loaded = false;
    std::shared_ptr<MediaCell> cell;
    // The node's frame in the last render pass.
    TSSize frameSize;
    // 0 x 0: no maximum.
    TSSize maxPixelSize;
    // The element showing the record in the current render, or null.
    VsLayoutMediaCell* element = nullptr;
    bool isTracker = false;
    // Measured with while the source has not loaded.
    TSSize knownSize;
  };

  // Without an owner no image cell is made, no link opens and nothing is
  // logged. Tracker images load at once only with load_tracker_images.
  explicit VsLayoutLayer(bool load_tracker_images = false);
  VsLayoutLayer(LayoutLayerOwner* owner, bool load_tracker_images);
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
  // The first call starts the content of every media cell.
  void ActivateMediaCells();
  // Loads the tracker images again, whatever the construction asked.
  void ReloadImages();

  bool IsLayoutInteractive() const;
  // Some media cell takes input (a Flash movie).
  bool HasInteractiveMedia() const;
  bool HasFailedMedia() const;
  // Inspection: the pictures of its media cells that show one.
  std::vector<BitmapPtr> GetMediaBitmaps() const;
  // Some media cell's load is under way.
  bool IsLoadingMedia() const { return !loadingMedia_.empty(); }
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
  // Tests: the load progress as the media would report it, the listener told
  // as for a real change; kept until the next phase change measures it.
  void SetProgressForTesting(float progress) { SetProgress(progress); }
  const TSRect& safe_rect() const { return safeRect_; }
  int window_frame_style() const { return windowFrameStyle_; }
  bool tracker_images_loaded() const { return trackerImagesLoaded_; }
  // The reload mark: set by ReloadImages, cleared by the owner.
  void clear_tracker_images_loaded() { trackerImagesLoaded_ = false; }
  const std::vector<string16>& used_properties() const { return usedProperties_; }

  // From the item, its feed, the preferences and the system properties.
  void OnPropertyChanged(PropertyGroup* group, const string16& name, const string16* value,
                         PropertyGroup::ChangeMode mode);
  void OnLayoutRequestComplete(vistrama_layout::LayoutRequest* request) override;
  void OnMediaCellLoaded(MediaCell* cell) override;
  void OnMediaCellProgress(MediaCell* cell) override;
  void OnMediaCellChanged(MediaCell* cell) override;

  // The render pass of a measured layout, replayed into element layers: one
  // per drawn id, reused when the id comes again with the same kind, in
  // render order. Rectangles in layout units.
  // The layer's size heads for the measured size times the scale, at once
  // when nothing was shown yet.
  void BeginRender(const TSSize& size) override;
  // The layer renders measured layouts only; it measures nothing.
  void MeasureText(const std::string& text, size_t begin, size_t end, const FontSpec* font,
                   TSSize* size, float* descent, float* line_height) override;
  void RenderFillRect(const std::string& id, const TSRect& rect, const TSColor& color) override;
  void RenderGradientRect(const std::string& id, const TSRect& rect, const TSColor& color1,
                          const TSColor& color2, float angle) override;
  void RenderOutlineRect(const std::string& id, const TSRect& rect, const TSColor& color,
                         float width) override;
  // The safe-rectangle node only records safeRect_.
  void RenderMedia(const std::string& id, const TSRect& rect, bool repeat,
                   const vistrama_layout::Node* node, const TSSize& max_pixel_size,
                   float opacity) override;
  // Unchanged glyphs and links keep their element; any change makes a new
  // one that cross-fades with the old.
  void BeginText(const std::string& id, const TSRect& rect) override;
  void RenderTextRun(const TSRect& rect, const FontSpec* font, const std::string* text,
                     size_t start, size_t end,
                     const std::vector<vistrama_layout::LayoutAction>* link_actions) override;
  void EndText() override;
  void RenderTooltip(const std::string& id, const TSRect& rect, const std::string& text) override;
  // A state without its own image shows src.
  void RenderButton(const std::string& id, const TSRect& rect, const std::string& src,
                    const std::string& hover_src, const std::string& pressed_src,
                    const std::string& clicked_src, bool animate_mouse_out,
                    const std::string& alt_text,
                    const std::vector<vistrama_layout::LayoutAction>& actions) override;
  // Finds or makes the text field element; the text reaches it only on the
  // first pass, so what the user typed stays.
  void RenderTextField(const std::string& id, const TSRect& rect, const std::string& text,
                       const FontSpec& font, bool action_on_enter,
                       const std::vector<vistrama_layout::LayoutAction>& actions) override;

  // Only the filter menu element: a plain rectangle, the window's filter
  // menu inside.
  void RenderFilterMenu(const std::string& id, const TSRect& rect) override;

  // The element registered under id, or null.
  VsLayoutElement* FindElement(const std::string& id) const;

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

  // The wall controller the layer works for; null without one.
  LayoutLayerOwner* layout_owner() const { return owner_; }
  ElementGroup* current_group() const { return currentGroup_.get(); }
  ElementGroup* previous_group() const { return previousGroup_.get(); }
  // Every live element layer.
  const std::unordered_set<VsLayoutElement*>& elements() const { return elements_; }
  // How many element layers the render passes made.
  int elements_created() const { return elementsCreated_; }

  // Seconds over which the next show and its element layers animate.
  double transitionDuration_ = 0.0;
  // New media cells start at once when set.
  bool mediaActivated_ = false;
  std::shared_ptr<ContentItem> item_;
  // Cleared by owners that feed the layer with SetLayout.
  bool autoCreate_ = true;
  LayoutListener* listener_ = nullptr;

 protected:
  // Runs a click that reached the main queue while the layer lived: the
  // actions in order, until one names a target that is missing or a system
  // property.
  virtual void RunActions(const ClickTask& task);
  // Logs a link leaving the wall (and a button's id), then hands the URL to
  // the owner, whose rule decides what opens.
  void OpenActionUrl(const string16& element_id, VsLayoutElement::Type kind, const string16& url,
                     const string16& select_item);
  // Takes the measured layout (sizes in layout units) and shows it at once
  // unless frozen or resizing.
  void OnLayoutMeasured(std::unique_ptr<vistrama_layout::LayoutContext> context,
                        const TSSize& size);

 private:
  void SetPhase(Phase phase, bool notify);
  // Posts work guarded by destroyedFlag_.
  void PostGuarded(void (VsLayoutLayer::*method)());
  void StartLayout();
  // The tables' room, once the layer first needs them.
  void ReserveTables();
  void ApplyLayout(const std::shared_ptr<vistrama_layout::VsLayout>& layout,
                   const std::vector<string16>& used_properties);
  void RegisterMediaNodes(const vistrama_layout::Node* node);
  // Tries the record's next usable source; false when none is left (or a
  // tracker without force).
  bool LoadNextMediaSource(MediaRecord* record, bool force);
  // Takes the cell off the record's load: it no longer reports here.
  void DetachCell(MediaRecord* record);
  void RemoveMediaRecord(std::unique_ptr<MediaRecord> record);
  MediaRecord* FindMediaRecord(const vistrama_layout::Node* node) const;
  void StartMeasure();
  void ShowComputedLayout();
  void UpdateAnimations();
  void UpdateProgress();
  void SetProgress(float progress);
  void CancelLayout();
  void ClearLayout();
  void ClearGroup(ElementGroup* group);
  void RemoveElement(VsLayoutElement* element);
  // Step 10 of a show: old elements keep their place next to the reused
  // ones they stood by.
  void RestackOldElements(const std::vector<VsLayoutElement*>& old_order);
  VsLayoutElement* GetOrCreateElement(VsLayoutElement::Type kind, const std::string& id,
                                      const TSRect& rect, bool force_new, float opacity = 1.0f);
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
  LayoutLayerOwner* owner_ = nullptr;
  bool loadTrackerImages_ = false;
  bool trackerImagesLoaded_ = false;

  std::unordered_map<const vistrama_layout::Node*, std::unique_ptr<MediaRecord>> media_;
  std::unordered_map<MediaCell*, MediaRecord*> loadingMedia_;
  std::unordered_map<std::string, std::unique_ptr<MediaRecord>> reusableMedia_;
  bool tablesReserved_ = false;
  int pendingLoads_ = 0;

  // Text assembly between BeginText and EndText.
  std::string textId_;
  TSRect textRect_;
  std::unique_ptr<GlyphRun> textRun_;
  std::vector<TSRect> textRects_;
  VsLayoutTextLinks textLinks_;
  int elementsCreated_ = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_LAYER_H_
