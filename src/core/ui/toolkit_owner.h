// What the toolkit's layers ask of the wall controller that owns their window.
// The controller is built above the toolkit and implements this, as it does
// WindowOwner for the window.
#ifndef VISTRAMA_CORE_UI_TOOLKIT_OWNER_H_
#define VISTRAMA_CORE_UI_TOOLKIT_OWNER_H_

#include <memory>

#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"

namespace tesselo {

class ContentItem;
class DragImageLayer;
class InteractiveModeMgr;
class StatsLog;
struct DragInfo;

// Main thread only. Layers keep a raw pointer; the owner outlives them.
class ToolkitOwner {
 public:
  // The window's usage log; null when there is none.
  virtual StatsLog* GetStatsLog() const = 0;
  // The owner's window exists and is shown.
  virtual bool IsWindowOpen() const = 0;
  // Emitted once the window has been made and once it has been closed.
  virtual sigslot::signal0<>& WindowOpenedOrClosed() = 0;
  // The window's one interactive-mode switch; never null while the owner
  // lives.
  virtual InteractiveModeMgr* GetInteractiveModeMgr() const = 0;
  // The window's feed goes back in its history, or is loaded again.
  virtual void GoBack() = 0;
  virtual void ReloadFeed() = 0;
  // Emitted when the window's feed changed, was updated or was redirected
  // (not when only the selection changed).
  virtual sigslot::signal0<>& FeedContentChanged() = 0;
  // Routes a link the user followed (a page of the vendor's sites, an
  // address a service answered) as any link of the wall is routed.
  virtual void OpenUrl(const string16& url, const string16& item_guid, bool same_tab_foreground,
                       int flags) = 0;
  // The item the window's feed has selected; null by default.
  virtual std::shared_ptr<ContentItem> GetFirstSelectedItem() const { return nullptr; }
  // Starts a drag of `info` showing `image` under the mouse (taken over);
  // by default the drag is dropped at once.
  virtual void BeginDrag(std::unique_ptr<DragImageLayer> image, DragInfo info);

 protected:
  ~ToolkitOwner() = default;
};

// Logs the press of a button (a StatsLog::ButtonId) in the owner's usage
// log; nothing without an owner or a log.
void LogButtonPress(ToolkitOwner* owner, int button);
// The end-feed mode "close" and `close_mode` (a close mode of the usage log)
// stored before a link leaves the wall for the browser.
void LogLeavingForPage(ToolkitOwner* owner, int close_mode);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_TOOLKIT_OWNER_H_
