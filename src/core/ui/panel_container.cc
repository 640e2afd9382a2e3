/*
 * Owns the floating panels and lets the login state decide which may be open. Construction builds
 * the account panels; Initialize then adds them, creates the notification and failure panels and
 * subscribes to login changes. Both account panels go through ShowAccountPanelAt, which swaps one
 * for the other. Send panels live in sendPanels_, which owns them and whose size gives the limit
 * and the stacking offset; except in the destructor, a panel leaves that list before it is
 * detached and destroyed.
 */
#include "core/ui/panel_container.h"

#include <algorithm>
#include <utility>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/post_reply.h"
#include "core/foundation/thread_check.h"
#include "core/render/stats_log.h"
#include "core/render/window.h"
#include "core/store/login_manager.h"
#include "core/ui/toolkit_owner.h"

namespace tesselo {

namespace {

constexpr TSPoint kLoginCorner{8.0f, 56.0f};
constexpr TSPoint kRegistrationCorner{100.0f, 150.0f};
constexpr TSPoint kFailCorner{200.0f, 200.0f};

void LogMessage(ToolkitOwner* owner, MessageEventType type, const SendPanel* panel) {
  StatsLog* log = owner != nullptr ? owner->GetStatsLog() : nullptr;
  if (log != nullptr) log->LogMessageEvent(type, panel);
}

}  // namespace

PanelContainer::PanelContainer(ToolkitOwner* owner, FocusMgr* focus_mgr)
    : owner_(owner),
      focusMgr_(focus_mgr),
      loginPanel_(owner, focus_mgr, this),
      registrationPanel_(owner, focus_mgr, this),
      focus_(focus_mgr, this) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

PanelContainer::~PanelContainer() {
  if (notificationPanel_ != nullptr) {
    // Detached now because its deletion waits for the main queue, by which time this container is
    // gone.
    notificationPanel_->RemoveFromParent();
    notificationPanel_->DeleteLater();
  }
  if (failPanel_) {
    failPanel_->RemoveFromParent();
    failPanel_.reset();
  }
  for (auto& panel : sendPanels_) panel->RemoveFromParent();
  sendPanels_.clear();
}

void PanelContainer::Initialize() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  loginPanel_.SetFrame(TSRect{kLoginCorner, loginPanel_.GetBounds().size});
  AddChild(&loginPanel_);
  registrationPanel_.SetFrame(TSRect{kRegistrationCorner, registrationPanel_.GetBounds().size});
  AddChild(&registrationPanel_);
  notificationPanel_ = new NotificationPanel(owner_);
  notificationPanel_->set_login_panel(&loginPanel_);
  AddChild(notificationPanel_);
  failPanel_ = std::make_unique<FailPanel>(owner_, focusMgr_);
  failPanel_->SetFrame(TSRect{kFailCorner, failPanel_->GetSize()});
  AddChild(failPanel_.get());
  // The signal carries later changes; the state at this moment arrives through the posted call,
  // captured now rather than read when the call runs.
  LoginManager::StateChanged.connect(this, &PanelContainer::OnLoginStateChanged);
  PostToMain(weakFactory_.GetWeakPtr(),
             [state = LoginManager::Instance()->state()](PanelContainer& self) {
               self.OnLoginStateChanged(state);
             });
  initialized_ = true;
}

void PanelContainer::ShowAccountPanel(const TSPoint& position) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (LoginManager::Instance()->HasLoggedInAtLeastOnce()) {
    ShowLoginPanel(position);
  } else {
    ShowRegistrationPanel(position);
  }
}

TSSize PanelContainer::GetAccountPanelSize() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  PanelLayer& panel = LoginManager::Instance()->HasLoggedInAtLeastOnce()
                          ? static_cast<PanelLayer&>(loginPanel_)
                          : static_cast<PanelLayer&>(registrationPanel_);
  // Laid out first so that a panel not shown yet reports the size it will have.
  panel.LayoutIfNeeded();
  return panel.GetBounds().size;
}

void PanelContainer::ShowAccountPanelAt(PanelLayer& show, PanelLayer& other,
                                        const TSPoint& position) {
  // A refused call changes neither panel, and one that is already shown is not moved.
  if (!show.IsHidden() || !LoginManager::Instance()->IsLoggedOut(false)) return;
  show.SetPosition(position);
  show.Show();
  other.Hide();
}

void PanelContainer::ShowLoginPanel(const TSPoint& position) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ShowAccountPanelAt(loginPanel_, registrationPanel_, position);
}

void PanelContainer::ShowRegistrationPanel(const TSPoint& position) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ShowAccountPanelAt(registrationPanel_, loginPanel_, position);
}

TSPoint PanelContainer::AlignedCorner(Layer2D& from, PanelLayer& panel) {
  panel.LayoutIfNeeded();
  const TSRect frame = from.GetFrame();
  const TSSize size = panel.GetFrame().size;
  // With `from` at (100, 150) sized 300 by 400 and a panel of 250 by 200, the result is (150,
  // 350): both then end at (400, 550).
  return TSPoint{frame.origin.x + frame.size.w - size.w, frame.origin.y + frame.size.h - size.h};
}

void PanelContainer::ShowLoginPanelAlignedWith(Layer2D& from) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ShowLoginPanel(AlignedCorner(from, loginPanel_));
}

void PanelContainer::ShowRegistrationPanelAlignedWith(Layer2D& from) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ShowRegistrationPanel(AlignedCorner(from, registrationPanel_));
}

SendPanel* PanelContainer::OpenSendPanel(const TSPoint& position) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (sendPanels_.size() >= kMaxSendPanels) return nullptr;
  sendPanels_.push_back(std::make_unique<SendPanel>(owner_, focusMgr_, this));
  SendPanel* panel = sendPanels_.back().get();
  // The new panel is already counted, so with a position at y 100 the first one lands at 105 and
  // the third at 115; x does not shift.
  const float n = static_cast<float>(sendPanels_.size());
  panel->SetFrame(TSRect{{position.x, position.y + kSendPanelStep * n}, panel->GetSize()});
  panel->Show();
  AddChild(panel);
  LogMessage(owner_, UserActivityLog_MessageEvent_MessageEventType_kMessageStart, panel);
  return panel;
}

std::vector<std::unique_ptr<SendPanel>>::iterator PanelContainer::FindSendPanel(
    const SendPanel* panel) {
  // Compared by address without dereferencing `panel`, so callers may pass null or the pointer of
  // a panel already closed.
  return std::find_if(sendPanels_.begin(), sendPanels_.end(),
                      [panel](const auto& open) { return open.get() == panel; });
}

void PanelContainer::BringSendPanelToFront(SendPanel* panel) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (panel == nullptr || FindSendPanel(panel) == sendPanels_.end()) return;
  panel->BringToFront();
  Window* window = GetWindow();
  if (window != nullptr && window->GetState().focus == nullptr) {
    panel->message_text()->SetFocused(true);
  }
}

void PanelContainer::CloseSendPanel(SendPanel* panel) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const auto it = FindSendPanel(panel);
  if (panel == nullptr || it == sendPanels_.end()) return;
  // Ownership moves out before the erase, so the panel survives it and is already unknown to
  // sendPanels_ while detaching and destruction run.
  std::unique_ptr<SendPanel> closed = std::move(*it);
  sendPanels_.erase(it);
  closed->RemoveFromParent();
  closed.reset();
  // The back is the panel opened last among those left; bringing a panel to the front does not
  // reorder this list.
  if (!sendPanels_.empty()) sendPanels_.back()->message_text()->SetFocused(true);
}

void PanelContainer::CloseAllSendPanels() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Taken first: a listener of the log cannot reach a half-emptied list.
  std::vector<std::unique_ptr<SendPanel>> panels = std::move(sendPanels_);
  sendPanels_.clear();
  for (auto& panel : panels) {
    // Logged while the panel still exists, since the log is given a pointer to it.
    LogMessage(owner_, UserActivityLog_MessageEvent_MessageEventType_kMessageCleanupOnLogout,
               panel.get());
    panel->RemoveFromParent();
    panel.reset();
  }
}

void PanelContainer::OnLoginStateChanged(const string16& state) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // This also runs for the state posted by Initialize. Repeated states are no problem: with no
  // panels open nothing is logged or closed.
  if (state != kLoginStateLoggedIn) {
    CloseAllSendPanels();
  } else {
    loginPanel_.Hide();
  }
}

}  // namespace tesselo
