/*
 * Checks the fixed list of screens that stands in for real displays, and how such a list is
 * installed for the process. The first screen of the list is the main one, and an index picks the
 * one under the mouse.
 */
#include "core/render/screen.h"

#include <gtest/gtest.h>

#include <memory>

namespace tesselo {
namespace {

TEST(FixedScreens, AnswerTheQueriesFromTheirList) {
  FixedScreens screens({FixedScreen(TSRect{{0, 0}, {1920, 1080}}, 24),
                        FixedScreen(TSRect{{1920, 0}, {1024, 768}}, 32)},
                       1);
  std::shared_ptr<Screen> main = screens.GetMain();
  std::shared_ptr<Screen> under_mouse = screens.GetUnderMouse();
  ASSERT_NE(main, nullptr);
  ASSERT_NE(under_mouse, nullptr);
  EXPECT_EQ(main->GetBounds().size.w, 1920);
  EXPECT_EQ(under_mouse->GetBounds().origin.x, 1920);
  EXPECT_EQ(under_mouse->GetBitsPerPixel(), 32);
  EXPECT_EQ(screens.GetCount(), 2);

  // An index past the list falls back to the last screen; no screens, none.
  screens.Set({FixedScreen(TSRect{{0, 0}, {1280, 800}}, 24)}, 7);
  EXPECT_EQ(screens.GetUnderMouse()->GetBounds().size.h, 800);
  screens.Set({}, 0);
  EXPECT_EQ(screens.GetMain(), nullptr);
  EXPECT_EQ(screens.GetUnderMouse(), nullptr);
  EXPECT_EQ(screens.GetCount(), 0);
}

TEST(Screens, WithoutAnInstalledOneThereIsNoDisplay) {
  // Get() still returns an object when null is installed, so callers can query it without a null
  // check and get no screens.
  Screens::ScopedInstall none(nullptr);
  EXPECT_EQ(Screens::Get()->GetMain(), nullptr);
  EXPECT_EQ(Screens::Get()->GetUnderMouse(), nullptr);
  EXPECT_EQ(Screens::Get()->GetCount(), 0);

  FixedScreens one({FixedScreen(TSRect{{0, 0}, {640, 480}}, 16)});
  // Scoped installs nest: this one is undone before the outer one, and before the list it points
  // to is destroyed.
  Screens::ScopedInstall installed(&one);
  EXPECT_EQ(Screens::Get(), &one);
  EXPECT_EQ(Screens::Get()->GetMain()->GetBitsPerPixel(), 16);
}

}  // namespace
}  // namespace tesselo
