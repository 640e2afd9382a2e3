// Sidebar.
//
// States: collapsed or expanded (expanded_), pinned or not (the pin), one
// current header or none (currentIndex_ == headerCount_). Pinned and
// expanded go together in the normal course: the pin is reachable only
// while the sidebar is fully open.
//
// Invariants: headers_, sections_ and sectionHeights_ are parallel and
// headerCount_ long; header 0 is the fixed "CHANNELS" header once the
// sidebar controller has built the sidebar.
#include "core/ui/screen/sidebar_menu.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/foundation/engine_globals.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/property_bool.h"
#include "core/foundation/property_group.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "core/render/stats_log.h"
#include "core/render/window.h"
#include "core/ui/fade_layer.h"
#include "core/ui/screen/content_layer.h"
#include "core/ui/screen/hud_layer.h"
#include "core/ui/screen/main_layer.h"
#include "core/ui/screen/sidebar_menu_header.h"
#include "core/ui/screen/sidebar_menu_section.h"
#include "core/ui/screen/ui_controller.h"
#include "core/ui/screen/ui_controller_host.h"
#include "core/ui/screen/wall_layer.h"

namespace tesselo {
namespace {

// The pin shows once the sidebar is this far open.
constexpr float kPinShownFraction = 0.99999988f;
constexpr float kPinRightGap = 2.0f;
// The background reaches beyond the bounds: left, top, right, bottom.
constexpr float kBackgroundLeft = 35.0f;
constexpr float kBackgroundTop = 7.0f;
constexpr float kBackgroundRight = 8.0f;
constexpr float kBackgroundBottom = 8.0f;

PropertyGroup* PreferenceGroup() { return EngineGlobals::Instance()->preferences.get(); }

}  // namespace

SidebarMenu::Pin::Pin(SidebarMenu* menu, bool pinned) : menu_(menu), pinned_(pinned) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  UpdateImages();
  set_on_click([this] { Toggle(); });
}

void SidebarMenu::Pin::UpdateImages() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (pinned_) {
    SetImages(UIPart("sidebar.unpin"), UIPart("sidebar.pin"));
    SetTooltip(Localize("tooltip.unpin-sidebar"));
    return;
  }
  if (GetWindow() == nullptr || IsHovered()) {
    SetImages(UIPart("sidebar.pin"), UIPart("sidebar.unpin"));
  } else {
    SetImages(UIPart("sidebar.pin.hover"), UIPart("sidebar.unpin"));
  }
  SetTooltip(Localize("tooltip.pin-sidebar"));
}

void SidebarMenu::Pin::Toggle() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (UIController* controller = menu_->controller()) {
    if (StatsLog* log = controller->GetStatsLog()) log->LogButtonClick(StatsLog::kButtonSidebarPin);
  }
  SetPinned(!pinned_);
}

// pinned_ has to change first: UpdateImages picks its images from it, and StartCollapseTimer
// returns at once while it is still true.
void SidebarMenu::Pin::SetPinned(bool pinned) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  pinned_ = pinned;
  UpdateImages();
  if (PropertyGroup* preferences = PreferenceGroup()) {
    preferences->Set(kPinnedKey, pinned ? u"1" : u"0", PropertyGroup::kChangeInternal);
  }
  if (!pinned) menu_->StartCollapseTimer();
}

SidebarMenu::SidebarMenu(UIController* controller)
    : controller_(controller), background_(UIPart("sidebar.bg"), 17.0f, 15.0f, 17.0f, 16.0f) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  bool pinned = true;
  // Absent or unreadable counts as pinned; an unreadable value is removed.
  if (!GetPropertyBool(PreferenceGroup(), kPinnedKey, &pinned)) pinned = true;
  expanded_ = pinned;
  collapseTimer_ = AsyncTimer::Create([this] { Collapse(); }, false, kCollapseSeconds);
  pin_ = std::make_unique<Pin>(this, pinned);
  AddChild(pin_.get());
}

SidebarMenu::~SidebarMenu() {
  // The timer goes first because its callback holds this object and calls Collapse, which works on
  // headers_ and sections_.
  collapseTimer_.reset();
  pin_.reset();
  sections_.clear();
  headers_.clear();
}

HudLayer* SidebarMenu::GetHud() const {
  MainLayer* main = controller_ != nullptr ? controller_->GetMainLayer() : nullptr;
  return main != nullptr ? &main->hud() : nullptr;
}

FadeLayer* SidebarMenu::FindDimmer() {
  if (dimmer_ == nullptr && controller_ != nullptr) {
    if (MainLayer* main = controller_->GetMainLayer()) {
      dimmer_ = main->content().GetWallLayer()->fade_layer();
    }
  }
  return dimmer_;
}

void SidebarMenu::RequestLayout() {
  SetNeedsLayout();
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

SidebarMenuHeader* SidebarMenu::GetHeader(size_t index) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return index < headerCount_ ? headers_[index].get() : nullptr;
}

SidebarMenuSection* SidebarMenu::GetSection(size_t index) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return index < headerCount_ ? sections_[index].get() : nullptr;
}

float SidebarMenu::GetSectionHeight(size_t index) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (index >= headerCount_) return 0.0f;
  // Read through a copy, so that this const method leaves the stored animation untouched.
  AnimatedValue<float> value = sectionHeights_[index];
  return value.GetCurrent();
}

// Takes over the raw pointer, so the caller must not delete the header afterwards.
void SidebarMenu::AddSection(SidebarMenuHeader* header) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (header == nullptr) return;
  LayoutManager* layouts = controller_ != nullptr ? controller_->GetLayoutManager() : nullptr;
  auto section = std::make_unique<SidebarMenuSection>(layouts, this);
  header->set_section(section.get());
  header->set_menu(this);
  header->SetPosition(headerCount_ == 0 ? SidebarMenuHeader::kTop : SidebarMenuHeader::kBottom);
  // The former last header becomes a middle one, but only from the third on: with two headers
  // present, header 1 changes from bottom to middle, while header 0 stays the top one.
  if (headerCount_ >= 2) headers_.back()->SetPosition(SidebarMenuHeader::kMiddle);
  headers_.emplace_back(header);
  sections_.push_back(std::move(section));
  sectionHeights_.emplace_back();
  ++headerCount_;
  // Adding a header drops the selection. The value for none has to move along: with two headers it
  // is 2, which after the third would name the new header.
  currentIndex_ = headerCount_;
  AddChild(header);
  AddChild(sections_.back().get());
  RequestLayout();
}

void SidebarMenu::RemoveAllSections() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  sections_.clear();
  headers_.clear();
  sectionHeights_.clear();
  headerCount_ = 0;
  currentIndex_ = 0;
  AddChannelsHeader();
  // The new header was added as a child after the pin and would otherwise cover it.
  pin_->BringToFront();
}

void SidebarMenu::AddChannelsHeader() {
  auto* header = new SidebarMenuHeader;
  header->SetContents(UIPart("sidebar.icon.expand"), u"CHANNELS", true);
  header->SetTooltip(Localize("tooltip.channels"));
  header->set_keep_icon_when_open(false);
  header->set_interactive(false);
  AddSection(header);
}

// Makes the named entry current and closes the one before. An entry index out of range, or a
// missing controller, ends with no current header.
void SidebarMenu::SelectSection(const string16& name) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SidebarMenuController* sidebar =
      controller_ != nullptr ? controller_->GetSidebarMenuController() : nullptr;
  size_t index = headerCount_;
  if (sidebar != nullptr) {
    const size_t entry = sidebar->FindEntryIndex(name);
    // Entries do not count the CHANNELS header, so entry 0 is header 1. The min keeps the
    // subtraction from wrapping at zero headers; with 4 headers the limit is 3 and entries 0 to 2
    // pass.
    if (entry < headerCount_ - std::min<size_t>(headerCount_, 1)) index = entry + 1;
  }
  if (index == currentIndex_) return;
  SetHeaderExpanded(currentIndex_, false);
  // Set before Expand, which opens the header that currentIndex_ names. If the sidebar is open
  // already, Expand only stops the timer and the header is left for ShowLayoutList to open.
  currentIndex_ = index;
  if (index < headerCount_) {
    headers_[index]->SetHighlighted(true);
    Expand();
  }
}

void SidebarMenu::ShowLayoutList(const tesselo::Layout& layout) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  LayoutManager* layouts = controller_ != nullptr ? controller_->GetLayoutManager() : nullptr;
  if (layouts != nullptr) ShowLayoutList(layouts->DescribeSidebarList(layout));
}

void SidebarMenu::ShowLayoutList(const SidebarListSpec& list) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SelectSection(list.layoutName);
  if (currentIndex_ >= headerCount_) return;
  if (!list.headerText.empty()) headers_[currentIndex_]->SetBadge(list.headerText);
  // Filled before the header opens, because SetHeaderExpanded asks whether the section is empty
  // when it places the last header.
  sections_[currentIndex_]->Fill(list);
  SetHeaderExpanded(currentIndex_, true);
  // Needed when the entry was current already: SelectSection then returns early and Expand has not
  // run.
  expanded_ = true;
  RequestLayout();
}

void SidebarMenu::ToggleSection(size_t entry_index) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The first test also stops the largest size_t, for which entry_index + 1 wraps to 0 and would
  // pass the second.
  if (entry_index >= headerCount_ || entry_index + 1 >= headerCount_) return;
  const size_t index = entry_index + 1;
  SetHeaderExpanded(index, !headers_[index]->IsExpanded());
  RequestLayout();
}

void SidebarMenu::DeselectHeader(size_t entry_index) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (entry_index >= headerCount_ || entry_index + 1 >= headerCount_) return;
  headers_[entry_index + 1]->SetHighlighted(false);
}

void SidebarMenu::CollapseAll() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (size_t i = 0; i < headerCount_; ++i) {
    headers_[i]->SetHighlighted(false);
    SetHeaderExpanded(i, false);
    headers_[i]->SetBadge(string16());
    sections_[i]->Clear();
  }
  // A pinned sidebar stays open with all its sections closed; an unpinned one closes at once,
  // without the timer.
  expanded_ = pin_->pinned();
  currentIndex_ = headerCount_;
  RequestLayout();
}

float SidebarMenu::GetMaxCategoryMenuWidth() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Window* window = GetWindow();
  if (window == nullptr) return kMaxCategoryMenuWidth;
  return std::min(kMaxCategoryMenuWidth,
                  std::floor(kCategoryMenuShare * window->GetViewport().size.w));
}

float SidebarMenu::GetShownFraction() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (pin_->pinned()) return 1.0f;
  AnimatedValue<float> width = width_;
  const float progress = width.GetProgress();
  // The progress runs from 0 to 1 in either direction, so it is reversed while collapsing: a
  // quarter of the way into the collapse gives 0.75.
  return expanded_ ? progress : 1.0f - progress;
}

void SidebarMenu::Expand() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Stopped even when already open, so that a mouse that comes back in time cancels the pending
  // collapse.
  collapseTimer_->Stop();
  if (expanded_) return;
  expanded_ = true;
  SetHeaderExpanded(currentIndex_, true);
  RequestLayout();
}

// currentIndex_ is kept, so the next Expand opens the same section again.
void SidebarMenu::Collapse() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!expanded_) return;
  expanded_ = false;
  SetHeaderExpanded(currentIndex_, false);
  RequestLayout();
}

void SidebarMenu::SetHeaderExpanded(size_t index, bool expand) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (index >= headerCount_) return;
  SidebarMenuHeader* header = headers_[index].get();
  header->SetExpanded(expand);
  if (index + 1 == headerCount_) {
    // An open last header with content has its section below it and so takes the middle look;
    // closed or empty, it ends the column.
    header->SetPosition(expand && !sections_[index]->IsEmpty() ? SidebarMenuHeader::kMiddle
                                                               : SidebarMenuHeader::kBottom);
  }
}

bool SidebarMenu::IsAnimating() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (width_.IsRunning()) return true;
  for (const AnimatedValue<float>& height : sectionHeights_) {
    if (height.IsRunning()) return true;
  }
  return false;
}

void SidebarMenu::StartCollapseTimer() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (IsAnimating() || pin_->pinned()) return;
  collapseTimer_->Start();
}

// While the dimming overlay shows, the sidebar takes no point. Otherwise the right and bottom
// edges are outside: at width 200, x = 199.5 is in and 200 is not.
bool SidebarMenu::ContainsPoint(const TSPoint& local) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  FadeLayer* dimmer = FindDimmer();
  if (dimmer != nullptr && !dimmer->IsHidden()) return false;
  const TSRect& bounds = GetBounds();
  return local.x >= bounds.origin.x && local.y >= bounds.origin.y &&
         local.x < bounds.origin.x + bounds.size.w && local.y < bounds.origin.y + bounds.size.h;
}

void SidebarMenu::Update(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The frame an animation ends in is laid out too, at its target.
  if (IsAnimating()) RequestLayout();
  width_.GetProgress();
  for (AnimatedValue<float>& height : sectionHeights_) height.GetProgress();

  const bool over = IsHovered();
  if (over && !hovered_) {
    hovered_ = true;
    Expand();
  } else if (!over && hovered_) {
    hovered_ = false;
    StartCollapseTimer();
  }

  HudLayer* hud = GetHud();
  const float t = hud != nullptr ? static_cast<float>(hud->shown_fraction()) : 1.0f;
  FadeLayer* dimmer = FindDimmer();
  // With no dimming the sidebar follows the HUD. While the dimming level moves, the sidebar fades
  // the other way: level 0.25 and HUD fraction 0.8 give 0.6. With the overlay shown and its level
  // at rest, the opacity stays as last set.
  if (dimmer == nullptr || dimmer->IsHidden()) {
    SetOpacity(t);
  } else if (dimmer->level().IsRunning()) {
    SetOpacity((1.0f - dimmer->level().GetCurrent()) * t);
  }
}

// Works in two passes, because the common width is known only after the headers and open sections
// have been measured: the first finds the heights and the widest part, the second hands out the
// animated width.
void SidebarMenu::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  float headers_height = 0.0f;
  for (const std::unique_ptr<SidebarMenuHeader>& header : headers_) {
    headers_height += header->GetSize().h;
  }
  // With 600 pixels of height and 150 of headers, 450 remain for a section; headers taller than
  // the limit leave 0.
  const float room = std::max(maxHeight_ - headers_height, 0.0f);
  float widest = 0.0f;
  float y = 0.0f;
  std::vector<float> section_tops(headerCount_);
  std::vector<float> shown_heights(headerCount_);
  for (size_t i = 0; i < headerCount_; ++i) {
    SidebarMenuHeader* header = headers_[i].get();
    const TSSize size = header->GetSize();
    header->SetFrame(TSRect{{0, y}, size});
    widest = std::max(widest, size.w);
    const float top = y + size.h;
    SidebarMenuSection* section = sections_[i].get();
    section->set_max_height(room);
    const TSSize preferred = section->GetSize();
    const float cut = std::min(preferred.h, room);
    const bool open = header->IsExpanded();
    // A closed section heads for 0 and an open one for its cut height; during the first layout the
    // value jumps there.
    sectionHeights_[i].SetTarget(open ? cut : 0.0f, !firstLayout_, kAnimationSeconds);
    const float shown = sectionHeights_[i].GetCurrent();
    if (open) widest = std::max(widest, preferred.w);
    // cut is the full height even while closing, so the fraction falls from 1 to 0: 50 shown of
    // 200 is 0.25. The test avoids dividing by zero for an empty section or no room.
    if (cut > 0.0f) section->set_shown_fraction(shown / cut);
    section_tops[i] = top;
    shown_heights[i] = shown;
    y = top + shown;
  }
  // A target is set, and the property written, only when the width to reach changes. The property
  // holds that target cut to whole pixels, not the moving width: 212.7 becomes 212.
  if (width_.to != widest) {
    width_.SetTarget(widest, !firstLayout_, kAnimationSeconds);
    if (PropertyGroup* system = EngineGlobals::Instance()->systemProperties.get()) {
      system->Set(u"sys.sidebar-width", Utf8ToUtf16(std::to_string(static_cast<int>(widest))),
                  PropertyGroup::kChangeInternal);
    }
  }
  const float w = width_.GetCurrent();
  for (size_t i = 0; i < headerCount_; ++i) {
    TSRect frame = headers_[i]->GetFrame();
    frame.size.w = w;
    headers_[i]->SetFrame(frame);
    sections_[i]->SetFrame(TSRect{{0, section_tops[i]}, {w, shown_heights[i]}});
    sections_[i]->SetNeedsLayout();
  }
  SetBounds(TSRect{{0, 0}, {w, y}});
  if (firstLayout_) {
    firstLayout_ = false;
    for (const std::unique_ptr<SidebarMenuHeader>& header : headers_) header->FinishAnimations();
  }
  const bool pin_shown = pin_->pinned() || GetShownFraction() > kPinShownFraction;
  pin_->SetHidden(!pin_shown);
  if (pin_shown) {
    const TSSize pin = pin_->GetBounds().size;
    const float first = headerCount_ > 0 ? headers_[0]->GetBounds().size.h : 0.0f;
    // Right-aligned and centred in the first header: with w 200, a 16 by 16 pin and a header 30
    // high it lands at (182, 7).
    pin_->SetPosition(
        TSPoint{std::round(w - pin.w - kPinRightGap), std::round((first - pin.h) / 2.0f)});
  }
  if (HudLayer* hud = GetHud()) {
    hud->RefreshWallView();
    // The toolbars give way when the headers alone use up the height or the moving width reaches
    // its limit; section heights do not count.
    hud->SetToolbarsHiddenLocked(headers_height >= maxHeight_ || w >= maxWidth_);
  }
}

void SidebarMenu::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Until the sidebar controller has built it there is nothing to frame.
  if (headerCount_ == 0) return;
  const TSSize size = GetBounds().size;
  window->SetAlpha(0.7f + 0.3f * GetShownFraction());
  window->DrawNinePartImage(TSRect{{-kBackgroundLeft, -kBackgroundTop},
                                   {size.w + kBackgroundLeft + kBackgroundRight,
                                    size.h + kBackgroundTop + kBackgroundBottom}},
                            background_);
  window->SetAlpha(1.0f);
}

void SidebarMenu::DidMoveToWindow(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Layer2D::DidMoveToWindow(window);
  // The first layout in a new window jumps to its sizes instead of animating from the old ones.
  firstLayout_ = true;
}

}  // namespace tesselo
