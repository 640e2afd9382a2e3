#include "platform/linux/screen_linux.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tesselo {
namespace {

class ScreenLinuxTest : public ::testing::Test {
 protected:
  void TearDown() override { ScreenLinux::ClearFixedScreens(); }
};

TEST_F(ScreenLinuxTest, FixedScreensAnswerTheQueries) {
  ScreenLinux::SetFixedScreens({ScreenLinux(TSRect{{0, 0}, {1920, 1080}}, 24),
                                ScreenLinux(TSRect{{1920, 0}, {1024, 768}}, 32)},
                               1);
  std::shared_ptr<Screen> main = Screen::GetMain();
  std::shared_ptr<Screen> under_mouse = Screen::GetUnderMouse();
  ASSERT_NE(main, nullptr);
  ASSERT_NE(under_mouse, nullptr);
  EXPECT_EQ(main->GetBounds().size.w, 1920);
  EXPECT_EQ(under_mouse->GetBounds().origin.x, 1920);
  EXPECT_EQ(under_mouse->GetBitsPerPixel(), 32);

  // An index past the list falls back to the last screen; no screens, none.
  ScreenLinux::SetFixedScreens({ScreenLinux::Headless()}, 7);
  EXPECT_EQ(Screen::GetUnderMouse()->GetBounds().size.h, 800);
  ScreenLinux::SetFixedScreens({}, 0);
  EXPECT_EQ(Screen::GetMain(), nullptr);
  EXPECT_EQ(Screen::GetUnderMouse(), nullptr);
}

TEST_F(ScreenLinuxTest, HeadlessIsOneScreenOf1280By800) {
  const char* display = std::getenv("DISPLAY");
  const std::optional<std::string> saved =
      display ? std::optional<std::string>(display) : std::nullopt;
  unsetenv("DISPLAY");
  std::vector<ScreenLinux> screens;
  size_t under_mouse = 9;
  EXPECT_TRUE(ScreenLinux::QueryScreens(&screens, &under_mouse));
  if (saved) setenv("DISPLAY", saved->c_str(), 1);
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(under_mouse, 0u);
  const TSRect bounds = screens[0].GetBounds();
  EXPECT_EQ(bounds.origin.x, 0);
  EXPECT_EQ(bounds.origin.y, 0);
  EXPECT_EQ(bounds.size.w, 1280);
  EXPECT_EQ(bounds.size.h, 800);
  EXPECT_EQ(screens[0].GetBitsPerPixel(), 24);
}

}  // namespace
}  // namespace tesselo
