/*
 * Draws a titled button and keeps a drop-down list in step with it. SetFilter turns the choices
 * into rows whose callbacks lead to OnItemSelected, which retitles the button, clicks it and then
 * runs the choice's action. That click goes through OnButtonClick, as a user's does, so open and
 * closed follow from the number of toggles. A new title resizes the button, so the menu is
 * measured after the rows are filled, and Layout then aligns the button to the measured width.
 */
#include "core/ui/screen/filter_menu.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "core/foundation/engine_globals.h"
#include "core/foundation/property_group.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "core/render/ft_font.h"
#include "core/render/text_drawing.h"
#include "core/render/window.h"

namespace tesselo {

namespace {

constexpr float kArtCap = 15.0f;

// Up to 9 significant digits, no trailing zeros: 150 as "150", 42.5 as
// "42.5".
string16 FormatNumber(float value) {
  // Nine significant digits are enough to read the same float back. Large values switch to an
  // exponent, 1e9 giving "1e+09", and still fit the buffer.
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return Utf8ToUtf16(text);
}

void Publish(const char16* name, const string16& value) {
  // Without a system property group the value is dropped and the menu works on unpublished.
  if (PropertyGroup* system = EngineGlobals::Instance()->systemProperties.get()) {
    system->Set(name, value, PropertyGroup::kChangeInitialize);
  }
}

}  // namespace

FilterMenu::TextButton::TextButton()
    : upImage_(UIPart(std::string("un.filter.bg")), false, kArtCap),
      downImage_(UIPart(std::string("un.filter.bg.dn")), false, kArtCap) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

FilterMenu::TextButton::~TextButton() = default;

void FilterMenu::TextButton::Redraw() {
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

void FilterMenu::TextButton::SetTitle(const string16& title, const TSColor& colour) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (title.empty()) {
    title_ = nullptr;
    return;
  }
  FtFont* font = FtFont::Get(0, fontSize_, 0, static_cast<uint32_t>(kFtEncodingUnicode));
  // A null bitmap counts as width 0, so the button shrinks to the bare art. With art at least 30
  // wide, a title of 45 makes it 75.
  title_ = RenderTextLineBitmap(font, title, &colour, 0);
  const float title_width = title_ != nullptr ? title_->size().w : 0.0f;
  // This also puts the origin back to 0,0, so the caller has to request a layout to get the button
  // to the right edge again.
  SetBounds(TSRect{{0.0f, 0.0f}, {upImage_.minWidth + title_width, upImage_.minHeight}});
  Redraw();
}

void FilterMenu::TextButton::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSRect bounds = GetBounds();
  const bool down = pressed() || hovered_;
  // A pressed or hovered button ignores the fade level; otherwise a fade of 0.5 gives 0.8 * 0.5 =
  // 0.4.
  window->SetAlpha(down ? kAlpha : kAlpha * GetFadeLevel());
  const ThreePartImage& art = down ? downImage_ : upImage_;
  if (art.bitmap) window->DrawThreePartImage(bounds, art);
  // Alpha goes back to 1 before the title is drawn, so the title stays opaque while the art fades,
  // and later drawing does not inherit the art's alpha.
  window->SetAlpha(1.0f);
  if (title_ != nullptr) {
    window->DrawBitmap(TSPoint{bounds.origin.x + kTitleLeft, bounds.origin.y + kTitleTop},
                       title_.get());
  }
}

void FilterMenu::TextButton::OnMouseEnter() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  hovered_ = true;
  Redraw();
}

void FilterMenu::TextButton::OnMouseLeave() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  hovered_ = false;
  Redraw();
}

FilterMenu::FilterMenu(UIController* controller)
    : button_(std::make_unique<TextButton>()),
      list_(std::make_unique<DropDownLayer>()),
      controller_(controller) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  button_->set_on_click([this] { OnButtonClick(); });
  AddChild(button_.get());
  AddChild(list_.get());
  set_movable(false);
}

FilterMenu::~FilterMenu() {
  // Members are destroyed before the base class, so both children are detached while they still
  // exist; the parent holds them by plain pointer.
  list_->RemoveFromParent();
  button_->RemoveFromParent();
}

void FilterMenu::SetFilter(const FilterMenuSpec& filter) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  list_->Clear();
  for (size_t i = 0; i < filter.items.size(); ++i) AddItem(filter.items[i], i);
  // Reached with no selection when no item was a default. Row 0 is only marked: its action does
  // not run and the button's title does not change.
  if (list_->GetSelectedIndex() == DropDownLayer::kNoSelection) list_->SetSelectedIndex(0);
  // Starting from a closed list, one default item has already toggled it open, so this click
  // closes it. With no default this is the first toggle and the list stays open.
  button_->Click(true);
  Show();
  // Has to follow the filling, because GetSize reads the bounds of the filled list and of the
  // retitled button. The width and height published below come from these bounds.
  SetBounds(TSRect{{0.0f, 0.0f}, GetSize()});
  SetNeedsLayout();
  Publish(u"sys.filter-menu.items", Utf8ToUtf16(std::to_string(filter.items.size())));
  Publish(u"sys.filter-menu.width", FormatNumber(GetBounds().size.w));
  Publish(u"sys.filter-menu.height", FormatNumber(GetBounds().size.h));
}

void FilterMenu::AddItem(const FilterMenuItem& item, size_t index) {
  // The callback copies title, colour and action, so a row can be chosen after the FilterMenuSpec
  // is gone.
  std::function<void()> on_select = [this, title = item.title, colour = item.colour,
                                     action = item.action] {
    OnItemSelected(title, colour, action);
  };
  list_->AddItem(UIPart(), item.value, item.title, item.colour, item.tooltip, on_select,
                 static_cast<float>(kFontSize));
  if (item.isDefault) {
    // The row is selected before its choice runs, so the action already sees it through
    // GetSelectedValue. At that point later rows are not yet added and the new size is not yet
    // published.
    list_->SetSelectedIndex(index);
    on_select();
  }
}

void FilterMenu::Clear() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  list_->Clear();
  for (const char16* name :
       {u"sys.filter-menu.items", u"sys.filter-menu.width", u"sys.filter-menu.height"}) {
    Publish(name, u"0");
  }
}

void FilterMenu::OnButtonClick() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  list_->ToggleShown();
  // The pressed state is read back from the list after the toggle, which keeps the two equal
  // whoever caused the click.
  button_->SetPressed(list_->IsShown());
  RequestRedraw();
}

void FilterMenu::OnItemSelected(const string16& title, const TSColor& colour,
                                const std::function<void()>& action) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  button_->SetTitle(title, colour);
  SetNeedsLayout();
  button_->Click(true);
  // Runs last, when the title and the list's state already reflect the choice.
  if (action) action();
}

TSSize FilterMenu::GetSize() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSSize list = list_->GetBounds().size;
  const TSSize button = button_->GetBounds().size;
  // A list 100 wide and 80 high with a button 60 wide and art 20 high gives max(107, 60) = 107 by
  // 20 + 80 + 10 = 110, whether the list is open or not.
  return TSSize{std::max(list.w + kListLeft, button.w),
                button_->up_image().minHeight + list.h + kListGap};
}

void FilterMenu::Update(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  PanelLayer::Update(window);
  if (!list_->IsShown()) return;
  const WindowState& state = window->GetState();
  bool pressed = false;
  // Counts only a button that went down since the last state, so one held from before does not
  // close the list.
  for (int i = 0; i < 3; ++i) pressed |= state.mouseButton[i] && !state.mouseButtonLast[i];
  if (!pressed || IsHovered()) return;
  list_->Hide();
  // The button shows pressed exactly while the list is open.
  button_->SetPressed(false);
}

void FilterMenu::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  PanelLayer::Layout();
  const float width = GetBounds().size.w;
  // Right-aligns the button: in a menu 107 wide, a button of 60 starts at 47. When the button is
  // the wider part it starts at 0.
  button_->SetPosition(TSPoint{width - button_->GetBounds().size.w, 0.0f});
  list_->SetPosition(TSPoint{kListLeft, button_->up_image().minHeight + kListGap});
}

}  // namespace tesselo
