// The Linux window factory: sample counts, the offscreen window it makes
// without a display, and multisampled offscreen drawing.
#include "platform/linux/window_factory_linux.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/render/layer.h"
#include "core/render/system_info.h"
#include "core/render/window.h"
#include "platform/linux/egl_headless_context.h"
#include "platform/linux/window_offscreen.h"

namespace tesselo {
namespace {

// Checks how a multisample exponent turns into a sample count and how the factory carries it into
// a window. The plain conversion is tested first, then real offscreen windows, whose count is also
// bounded by the driver and whose pixels are read back, then the renderer that switches
// multisampling off, and last a display that cannot be opened. The parts that need an EGL device
// are left out where there is none.
TEST(SampleCountForExponent, Cases) {
  // From 1 to 6 the count is two to the exponent, so 3 gives 8. Zero and below give 0, and
  // anything above 6 stays at 64.
  const int cases[][2] = {{-5, 0}, {0, 0}, {1, 2}, {2, 4}, {3, 8}, {6, 64}, {7, 64}, {99, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    EXPECT_EQ(SampleCountForExponent(c[0]), c[1]);
  }
}

class ClearingRoot : public Layer {
 public:
  void Draw(Window* window) override { window->Clear(0.25f, 0.5f, 1.0f, 1.0f); }
};

TEST(WindowFactoryLinux, WithoutADisplayMakesOffscreenWindows) {
  if (!EglHeadlessContext::IsDeviceAvailable()) GTEST_SKIP() << "no EGL device";
  WindowFactoryLinux factory{std::string()};
  for (int exponent : {0, 1, 2, 3, 99}) {
    SCOPED_TRACE(exponent);
    WindowSpec spec;
    spec.displayMode = Window::kModeEmbedded;
    spec.multisampleExponent = exponent;
    std::unique_ptr<Window> window = factory.Create(nullptr, spec);
    ASSERT_NE(window, nullptr);
    auto* offscreen = dynamic_cast<WindowOffscreen*>(window.get());
    ASSERT_NE(offscreen, nullptr);
    // The spec names no size, so this is the size the factory falls back to.
    EXPECT_EQ(offscreen->width(), 550);
    EXPECT_EQ(offscreen->height(), 400);
    EXPECT_EQ(window->GetWindowMode(), Window::kModeEmbedded);
    GLint largest = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &largest);
    // Halved until the driver can do it: exponent 99 gives 64, and with a largest count of 8 it
    // goes 64, 32, 16, 8. An exponent of 0 starts at 0 and skips the loop.
    int expected = SampleCountForExponent(exponent);
    while (expected > largest && expected >= 2) expected /= 2;
    // The driver may round a count it lacks up to one it has.
    if (expected >= 2) {
      EXPECT_GE(offscreen->samples(), expected);
      EXPECT_LE(offscreen->samples(), largest);
    } else {
      // No multisampling is a count of 0 in the request but 1 in the window.
      EXPECT_EQ(offscreen->samples(), 1);
    }
    // The multisampled frame is resolved for reading.
    ClearingRoot root;
    window->SetRootLayer(&root);
    window->SetNeedsRedraw();
    window->Render();
    const std::vector<uint8_t> frame = offscreen->ReadFrame();
    ASSERT_FALSE(frame.empty());
    // The clear colour in bytes: 0.25 * 255 is 63.75 and 0.5 * 255 is 127.5, so a step of one
    // either way is allowed for rounding.
    EXPECT_NEAR(frame[0], 64, 1);
    EXPECT_NEAR(frame[1], 128, 1);
    EXPECT_EQ(frame[2], 255);
    // The root is declared after the window and dies first, so it is detached before the scope
    // ends.
    window->SetRootLayer(nullptr);
    // Full screen switches the display mode and back.
    window->ToggleFullScreen();
    EXPECT_TRUE(window->IsFullScreen());
    EXPECT_EQ(window->GetWindowMode(), Window::kModeStandalone);
    window->ToggleFullScreen();
    EXPECT_EQ(window->GetWindowMode(), Window::kModeEmbedded);
  }
}

// One renderer gets no multisampling, whatever the exponent asked.
class FactoryRendererVersion {
 public:
  explicit FactoryRendererVersion(const char* version) {
    ClientInfo_RendererInfo* renderer = SystemInfo::Instance()->mutable_renderer_info();
    saved_ = renderer->renderer_version();
    // An unset field reads as its default, so the text alone could not tell whether to put it back
    // or clear it.
    had_ = renderer->has_renderer_version();
    renderer->set_renderer_version(version);
  }
  ~FactoryRendererVersion() {
    ClientInfo_RendererInfo* renderer = SystemInfo::Instance()->mutable_renderer_info();
    if (had_) {
      renderer->set_renderer_version(saved_);
    } else {
      renderer->clear_renderer_version();
    }
  }

 private:
  std::string saved_;
  bool had_ = false;
};

TEST(WindowFactoryLinux, TheRendererWithoutMultisampling) {
  // The version has to match exactly: a trailing space or another last digit leaves the exponent
  // as asked.
  const struct {
    const char* version;
    int exponent;
    int expected;
  } cases[] = {{"2.1 NVIDIA-1.6.18", 3, 0},
               {"2.1 NVIDIA-1.6.18", 0, 0},
               {"2.1 NVIDIA-1.6.18 ", 3, 3},
               {"2.1 NVIDIA-1.6.17", 3, 3},
               {"4.5 (Compatibility Profile) Mesa 22.3.6", 2, 2},
               {"", 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    // Lives for one pass, so the shared renderer info is restored before the next case changes it.
    FactoryRendererVersion version(c.version);
    EXPECT_EQ(c.expected, MultisampleExponentForRenderer(c.exponent));
  }
  // A plain return, not a skip, since the table above has already been checked.
  if (!EglHeadlessContext::IsDeviceAvailable()) return;
  // Through the factory: the window asks for one sample.
  FactoryRendererVersion version(kRendererWithoutMultisampling);
  WindowFactoryLinux factory{std::string()};
  WindowSpec spec;
  // Would ask for 8 samples on another renderer.
  spec.multisampleExponent = 3;
  std::unique_ptr<Window> window = factory.Create(nullptr, spec);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(1, static_cast<WindowOffscreen*>(window.get())->samples());
}

TEST(WindowFactoryLinux, AnUnreachableDisplayGivesNoWindow) {
  WindowFactoryLinux factory{std::string(":9999")};
  // Capturing has to start before Create, which writes the message as it fails.
  testing::internal::CaptureStderr();
  EXPECT_EQ(factory.Create(nullptr, WindowSpec()), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no window"), std::string::npos);
}

}  // namespace
}  // namespace tesselo
