// The 36-pixel toolbar along the top of a wall window: back and forward
// (shown only in full screen), the search box in the middle and, right of
// it, the layout layer in which the current layout draws its navigation-bar
// content. It also carries the performance overlay below it: frame-rate
// texts, the frame-time buckets with their bars, a plot of recent frame
// times and the machine's description. The HUD places it and slides it away.
#ifndef VISTRAMA_CORE_UI_SCREEN_UPPER_NAV_LAYER_H_
#define VISTRAMA_CORE_UI_SCREEN_UPPER_NAV_LAYER_H_

#include <memory>

#include "core/foundation/sigslot.h"
#include "core/render/frame_time_histogram.h"
#include "core/render/layer_2d.h"
#include "core/ui/button.h"
#include "core/ui/profile_plot.h"
#include "core/ui/screen/filter_menu.h"
#include "core/ui/screen/search_layer.h"
#include "core/ui/text_layer.h"

namespace tesselo {

class UIController;
class VsLayoutLayer;

// The overlay shows while the window's performance-overlay preference is on;
// its texts are formatted at most every kOverlayRefreshSeconds, its bars and
// plot every drawn frame. Geometry in window pixels. Main thread only.
class UpperNavLayer : public Layer2D, public sigslot::has_slots<> {
 public:
  static constexpr float kHeight = 36.0f;
  static constexpr unsigned kBucketLines = FrameTimeHistogram::kBucketCount;
  static constexpr double kOverlayRefreshSeconds = 0.5;
  // The overlay block starts this far right of the navigation buttons.
  static constexpr float kOverlayIndent = 230.0f;
  // Left edge of the bucket bars, one pixel per frame.
  static constexpr float kBarLeft = 400.0f;
  static constexpr float kLineHeight = 16.0f;
  static constexpr unsigned kPlotColumns = 512;
  static constexpr unsigned kPlotRows = 128;
  static constexpr float kOverlayOpacity = 0.67f;

  // The controller (not owned) outlives the bar.
  explicit UpperNavLayer(UIController* controller);
  ~UpperNavLayer() override;

  TSSize GetSize() override { return TSSize{0.0f, kHeight}; }
  bool IgnoresMouse() override { return true; }
  float GetHeight() const { return kHeight; }

  // Both buttons; the bar lays itself out again.
  void SetNavButtonsHidden(bool hidden);
  bool AreNavButtonsHidden() const { return backButton_.IsHidden() && forwardButton_.IsHidden(); }
  void SetNavButtonsEnabled(bool back, bool forward);
  bool IsBackEnabled() const { return backButton_.enabled(); }
  bool IsForwardEnabled() const { return forwardButton_.enabled(); }
  // The filter menu of the current layout, filled or emptied. The channels
  // library describes a layout's filter (DescribeFilterMenu).
  void SetFilterMenu(const FilterMenuSpec& filter);
  void ClearFilterMenu();

  void Layout() override;
  void Draw(Window* window) override;

  // The layer of the feed's navigation-bar layout; the bar keeps it.
  VsLayoutLayer* GetLayoutLayer() { return navBarLayout_.get(); }
  SearchLayer* GetSearchLayer() { return &searchLayer_; }
  FilterMenu* GetFilterMenu() { return filterMenu_.get(); }
  Button* back_button() { return &backButton_; }
  Button* forward_button() { return &forwardButton_; }
  TextLayer* fps_text() { return &fpsText_; }
  TextLayer* histogram_line(unsigned i) { return &histogramLines_[i]; }
  ProfilePlot* frame_time_plot() { return &frameTimePlot_; }
  TextLayer* system_info_text() { return &systemInfoText_; }
  // Tests only: the overlay reads this histogram instead of the window's
  // (null: the window's again). Not owned.
  void set_histogram_for_testing(const FrameTimeHistogram* histogram) {
    testHistogram_ = histogram;
  }

 private:
  void OnWindowOpenedOrClosed(UIController* controller);
  void OnBackClicked();
  void OnForwardClicked();
  void SetOverlayHidden(bool hidden);
  void BuildSystemText();

  UIController* uiController_;
  Button backButton_;
  Button forwardButton_;
  std::unique_ptr<VsLayoutLayer> navBarLayout_;
  SearchLayer searchLayer_;
  std::unique_ptr<FilterMenu> filterMenu_;
  TextLayer fpsText_;
  TextLayer histogramLines_[kBucketLines];
  double lastOverlayUpdate_ = 0.0;
  ProfilePlot frameTimePlot_;
  TextLayer systemInfoText_;
  bool systemInfoFilled_ = false;
  const FrameTimeHistogram* testHistogram_ = nullptr;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_UPPER_NAV_LAYER_H_
