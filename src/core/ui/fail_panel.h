// A popup that reports a failure of the current feed: a server-error icon,
// a message picture and two buttons, retry (load the feed again) and cancel
// (go back). It hides itself as soon as the window's feed changes.
#ifndef VISTRAMA_CORE_UI_FAIL_PANEL_H_
#define VISTRAMA_CORE_UI_FAIL_PANEL_H_

#include "core/foundation/sigslot.h"
#include "core/render/focus_behavior.h"
#include "core/ui/image_layer.h"
#include "core/ui/panel_layer.h"
#include "core/ui/text_buttons.h"

namespace tesselo {

class FocusMgr;
class ToolkitOwner;

// Geometry in the panel container's units. Nothing in the system shows it
// or fills its message yet: it stays hidden unless shown through the panel
// base. The owner and the focus manager (not owned, either may be null)
// outlive the panel. Main thread only.
class FailPanel : public sigslot::has_slots<>, public PanelLayer {
 public:
  FailPanel(ToolkitOwner* owner, FocusMgr* focus_mgr);
  ~FailPanel() override;

  // A change, update or redirection of the window's feed hides the panel.
  void OnFeedEvent();
  void OnRetryClicked();
  void OnCancelClicked();

  FocusBehavior* GetFocusBehavior() override { return &focus_; }
  void Layout() override;

  ImageLayer* icon() { return &icon_; }
  ImageLayer* message_layer() { return &message_; }
  TextButton* cancel_button() { return &cancelButton_; }
  TextButton* retry_button() { return &retryButton_; }

 private:
  ToolkitOwner* owner_;
  ImageLayer message_{UIPart()};
  ImageLayer icon_;
  TextButton cancelButton_;
  TextButton retryButton_;
  ContainerFocusBehavior focus_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_FAIL_PANEL_H_
