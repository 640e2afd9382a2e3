// The layer of the head-up display that holds the panels floating over the
// wall that no control owns: the login and registration panels, the
// notification panel, the failure panel and up to ten send panels. It
// decides which account panel is offered, stacks send panels, closes them
// when the user is logged out and hides the login panel once a login
// succeeded.
#ifndef VISTRAMA_CORE_UI_PANEL_CONTAINER_H_
#define VISTRAMA_CORE_UI_PANEL_CONTAINER_H_

#include <memory>
#include <vector>

#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/foundation/weak_ptr.h"
#include "core/render/focus_behavior.h"
#include "core/render/layer_2d.h"
#include "core/ui/fail_panel.h"
#include "core/ui/login_panel.h"
#include "core/ui/notification_panel.h"
#include "core/ui/registration_panel.h"
#include "core/ui/send_panel.h"

namespace tesselo {

class ToolkitOwner;

// At most one account panel is shown through ShowLoginPanel and
// ShowRegistrationPanel; send panels are children in the order opened, each
// 5 units lower than the one before. Any login state but "Logged In" closes
// them all, drafts included.
//
// Geometry: the container covers the window; panels are in its units
// (window pixels). Main thread only.
class PanelContainer : public Layer2D, public sigslot::has_slots<> {
 public:
  static constexpr size_t kMaxSendPanels = 10;
  static constexpr float kSendPanelStep = 5.0f;

  // Neither is owned; both outlive the container (either may be null).
  PanelContainer(ToolkitOwner* owner, FocusMgr* focus_mgr);
  // The notification panel goes by its deferred deletion, the failure panel
  // hidden and at once, then the send panels.
  ~PanelContainer() override;

  // The second stage of set-up, once its owner has added it: the account
  // panels' corners, the notification panel, the failure panel at
  // (200, 200), and the current login state posted to this container.
  void Initialize();

  // The login panel when the user has logged in on this machine before,
  // else the registration panel.
  void ShowAccountPanel(const TSPoint& position);
  // The bounds size of the panel ShowAccountPanel would show (laid out).
  TSSize GetAccountPanelSize();
  // Only while that panel is hidden and the user is logged out (an
  // anonymous session counts as logged out): it is placed with its top-left
  // corner at `position` and shown, and the other account panel hides.
  void ShowLoginPanel(const TSPoint& position);
  void ShowRegistrationPanel(const TSPoint& position);
  // ShowLoginPanel (ShowRegistrationPanel) with that panel's bottom-right
  // corner where `from`'s is: the switch between the two.
  void ShowLoginPanelAlignedWith(Layer2D& from);
  void ShowRegistrationPanelAlignedWith(Layer2D& from);

  // A new send panel shown at `position` moved down 5 units per open panel,
  // its message started in the usage log; null when ten are open.
  SendPanel* OpenSendPanel(const TSPoint& position);
  // An open panel is drawn on top; its message text takes the focus when no
  // layer of the window has it. Null or unknown panels are ignored.
  void BringSendPanelToFront(SendPanel* panel);
  // Deletes an open panel; the last one left takes the focus. Unknown
  // panels are ignored.
  void CloseSendPanel(SendPanel* panel);
  // Each open panel's message logged as cleaned up, then deleted.
  void CloseAllSendPanels();
  // Slot of the login session's state signal.
  void OnLoginStateChanged(const string16& state);

  // Null before Initialize.
  NotificationPanel* GetNotificationPanel() { return notificationPanel_; }
  FailPanel* GetFailPanel() { return failPanel_.get(); }
  LoginPanel* GetLoginPanel() { return &loginPanel_; }
  RegistrationPanel* GetRegistrationPanel() { return &registrationPanel_; }
  const std::vector<std::unique_ptr<SendPanel>>& send_panels() const { return sendPanels_; }
  bool initialized() const { return initialized_; }

  // The container takes no mouse itself; its panels do.
  bool IgnoresMouse() override { return true; }
  FocusBehavior* GetFocusBehavior() override { return &focus_; }

 private:
  // `panel`'s top-left corner for its bottom-right corner to lie on
  // `from`'s, laid out first.
  static TSPoint AlignedCorner(Layer2D& from, PanelLayer& panel);
  std::vector<std::unique_ptr<SendPanel>>::iterator FindSendPanel(const SendPanel* panel);
  // Shows `show` at `position` and hides `other`, under the rule of
  // ShowLoginPanel.
  void ShowAccountPanelAt(PanelLayer& show, PanelLayer& other, const TSPoint& position);

  ToolkitOwner* owner_;
  FocusMgr* focusMgr_;
  LoginPanel loginPanel_;
  RegistrationPanel registrationPanel_;
  // Released through its own deferred deletion.
  NotificationPanel* notificationPanel_ = nullptr;
  std::unique_ptr<FailPanel> failPanel_;
  std::vector<std::unique_ptr<SendPanel>> sendPanels_;
  ContainerFocusBehavior focus_;
  bool initialized_ = false;
  WeakPtrFactory<PanelContainer> weakFactory_{this};
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_PANEL_CONTAINER_H_
