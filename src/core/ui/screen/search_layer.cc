/*
 * Runs a text field and a provider menu together and passes their result to the feed controller.
 * Typing arrives in OnTextChanged, which swaps hint and clear button; gaining or losing the focus
 * opens or closes the menu; Return or a chosen row ends in Submit, which searches with the menu's
 * selected provider. In the other direction the menu calls ShowProvider when its choice changes,
 * and the new icon size leads to a new layout. Init has to run before use, since it attaches the
 * children and callbacks.
 */
#include "core/ui/screen/search_layer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/foundation/localized_strings.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"
#include "core/render/ft_font.h"
#include "core/render/stats_log.h"
#include "core/render/text_drawing.h"
#include "core/render/window.h"
#include "core/service/fargrove_config.h"
#include "core/ui/notification_panel.h"
#include "core/ui/panel_container.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/hud_layer.h"
#include "core/ui/screen/main_layer.h"
#include "core/ui/screen/search_provider_lookup.h"
#include "core/ui/screen/ui_controller.h"

namespace tesselo {

namespace {

constexpr TSColor kHintColour{1.0f, 1.0f, 1.0f, 0.3f};
constexpr float kCapLeft = 1.0f;
constexpr float kIconGap = 5.0f;
constexpr float kClearRight = 4.0f;
constexpr float kTextRight = 3.0f;
constexpr float kMenuGap = 10.0f;

UIPart Part(const char* name) { return UIPart(std::string(name)); }

}  // namespace

// The menu receives a box that is still being built, and its constructor runs before those of
// text_ and focus_. That works because it stores the pointer and only posts its first filling, so
// ShowProvider is not called from there.
SearchLayer::SearchLayer(UIController* controller)
    : controller_(controller),
      rightCap_(Part("search.rcap")),
      background_(Part("search.bg")),
      providerIcon_(UIPart()),
      hint_(UIPart()),
      menu_(this),
      text_(kFontSize),
      focus_(controller != nullptr ? controller->GetFocusMgr() : nullptr, this) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

SearchLayer::~SearchLayer() {
  // Cut first, so that taking the field out of the tree cannot call back into a box that is being
  // destroyed.
  text_.set_listener(nullptr);
  // The children are members and are destroyed before the Layer2D base, so they are detached here
  // while both sides still exist.
  for (Layer* child : {static_cast<Layer*>(&clearButton_), static_cast<Layer*>(&providerIcon_),
                       static_cast<Layer*>(&rightCap_), static_cast<Layer*>(&providerButton_),
                       static_cast<Layer*>(&text_), static_cast<Layer*>(&menu_),
                       static_cast<Layer*>(&hint_), static_cast<Layer*>(&background_)}) {
    child->RemoveFromParent();
  }
}

void SearchLayer::Init() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  AddChild(&background_);
  AddChild(&hint_);
  AddChild(&menu_);
  AddChild(&text_);
  AddChild(&providerButton_);
  AddChild(&rightCap_);
  AddChild(&providerIcon_);
  AddChild(&clearButton_);

  text_.SetFlags(TextLayer::kSelectable | TextLayer::kEditable, true);
  text_.set_listener(this);
  text_.set_stop_vertical_arrows(true);

  providerButton_.SetImages(Part("search.lcap"), Part("search.lcap.dn"));
  providerButton_.set_on_click([this] { ToggleMenu(); });
  providerButton_.SetTooltip(Localize("tooltip.search"));

  clearButton_.SetImages(Part("search.x"), Part("search.x.dn"));
  clearButton_.set_on_click([this] { ClearSearch(); });
  clearButton_.SetTooltip(Localize("tooltip.clear-search"));
  // The field starts empty, so the hint shows and there is nothing to clear.
  clearButton_.SetHidden(true);

  // The menu refills itself on every change of the providers (it listens
  // from its construction), so the box does not listen a second time.
  SetHidden(FargroveConfig::Instance()->IsSearchHidden());
}

void SearchLayer::Redraw() {
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

void SearchLayer::ShowTextState(bool has_text) {
  hint_.SetHidden(has_text);
  clearButton_.SetHidden(!has_text);
  Redraw();
}

void SearchLayer::SetSearchText(const string16& text) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  text_.SetText(text);
  // Setting the text from code does not go through OnTextChanged, so the visible state is brought
  // up to date here.
  ShowTextState(!text.empty());
}

// The hint is a bitmap of the localized prefix, a space and the name, so it has to be drawn again
// for each provider.
void SearchLayer::UpdateHint(const string16& name) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  FtFont* font = FtFont::Get(0, kFontSize, 0, static_cast<uint32_t>(kFtEncodingUnicode));
  const string16 hint = Localize("hint.search") + u" " + name;
  hint_.SetImage(UIPart::FromBitmap(RenderTextLineBitmap(font, hint, kHintWidth, &kHintColour, 0)));
}

void SearchLayer::ShowProvider(const UIPart& icon, const string16& name) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  UpdateHint(name);
  providerIcon_.SetImage(icon);
  const TSSize size = icon.size;
  // An icon without a size keeps the previous bounds; the test also keeps the division below from
  // dividing by zero.
  if (size.w > 0.0f && size.h > 0.0f) {
    // The longer side decides: 40 by 30 gives s = 0.5 and becomes 20 by 15, while 16 by 16 gives
    // 1.25, is capped at 1 and keeps its size.
    const float s = std::min(kIconFit / std::max(size.w, size.h), 1.0f);
    providerIcon_.SetBounds(TSRect{{0.0f, 0.0f}, {size.w * s, size.h * s}});
  }
  // The text and the hint start right of the icon, so a new icon width moves them.
  SetNeedsLayout();
  Redraw();
}

void SearchLayer::ShowMenu() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Without a provider there is nothing to choose: no empty list.
  if (menu_.list()->item_count() == 0) return;
  // The cap's two images trade places while the list is open; HideMenu puts them back.
  providerButton_.SetImages(Part("search.lcap.dn"), Part("search.lcap"));
  menu_.list()->Show();
}

void SearchLayer::HideMenu() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!menu_.list()->IsShown()) return;
  providerButton_.SetImages(Part("search.lcap"), Part("search.lcap.dn"));
  menu_.list()->Hide();
}

void SearchLayer::ToggleMenu() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!menu_.list()->IsShown()) {
    // Closing the list with the cap leaves the focus in the field, so the next click cannot count
    // on a focus change to open it and calls ShowMenu as well.
    text_.SetFocused(true);
    ShowMenu();
  } else {
    HideMenu();
  }
}

void SearchLayer::Submit() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Only the query is trimmed; the field keeps the text as typed.
  const string16 query = Trim(text_.GetText());
  if (query.empty()) return;
  HideMenu();
  SearchProvider* provider = menu_.GetSelectedProvider();
  FeedController* feeds = controller_ != nullptr ? controller_->GetFeedController() : nullptr;
  // Without a provider or a feed controller the list has still been closed, but no search starts.
  if (provider != nullptr && feeds != nullptr) feeds->Search(provider, query);
  Redraw();
}

// The field is emptied in every case. The feed is touched only if its layout bears the name of the
// selected provider's layout, so clearing the box over some other feed leaves that feed in place.
void SearchLayer::ClearSearch() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  text_.SetText(string16());
  ShowTextState(false);
  FeedController* feeds = controller_ != nullptr ? controller_->GetFeedController() : nullptr;
  SearchProvider* provider = menu_.GetSelectedProvider();
  if (feeds == nullptr || provider == nullptr || feeds->GetFeed() == nullptr) return;
  const auto& [layout_name, layout_url] = feeds->GetFeed()->layoutRef_;
  if (layout_name.empty() || layout_url.empty()) return;
  if (SearchProviderLookup::Get()->GetLayoutName(provider) == layout_name) {
    feeds->Search(provider, string16());
  }
}

void SearchLayer::RebuildMenu() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  menu_.Rebuild();
}

void SearchLayer::Update(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Layer2D::Update(window);
  const WindowState& state = window->GetState();
  if (state.focus != this && state.focus != &text_) return;
  bool pressed = false;
  // Compares each of the three buttons with its previous state, so a button held down counts once,
  // on the update where it goes down.
  for (int i = 0; i < 3; ++i) pressed |= state.mouseButton[i] && !state.mouseButtonLast[i];
  // Losing the focus also closes the list, by way of OnFocusChanged.
  if (pressed && !IsHovered()) window->SetFocus(nullptr);
}

// Places the parts from both ends inward and gives the field what remains. In a box 248 wide, with
// a left cap of 30, an icon of 20 and a clear button of 20, the icon starts at 1 + 30 + 5 = 36,
// the text at 36 + 20 + 5 = 61 and the clear button at 248 - 20 - 4 = 224, which leaves 224 - 61 -
// 3 = 160 for the text.
void SearchLayer::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSRect bounds = GetBounds();
  const float w = bounds.size.w;
  const float h = bounds.size.h;
  providerButton_.SetPosition(TSPoint{kCapLeft, 0.0f});
  const float left = kCapLeft + providerButton_.GetBounds().size.w;

  const TSSize icon = providerIcon_.GetBounds().size;
  // Rounded to whole pixels: an icon 15 high in a box of 26 gives 5.5 and sits at 6.
  providerIcon_.SetPosition(TSPoint{left + kIconGap, std::round((h - icon.h) / 2.0f)});

  const float cap_width = rightCap_.GetBounds().size.w;
  rightCap_.SetPosition(TSPoint{w - cap_width, 0.0f});
  const float clear_x = w - clearButton_.GetBounds().size.w - kClearRight;
  clearButton_.SetPosition(TSPoint{clear_x, 0.0f});

  // Read back from the icon's frame, so the icon must have been placed before this.
  const float text_x = providerIcon_.GetFrame().origin.x + icon.w + kIconGap;
  const float line = text_.font() != nullptr ? std::trunc(text_.font()->GetLineHeight()) : 0.0f;
  const float text_y = std::round((h - line) / 2.0f);
  // In a box too narrow for its parts the width stops at 0 instead of going negative.
  text_.SetFrame(TSRect{{text_x, text_y}, {std::max(clear_x - text_x - kTextRight, 0.0f), line}});
  hint_.SetPosition(TSPoint{text_x, text_y + 1.0f});

  background_.SetFrame(TSRect{{left, 0.0f}, {std::max(w - left - cap_width, 0.0f), h}});

  menu_.SetPosition(TSPoint{kCapLeft, bounds.origin.y + h + kMenuGap});
  DropDownLayer* list = menu_.list();
  // Set only on a change, so that repeated layouts of the box do not ask the list for a new one
  // each time.
  if (list->fixed_width() != w - 1.0f) {
    list->SetFixedWidth(w - 1.0f);
    list->SetNeedsLayout();
  }
}

bool SearchLayer::OnMouseDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  text_.SetFocused(true);
  return true;
}

// Returns true for the keys it has used up; other keys are reported as unhandled.
bool SearchLayer::OnKeyDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  switch (event.character) {
    case kKeyUp:
      menu_.SelectRelative(-1);
      return true;
    case kKeyDown:
      menu_.SelectRelative(1);
      return true;
    case kKeyReturn:
      Submit();
      return true;
    default:
      return false;
  }
}

void SearchLayer::OnTextChanged(TextLayer* layer) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (layer != &text_) return;
  MainLayer* main = controller_ != nullptr ? controller_->GetMainLayer() : nullptr;
  if (main != nullptr) main->hud().ShowToolbars();
  ShowTextState(!text_.GetText().empty());
}

void SearchLayer::OnFocusChanged(TextLayer* layer, bool focused) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (layer != &text_) return;
  StatsLog* stats = controller_ != nullptr ? controller_->GetStatsLog() : nullptr;
  MainLayer* main = controller_ != nullptr ? controller_->GetMainLayer() : nullptr;
  if (focused) {
    ShowMenu();
    const int length = text_.TextLength();
    // Selects the whole old query, so that typing replaces it.
    if (length > 0) text_.SetSelection(0, length);
    if (main != nullptr) {
      main->hud().GetPanelContainer()->GetNotificationPanel()->Hide();
    }
    if (stats != nullptr) {
      stats->LogBackgroundEvent(
          UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundSearchGainFocus);
    }
  } else {
    HideMenu();
    if (stats != nullptr) {
      stats->LogBackgroundEvent(
          UserActivityLog_BackgroundEvent_BackgroundEventType_kBackgroundSearchLoseFocus);
    }
  }
}

void SearchLayer::OnPressed(TextLayer* layer, bool down) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A press in a field that already has the focus brings no focus change, so the list is reopened
  // here, for example after Submit has closed it.
  if (layer == &text_ && down) ShowMenu();
}

}  // namespace tesselo
