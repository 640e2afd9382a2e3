// The layer that shows the layout of one item as element layers. It obtains a
// parsed layout (creating it from its item, or handed one by its owner),
// measures it on a worker, replays the measured render pass into itself and
// cross-fades from the layout shown before. The work is its phase machine's
// (LayoutPhaseMachine), the media loads its loader's (LayoutMediaLoader) and
// the element layers its replay's (LayoutRenderReplay); the layer holds the
// three, its size animation and the clicks. The element layers use its
// transition, whether media runs, its two element groups, and its click of a
// button or a link, which runs the actions on a later turn of the main queue.
#ifndef VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_LAYER_H_
#define VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_LAYER_H_

#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/foundation/property_group.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/foundation/weak_ptr.h"
#include "core/layout/layer/element_group.h"
#include "core/layout/layer/layout_media_loader.h"
#include "core/layout/layer/layout_phase_machine.h"
#include "core/layout/layer/layout_render_replay.h"
#include "core/layout/layer/vs_layout_element.h"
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

// Main thread only. Owns its element groups (through its replay); its element
// layers are its children. Geometry is in layout units times the scale: the
// layer's size is the measured size times the scale.
class VsLayoutLayer : public Layer2D,
                      public vistrama_layout::RenderContextAdapter,
                      public MediaCell::Listener,
                      public vistrama_layout::LayoutRequest::Listener,
                      public sigslot::has_slots<> {
 public:
  using Phase = LayoutPhaseMachine::Phase;
  using enum LayoutPhaseMachine::Phase;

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
  };

  // Without an owner no image cell is made, no link opens and nothing is
  // logged. Tracker images load at once only with load_tracker_images.
  explicit VsLayoutLayer(bool load_tracker_images = false);
  VsLayoutLayer(LayoutLayerOwner* owner, bool load_tracker_images);
  // Cancels the work and clears the layer; every task it posted is dropped.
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
  // For owners that make layouts themselves (auto_create() false).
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
  bool IsLoadingMedia() const { return media_.IsLoading(); }
  std::string GetLayoutLogId() const;
  bool IsResizing() const { return sizeAnimation_.IsRunning(); }
  // The size the layer grows to after the show, not the animated one.
  TSSize GetSize() override;
  void Update(Window* window) override;
  void Draw(Window* window) override;

  Phase phase() const { return machine_.phase(); }
  // The display state asked for, and the one of the layout on screen.
  int display_state() const { return machine_.display_state(); }
  // Layout units, as set.
  const TSSize& layout_size() const { return machine_.layout_size(); }
  int shown_display_state() const { return machine_.shown_display_state(); }
  // The layouts of the last creation by window id; the empty id is the main
  // one.
  const std::map<string16, std::shared_ptr<vistrama_layout::VsLayout>>& named_layouts() const {
    return machine_.named_layouts();
  }
  float progress() const { return machine_.progress(); }
  // Tests: the load progress as the media would report it, the listener told
  // as for a real change; kept until the next phase change measures it.
  void SetProgressForTesting(float progress);
  const TSRect& safe_rect() const { return replay_.safe_rect(); }
  int window_frame_style() const { return machine_.window_frame_style(); }
  bool tracker_images_loaded() const { return trackerImagesLoaded_; }
  // The reload mark: set by ReloadImages, cleared by the owner.
  void clear_tracker_images_loaded() { trackerImagesLoaded_ = false; }
  const std::vector<string16>& used_properties() const { return machine_.used_properties(); }

  // The item shown; shared with its feed. Set with SetItem.
  const std::shared_ptr<ContentItem>& item() const { return item_; }
  // Not owned; null for none. The layer tells it of its work from then on.
  LayoutListener* listener() const { return listener_; }
  void SetListener(LayoutListener* listener);
  // Cleared by owners that feed the layer with SetLayout: Refresh(true) then
  // creates nothing.
  bool auto_create() const { return autoCreate_; }
  void SetAutoCreate(bool auto_create);
  // Seconds over which the next show and its element layers animate.
  double transition_duration() const { return transitionDuration_; }
  void SetTransitionDuration(double seconds);
  // New media cells start at once when set; the cells already made start
  // with ActivateMediaCells.
  bool media_activated() const { return mediaActivated_; }
  void SetMediaActivated(bool activated);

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
  // The safe-rectangle node only records safe_rect().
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
  ElementGroup* current_group() const { return replay_.current_group(); }
  ElementGroup* previous_group() const { return replay_.previous_group(); }
  // Every live element layer.
  const std::unordered_set<VsLayoutElement*>& elements() const { return replay_.elements(); }
  // How many element layers the render passes made.
  int elements_created() const { return replay_.elements_created(); }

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
  void UpdateAnimations();
  void ConnectItem(bool connect);

  bool mediaActivated_ = false;
  std::shared_ptr<ContentItem> item_;
  bool autoCreate_ = true;
  LayoutListener* listener_ = nullptr;
  double transitionDuration_ = 0.0;
  LayoutLayerOwner* owner_ = nullptr;
  bool trackerImagesLoaded_ = false;
  AnimatedValue<TSSize> sizeAnimation_;
  // The loader and the replay before the machine, which uses both.
  LayoutMediaLoader media_;
  LayoutRenderReplay replay_;
  LayoutPhaseMachine machine_;
  WeakPtrFactory<VsLayoutLayer> weakFactory_{this};
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_LAYOUT_LAYER_VS_LAYOUT_LAYER_H_
