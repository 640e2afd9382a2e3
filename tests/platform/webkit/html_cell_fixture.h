// A page cell in an offscreen engine window: the window's pixels map onto
// the scene through a pixel root, the cell's frame is given in window pixels.
#ifndef VISTRAMA_TESTS_PLATFORM_WEBKIT_HTML_CELL_FIXTURE_H_
#define VISTRAMA_TESTS_PLATFORM_WEBKIT_HTML_CELL_FIXTURE_H_

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "core/foundation/utf.h"
#include "core/render/focus_behavior.h"
#include "core/render/layer_2d.h"
#include "platform/linux/egl_headless_context.h"
#include "platform/linux/webkit/html_media_cell_webkit.h"
#include "platform/linux/webkit/html_mouse_capture.h"
#include "platform/linux/webkit/webkit_window.h"
#include "platform/linux/window_offscreen.h"
#include "platform/webkit/webkit_test_support.h"
#include "render/pixel_scene.h"

namespace tesselo::testing_support {

// A layer that can hold the engine window's keyboard focus.
class HtmlCellFocusableLayer : public Layer2D {
 public:
  HtmlCellFocusableLayer() : focus_(this) {}
  FocusBehavior* GetFocusBehavior() override { return &focus_; }

 private:
  ControlFocusBehavior focus_;
};

class HtmlCellTest : public WebKitLoopTest {
 protected:
  static constexpr int kWindowWidth = 800;
  static constexpr int kWindowHeight = 600;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WebKitLoopTest::SetUp());
    ASSERT_TRUE(EglHeadlessContext::IsDeviceAvailable()) << "no EGL device";
    std::string error;
    window_ = WindowOffscreen::Create(nullptr, kWindowWidth, kWindowHeight, &error);
    ASSERT_NE(window_, nullptr) << error;
    MakePixelRoot(&root_, *window_);
    root_.SetBounds(TSRect{{0, 0}, {kWindowWidth, kWindowHeight}});
    focusable_.SetFrame(TSRect{{0, 500}, {100, 100}});
    root_.AddChild(&focusable_);
  }

  void TearDown() override {
    HtmlMouseCapture::Get()->Stop();
    cells_.clear();
    if (window_) window_->SetRootLayer(nullptr);
    window_.reset();
    WebKitLoopTest::TearDown();
  }

  // A cell for the page at `path`, framed at `frame` (window pixels), in the
  // window; its load awaited.
  HTMLMediaCellWebKit* ShowCell(const std::string& path, const TSRect& frame) {
    std::shared_ptr<MediaCell> made = HTMLMediaCellWebKit::Create(Utf8ToUtf16(Url(path)), 0, 0);
    auto* cell = dynamic_cast<HTMLMediaCellWebKit*>(made.get());
    EXPECT_NE(cell, nullptr);
    if (cell == nullptr) return nullptr;
    cells_.push_back(made);
    cell->SetFrame(frame);
    root_.AddChild(cell);
    window_->SetRootLayer(&root_);
    window_->Tick();
    EXPECT_TRUE(RunUntil([&] { return cell->GetLoadState() != MediaCell::kLoading; }));
    return cell;
  }

  // The title the page's script set.
  static std::string PageTitle(HTMLMediaCellWebKit* cell) {
    const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(cell->page()->view_widget()));
    return title != nullptr ? title : "";
  }

  // Runs script in the page (its own world), not waiting for a result.
  static void RunPageScript(HTMLMediaCellWebKit* cell, const std::string& script) {
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(cell->page()->view_widget()),
                                        script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
  }

  // The page surface's pixel as B, G, R, A.
  static uint32_t SurfacePixel(HTMLMediaCellWebKit* cell, int x, int y) {
    int width = 0, height = 0, stride = 0;
    const uint8_t* pixels = cell->page()->GetPixels(&width, &height, &stride);
    if (pixels == nullptr || x >= width || y >= height) return 0;
    const uint8_t* p = pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
  }

  void MoveTo(const TSPoint& pixel) {
    window_->DispatchMouseMove(window_->PixelToCamera(pixel), 0);
  }
  void Click(const TSPoint& pixel) {
    window_->DispatchMouseButton(0, true, 1, window_->PixelToCamera(pixel), 0);
    window_->DispatchMouseButton(0, false, 1, window_->PixelToCamera(pixel), 0);
  }

  std::unique_ptr<WindowOffscreen> window_;
  DrawingLayer root_{[](Window* w) { w->Clear(0, 0, 0, 1); }};
  HtmlCellFocusableLayer focusable_;
  std::vector<std::shared_ptr<MediaCell>> cells_;
};

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_PLATFORM_WEBKIT_HTML_CELL_FIXTURE_H_
