// The WebKitGTK page cell: its fixed page size and kind, its load state from
// the page, refused URLs, the picture it draws, and when it uploads.
#include "platform/linux/webkit/html_media_cell_webkit.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/utf.h"
#include "core/layout/layout_parser.h"
#include "platform/linux/webkit/install_html_media_cells.h"
#include "platform/webkit/html_cell_fixture.h"
#include "support/reference_image.h"

namespace tesselo {
namespace {

using testing_support::HtmlCellTest;

// Four blocks of colour drawn by the page's script over its top 1024 x 512
// pixels, and a line of text below them; the title says when it is drawn.
const char kBlocksPage[] =
    "<html><body style='margin:0;background:#ffffff'>"
    "<canvas id='c' width='1024' height='512' style='display:block'></canvas>"
    "<p style='font:48px sans-serif;margin:64px'>Harbour at dusk</p>"
    "<script>"
    "var g = document.getElementById('c').getContext('2d');"
    "g.fillStyle = '#ff0000'; g.fillRect(0, 0, 512, 256);"
    "g.fillStyle = '#00ff00'; g.fillRect(512, 0, 512, 256);"
    "g.fillStyle = '#0000ff'; g.fillRect(0, 256, 512, 256);"
    "g.fillStyle = '#ffff00'; g.fillRect(512, 256, 512, 256);"
    "function mark(colour) { g.fillStyle = colour; g.fillRect(0, 0, 64, 64); }"
    "document.title = 'drawn';"
    "</script></body></html>";

class HtmlMediaCellWebKitTest : public HtmlCellTest {
 protected:
  // A frame of the window, RGBA rows top first.
  std::vector<uint8_t> Frame() {
    window_->Tick();
    window_->Render();
    return window_->ReadFrame();
  }

  // Waits until the page's surface shows the blocks (red at the top left).
  bool WaitForBlocks(HTMLMediaCellWebKit* cell) {
    return RunUntil([&] { return SurfacePixel(cell, 256, 128) == 0x0000FFFFu; });
  }
};

TEST_F(HtmlMediaCellWebKitTest, APageOf1024By768WhateverTheLayoutAsks) {
  AddPage("/blocks", kBlocksPage);
  struct Case {
    int width, height;
  };
  for (const Case& c : {Case{0, 0}, Case{300, 200}, Case{2048, 1536}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    std::shared_ptr<MediaCell> cell =
        HTMLMediaCellWebKit::Create(Utf8ToUtf16(Url("/blocks")), c.width, c.height);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetMediaType(), 3);
    EXPECT_EQ(cell->GetMediaSize(), (TSSize{1024, 768}));
    EXPECT_EQ(cell->GetUrl(), Utf8ToUtf16(Url("/blocks")));
    EXPECT_TRUE(cell->IsInteractive());
    EXPECT_EQ(cell->GetLoadState(), MediaCell::kLoading);
    ASSERT_TRUE(RunUntil([&] { return cell->GetLoadState() != MediaCell::kLoading; }));
    EXPECT_EQ(cell->GetLoadState(), MediaCell::kLoaded);
  }
}

TEST_F(HtmlMediaCellWebKitTest, TheOneInstallCallSwitchesPagesOnAndMakesTheseCells) {
  AddPage("/blocks", kBlocksPage);
  ASSERT_FALSE(vistrama_layout::IsHtmlMediaEnabled());
  InstallHtmlMediaCells();
  InstallHtmlMediaCells();
  EXPECT_TRUE(vistrama_layout::IsHtmlMediaEnabled());
  EXPECT_EQ(vistrama_layout::MediaKindOfType(u"application/x-vistrama-html"), 4);
  EXPECT_STREQ(getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
  std::shared_ptr<MediaCell> cell =
      HtmlMediaCellFactory::Get()->Create(Utf8ToUtf16(Url("/blocks")), 10, 10);
  EXPECT_NE(dynamic_cast<HTMLMediaCellWebKit*>(cell.get()), nullptr);
  cell.reset();
  HtmlMediaCellFactory::Install(nullptr);
  vistrama_layout::SetHtmlMediaEnabled(false);
}

class HtmlCellLoadRecorder : public MediaCell::Listener {
 public:
  void OnMediaCellLoaded(MediaCell* cell) override { states.push_back(cell->GetLoadState()); }
  std::vector<MediaCell::LoadState> states;
};

TEST_F(HtmlMediaCellWebKitTest, AMissingPageFailsAndTheListenerHearsItOnce) {
  std::shared_ptr<MediaCell> cell = HTMLMediaCellWebKit::Create(Utf8ToUtf16(Url("/missing")), 0, 0);
  ASSERT_NE(cell, nullptr);
  HtmlCellLoadRecorder recorder;
  cell->set_listener(&recorder);
  ASSERT_TRUE(RunUntil([&] { return !recorder.states.empty(); }));
  EXPECT_EQ(recorder.states, (std::vector<MediaCell::LoadState>{MediaCell::kFailed}));
  cell->set_listener(nullptr);
}

TEST_F(HtmlMediaCellWebKitTest, RefusedUrlsGiveAFailedCellWithoutAPage) {
  for (const char* url : {"", "javascript:alert(1)", "file:///etc/passwd", "about:blank"}) {
    SCOPED_TRACE(url);
    std::shared_ptr<MediaCell> made = HTMLMediaCellWebKit::Create(Utf8ToUtf16(url), 0, 0);
    auto* cell = dynamic_cast<HTMLMediaCellWebKit*>(made.get());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetLoadState(), MediaCell::kFailed);
    EXPECT_EQ(cell->page(), nullptr);
    // Drawn and clicked all the same: nothing happens.
    cell->SetFrame(TSRect{{0, 0}, {100, 100}});
    root_.AddChild(cell);
    window_->SetRootLayer(&root_);
    Frame();
    WindowEvent press;
    press.type = WindowEvent::kMouseButton;
    press.down = true;
    cell->SendEvent(press);
    EXPECT_FALSE(HtmlMouseCapture::Get()->IsCapturing());
    cell->RemoveFromParent();
  }
}

// The page drawn over the whole window at half its size: the reference
// shows the four blocks of the page's top half (red, green / blue, yellow,
// each 256 x 128 here) with soft edges only where two blocks meet. The text
// below is drawn with the machine's fonts: only a loose check there (some
// dark ink on white).
TEST_F(HtmlMediaCellWebKitTest, ThePageIsDrawnOverTheCell) {
  AddPage("/blocks", kBlocksPage);
  HTMLMediaCellWebKit* cell = ShowCell("/blocks", TSRect{{0, 0}, {512, 384}});
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(WaitForBlocks(cell));
  const std::vector<uint8_t> frame = Frame();
  ASSERT_EQ(frame.size(), static_cast<size_t>(kWindowWidth * kWindowHeight * 4));
  std::vector<uint8_t> blocks;
  for (int y = 0; y < 256; ++y) {
    const uint8_t* row = testing_support::FramePixel(frame, kWindowWidth, 0, y);
    blocks.insert(blocks.end(), row, row + 512 * 4);
  }
  EXPECT_TRUE(testing_support::MatchesReferenceImage(
      std::string(VISTRAMA_TEST_DATA_DIR) + "/html_cell_blocks.png", 512, 256, blocks,
      testing_support::PixelTolerance{8, 1100}));
  int ink = 0;
  int paper = 0;
  for (int y = 256; y < 384; ++y) {
    for (int x = 0; x < 512; ++x) {
      const uint8_t* p = testing_support::FramePixel(frame, kWindowWidth, x, y);
      const int darkest = std::min({p[0], p[1], p[2]});
      ink += darkest < 96;
      paper += darkest > 240;
    }
  }
  EXPECT_GT(ink, 50) << "the text shows";
  EXPECT_GT(paper, 512 * 128 / 2) << "on the page's white";
  // Outside the cell: the window's own black.
  const uint8_t* outside = testing_support::FramePixel(frame, kWindowWidth, 700, 500);
  EXPECT_EQ(std::vector<uint8_t>(outside, outside + 4), (std::vector<uint8_t>{0, 0, 0, 255}));
}

TEST_F(HtmlMediaCellWebKitTest, TwoFramesWithoutARepaintUploadOnceAndARepaintReplaces) {
  AddPage("/blocks", kBlocksPage);
  HTMLMediaCellWebKit* cell = ShowCell("/blocks", TSRect{{0, 0}, {512, 384}});
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(WaitForBlocks(cell));
  Frame();
  // No pass of the loop between the frames: nothing can repaint.
  Frame();
  EXPECT_EQ(window_->rectangle_defines(), 1);
  EXPECT_EQ(window_->rectangle_replaces(), 0);

  RunPageScript(cell, "mark('#000000')");
  ASSERT_TRUE(RunUntil(
      [&] { return SurfacePixel(cell, 10, 10) == 0x000000FFu && cell->page()->needs_redraw(); }));
  const std::vector<uint8_t> frame = Frame();
  EXPECT_EQ(window_->rectangle_defines(), 1);
  EXPECT_EQ(window_->rectangle_replaces(), 1);
  const uint8_t* marked = testing_support::FramePixel(frame, kWindowWidth, 5, 5);
  EXPECT_LT(std::max({marked[0], marked[1], marked[2]}), 16) << "the repaint is shown";
  Frame();
  EXPECT_EQ(window_->rectangle_replaces(), 1);
}

TEST_F(HtmlMediaCellWebKitTest, AMovedSurfaceIsDefinedAgain) {
  AddPage("/blocks", kBlocksPage);
  HTMLMediaCellWebKit* cell = ShowCell("/blocks", TSRect{{0, 0}, {512, 384}});
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(WaitForBlocks(cell));
  Frame();
  ASSERT_EQ(window_->rectangle_defines(), 1);
  const uint8_t* first = cell->uploaded_address();
  ASSERT_NE(first, nullptr);
  // Held, so the surface made next cannot take its memory.
  GtkWidget* page_window = cell->page()->window_widget();
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> held(
      cairo_surface_reference(gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(page_window))),
      &cairo_surface_destroy);
  auto surface_width = [&] {
    int width = 0, height = 0, stride = 0;
    return cell->page()->GetPixels(&width, &height, &stride) != nullptr ? width : 0;
  };
  GtkWidget* view = cell->page()->view_widget();
  gtk_widget_set_size_request(view, 1100, 800);
  ASSERT_TRUE(RunUntil([&] { return surface_width() == 1100; }));
  Frame();
  EXPECT_EQ(window_->rectangle_defines(), 1) << "a surface of another size is not uploaded";
  gtk_widget_set_size_request(view, 1024, 768);
  gtk_window_resize(GTK_WINDOW(page_window), 1024, 768);
  ASSERT_TRUE(RunUntil(
      [&] { return surface_width() == 1024 && SurfacePixel(cell, 256, 128) == 0x0000FFFFu; }));
  Frame();
  EXPECT_EQ(window_->rectangle_defines(), 2);
  EXPECT_NE(cell->uploaded_address(), first);
}

}  // namespace
}  // namespace tesselo
