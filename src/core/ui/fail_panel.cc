/*
 * Arranges an icon, a message picture and two buttons, and hides the panel when a button is
 * pressed or the feed signals a change. Retry and cancel hide it first and then have the owner
 * reload or go back. With a null owner no signal is connected and the buttons only hide the panel.
 */
#include "core/ui/fail_panel.h"

#include <algorithm>
#include <string>

#include "core/foundation/localized_strings.h"
#include "core/foundation/thread_check.h"
#include "core/ui/toolkit_owner.h"

namespace tesselo {

namespace {

constexpr float kMargin = 12.0f;
constexpr float kButtonGap = 7.0f;
constexpr float kIconOpacity = 0.8f;

}  // namespace

FailPanel::FailPanel(ToolkitOwner* owner, FocusMgr* focus_mgr)
    : owner_(owner), icon_(UIPart(std::string("icon.servererr"))), focus_(focus_mgr, this) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  icon_.SetOpacity(kIconOpacity);
  cancelButton_.SetText(Localize("fail-panel.cancel-button"));
  cancelButton_.set_on_click([this] { OnCancelClicked(); });
  retryButton_.SetText(Localize("fail-panel.retry-button"));
  retryButton_.set_on_click([this] { OnRetryClicked(); });
  focus_.SetWrapAround(true);
  SetStyle(kPanelStylePopup);
  AddChild(&icon_);
  AddChild(&message_);
  AddChild(&cancelButton_);
  AddChild(&retryButton_);
  if (owner_ != nullptr) owner_->FeedContentChanged().connect(this, &FailPanel::OnFeedEvent);
}

FailPanel::~FailPanel() {
  // The has_slots base is destroyed last, so relying on it to disconnect would leave a time in
  // which the signal could reach a panel whose members are already gone.
  if (owner_ != nullptr) owner_->FeedContentChanged().disconnect(this);
}

void FailPanel::OnFeedEvent() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Hide();
}

void FailPanel::OnRetryClicked() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Hide();
  if (owner_ != nullptr) owner_->ReloadFeed();
}

void FailPanel::OnCancelClicked() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Hide();
  if (owner_ != nullptr) owner_->GoBack();
}

void FailPanel::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSSize icon = icon_.GetBounds().size;
  const TSSize message = message_.GetBounds().size;
  const TSSize cancel = cancelButton_.GetBounds().size;
  const TSSize retry = retryButton_.GetBounds().size;
  icon_.SetPosition(TSPoint{kMargin, kMargin});
  message_.SetPosition(TSPoint{icon.w + 2 * kMargin, kMargin});
  // Below the taller of icon and message, and wide enough for both buttons:
  // with the empty message the panel always has, the buttons would
  // otherwise lie over the icon and reach out past the left edge.
  const float top = std::max(message.h, icon.h) + 2 * kMargin;
  // With a 32 by 32 icon, an empty message and buttons of 70 by 20, the first term is 66 and the
  // second 171, so the width is 171. Cancel then starts at 89 and retry at 12, exactly the left
  // margin; top is 56 and the height 88.
  const float width =
      std::max(icon.w + message.w + 34.0f, kMargin + retry.w + kButtonGap + cancel.w + kMargin);
  const float cancel_right = width - kMargin;
  cancelButton_.SetPosition(TSPoint{cancel_right - cancel.w, top});
  retryButton_.SetPosition(TSPoint{cancel_right - cancel.w - kButtonGap - retry.w, top});
  SetBounds(TSRect{{0.0f, 0.0f}, {width, top + cancel.h + kMargin}});
  PanelLayer::Layout();
}

}  // namespace tesselo
