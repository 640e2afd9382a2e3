/*
 * Lays out and draws a window's top bar and the performance figures under it. The constructor
 * builds the children and subscribes to the controller's opened/closed signal; showing or hiding
 * the buttons, changing the filter menu or opening a window only marks the bar for layout, and
 * Layout then places the children. Draw relies on the frames Layout set: it hides the figures
 * while the overlay is off, and otherwise feeds one frame-time histogram to the texts, the plot
 * and the bars. Button clicks are logged, then passed to the feed controller.
 */
#include "core/ui/screen/upper_nav_layer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/foundation/engine_globals.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/property_group.h"
#include "core/foundation/system_facts.h"
#include "core/foundation/thread_check.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/render/quad.h"
#include "core/render/stats_log.h"
#include "core/render/system_info.h"
#include "core/render/window.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/performance_overlay_text.h"
#include "core/ui/screen/ui_controller.h"

namespace tesselo {

namespace {

constexpr int kOverlayFontSize = 10;
constexpr float kButtonLeft = 4.0f;
constexpr float kButtonWidth = 25.0f;
// The forward button overlaps the back button by one pixel.
constexpr float kAfterBack = 28.0f;
// An advance added to x, unlike kAfterBack, which is a position: with both buttons shown x goes
// from 4 to 28 to 64.
constexpr float kAfterForward = 36.0f;
constexpr float kSearchTop = 8.0f;
constexpr float kLayoutTop = 8.0f;
constexpr float kLayoutGap = 8.0f;
constexpr float kLayoutExtraHeight = 30.0f;
// The overlay block starts below the bar: higher, its first line would cover
// the search box (8 to 34).
constexpr float kFpsTop = UpperNavLayer::kHeight;
constexpr float kTextHeight = 32.0f;
// Seven bucket lines of 16 pixels make 112, so the plot starts right under the last line; adjust
// this when the line height or the number of buckets changes.
constexpr float kPlotGap = 112.0f;
// The state a layout shows in the navigation bar.
constexpr int kNavBarDisplayState = 6;

// Indexed by bucket, from green for the first to red for the last. If kBucketLines grows, add
// colours here, since entries left out are zero-filled.
constexpr TSColor kBarColours[UpperNavLayer::kBucketLines] = {
    {0.0f, 1.0f, 0.0f, 0.67f}, {0.17f, 0.83f, 0.0f, 0.67f}, {0.33f, 0.67f, 0.0f, 0.67f},
    {0.5f, 0.5f, 0.0f, 0.67f}, {0.67f, 0.33f, 0.0f, 0.67f}, {0.83f, 0.17f, 0.0f, 0.67f},
    {1.0f, 0.0f, 0.0f, 0.67f}};

// Works on its own copy, so the back button's parts stay unmirrored while the forward button
// reuses their art.
UIPart Flipped(UIPart part) {
  part.tex.FlipHorizontal();
  return part;
}

void StyleOverlayText(TextLayer& text) {
  text.SetFlags(TextLayer::kSelectable | TextLayer::kEditable, false);
  text.set_interactive(false);
  text.set_background_color(TSColor{0.0f, 0.0f, 0.0f, 1.0f});
  text.SetOpacity(UpperNavLayer::kOverlayOpacity);
  text.SetHidden(true);
}

}  // namespace

UpperNavLayer::UpperNavLayer(UIController* controller)
    : uiController_(controller),
      navBarLayout_(std::make_unique<VsLayoutLayer>(controller, true)),
      searchLayer_(controller),
      filterMenu_(std::make_unique<FilterMenu>(controller)),
      fpsText_(kOverlayFontSize),
      histogramLines_{TextLayer(kOverlayFontSize), TextLayer(kOverlayFontSize),
                      TextLayer(kOverlayFontSize), TextLayer(kOverlayFontSize),
                      TextLayer(kOverlayFontSize), TextLayer(kOverlayFontSize),
                      TextLayer(kOverlayFontSize)},
      frameTimePlot_(kPlotColumns, kPlotRows, TSColor{0, 1, 0, 1}, TSColor{1, 0, 0, 1}, 15.0f,
                     60.0f),
      systemInfoText_(kOverlayFontSize) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const UIPart back{std::string("un.back")};
  const UIPart back_down{std::string("un.back.dn")};
  backButton_.SetImages(back, back_down);
  backButton_.SetTooltip(Localize("tooltip.back"));
  backButton_.set_on_click([this] { OnBackClicked(); });
  forwardButton_.SetImages(Flipped(back), Flipped(back_down));
  forwardButton_.SetTooltip(Localize("tooltip.forward"));
  forwardButton_.set_on_click([this] { OnForwardClicked(); });
  // Both start hidden and disabled; SetNavButtonsHidden and SetNavButtonsEnabled change the two
  // states independently.
  for (Button* button : {&backButton_, &forwardButton_}) {
    button->SetHidden(true);
    button->set_enabled(false);
  }
  // The content layer hands it the feed's "nav-bar" layout.
  navBarLayout_->SetAutoCreate(false);
  navBarLayout_->SetDisplayState(kNavBarDisplayState);
  // Anchored at the middle of its top edge: the position Layout sets is the centre of the free
  // space, not its left end.
  navBarLayout_->SetAnchorPoint(TSPoint{0.5f, 0.0f});

  StyleOverlayText(fpsText_);
  for (TextLayer& line : histogramLines_) StyleOverlayText(line);
  StyleOverlayText(systemInfoText_);
  frameTimePlot_.SetOpacity(kOverlayOpacity);
  frameTimePlot_.SetHidden(true);

  AddChild(&backButton_);
  AddChild(&forwardButton_);
  AddChild(navBarLayout_.get());
  AddChild(&fpsText_);
  for (TextLayer& line : histogramLines_) AddChild(&line);
  AddChild(&frameTimePlot_);
  AddChild(&systemInfoText_);
  AddChild(&searchLayer_);
  searchLayer_.Init();

  uiController_->openedClosed_.connect(this, &UpperNavLayer::OnWindowOpenedOrClosed);
  if (PropertyGroup* system = EngineGlobals::Instance()->systemProperties.get()) {
    // Repeats kHeight as text; the two must be changed together.
    system->Set(u"sys.upper-toolbar-height", u"36", PropertyGroup::kChangeInternal);
  }
}

UpperNavLayer::~UpperNavLayer() {
  uiController_->openedClosed_.disconnect(this);
  // Owned children leave the tree before they go.
  if (navBarLayout_) navBarLayout_->RemoveFromParent();
  if (filterMenu_) filterMenu_->RemoveFromParent();
}

// The signal also fires at the end of Close, when there is no window to lay out for, so only an
// opening asks for layout.
void UpperNavLayer::OnWindowOpenedOrClosed(UIController* controller) {
  if (controller->IsWindowOpen()) SetNeedsLayout();
}

// Hidden buttons take no room, so the forward button and the overlay block shift sideways and need
// a new layout.
void UpperNavLayer::SetNavButtonsHidden(bool hidden) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  backButton_.SetHidden(hidden);
  forwardButton_.SetHidden(hidden);
  SetNeedsLayout();
}

void UpperNavLayer::SetNavButtonsEnabled(bool back, bool forward) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  backButton_.set_enabled(back);
  forwardButton_.set_enabled(forward);
}

// The menu's height goes into the size Layout gives the navigation-bar layout, hence the new
// layout here and in ClearFilterMenu.
void UpperNavLayer::SetFilterMenu(const FilterMenuSpec& filter) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  filterMenu_->SetFilter(filter);
  SetNeedsLayout();
}

void UpperNavLayer::ClearFilterMenu() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  filterMenu_->Clear();
  SetNeedsLayout();
}

// The click is logged before the navigation starts, and also when there is no feed controller to
// carry it out.
void UpperNavLayer::OnBackClicked() {
  if (StatsLog* log = uiController_->GetStatsLog()) {
    log->LogButtonClick(StatsLog::kButtonUpperNavNavigateBackward);
  }
  if (FeedController* feeds = uiController_->GetFeedController()) feeds->GoBack();
}

void UpperNavLayer::OnForwardClicked() {
  if (StatsLog* log = uiController_->GetStatsLog()) {
    log->LogButtonClick(StatsLog::kButtonUpperNavNavigateForward);
  }
  if (FeedController* feeds = uiController_->GetFeedController()) feeds->GoForward();
}

// Runs from the first Layout only; the flag keeps later layouts from formatting the text again.
void UpperNavLayer::BuildSystemText() {
  const SystemInfo* info = SystemInfo::Instance();
  systemInfoText_.SetText(FormatSystemText(GetOsVersionString(), info->system_arch_info(),
                                           info->renderer_info(), info->renderer_type()));
  systemInfoFilled_ = true;
}

void UpperNavLayer::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!systemInfoFilled_) BuildSystemText();
  const float width = GetBounds().size.w;

  float x = kButtonLeft;
  // A hidden button is skipped without advancing x. With both hidden x stays 4; with only the
  // forward button shown it sits at 4 and x becomes 40.
  if (!backButton_.IsHidden()) {
    backButton_.SetFrame(TSRect{{kButtonLeft, 0}, {kButtonWidth, kHeight}});
    x = kAfterBack;
  }
  if (!forwardButton_.IsHidden()) {
    forwardButton_.SetFrame(TSRect{{x, 0}, {kButtonWidth, kHeight}});
    x += kAfterForward;
  }

  // Centred on the full width whatever the buttons do; rounding keeps the left edge on a whole
  // pixel.
  searchLayer_.SetFrame(TSRect{{std::round((width - SearchLayer::kWidth) / 2.0f), kSearchTop},
                               {SearchLayer::kWidth, SearchLayer::kHeight}});
  const TSRect search = searchLayer_.GetFrame();
  const float right = search.origin.x + search.size.w;

  // Clamped so that a narrow window gives an empty layout, not a negative width. With width 1000
  // and right 600, 392 pixels are free and the centre is 796, so the layout spans 600 to 992 and
  // leaves the gap at the window's edge.
  const float free_width = std::max(width - right - kLayoutGap, 0.0f);
  navBarLayout_->SetPosition(TSPoint{std::floor(right + free_width / 2.0f), kLayoutTop});
  navBarLayout_->SetLayoutSize(TSSize{free_width, filterMenu_->GetHeight() + kLayoutExtraHeight});

  const float left = x + kOverlayIndent;
  // The block ends at the search box's right edge. With both buttons shown left is 64 + 230 = 294,
  // so a right of 600 gives a width of 306; a negative result becomes 0.
  const float block_width = std::max(right - left, 0.0f);
  fpsText_.SetFrame(TSRect{{left, kFpsTop}, {block_width, kTextHeight}});
  fpsText_.SetWrapMode(TextLayer::kWrapWords);
  const TSRect fps = fpsText_.GetFrame();
  const float y0 = fps.origin.y + fps.size.h;
  for (unsigned i = 0; i < kBucketLines; ++i) {
    histogramLines_[i].SetFrame(
        TSRect{{left, y0 + kLineHeight * static_cast<float>(i)}, {128.0f, kLineHeight}});
  }
  // With the frame-rate text at 36 and 32 high, y0 is 68, the plot starts at 180 and, at 128 rows,
  // the system text follows at 308.
  frameTimePlot_.SetFrame(
      TSRect{{left, y0 + kPlotGap}, {block_width, static_cast<float>(frameTimePlot_.rows())}});
  const TSRect plot = frameTimePlot_.GetFrame();
  systemInfoText_.SetFrame(TSRect{{left, plot.origin.y + plot.size.h}, {block_width, kTextHeight}});
  systemInfoText_.SetWrapMode(TextLayer::kWrapWords);
}

// Covers the texts and the plot only. The bars are not layers: Draw paints them itself and leaves
// them out by returning early.
void UpperNavLayer::SetOverlayHidden(bool hidden) {
  fpsText_.SetHidden(hidden);
  for (TextLayer& line : histogramLines_) line.SetHidden(hidden);
  frameTimePlot_.SetHidden(hidden);
  systemInfoText_.SetHidden(hidden);
}

void UpperNavLayer::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!window->GetPerformanceOverlay()) {
    SetOverlayHidden(true);
    return;
  }
  // The figures change with every frame drawn: their redraws are the
  // overlay's own.
  Window::OverlayRedrawScope overlay(window);
  // Flash frames have a histogram of their own, and the frame-rate line is told which kind it
  // describes. A test histogram takes precedence over both.
  const bool flash = window->IsFlashFrame();
  const FrameTimeHistogram& histogram = testHistogram_ != nullptr ? *testHistogram_
                                        : flash                   ? window->GetFlashFrameHistogram()
                                                                  : window->GetFrameHistogram();
  const double now = Window::GetFrameTime();
  // Strictly more than the interval must pass: after an update at 10.0 the texts stay as they are
  // at 10.5 and change at 10.6. The plot and the bars below are outside this limit.
  if (now - lastOverlayUpdate_ > kOverlayRefreshSeconds) {
    fpsText_.SetText(FormatFrameRateLine(histogram, flash));
    for (unsigned i = 0; i < kBucketLines; ++i) {
      histogramLines_[i].SetText(FormatBucketLine(histogram, i));
    }
    lastOverlayUpdate_ = now;
  }
  SetOverlayHidden(false);

  std::vector<float>& samples = frameTimePlot_.samples();
  // Bounded by both sides, so neither frames the histogram does not hold nor slots beyond the
  // plot's samples are touched.
  const unsigned n = std::min<unsigned>(HeldFrameCount(histogram), samples.size());
  for (unsigned i = 0; i < n; ++i) samples[i] = histogram.values_[HeldFrameIndex(histogram, i)];
  frameTimePlot_.Update();

  for (unsigned i = 0; i < kBucketLines; ++i) {
    window->SetColor(kBarColours[i]);
    // Each bar takes its vertical position from its text line, so the two stay level wherever
    // Layout puts the block. A count of 37 fills from x 400 to 437; the length is not capped.
    const TSRect line = histogramLines_[i].GetFrame();
    const float count = static_cast<float>(histogram.counts_[i]);
    window->FillQuad(Quad::FromRect(TSRect{{kBarLeft, line.origin.y}, {count, kLineHeight}}));
  }
  // Puts the colour back to opaque white, or drawing that uses the window's current colour next
  // would take on the last bar's red.
  window->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
}

}  // namespace tesselo
