// The upper toolbar and its performance overlay: the places of the buttons,
// the search box, the navigation-bar layout and the overlay block; the
// overlay's texts for fixed and for unusable histograms; the system text;
// the preference that hides it; the plot that only the recorded frames
// change.
#include "core/ui/screen/upper_nav_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/render/frame_time_histogram.h"
#include "core/render/system_info.h"
#include "core/render/window.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/performance_overlay_text.h"
#include "platform/linux/system_facts_linux.h"
#include "screen/nav_bar_test_support.h"

namespace tesselo {
namespace {

using testing_support::kPerformanceOverlayKey;
using testing_support::NavBarTest;
using testing_support::RemovePreference;
using testing_support::SetPreference;
using testing_support::SystemProperty;

// Adds the frame times in the order given, so the first element becomes the oldest held frame.
// Tests that need an impossible state start from such a histogram and overwrite its fields.
FrameTimeHistogram HistogramOf(const std::vector<float>& frames) {
  FrameTimeHistogram histogram;
  for (float ms : frames) histogram.Add(ms);
  return histogram;
}

std::string Text(TextLayer* layer) { return Utf16ToUtf8(layer->GetText()); }

TEST(PerformanceOverlayText, FrameRatesAndBucketsOfAFixedHistogram) {
  const FrameTimeHistogram histogram = HistogramOf({10, 20, 30, 40});
  // The rates are 1000 divided by the times: the mean of 25 ms gives 40 FPS, the longest frame of
  // 40 ms the minimum of 25, and the shortest of 10 ms the maximum of 100. The variance is the
  // mean square less the squared mean: 750 - 625 = 125.
  EXPECT_EQ(Utf16ToUtf8(FormatFrameRateLine(histogram, false)),
            "Flash: NO, Avg/Min/Max FPS: 40.00 25.00 100.00, ms/frame: 25.00 10.00 40.00, "
            "var: 125.00\n");
  EXPECT_EQ(Utf16ToUtf8(FormatFrameRateLine(histogram, true)).substr(0, 11), "Flash: YES,");
  // Limits 17 and 50: steps of 6.6; one frame is 100 / 512 percent.
  const std::vector<std::string> lines = {"< 17.00 [1/0.20%]",     "17.00-23.60 [1/0.20%]",
                                          "23.60-30.20 [1/0.20%]", "30.20-36.80 [0/0.00%]",
                                          "36.80-43.40 [1/0.20%]", "43.40-50.00 [0/0.00%]",
                                          "> 50.00 [0/0.00%]"};
  for (unsigned i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(Utf16ToUtf8(FormatBucketLine(histogram, i)), lines[i]) << i;
  }
  // Valid indexes run from 0 to 6; one past the last gives an empty text.
  EXPECT_TRUE(FormatBucketLine(histogram, 7).empty());
}

TEST(PerformanceOverlayText, UnusableHistogramsGiveBoundedTexts) {
  // No frames: infinite rates, zero times.
  EXPECT_EQ(Utf16ToUtf8(FormatFrameRateLine(FrameTimeHistogram(), false)),
            "Flash: NO, Avg/Min/Max FPS: inf inf inf, ms/frame: 0.00 0.00 0.00, var: 0.00\n");
  // Zero-length frames: infinite rates.
  EXPECT_EQ(Utf16ToUtf8(FormatFrameRateLine(HistogramOf({0, 0}), false)).substr(0, 38),
            "Flash: NO, Avg/Min/Max FPS: inf inf in");
  // A ring whose count and position lie beyond its size, and values no
  // frame has.
  FrameTimeHistogram broken = HistogramOf({16});
  // The fields are written directly, since the aim is a state that contradicts itself: a total and
  // a position far past the ring, and a count above the signed 32-bit range.
  broken.totalNum_ = 100000;
  broken.current_ = 99999;
  broken.sum_ = std::numeric_limits<float>::infinity();
  broken.counts_[3] = 4000000000u;
  broken.values_[7] = std::numeric_limits<float>::quiet_NaN();
  // The total of 100000 is cut to the ring size, which keeps loops over held frames inside the
  // array.
  EXPECT_EQ(HeldFrameCount(broken), FrameTimeHistogram::kRingSize);
  // Only the lengths are checked here, because the digits printed for such values do not matter as
  // long as the text stays bounded.
  EXPECT_LT(FormatFrameRateLine(broken, false).size(), 200u);
  EXPECT_LT(FormatBucketLine(broken, 3).size(), 100u);
}

TEST(PerformanceOverlayText, HeldFramesRunOldestFirst) {
  FrameTimeHistogram histogram;
  // 600 frames into 512 slots overwrite the first 88, so the values 88 to 599 remain. Held frame 0
  // is then the oldest, 88, and held frame 511 the newest, 599.
  for (int i = 0; i < 600; ++i) histogram.Add(static_cast<float>(i));
  ASSERT_EQ(HeldFrameCount(histogram), 512u);
  EXPECT_EQ(histogram.values_[HeldFrameIndex(histogram, 0)], 88.0f);
  EXPECT_EQ(histogram.values_[HeldFrameIndex(histogram, 511)], 599.0f);
  // Until the ring has filled, a held frame's position and its slot are the same.
  const FrameTimeHistogram few = HistogramOf({5, 6});
  EXPECT_EQ(HeldFrameIndex(few, 0), 0u);
  EXPECT_EQ(HeldFrameIndex(few, 1), 1u);
}

TEST(PerformanceOverlayText, SystemTextNamesTheSystemAndTheRenderer) {
  ClientInfo_SystemArchInfo system;
  ClientInfo_RendererInfo renderer;
  // Unset fields leave out their whole part, label included, while the separator and line break
  // after the OS name stay.
  EXPECT_EQ(Utf16ToUtf8(FormatSystemText("Linux 6.1.0", system, renderer, kRendererOpenGl)),
            "OS: Linux 6.1.0; \nGraphics: OpenGL");
  // The extra 1000 KB is just under one megabyte, so the expected 8192 shows that the size is cut
  // down to whole megabytes; rounding would give 8193.
  system.set_system_physical_ram_kb(8 * 1024 * 1024 + 1000);
  renderer.set_gpu_vendor("Mesa");
  renderer.set_graphics_memory_kb(512 * 1024);
  renderer.set_mode_autoselected(true);
  EXPECT_EQ(Utf16ToUtf8(FormatSystemText("Linux 6.1.0", system, renderer, kRendererOpenGl)),
            "OS: Linux 6.1.0; RAM: ~8192 MB; \nGraphics: OpenGL (Mesa), VRAM: ~512 MB (Auto)");
  renderer.set_mode_autoselected(false);
  EXPECT_EQ(
      Utf16ToUtf8(FormatSystemText("Linux 6.1.0", system, renderer, kRendererNone)).find("(Auto)"),
      std::string::npos);
}

class UpperNavLayerTest : public NavBarTest {
 protected:
  // Removes the preference that the tests set, so the overlay does not stay switched on for a
  // later test.
  void TearDown() override {
    RemovePreference(kPerformanceOverlayKey);
    NavBarTest::TearDown();
  }
  // The overlay preference on, a frame drawn.
  void DrawWithOverlay(const FrameTimeHistogram* histogram) {
    SetPreference(kPerformanceOverlayKey, u"1");
    upper_->set_histogram_for_testing(histogram);
    // A full second is longer than the half second between text updates, so the frame drawn next
    // carries fresh texts. The histogram is passed by pointer and must stay alive through the
    // draw.
    Step(1.0);
    window_->Render();
  }
  // Collects the ten layers that are shown and hidden together: the frame-rate text, the plot, the
  // system text and the seven bucket lines. The order differs from the child order.
  std::vector<Layer*> Overlay() {
    std::vector<Layer*> layers = {upper_->fps_text(), upper_->frame_time_plot(),
                                  upper_->system_info_text()};
    for (unsigned i = 0; i < UpperNavLayer::kBucketLines; ++i) {
      layers.push_back(upper_->histogram_line(i));
    }
    return layers;
  }

  // Declared before its installer: members are destroyed in reverse order, so the facts are still
  // alive when the installation ends. Both exist before SetUp runs.
  SystemFactsLinux facts_;
  SystemFacts::ScopedInstall installFacts_{&facts_};
};

TEST_F(UpperNavLayerTest, BuildsItsChildrenAndSetsItsHeight) {
  EXPECT_EQ(SystemProperty(u"sys.upper-toolbar-height"), "36");
  EXPECT_EQ(upper_->GetSize(), (TSSize{0, 36}));
  EXPECT_TRUE(upper_->IgnoresMouse());
  const std::vector<Layer*> children = upper_->GetChildren();
  // Two buttons, the layout, the frame-rate text, seven bucket lines at 4 to 10, the plot, the
  // system text and the search box make 14.
  ASSERT_EQ(children.size(), 14u);
  EXPECT_EQ(children[0], upper_->back_button());
  EXPECT_EQ(children[1], upper_->forward_button());
  EXPECT_EQ(children[2], upper_->GetLayoutLayer());
  EXPECT_EQ(children[3], upper_->fps_text());
  EXPECT_EQ(children[4], upper_->histogram_line(0));
  EXPECT_EQ(children[11], upper_->frame_time_plot());
  EXPECT_EQ(children[12], upper_->system_info_text());
  EXPECT_EQ(children[13], upper_->GetSearchLayer());
  EXPECT_TRUE(upper_->AreNavButtonsHidden());
  EXPECT_FALSE(upper_->IsBackEnabled());
  EXPECT_FALSE(upper_->IsForwardEnabled());
  // The anchor is the middle of the top edge, so the layout's position names its top centre and
  // not its left corner.
  EXPECT_EQ(upper_->GetLayoutLayer()->GetAnchorPoint(), (TSPoint{0.5f, 0.0f}));
  for (Layer* layer : Overlay()) {
    EXPECT_TRUE(layer->IsHidden());
    EXPECT_FLOAT_EQ(layer->GetOpacity(), 0.67f);
  }
  EXPECT_EQ(upper_->fps_text()->background_color().a, 1.0f);
  EXPECT_FALSE(upper_->fps_text()->interactive());
  EXPECT_EQ(upper_->fps_text()->flags() & (TextLayer::kSelectable | TextLayer::kEditable), 0u);
  EXPECT_EQ(upper_->frame_time_plot()->columns(), 512u);
  EXPECT_EQ(upper_->frame_time_plot()->rows(), 128u);
}

TEST_F(UpperNavLayerTest, PlacesTheSearchBoxTheLayoutAndTheOverlayBlock) {
  // The box is centred: (1200 - 248) / 2 = 476, and its right edge is 476 + 248 = 724. The layout
  // gets the 468 left over, whose middle is 724 + 234 = 958.
  EXPECT_EQ(upper_->GetSearchLayer()->GetFrame(), (TSRect{{476, 8}, {248, 26}}));
  // Free width 1200 - 724 - 8, anchored at its middle.
  EXPECT_EQ(upper_->GetLayoutLayer()->GetPosition(), (TSPoint{958, 8}));
  EXPECT_EQ(upper_->fps_text()->GetFrame().origin, (TSPoint{234, 36}));
  // The frame-rate text's height is read from the layer, and the rest of the block is stacked
  // below it: seven lines of 16 make 112, then the plot takes 128. The plot ends at the search
  // box's right edge, 724.
  const float y0 = 36 + upper_->fps_text()->GetFrame().size.h;
  EXPECT_EQ(upper_->histogram_line(3)->GetFrame(), (TSRect{{234, y0 + 48}, {128, 16}}));
  EXPECT_EQ(upper_->frame_time_plot()->GetFrame(), (TSRect{{234, y0 + 112}, {724 - 234, 128}}));
  EXPECT_EQ(upper_->system_info_text()->GetFrame().origin.y, y0 + 112 + 128);

  // An odd width rounds the search box to whole pixels.
  Resize(1001, 600);
  // 753 / 2 is 376.5, which rounds up to 377.
  EXPECT_EQ(upper_->GetSearchLayer()->GetFrame().origin.x, std::round((1001 - 248) / 2.0f));
}

// The overlay block hangs below the bar, clear of the search box, whatever
// its width and the buttons; shown, it draws nothing over the box.
TEST_F(UpperNavLayerTest, TheOverlayStaysClearOfTheBar) {
  const FrameTimeHistogram histogram = HistogramOf({10, 20, 30, 40});
  DrawWithOverlay(&histogram);
  for (bool full_screen : {false, true}) {
    for (float width : {1200.0f, 700.0f}) {
      SCOPED_TRACE(testing::Message() << "full screen " << full_screen << ", width " << width);
      // The buttons are visible exactly in full screen, so their state tells the current mode.
      // Toggling only on a mismatch switches once, when the outer loop turns to true, and not
      // again for the second width.
      if (full_screen != !upper_->AreNavButtonsHidden()) controller_->ToggleFullScreen();
      Resize(width, 600);
      // A step of zero length brings the layout up to date without moving the clock.
      Step(0.0);
      const TSRect search = upper_->GetSearchLayer()->GetFrame();
      for (Layer* layer : Overlay()) {
        auto* placed = dynamic_cast<Layer2D*>(layer);
        ASSERT_NE(placed, nullptr);
        const TSRect frame = placed->GetFrame();
        // The bar's height of 36 is the stricter bound here, as the search box ends at 8 + 26 =
        // 34.
        EXPECT_GE(frame.origin.y, UpperNavLayer::kHeight);
        EXPECT_GE(frame.origin.y, search.origin.y + search.size.h);
        EXPECT_FALSE(layer->IsHidden());
      }
    }
  }
}

TEST_F(UpperNavLayerTest, FullScreenShowsTheNavigationButtonsAndMovesTheBlock) {
  controller_->ToggleFullScreen();
  EXPECT_FALSE(upper_->AreNavButtonsHidden());
  Step(0.0);
  EXPECT_EQ(upper_->back_button()->GetFrame(), (TSRect{{4, 0}, {25, 36}}));
  EXPECT_EQ(upper_->forward_button()->GetFrame(), (TSRect{{28, 0}, {25, 36}}));
  // With the buttons visible the block starts 60 further right, at 294 instead of 234.
  EXPECT_EQ(upper_->fps_text()->GetFrame().origin.x, 294.0f);
  controller_->ToggleFullScreen();
  EXPECT_TRUE(upper_->AreNavButtonsHidden());
  Step(0.0);
  EXPECT_EQ(upper_->fps_text()->GetFrame().origin.x, 234.0f);
}

TEST_F(UpperNavLayerTest, TheButtonsFollowTheHistoryAndNavigate) {
  upper_->SetNavButtonsEnabled(true, false);
  EXPECT_TRUE(upper_->IsBackEnabled());
  EXPECT_FALSE(upper_->IsForwardEnabled());
  // Drops earlier entries, so the counts below cover just these two clicks. The forward click is
  // expected in the log although that button is disabled.
  log_->Clear();
  upper_->back_button()->Click(true);
  upper_->forward_button()->Click(true);
  EXPECT_EQ(CountLogged("LogButtonClick", StatsLog::kButtonUpperNavNavigateBackward), 1);
  EXPECT_EQ(CountLogged("LogButtonClick", StatsLog::kButtonUpperNavNavigateForward), 1);
}

TEST_F(UpperNavLayerTest, TheOverlayShowsTheHistogramAndTheSystem) {
  const FrameTimeHistogram histogram = HistogramOf({10, 20, 30, 40});
  DrawWithOverlay(&histogram);
  for (Layer* layer : Overlay()) EXPECT_FALSE(layer->IsHidden());
  EXPECT_EQ(upper_->fps_text()->GetText(), FormatFrameRateLine(histogram, false));
  EXPECT_EQ(Text(upper_->histogram_line(0)), "< 17.00 [1/0.20%]");
  // Only the prefix is compared, because the rest depends on the machine running the test.
  EXPECT_EQ(Text(upper_->system_info_text()).substr(0, 10), "OS: Linux ");

  // The texts wait half a second; the plot follows every frame.
  const FrameTimeHistogram later = HistogramOf({10, 20, 30, 40, 50});
  upper_->set_histogram_for_testing(&later);
  // 0.2 seconds is short of the text interval, so the texts keep the old histogram while sample 4,
  // the one added frame, already shows 50. The next step brings the total to 0.6 and the texts
  // catch up.
  Step(0.2);
  window_->Render();
  EXPECT_EQ(upper_->fps_text()->GetText(), FormatFrameRateLine(histogram, false));
  EXPECT_EQ(upper_->frame_time_plot()->samples()[4], 50.0f);
  Step(0.4);
  window_->Render();
  EXPECT_EQ(upper_->fps_text()->GetText(), FormatFrameRateLine(later, false));

  // Off: hidden on the next frame, the texts left as they were.
  SetPreference(kPerformanceOverlayKey, u"0");
  // A full second would be enough to refresh the texts, so finding them unchanged shows that a
  // hidden overlay does not format them.
  Step(1.0);
  window_->Render();
  for (Layer* layer : Overlay()) EXPECT_TRUE(layer->IsHidden());
  EXPECT_EQ(upper_->fps_text()->GetText(), FormatFrameRateLine(later, false));
}

TEST_F(UpperNavLayerTest, OnlyTheRecordedFramesChangeThePlot) {
  // A reference to the plot's own samples, so the draw's writes show up here. No frame lasts -1
  // ms, which makes it a clear mark for samples left untouched.
  std::vector<float>& samples = upper_->frame_time_plot()->samples();
  std::fill(samples.begin(), samples.end(), -1.0f);
  const FrameTimeHistogram histogram = HistogramOf({16, 33, 70});
  DrawWithOverlay(&histogram);
  EXPECT_EQ(samples[0], 16.0f);
  EXPECT_EQ(samples[1], 33.0f);
  // 70 lies above the upper bucket limit of 50 and is still stored as it is.
  EXPECT_EQ(samples[2], 70.0f);
  for (size_t i = 3; i < samples.size(); ++i) ASSERT_EQ(samples[i], -1.0f) << i;
}

TEST_F(UpperNavLayerTest, AnUnusableHistogramDrawsWithoutHarm) {
  FrameTimeHistogram broken;
  broken.totalNum_ = 100000;
  // 4000000000 is 512 times 7812500, so wrapped to the ring this position is slot 0, which holds
  // the infinity.
  broken.current_ = 4000000000u;
  broken.counts_[0] = 100000;
  broken.values_[0] = std::numeric_limits<float>::infinity();
  broken.values_[1] = std::numeric_limits<float>::quiet_NaN();
  DrawWithOverlay(&broken);
  EXPECT_FALSE(upper_->fps_text()->IsHidden());
  // The infinity reaches the samples unchanged; drawing has to cope with it.
  EXPECT_EQ(upper_->frame_time_plot()->samples()[0], std::numeric_limits<float>::infinity());
}

}  // namespace
}  // namespace tesselo
