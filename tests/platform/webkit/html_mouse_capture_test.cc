// The mouse capture of a page cell: clicks on the cell reach the page at
// the matching page pixel, leaving the cell or losing the window's focus
// ends the capture through a posted task and gives the focus back, a second
// start changes nothing, and a cell destroyed mid-capture stops it first.
#include "platform/linux/webkit/html_mouse_capture.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/webkit/html_cell_fixture.h"

namespace tesselo {
namespace {

using testing_support::HtmlCellTest;

// Records the page points of presses, releases and wheel turns in its title.
const char kRecordingPage[] =
    "<html><body style='margin:0'><div style='width:1024px;height:768px'></div><script>"
    "document.addEventListener('mousedown', function(e) {"
    "  document.title = 'down ' + e.clientX + ' ' + e.clientY; });"
    "document.addEventListener('mouseup', function(e) {"
    "  document.title += ' up ' + e.clientX + ' ' + e.clientY; });"
    "document.addEventListener('wheel', function(e) {"
    "  document.title = 'wheel ' + e.clientX + ' ' + e.clientY; });"
    "</script></body></html>";

// The cell's frame in window pixels: 512 x 384 at (100, 50).
const TSRect kCellFrame{{100, 50}, {512, 384}};

class HtmlMouseCaptureTest : public HtmlCellTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HtmlCellTest::SetUp());
    AddPage("/record", kRecordingPage);
  }

  HTMLMediaCellWebKit* Cell() {
    HTMLMediaCellWebKit* cell = ShowCell("/record", kCellFrame);
    if (cell != nullptr) {
      EXPECT_EQ(cell->GetLoadState(), MediaCell::kLoaded);
    }
    return cell;
  }

  void FocusTheOtherLayer() {
    window_->SetFocusLayer(&focusable_);
    ASSERT_EQ(window_->GetState().focus, &focusable_);
  }

  HtmlMouseCapture* capture() { return HtmlMouseCapture::Get(); }
};

TEST_F(HtmlMouseCaptureTest, AClickAtTheCellsCentreReachesThePagesCentre) {
  HTMLMediaCellWebKit* cell = Cell();
  ASSERT_NE(cell, nullptr);
  Click(TSPoint{100 + 256, 50 + 192});
  EXPECT_TRUE(capture()->IsCapturing()) << "the press started it";
  EXPECT_EQ(capture()->target(), cell);
  ASSERT_TRUE(RunUntil([&] { return PageTitle(cell) == "down 512 384 up 512 384"; }))
      << PageTitle(cell);
  EXPECT_EQ(window_->GetState().active, nullptr)
      << "the release taken by the capture ends the press";
}

TEST_F(HtmlMouseCaptureTest, TheCellsEdgesAndTheirPagePoints) {
  HTMLMediaCellWebKit* cell = Cell();
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(capture()->Start(cell, cell->page()));
  struct Case {
    TSPoint pixel;
    bool inside;
    TSPoint page;
  };
  const Case cases[] = {
      {{100, 50}, true, {0, 0}}, {{356, 242}, true, {512, 384}}, {{611, 433}, true, {1022, 766}},
      {{612, 242}, false, {}},  // x = left + width
      {{356, 434}, false, {}},  // y = top + height
      {{99, 242}, false, {}},    {{356, 49}, false, {}},         {{700, 500}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pixel.x) + "," + std::to_string(c.pixel.y));
    TSPoint page;
    ASSERT_EQ(capture()->MapToPage(window_->PixelToCamera(c.pixel), &page), c.inside);
    if (!c.inside) continue;
    // Within half a page pixel: the window's camera units are floats.
    EXPECT_NEAR(page.x, c.page.x, 0.5);
    EXPECT_NEAR(page.y, c.page.y, 0.5);
  }
}

TEST_F(HtmlMouseCaptureTest, AMoveOutOfTheCellEndsTheCaptureAndGivesTheFocusBack) {
  HTMLMediaCellWebKit* cell = Cell();
  ASSERT_NE(cell, nullptr);
  FocusTheOtherLayer();
  MoveTo(TSPoint{300, 200});
  ASSERT_TRUE(capture()->IsCapturing()) << "a move onto the cell starts it";
  EXPECT_TRUE(cell->page()->HasFocus());
  EXPECT_EQ(window_->GetState().focus, cell) << "the engine's keys go to the page's cell";
  EXPECT_EQ(window_->GetInputHook(), capture());
  // Inside: taken, and the layers see nothing of it.
  const int stops = capture()->posted_stops();
  MoveTo(TSPoint{400, 300});
  EXPECT_EQ(capture()->posted_stops(), stops);
  // Out, onto the other layer: the move goes on to it, the stop is posted.
  MoveTo(TSPoint{50, 550});
  EXPECT_EQ(capture()->posted_stops(), stops + 1);
  EXPECT_EQ(window_->GetState().hit, &focusable_) << "the move reached the layers";
  EXPECT_TRUE(capture()->IsCapturing()) << "stopped by the posted task";
  ASSERT_TRUE(RunUntil([&] { return !capture()->IsCapturing(); }));
  EXPECT_FALSE(cell->page()->HasFocus());
  EXPECT_EQ(window_->GetState().focus, &focusable_);
  EXPECT_EQ(window_->GetInputHook(), nullptr);
}

TEST_F(HtmlMouseCaptureTest, LosingTheWindowsFocusEndsTheCapture) {
  HTMLMediaCellWebKit* cell = Cell();
  ASSERT_NE(cell, nullptr);
  MoveTo(TSPoint{300, 200});
  ASSERT_TRUE(capture()->IsCapturing());
  window_->NotifyKeyboardFocusLost();
  window_->NotifyKeyboardFocusLost();
  ASSERT_TRUE(RunUntil([&] { return !capture()->IsCapturing(); }));
  EXPECT_FALSE(cell->page()->HasFocus());
  EXPECT_EQ(window_->GetState().focus, nullptr) << "there was none before";
}

TEST_F(HtmlMouseCaptureTest, StartingTwiceOrStoppingTwiceChangesNothing) {
  HTMLMediaCellWebKit* first = Cell();
  HTMLMediaCellWebKit* second = ShowCell("/record", TSRect{{620, 0}, {150, 100}});
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  FocusTheOtherLayer();
  ASSERT_TRUE(capture()->Start(first, first->page()));
  EXPECT_FALSE(capture()->Start(second, second->page()));
  EXPECT_FALSE(capture()->Start(first, first->page()));
  EXPECT_EQ(capture()->target(), first);
  EXPECT_TRUE(first->page()->HasFocus());
  EXPECT_FALSE(second->page()->HasFocus());
  EXPECT_EQ(window_->GetState().focus, first);
  capture()->Stop();
  capture()->Stop();
  EXPECT_FALSE(capture()->IsCapturing());
  EXPECT_EQ(window_->GetState().focus, &focusable_);
  EXPECT_FALSE(first->page()->HasFocus());
}

TEST_F(HtmlMouseCaptureTest, AFailedStartChangesNothing) {
  HTMLMediaCellWebKit* cell = Cell();
  ASSERT_NE(cell, nullptr);
  // Out of every window.
  cell->RemoveFromParent();
  EXPECT_FALSE(capture()->Start(cell, cell->page()));
  EXPECT_FALSE(cell->page()->HasFocus());
  root_.AddChild(cell);
  // A focus that will not move.
  class StubbornLayer : public testing_support::HtmlCellFocusableLayer {
   public:
    bool ResignFocus() override { return false; }
  } stubborn;
  root_.AddChild(&stubborn);
  window_->SetFocusLayer(&stubborn);
  ASSERT_EQ(window_->GetState().focus, &stubborn);
  EXPECT_FALSE(capture()->Start(cell, cell->page()));
  EXPECT_FALSE(capture()->IsCapturing());
  EXPECT_FALSE(cell->page()->HasFocus());
  EXPECT_EQ(window_->GetInputHook(), nullptr);
  EXPECT_EQ(window_->GetState().focus, &stubborn);
  stubborn.RemoveFromParent();
}

TEST_F(HtmlMouseCaptureTest, DestroyingTheCellMidCaptureStopsItFirst) {
  HTMLMediaCellWebKit* cell = Cell();
  ASSERT_NE(cell, nullptr);
  FocusTheOtherLayer();
  MoveTo(TSPoint{300, 200});
  ASSERT_TRUE(capture()->IsCapturing());
  // Out of the cell: a stop is posted, then the cell goes before it runs.
  MoveTo(TSPoint{50, 550});
  cell->RemoveFromParent();
  cells_.clear();
  EXPECT_FALSE(capture()->IsCapturing());
  EXPECT_EQ(window_->GetInputHook(), nullptr);
  EXPECT_EQ(window_->GetState().focus, &focusable_);
  // The posted stop and later input find nothing to do.
  Drain();
  MoveTo(TSPoint{300, 200});
  Click(TSPoint{300, 200});
  EXPECT_FALSE(capture()->IsCapturing());
}

TEST_F(HtmlMouseCaptureTest, AWheelTurnOnTheCellReachesThePage) {
  HTMLMediaCellWebKit* cell = Cell();
  ASSERT_NE(cell, nullptr);
  MoveTo(TSPoint{100 + 128, 50 + 96});
  ASSERT_TRUE(capture()->IsCapturing());
  TSPoint delta{0, 3};
  window_->DispatchScroll(delta, 0);
  ASSERT_TRUE(RunUntil([&] { return PageTitle(cell) == "wheel 256 192"; })) << PageTitle(cell);
}

}  // namespace
}  // namespace tesselo

namespace tesselo {
namespace {

// Records the keys it is given in its title.
const char kKeyPage[] =
    "<html><body style='margin:0'><script>"
    "document.addEventListener('keydown', function(e) { document.title += 'd' + e.key; });"
    "document.addEventListener('keyup', function(e) { document.title += 'u' + e.key; });"
    "</script></body></html>";

TEST_F(HtmlMouseCaptureTest, KeysGoToThePageWhileItsCellHoldsTheCapture) {
  AddPage("/keys", kKeyPage);
  HTMLMediaCellWebKit* cell = ShowCell("/keys", TSRect{{0, 0}, {400, 300}});
  ASSERT_NE(cell, nullptr);
  // Before the capture: the cell takes no key of the engine's for the page.
  window_->DispatchKey('x', true, false, 0);
  MoveTo(TSPoint{200, 150});
  ASSERT_TRUE(HtmlMouseCapture::Get()->IsCapturing());
  ASSERT_EQ(window_->GetState().focus, cell);
  window_->DispatchKey('a', true, false, 0);
  window_->DispatchKey('a', false, false, 0);
  window_->DispatchKey(kKeyLeft, true, false, 0);
  ASSERT_TRUE(RunUntil([&] { return PageTitle(cell) == "dauadArrowLeft"; })) << PageTitle(cell);
}

}  // namespace
}  // namespace tesselo
