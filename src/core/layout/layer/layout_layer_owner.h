// What a layout layer asks of the wall controller that owns its window: to
// open a link, its usage log, the feed's selection and the owner its media
// cells report to. The controller is built above the layout layers and
// implements this, as it does WindowOwner for the window.
#ifndef VISTRAMA_CORE_LAYOUT_LAYER_LAYOUT_LAYER_OWNER_H_
#define VISTRAMA_CORE_LAYOUT_LAYER_LAYOUT_LAYER_OWNER_H_

#include <memory>

#include "core/foundation/string16.h"

namespace tesselo {

class ContentItem;
class PanelLayer;
class StatsLog;
class ToolkitOwner;

// Main thread only. Layers keep a raw pointer; the owner outlives them.
class LayoutLayerOwner {
 public:
  // Routes a link: feeds and layouts open in the wall, other pages leave
  // it (http and https only); the item with item_guid is selected once it
  // arrives.
  virtual void OpenUrl(const string16& url, const string16& item_guid, bool same_tab_foreground,
                       int flags) = 0;
  // The window's usage log; null when there is none.
  virtual StatsLog* GetStatsLog() const = 0;
  // The first selected item of the feed shown; null without a selection.
  virtual std::shared_ptr<ContentItem> GetFirstSelectedItem() const = 0;
  // What the image cells of the layout report their loads to.
  virtual ToolkitOwner* GetMediaCellOwner() = 0;
  // The window's filter menu, which a layout's filter-menu element shows;
  // null when there is none.
  virtual PanelLayer* GetFilterMenu() { return nullptr; }

 protected:
  ~LayoutLayerOwner() = default;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_LAYOUT_LAYER_LAYOUT_LAYER_OWNER_H_
