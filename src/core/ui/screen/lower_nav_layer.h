// The toolbar along the bottom of a wall window. In the wall view a 43-pixel
// bar: the product logo, the wall scroller and five buttons on the right
// (log in or out, preferences, help, view mode, full screen). In the detail
// view it grows to 101 pixels and shows the detail controls and the thumb
// strip instead. It also holds the buttons the current layout defines for
// it. The HUD places it, slides it away and draws its background.
#ifndef VISTRAMA_CORE_UI_SCREEN_LOWER_NAV_LAYER_H_
#define VISTRAMA_CORE_UI_SCREEN_LOWER_NAV_LAYER_H_

#include <memory>
#include <vector>

#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/foundation/weak_ptr.h"
#include "core/render/animated_value.h"
#include "core/render/layer_2d.h"
#include "core/render/ui_part.h"
#include "core/store/ds_object_manager.h"
#include "core/ui/button.h"
#include "core/ui/screen/detail_controls_layer.h"
#include "core/ui/screen/thumbstrip_layer.h"

namespace tesselo {

class ContentDisplayLayer;
class UIController;
class WallScroller;

// Follows the content layer's display through a detail fraction (0 wall, 1
// detail) that animates over kSwitchSeconds; the height is 43 + 58 f and the
// two groups of controls cross-fade with it. Geometry in window pixels.
// Main thread only.
class LowerNavLayer : public Layer2D, public sigslot::has_slots<> {
 public:
  static constexpr float kWallHeight = 43.0f;
  static constexpr float kDetailHeight = 101.0f;
  static constexpr float kSwitchSeconds = 0.5f;
  // Room between the right-hand buttons and the bar's right edge.
  static constexpr float kRightMargin = 8.0f;
  // Longest display name shown in a tooltip, in UTF-16 units.
  static constexpr size_t kMaxDisplayName = 256;

  // Posts the connections to the content layer, the login session and the
  // contacts (the content layer is made after the HUD). The controller (not
  // owned) outlives the bar.
  explicit LowerNavLayer(UIController* controller);
  ~LowerNavLayer() override;

  static float GetHeight(bool detail) { return detail ? kDetailHeight : kWallHeight; }
  // The height the bar has now, between the two.
  float current_height() const { return GetBounds().size.h; }
  // Parts and tooltip of the full-screen button by the flag and the view.
  void SetFullScreen(bool full_screen);
  bool IsFullScreen() const { return fullScreen_; }
  // The layout-defined button at `index`: the count makes one more; null
  // beyond that.
  Button* GetButton(int index);
  // Empties the layout-defined buttons.
  void ClearButtons();
  // The background part stretched over the bar's frame, at the bar's
  // opacity; called by the HUD in its own units.
  void DrawBackground(Window* window);

  void Update(Window* window) override;
  void Layout() override;

  // Slots; public for the posted connections and for tests.
  void OnDisplayChanged(const ContentDisplayLayer* display);
  void OnLoginStateChanged(const string16& state);
  void OnContactsChanged(const DsObjectManager::Notifications& notifications);
  void OnModeClicked();
  void OnLoginClicked();

  Button* login_button() { return &loginButton_; }
  Button* prefs_button() { return &prefsButton_; }
  Button* help_button() { return &helpButton_; }
  Button* mode_button() { return &modeButton_; }
  Button* full_screen_button() { return &fullScreenButton_; }
  Button* logo_button() { return &logoButton_; }
  DetailControlsLayer* detail_controls() { return &detailControls_; }
  ThumbstripLayer* thumbstrip() { return &thumbstrip_; }
  WallScroller* wall_scroller() { return wallScroller_.get(); }
  const ContentDisplayLayer* mode_target() const { return modeTarget_; }
  const UIPart& background_part() const { return backgroundPart_; }
  float applied_fraction() const { return appliedFraction_; }
  bool logged_in() const { return loggedIn_; }
  size_t layout_button_count() const { return layoutButtons_.size(); }

 private:
  // Height and cross-fade for the fraction's current value.
  void ApplyDetailFraction();
  void SetupSignals();
  void OnLogoClicked();
  void OnPrefsClicked();
  void OnHelpClicked();
  void OnFullScreenClicked();

  UIController* uiController_;
  UIPart backgroundPart_;
  Button loginButton_;
  Button prefsButton_;
  Button helpButton_;
  Button modeButton_;
  Button fullScreenButton_;
  DetailControlsLayer detailControls_;
  ThumbstripLayer thumbstrip_;
  std::unique_ptr<WallScroller> wallScroller_;
  Button logoButton_;
  const ContentDisplayLayer* modeTarget_ = nullptr;
  AnimatedValue<float> detailFraction_;
  float appliedFraction_ = 0.0f;
  bool loggedIn_ = false;
  bool fullScreen_ = false;
  std::vector<std::unique_ptr<Button>> layoutButtons_;
  WeakPtrFactory<LowerNavLayer> weakFactory_{this};
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_LOWER_NAV_LAYER_H_
