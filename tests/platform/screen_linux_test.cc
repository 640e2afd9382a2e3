/*
 * Checks what the screen query reports when DISPLAY is unset: one screen of 1280 by 800 at the
 * origin, with 24 bits per pixel. The fixture removes the variable before each test and puts it
 * back afterwards, so the static query and the service object both run headless.
 */
#include "platform/linux/screen_linux.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tesselo {
namespace {

// Without DISPLAY for the length of a test.
class ScreenLinuxHeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    // Copied before unsetenv, which may invalidate the pointer; a DISPLAY that is set but empty is
    // saved too.
    if (display) saved_ = display;
    unsetenv("DISPLAY");
  }
  void TearDown() override {
    if (saved_) setenv("DISPLAY", saved_->c_str(), 1);
  }

  std::optional<std::string> saved_;
};

TEST_F(ScreenLinuxHeadlessTest, HeadlessIsOneScreenOf1280By800) {
  std::vector<FixedScreen> screens;
  // Starts out of range, so the 0 expected below shows that the query wrote it.
  size_t under_mouse = 9;
  ScreensLinux::QueryScreens(&screens, &under_mouse);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(under_mouse, 0u);
  const TSRect bounds = screens[0].GetBounds();
  EXPECT_EQ(bounds.origin.x, 0);
  EXPECT_EQ(bounds.origin.y, 0);
  EXPECT_EQ(bounds.size.w, 1280);
  EXPECT_EQ(bounds.size.h, 800);
  EXPECT_EQ(screens[0].GetBitsPerPixel(), 24);
}

TEST_F(ScreenLinuxHeadlessTest, TheServiceAnswersWithTheHeadlessScreen) {
  ScreensLinux screens;
  EXPECT_EQ(screens.GetCount(), 1);
  for (const std::shared_ptr<Screen>& screen : {screens.GetMain(), screens.GetUnderMouse()}) {
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->GetBounds().size.w, 1280);
    EXPECT_EQ(screen->GetBounds().size.h, 800);
    EXPECT_EQ(screen->GetBitsPerPixel(), 24);
  }
}

}  // namespace
}  // namespace tesselo
