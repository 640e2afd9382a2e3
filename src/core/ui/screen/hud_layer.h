// Placeholder of the HUD of a wall window and of the bars, sidebar and
// panels it holds: each keeps the state the window controller and the main
// layer set, and draws nothing yet.
#ifndef VISTRAMA_CORE_UI_SCREEN_HUD_LAYER_H_
#define VISTRAMA_CORE_UI_SCREEN_HUD_LAYER_H_

#include "core/foundation/string16.h"
#include "core/render/layer_2d.h"
#include "core/ui/tooltip_mgr.h"

namespace tesselo {

class UIController;

// A panel that is shown or hidden.
class PlaceholderPanel : public Layer2D {
 public:
  PlaceholderPanel() { SetHidden(true); }
  void Show() { SetHidden(false); }
  void Hide() { SetHidden(true); }
  bool IsShown() const { return !IsHidden(); }
};

class NotificationPanel : public PlaceholderPanel {};

// Keeps which display it shows and that display's text.
class StatusPanel : public PlaceholderPanel {
 public:
  enum Display {
    kDisplayNone,
    kDisplayLoading,
    kDisplayNoItemsInFeed,
    kDisplaySearchLoading,
    kDisplayNoSearchResults,
    kDisplaySearching,
  };

  // The general loading message, busy.
  void ShowLoading() { ShowDisplay(kDisplayLoading, string16()); }
  void ShowNoItemsInFeed() { ShowDisplay(kDisplayNoItemsInFeed, string16()); }
  // `message`, or the general loading message when it is empty; busy.
  void ShowSearchLoading(const string16& message) { ShowDisplay(kDisplaySearchLoading, message); }
  void ShowNoSearchResults() { ShowDisplay(kDisplayNoSearchResults, string16()); }
  // Searching `provider_name` for `query`; busy.
  void ShowSearching(const string16& query, const string16& provider_name) {
    ShowDisplay(kDisplaySearching, provider_name + u"|" + query);
  }

  // The last display shown (also once hidden again) and its text.
  Display display() const { return display_; }
  const string16& text() const { return text_; }

 private:
  void ShowDisplay(Display display, const string16& text) {
    display_ = display;
    text_ = text;
    Show();
  }

  Display display_ = kDisplayNone;
  string16 text_;
};
// The about panel.
class AdPanel : public PlaceholderPanel {};

// Holds the HUD's panels.
class PanelContainer : public Layer2D {
 public:
  PanelContainer() {
    AddChild(&statusPanel_);
    AddChild(&adPanel_);
    AddChild(&notificationPanel_);
  }
  NotificationPanel* GetNotificationPanel() { return &notificationPanel_; }
  StatusPanel* GetStatusPanel() { return &statusPanel_; }
  AdPanel* GetAdPanel() { return &adPanel_; }

 private:
  StatusPanel statusPanel_;
  AdPanel adPanel_;
  NotificationPanel notificationPanel_;
};

class SearchProvider;

// The search box's menu of providers: which provider it shows as chosen.
// Providers are the channels library's, handled by pointer.
class SearchMenu : public Layer2D {
 public:
  // Without logging the choice.
  void SelectProvider(SearchProvider* provider) {
    selected_ = provider;
    selectedName_.clear();
  }
  void SelectProviderByName(const string16& name) {
    selected_ = nullptr;
    selectedName_ = name;
  }
  SearchProvider* selected_provider() const { return selected_; }
  const string16& selected_name() const { return selectedName_; }

 private:
  SearchProvider* selected_ = nullptr;
  string16 selectedName_;
};

// The search box of the upper bar.
class SearchLayer : public Layer2D {
 public:
  SearchLayer() { AddChild(&searchMenu_); }
  void SetSearchText(const string16& text) { text_ = text; }
  const string16& GetSearchText() const { return text_; }
  SearchMenu* GetSearchMenu() { return &searchMenu_; }

 private:
  SearchMenu searchMenu_;
  string16 text_;
};

// The upper bar: its back and forward buttons show only in full screen.
class UpperNavLayer : public Layer2D {
 public:
  UpperNavLayer() { AddChild(&searchLayer_); }
  void SetNavButtonsHidden(bool hidden) { navButtonsHidden_ = hidden; }
  bool AreNavButtonsHidden() const { return navButtonsHidden_; }
  void SetNavButtonsEnabled(bool back, bool forward) {
    backEnabled_ = back;
    forwardEnabled_ = forward;
  }
  bool IsBackEnabled() const { return backEnabled_; }
  bool IsForwardEnabled() const { return forwardEnabled_; }
  SearchLayer* GetSearchLayer() { return &searchLayer_; }

 private:
  SearchLayer searchLayer_;
  bool navButtonsHidden_ = true;
  bool backEnabled_ = false;
  bool forwardEnabled_ = false;
};

// The lower bar, told whether the window is in full screen.
class LowerNavLayer : public Layer2D {
 public:
  void SetFullScreen(bool full_screen) { fullScreen_ = full_screen; }
  bool IsFullScreen() const { return fullScreen_; }

 private:
  bool fullScreen_ = false;
};

class SidebarMenu : public Layer2D {};

// Toolbars, sidebar and panels over the content. A member of the main layer.
// Main thread only.
class HudLayer : public Layer2D {
 public:
  // Sets "sys.toolbars-visible" to "true".
  explicit HudLayer(UIController* controller);
  ~HudLayer() override;

  // With lock, the lock becomes `hidden`; without it nothing happens while
  // the toolbars are locked. "sys.toolbars-visible" follows.
  void SetToolbarsHidden(bool hidden, bool lock = false);
  void SetToolbarsHiddenLocked(bool hidden) { SetToolbarsHidden(hidden, true); }
  bool AreToolbarsHidden() const { return toolbarsHidden_; }
  bool AreToolbarsLocked() const { return toolbarsLocked_; }

  UpperNavLayer* GetUpperNav() { return &upperNav_; }
  LowerNavLayer* GetLowerNav() { return &lowerNav_; }
  SidebarMenu* GetSidebarMenu() { return &sidebarMenu_; }
  PanelContainer* GetPanelContainer() { return &panelContainer_; }
  Tooltip* GetTooltip() { return &tooltip_; }
  UIController* controller() const { return controller_; }

 private:
  UIController* controller_;
  SidebarMenu sidebarMenu_;
  UpperNavLayer upperNav_;
  LowerNavLayer lowerNav_;
  PanelContainer panelContainer_;
  Tooltip tooltip_;
  bool toolbarsHidden_ = false;
  bool toolbarsLocked_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_HUD_LAYER_H_
