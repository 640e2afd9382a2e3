/*
 * Shows one notice at a time and hides it by timer. A show operation sets the timer's interval,
 * replaces the icon and text, then shows the panel, restarts the countdown and requests layout.
 * Layout sizes the panel around the icon and text pieces and centres it unless placedByCaller_
 * says the position was given. When the timer fires, OnAutoHide stops it and hides the panel,
 * which stays ready for the next notice.
 */
#include "core/ui/notification_panel.h"

#include <cmath>
#include <string>

#include "core/foundation/localized_strings.h"
#include "core/foundation/thread_queue.h"
#include "core/render/ft_font.h"
#include "core/render/text_drawing.h"
#include "core/render/window.h"

namespace tesselo {

namespace {

constexpr float kBackgroundInset = 18.0f;
constexpr float kMargin = 36.0f;
constexpr int kMessageFontSize = 15;
constexpr TSColor kMessageColor{0.9f, 0.9f, 0.9f, 1.0f};
constexpr float kIconOpacity = 0.8f;

}  // namespace

NotificationPanel::NotificationPanel(ToolkitOwner* owner)
    : owner_(owner),
      background_(UIPart(std::string("status.panel.bg")), kBackgroundInset, kBackgroundInset,
                  kBackgroundInset, kBackgroundInset),
      hideTimer_(AsyncTimer::Create([this] { OnAutoHide(); }, false, kMessageSeconds)) {
  set_movable(false);
  AddChild(&icon_);
}

NotificationPanel::~NotificationPanel() = default;

void NotificationPanel::ShowMessage(const string16& message, const UIPart& icon) {
  // One timer serves both the 5 s and the 3 s notices, so the interval is set anew before it
  // starts.
  if (hideTimer_) hideTimer_->SetInterval(kMessageSeconds);
  SetIcon(icon);
  SetMessageText(message);
  placedByCaller_ = false;
  ShowAndStartTimer();
}

void NotificationPanel::ShowMessageSent(const TSPoint& position) {
  if (hideTimer_) hideTimer_->SetInterval(kConfirmationSeconds);
  SetIcon(UIPart(std::string("icon.sentmail")));
  SetMessageText(Localize("notification-panel.message-sent"));
  ShowAndStartTimer();
  SetPosition(position);
  // Keeps the next Layout from centring the notice; ShowMessage clears the flag again.
  placedByCaller_ = true;
}

void NotificationPanel::ShowLoggedIn() {
  if (hideTimer_) hideTimer_->SetInterval(kConfirmationSeconds);
  SetIcon(UIPart(std::string("icon.loggedin")));
  SetMessageText(Localize("notification-panel.successfully-logged-in"));
  ShowAndStartTimer();
  if (loginPanel_ != nullptr) SetPosition(loginPanel_->GetPosition());
  placedByCaller_ = true;
}

void NotificationPanel::DeleteLater() {
  hideTimer_.reset();
  // The task owns the panel: a queue that drops it unrun (or refuses it)
  // still deletes the panel.
  std::shared_ptr<NotificationPanel> owned(this);
  // The empty task matters only for its capture. The panel must come from new, and this may run
  // just once per panel, since a second shared_ptr made from `this` would delete it twice.
  ThreadQueue::Main()->Post([owned] {});
}

void NotificationPanel::ShowAndStartTimer() {
  Show();
  // A notice already counting starts its count again.
  if (hideTimer_) {
    hideTimer_->Stop();
    hideTimer_->Start();
  }
  SetNeedsLayout();
  RequestRedraw();
}

void NotificationPanel::OnAutoHide() {
  if (hideTimer_) hideTimer_->Stop();
  Hide();
}

void NotificationPanel::SetIcon(const UIPart& part) {
  icon_.SetImage(part);
  icon_.SetOpacity(kIconOpacity);
  SetNeedsLayout();
  RequestRedraw();
}

void NotificationPanel::SetMessageText(const string16& text) {
  messageText_ = text;
  // Detached before clear destroys them, so the parent keeps no pointer to a dead layer.
  for (auto& piece : pieces_) piece->RemoveFromParent();
  pieces_.clear();
  FtFont* font = FtFont::Get(0, kMessageFontSize, 0, kFtEncodingUnicode);
  BitmapPtr bitmap;
  if (font != nullptr) bitmap = RenderTextLineBitmap(font, text, &kMessageColor, 0);
  pieces_.push_back(std::make_unique<ImageLayer>(bitmap ? UIPart::FromBitmap(bitmap) : UIPart()));
  AddChild(pieces_.back().get());
}

void NotificationPanel::Layout() {
  PanelLayer::Layout();
  const TSSize icon = icon_.GetBounds().size;
  float content_width = 10.0f + icon.w;
  float content_height = 0.0f;
  for (const auto& piece : pieces_) {
    content_width += piece->GetBounds().size.w;
    content_height = std::max(content_height, piece->GetBounds().size.h);
  }
  if (!pieces_.empty()) content_width += 5.0f;
  // With an icon 24 wide and text 200 by 18, the width is 10 + 24 + 200 + 5 + 36 = 275 and the
  // height 18 + 36 = 54. The icon then starts at x 23 and the text spans 52 to 252, leaving 23 on
  // the right as well. The icon's height does not count.
  const TSSize size{content_width + kMargin, content_height + kMargin};
  SetBounds(TSRect{{0.0f, 0.0f}, size});
  if (!placedByCaller_ && GetWindow() != nullptr) {
    const float viewport = GetWindow()->GetViewport().size.w;
    SetPosition(TSPoint{std::round((viewport - size.w) / 2.0f), kTop});
  }
  icon_.SetPosition(TSPoint{23.0f, std::round((size.h - icon.h) / 2.0f) - 3.0f});
  float x = 28.0f + icon.w;
  const float y = std::round((size.h - content_height) / 2.0f) - 3.0f;
  for (const auto& piece : pieces_) {
    piece->SetPosition(TSPoint{x, y});
    x += piece->GetBounds().size.w;
  }
}

void NotificationPanel::Draw(Window* window) {
  window->SetAlpha(1.0f);
  window->DrawNinePartImage(GetBounds(), background_);
}

}  // namespace tesselo
