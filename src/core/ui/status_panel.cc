/*
 * Shows one status at a time as an icon, a line of text and an optional busy bar. The Show methods
 * choose these and all end in Present, which stores them and makes the panel visible. The busy
 * fade drives the rest: Update requests layouts while it runs, Layout samples it into busyOpacity_
 * and sizes the strip, and Draw paints the bar with that same sample, so height and bar agree
 * within a frame.
 */
#include "core/ui/status_panel.h"

#include <cmath>
#include <string>

#include "core/foundation/decimal_text.h"
#include "core/foundation/localized_strings.h"
#include "core/render/ft_font.h"
#include "core/render/text_drawing.h"
#include "core/render/window.h"
#include "core/ui/toolkit_owner.h"

namespace tesselo {

namespace {

constexpr float kBackgroundInset = 18.0f;
constexpr float kGlowWidth = 100.0f;
constexpr float kIconX = 23.0f;
constexpr float kTextGap = 28.0f;
constexpr float kCancelSize = 24.0f;
constexpr float kCancelRight = 31.0f;
constexpr float kCancelTop = 4.0f;
constexpr int kMessageFontSize = 15;
constexpr int kMessageWidth = 550;
constexpr TSColor kMessageColor{0.9f, 0.9f, 0.9f, 1.0f};
constexpr float kIconOpacity = 0.8f;

// The row's top for content `height` high: centred in the 22 units below
// the top margin, then 3 up.
float RowY(float height) { return std::round(18.0f + (22.0f - height) / 2.0f) - 3.0f; }

}  // namespace

StatusPanel::StatusPanel(ToolkitOwner* owner)
    : owner_(owner),
      background_(UIPart(std::string("status.panel.bg")), kBackgroundInset, kBackgroundInset,
                  kBackgroundInset, kBackgroundInset) {
  busyBar_.glowWidth = kGlowWidth;
  // The position refers to the middle of the top edge, so the strip grows downwards when the busy
  // bar appears.
  SetAnchorPoint(TSPoint{0.5f, 0.0f});
  cancelButton_.SetImages(UIPart(std::string("icon.close")), UIPart(std::string("icon.close.dn")));
  cancelButton_.SetTooltip(Localize("core.cancel-load"));
  cancelButton_.set_on_click([this] { OnCancelClicked(); });
  AddChild(&cancelButton_);
  AddChild(&icon_);
  AddChild(&message_);
}

StatusPanel::~StatusPanel() = default;

// SetBusy must come before Show, because it looks at whether the panel is still hidden to decide
// between fading and taking the new state at once.
void StatusPanel::Present(Display display, const char* icon, const string16& message, bool busy) {
  display_ = display;
  SetIcon(UIPart(std::string(icon)));
  SetMessage(message);
  SetBusy(busy);
  Show();
  SetNeedsLayout();
  RequestRedraw();
}

void StatusPanel::ShowNotFound(const string16& message) {
  Present(kDisplayNotFound, "icon.notfound", message, false);
}

void StatusPanel::ShowNoItemsInFeed() {
  Present(kDisplayNoItemsInFeed, "icon.notfound", Localize("status-panel.no-items-in-feed"), false);
}

void StatusPanel::ShowLoading() {
  Present(kDisplayLoading, "icon.loading", Localize("status-panel.loading-general"), true);
}

void StatusPanel::ShowNoConnection() {
  Present(kDisplayNoConnection, "icon.notfound", Localize("status-panel.no-connection"), false);
}

// A server error and a source that is not a feed both go through ShowNotFound, so display() is the
// same for the two and only the message differs. Kinds without a case of their own are shown as an
// empty feed.
void StatusPanel::ShowEmptyFeed(const FeedLoadError& error) {
  switch (error.kind) {
    case FeedLoadError::kNoConnection:
      ShowNoConnection();
      break;
    case FeedLoadError::kHttpStatus:
      ShowNotFound(
          Localize("status-panel.server-error", IntToString16(static_cast<int>(error.httpStatus))));
      break;
    case FeedLoadError::kNotAFeed:
      ShowNotFound(Localize("status-panel.not-a-feed"));
      break;
    default:
      ShowNoItemsInFeed();
      break;
  }
}

void StatusPanel::ShowSearchLoading(const string16& message) {
  Present(kDisplaySearchLoading, "icon.search",
          message.empty() ? Localize("status-panel.loading-general") : message, true);
}

void StatusPanel::ShowNoSearchResults() {
  Present(kDisplayNoSearchResults, "icon.search", Localize("status-panel.no-search-results"),
          false);
}

// The result has at most 24 characters: a query of 24 stays whole, and one of 25 becomes 21 plus
// the three dots.
string16 StatusPanel::ShortenQuery(const string16& query) {
  if (query.size() <= kMaxQueryLength) return query;
  return query.substr(0, kQueryCut) + u"...";
}

void StatusPanel::ShowSearching(const string16& query, const string16& provider_name) {
  const string16 shown = ShortenQuery(query);
  // An empty query gets its own text, which names only the provider, so no gap is left where the
  // query would stand.
  const string16 message = shown.empty()
                               ? Localize("status-panel.searching", provider_name)
                               : Localize("status-panel.searching-for", shown, provider_name);
  Present(kDisplaySearching, "icon.search", message, true);
}

void StatusPanel::SetIcon(const UIPart& part) {
  icon_.SetImage(part);
  icon_.SetOpacity(kIconOpacity);
  SetNeedsLayout();
  RequestRedraw();
}

// messageText_ keeps the full text even when the drawn line is shortened to kMessageWidth. Without
// a font or bitmap the image is emptied, so the previous message does not stay on screen.
void StatusPanel::SetMessage(const string16& text) {
  messageText_ = text;
  FtFont* font = FtFont::Get(0, kMessageFontSize, 0, kFtEncodingUnicode);
  BitmapPtr bitmap;
  if (font != nullptr) {
    bitmap = RenderTextLineBitmap(font, text, kMessageWidth, &kMessageColor, kTextEllipsis);
  }
  message_.SetImage(bitmap ? UIPart::FromBitmap(bitmap) : UIPart());
}

void StatusPanel::SetBusy(bool busy) {
  // The targets must be exactly 1 and 0, since busy() compares the fade's target with 1.0f.
  busyFade_.SetTarget(busy ? 1.0f : 0.0f, !IsHidden(), kBusyFadeSeconds);
}

// Hides in any case, but goes back only while the panel is in a window and has an owner.
void StatusPanel::OnCancelClicked() {
  Hide();
  if (GetWindow() != nullptr && owner_ != nullptr) owner_->GoBack();
}

void StatusPanel::Update(Window* window) {
  PanelLayer::Update(window);
  if (busyFade_.IsRunning()) SetNeedsLayout();
  if (busy() || busyFade_.IsRunning()) window->SetNeedsRedraw();
}

void StatusPanel::Layout() {
  PanelLayer::Layout();
  busyOpacity_ = busyFade_.GetCurrent();
  // The height is 58 when quiet, 67 at half fade and 76 when fully busy.
  SetBounds(TSRect{{0.0f, 0.0f}, {kWidth, kQuietHeight + kBusyBarHeight * busyOpacity_}});
  const TSSize icon = icon_.GetBounds().size;
  icon_.SetPosition(TSPoint{kIconX, RowY(icon.h)});
  message_.SetPosition(TSPoint{kTextGap + icon.w, RowY(message_.GetBounds().size.h)});
  cancelButton_.SetFrame(TSRect{{kWidth - kCancelRight, kCancelTop}, {kCancelSize, kCancelSize}});
}

void StatusPanel::Draw(Window* window) {
  const TSRect bounds = GetBounds();
  window->SetAlpha(1.0f);
  window->DrawNinePartImage(bounds, background_);
  if (busy() || busyFade_.IsRunning()) {
    window->SetAlpha(busyOpacity_);
    busyBar_.DrawBusy(window, TSRect{{23.0f, 46.0f}, {bounds.size.w - 46.0f, 6.0f}}, &busyBarState_,
                      busyOpacity_);
  } else {
    // Reset while quiet, so the next busy period starts its animation from the beginning.
    busyBarState_ = 0.0;
  }
}

}  // namespace tesselo
