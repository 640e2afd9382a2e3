// What the content layer asks of a display that can show a feed: the wall
// and the detail view. The content layer makes one display current and
// switches between them, carrying the selected item's layout layer across.
#ifndef VISTRAMA_CORE_UI_SCREEN_CONTENT_DISPLAY_LAYER_H_
#define VISTRAMA_CORE_UI_SCREEN_CONTENT_DISPLAY_LAYER_H_

#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/render/geometry.h"

namespace tesselo {

class ContentLayer;
class Layer;
// The layout layer of one item, from the layout layers library.
class VsLayoutLayer;

// Implemented by layers owned by a ContentLayer. Frames are in the display's
// own units. Main thread only.
class ContentDisplayLayer {
 public:
  // `owner` is not owned and outlives the display.
  explicit ContentDisplayLayer(ContentLayer* owner) : contentLayer_(owner) {}
  virtual ~ContentDisplayLayer() = default;

  ContentDisplayLayer(const ContentDisplayLayer&) = delete;
  ContentDisplayLayer& operator=(const ContentDisplayLayer&) = delete;

  // The display's own layer.
  virtual Layer* GetLayer() = 0;
  // Recomputes the view for the current size.
  virtual void RefreshView() = 0;
  // Shows `feed`; null empties the display.
  virtual void SetFeed(const ContentFeedPtr& feed) = 0;
  // The selection changed to `item` (null: none).
  virtual void ShowItem(const ContentItemPtr& item) = 0;
  // The selected item's layout layer that can be carried to the other
  // display; null when there is none. The display keeps it.
  virtual VsLayoutLayer* GetTransitionLayer() = 0;
  // `layer` is about to arrive: give it this display's layout size, scale and
  // display state.
  virtual void PrepareTransitionLayer(VsLayoutLayer* layer) = 0;
  // The layer that will be carried resolved its layouts again.
  virtual void OnTransitionLayerLaidOut(VsLayoutLayer* layer) = 0;
  // Starts leaving; when ready the display calls
  // ContentLayer::ContinueTransition with itself (possibly at once).
  virtual void BeginTransitionOut() = 0;
  // The pending departure was cancelled.
  virtual void CancelTransitionOut() = 0;
  // Hands over the carried layer (ownership passes to the caller) and its
  // current frame; leaves both untouched when there is nothing to carry.
  virtual void TakeTransitionLayer(VsLayoutLayer*& layer, TSRect& frame) = 0;
  // The frame at which the carried layer (may be null) must end here.
  virtual void PlaceTransitionLayer(VsLayoutLayer* layer, TSRect& frame) = 0;
  // Takes ownership of the carried layer at the end of a switch and clears
  // the caller's pointer; a display that does not take it leaves it set.
  virtual void AdoptTransitionLayer(VsLayoutLayer*& layer) = 0;

  ContentLayer* content_layer() const { return contentLayer_; }

 protected:
  ContentLayer* contentLayer_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_CONTENT_DISPLAY_LAYER_H_
