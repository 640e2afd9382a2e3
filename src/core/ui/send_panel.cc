/*
 * Lays out a floating message form and turns its fields into one MessageSend. Dropped items go
 * into the compose field, and Send reads recipients, text and items back from the fields, since
 * the panel keeps no copy of them. Send, OnClose and OnDismiss share closed_: the first to set it
 * makes later calls return early, so a message ends either sent or cancelled, not both. After the
 * panel is hidden, OnDidHide posts a task in which the container deletes it.
 */
#include "core/ui/send_panel.h"

#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/post_reply.h"
#include "core/foundation/thread_check.h"
#include "core/render/draw_helpers.h"
#include "core/render/ft_font.h"
#include "core/render/quad.h"
#include "core/render/stats_log.h"
#include "core/render/text_drawing.h"
#include "core/render/window.h"
#include "core/store/attachment.h"
#include "core/store/message.h"
#include "core/ui/notification_panel.h"
#include "core/ui/panel_container.h"
#include "core/ui/toolkit_owner.h"

namespace tesselo {

namespace {

constexpr int kTitleFontSize = 13;
constexpr TSColor kTitleColor{0.75f, 0.75f, 0.75f, 1.0f};
constexpr float kInset = 10.0f;
constexpr float kFocusBorderInset = 10.0f;
// The answers of a drop target.
constexpr int kDragAccepted = 3;
constexpr int kDropTaken = 1;

// Moves each edge out by `by` and keeps the centre. A field at (10, 35) of 355 x 25 grown by 5
// becomes (5, 30) of 365 x 35.
TSRect Grown(const TSRect& rect, float by) {
  return TSRect{{rect.origin.x - by, rect.origin.y - by},
                {rect.size.w + 2 * by, rect.size.h + 2 * by}};
}

// The dragged item when it may be sent and attached; null otherwise.
ContentItemPtr SendableItem(const DragInfo& info) {
  ContentItemPtr item = info.GetContentItem();
  return MessageComposeField::CanAttach(item) ? item : nullptr;
}

}  // namespace

SendPanel::SendPanel(ToolkitOwner* owner, FocusMgr* focus_mgr, PanelContainer* container)
    : owner_(owner),
      container_(container),
      recipients_(true),
      compose_(owner),
      focusBorder_(UIPart(std::string("focus.border")), kFocusBorderInset, kFocusBorderInset,
                   kFocusBorderInset, kFocusBorderInset),
      focus_(focus_mgr, this) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SetStyle(kPanelStylePopup);
  SetBounds(TSRect{{0, 0}, {kWidth, kHeight}});
  // The children are added below from the bottom of the panel upwards (send button, message,
  // recipients), the reverse of their order on screen. Keep this setting and the AddChild order in
  // step.
  focus_.SetReverseOrder(true);
  sendButton_.SetText(Localize("send-panel.send-button"));
  sendButton_.set_on_click([this] { Send(); });
  AddChild(&sendButton_);
  AddChild(&compose_);
  AddChild(&recipients_);
  AddButton(UIPart(std::string("icon.close")), UIPart(std::string("icon.close.dn")),
            Localize("core.close-this"), [this] { OnClose(); });
  SetResizable(true);
  if (FtFont* font = FtFont::Get(0, kTitleFontSize, 0, kFtEncodingUnicode)) {
    titleBitmap_ = RenderTextLineBitmap(font, Localize("tooltip.send-message"), &kTitleColor, 0);
  }
  // Runs last because it needs the finished children: the send button has its size only after
  // SetText. It also replaces the initial kHeight with the height of the content.
  Layout();
}

// The children are members, so they are destroyed before the PanelLayer base. They leave the layer
// tree here, while both sides still exist.
SendPanel::~SendPanel() {
  sendButton_.RemoveFromParent();
  compose_.RemoveFromParent();
  recipients_.RemoveFromParent();
}

void SendPanel::LogMessageEvent(int type) {
  StatsLog* log = owner_ != nullptr ? owner_->GetStatsLog() : nullptr;
  if (log != nullptr) log->LogMessageEvent(static_cast<MessageEventType>(type), this);
}

void SendPanel::OnClose() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (closed_) return;
  LogButtonPress(owner_, StatsLog::kButtonMessagePopupCancel);
  LogMessageEvent(UserActivityLog_MessageEvent_MessageEventType_kMessageCancel);
  Hide();
  closed_ = true;
}

void SendPanel::OnDismiss() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (closed_) return;
  LogMessageEvent(UserActivityLog_MessageEvent_MessageEventType_kMessageCancel);
  // The fade-out that follows must not leave a message that can still be
  // sent (or cancelled a second time).
  closed_ = true;
}

// The posted task holds the panel only by weak pointer, because the panel may be gone before the
// task runs. The container pointer is copied into the lambda and must still be valid then.
void SendPanel::OnDidHide(float opacity) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  PanelContainer* container = container_;
  if (container == nullptr) return;
  // Not inside the hook: the container deletes the panel.
  PostToMain(weakFactory_.GetWeakPtr(),
             [container](SendPanel& self) { container->CloseSendPanel(&self); });
}

bool SendPanel::OnMouseDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (container_ != nullptr) container_->BringSendPanelToFront(this);
  return PanelLayer::OnMouseDown(event);
}

// Collects the fields into a message and hands it over. closed_ is set only after message.Send()
// succeeds, so a failed try can be repeated, while a second click during the fade-out returns at
// once.
void SendPanel::Send() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (closed_) return;
  MessageSend message;
  // Must come before the chips are read: the empty check, the loop and the logged count all use
  // the list as the commit leaves it.
  recipients_.Commit(false);
  const auto& chips = recipients_.GetChips();
  if (chips.empty()) return;
  for (const auto& chip : chips) {
    // A contact id takes precedence over the label. Chips (id 7, "A") and (id 0, "B") give
    // recipient 7 and an email route for "B"; a chip with neither adds nothing.
    if (chip->contact_id() != 0) {
      message.recipientId_.push_back(chip->contact_id());
    } else if (!chip->label().empty()) {
      message.AddPendingRoute(EmailRoute(chip->label()));
    }
  }
  const string16 text = compose_.text()->GetText();
  if (!text.empty()) message.body_ = text;
  const std::vector<ContentItemPtr> items = compose_.grid()->GetItems();
  std::vector<Attachment> attachments;
  attachments.reserve(items.size());
  for (const ContentItemPtr& item : items) attachments.emplace_back(item);
  if (!attachments.empty()) message.AddAttachments(attachments, {});

  NotificationPanel* notices = container_ != nullptr ? container_->GetNotificationPanel() : nullptr;
  if (!message.Send()) {
    // Nothing was handed over: the panel keeps what was typed for another
    // try, and says so.
    LogButtonPress(owner_, StatsLog::kButtonMessagePopupSend);
    if (notices != nullptr) {
      notices->ShowMessage(Localize("notification-panel.message-not-sent"),
                           UIPart(std::string("icon.servererr")));
    }
    return;
  }
  closed_ = true;
  LogButtonPress(owner_, StatsLog::kButtonMessagePopupSend);
  // The sizes logged are those of the local text and chips: the text length in string16 units and
  // the number of chips, not of recipients added to the message.
  if (StatsLog* log = owner_ != nullptr ? owner_->GetStatsLog() : nullptr) {
    log->LogSendMessage(static_cast<int>(text.size()), static_cast<int>(chips.size()), items, this);
  }
  SharedStatsLog::Get()->RecordFeatureUse(
      UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureSendMessage);
  LogMessageEvent(UserActivityLog_MessageEvent_MessageEventType_kMessageSend);
  Hide();
  if (notices != nullptr) notices->ShowMessageSent(GetPosition());
}

// Stacks the fields from the top and derives the panel height from them, keeping the width. With
// field heights r = 25 and c = 100 and a button 20 high, the fields start at y 35 and 70, the
// button at 180, and the panel is 210 high.
void SendPanel::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  PanelLayer::Layout();
  const float width = GetBounds().size.w;
  const float inner = width - 2 * kInset;
  // The width goes in first, with the old height kept. The children then lay themselves out for
  // that width, and only after that are their heights read; reading r and c earlier would give the
  // heights for the previous width.
  recipients_.SetBounds(
      TSRect{recipients_.GetBounds().origin, {inner, recipients_.GetBounds().size.h}});
  compose_.SetBounds(TSRect{compose_.GetBounds().origin, {inner, compose_.GetBounds().size.h}});
  recipients_.LayoutIfNeeded();
  compose_.LayoutIfNeeded();
  const float r = recipients_.GetBounds().size.h;
  const float c = compose_.GetBounds().size.h;
  recipients_.SetFrame(TSRect{{kInset, 35.0f}, {inner, r}});
  compose_.SetFrame(TSRect{{kInset, r + 45.0f}, {inner, c}});
  const TSSize button = sendButton_.GetBounds().size;
  sendButton_.SetFrame(TSRect{{inner - button.w, r + c + 55.0f}, button});
  SetBounds(TSRect{GetBounds().origin, {width, r + c + 55.0f + button.h + kInset}});
}

// Compares with the window's current focus, so there is no focus state here to keep up to date.
// Without a window no layer counts as focused.
bool SendPanel::HasFocus(const Layer* layer) const {
  Window* window = GetWindow();
  return window != nullptr && window->GetState().focus == layer;
}

void SendPanel::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  PanelLayer::Draw(window);
  DrawBitmapAt(window, TSPoint{kInset, kInset}, titleBitmap_.get());
  const TSRect message = compose_.GetFrame();
  const TSRect recipients = recipients_.GetFrame();
  window->SetColor(1.0f, 1.0f, 1.0f, 0.06f);
  window->FillQuad(Quad::FromRect(message));
  window->FillQuad(Quad::FromRect(recipients));
  window->SetAlpha(1.0f);
  // The message area counts as focused when either its text or its attachment grid has the focus.
  // Each area then gets one frame: the image border grown by 5 when focused, or the faint outline
  // grown by 1 when not.
  const bool message_focused = HasFocus(compose_.text()) || HasFocus(compose_.grid());
  const bool recipients_focused = HasFocus(recipients_.entry());
  if (message_focused) window->DrawNinePartImage(Grown(message, 5.0f), focusBorder_);
  if (recipients_focused) window->DrawNinePartImage(Grown(recipients, 5.0f), focusBorder_);
  window->SetColor(1.0f, 1.0f, 1.0f, 0.1f);
  if (!message_focused) window->DrawRectOutline(Grown(message, 1.0f));
  if (!recipients_focused) window->DrawRectOutline(Grown(recipients, 1.0f));
  // Puts the colour back to opaque white, so that the faint outline colour does not carry over
  // into later drawing.
  window->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
}

int SendPanel::OnDragOver(const DragInfo& info) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A refused item returns before the highlight is touched, so the field lights up only for
  // something that OnDrop would also try to attach.
  if (!SendableItem(info)) return 0;
  compose_.set_drop_highlight(true);
  return kDragAccepted;
}

void SendPanel::OnDragLeave(const DragInfo& info) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  compose_.set_drop_highlight(false);
}

int SendPanel::OnDrop(const DragInfo& info) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Cleared before the checks, so the highlight also goes away when the item is refused or
  // AddAttachment fails.
  compose_.set_drop_highlight(false);
  const ContentItemPtr item = SendableItem(info);
  if (!item || !compose_.AddAttachment(item)) return 0;
  return kDropTaken;
}

}  // namespace tesselo
