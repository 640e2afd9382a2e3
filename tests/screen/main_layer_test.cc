// The root layer of a wall window: its children, its clear colour, the
// background press and the window-level keys.
#include "core/ui/screen/main_layer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/render/focus_behavior.h"
#include "core/render/window.h"
#include "core/render/window_event.h"
#include "core/ui/screen/ui_controller.h"
#include "platform/linux/window_offscreen.h"
#include "render/frame_clock.h"
#include "screen/screen_test_support.h"

namespace tesselo {
namespace {

using testing_support::AdvanceFrameTime;
using testing_support::ControllerTest;

class ControlLayer : public Layer2D {
 public:
  FocusBehavior* GetFocusBehavior() override { return &control; }
  ControlFocusBehavior control{this};
};

class ContainerLayer : public Layer2D {
 public:
  explicit ContainerLayer(FocusMgr* manager) : container(manager, this) {}
  FocusBehavior* GetFocusBehavior() override { return &container; }
  ContainerFocusBehavior container;
};

// Counts the key events the main layer handled.
class HandledKeys : public WindowEventListener {
 public:
  void OnWindowEvent(const WindowEvent& event) override {
    if (event.type == WindowEvent::kKey) ++count;
  }
  int count = 0;
};

// An open controller whose HUD holds two focus containers of two controls
// each; the wall's switch is over.
class MainLayerTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    if (!HasGl()) GTEST_SKIP() << "no EGL device";
    ASSERT_TRUE(controller_->Open(nullptr));
    window_ = controller_->GetWindow();
    main_ = controller_->GetMainLayer();
    for (auto& container : containers_) {
      container = std::make_unique<ContainerLayer>(controller_->GetFocusMgr());
      for (int i = 0; i < 2; ++i) {
        controls_.push_back(std::make_unique<ControlLayer>());
        container->AddChild(controls_.back().get());
      }
      main_->hud_.AddChild(container.get());
    }
    window_->AddEventListener(&handled_, main_, false);
    AdvanceFrameTime(1.0);
  }

  void TearDown() override {
    if (controller_->GetWindow() != nullptr) {
      window_->RemoveEventListener(&handled_);
      controller_->Close();
    }
    controls_.clear();
    for (auto& container : containers_) container.reset();
    ControllerTest::TearDown();
  }

  // Presses the key; true when the main layer handled it.
  bool Key(uint16_t character, unsigned mods = 0) {
    const int before = handled_.count;
    window_->DispatchKey(character, true, false, mods);
    return handled_.count > before;
  }

  // The index of the focused control; -2 for the search box's field, -1 for
  // anything else.
  int FocusedControl() {
    for (size_t i = 0; i < controls_.size(); ++i) {
      if (window_->GetState().focus == controls_[i].get()) return static_cast<int>(i);
    }
    if (window_->GetState().focus == controller_->GetSearchLayer()->text()) return -2;
    return -1;
  }

  Window* window_ = nullptr;
  MainLayer* main_ = nullptr;
  std::unique_ptr<ContainerLayer> containers_[2];
  std::vector<std::unique_ptr<ControlLayer>> controls_;
  HandledKeys handled_;
};

TEST_F(MainLayerTest, BuildsItsChildrenInDrawingOrder) {
  const std::vector<Layer*> expected = {&main_->content_, &main_->hud_, &main_->dragPane_};
  EXPECT_EQ(main_->GetChildren(), expected);
  EXPECT_TRUE(main_->ContainsPoint(TSPoint{1e6f, -1e6f}));
  EXPECT_EQ(controller_->GetFocusMgr()->GetWindow(), window_);
}

TEST_F(MainLayerTest, AFrameIsClearedToDarkGrey) {
  // The placeholders draw nothing: the whole frame is the clear colour,
  // 0.05 of full scale (13 of 255), opaque.
  window_->SetNeedsRedraw();
  window_->Render();
  const std::vector<uint8_t> frame = static_cast<WindowOffscreen*>(window_)->ReadFrame();
  ASSERT_EQ(frame.size(), 550u * 400u * 4u);
  for (size_t i = 0; i < frame.size(); i += 4) {
    ASSERT_NEAR(frame[i], 13, 1) << "pixel " << i / 4;
    ASSERT_NEAR(frame[i + 1], 13, 1);
    ASSERT_NEAR(frame[i + 2], 13, 1);
    ASSERT_EQ(frame[i + 3], 255);
  }
}

TEST_F(MainLayerTest, TabAndShiftTabGoThroughTheFocusManager) {
  // The search box's container registered first: Tab goes to its field,
  // then walks the controls of the next container; Shift-Tab walks back,
  // then moves past the HUD's and the content's empty containers to the
  // previous one that takes focus, from the first to the last.
  std::vector<int> focused;
  for (unsigned mods : std::initializer_list<unsigned>{0, 0, 0, kModShift, kModShift, kModShift}) {
    EXPECT_TRUE(Key(kKeyTab, mods));
    focused.push_back(FocusedControl());
  }
  EXPECT_EQ(focused, (std::vector<int>{-2, 0, 1, 0, -2, 3}));
}

TEST_F(MainLayerTest, TabWithControlOptionOrCommandIsSwallowed) {
  Key(kKeyTab);
  const int focused = FocusedControl();
  for (unsigned mods : std::initializer_list<unsigned>{kModControl, kModOption, kModCommand,
                                                       kModShift | kModCommand}) {
    SCOPED_TRACE(mods);
    EXPECT_TRUE(Key(kKeyTab, mods));
    EXPECT_EQ(FocusedControl(), focused);
  }
}

TEST_F(MainLayerTest, EscapeLeavesFullScreenOnly) {
  // Embedded: handled, and nothing happens.
  EXPECT_TRUE(Key(kKeyEscape));
  EXPECT_FALSE(controller_->IsFullScreenMode());
  EXPECT_FALSE(main_->hud_.AreToolbarsHidden());
  for (uint16_t key : {kKeyEscape, kKeyQuitOrHide}) {
    SCOPED_TRACE(key);
    controller_->ToggleFullScreen();
    ASSERT_TRUE(controller_->IsFullScreenMode());
    EXPECT_TRUE(Key(key));
    EXPECT_FALSE(controller_->IsFullScreenMode());
  }
}

TEST_F(MainLayerTest, OptionEscapeAndF8ToggleTheToolbarLock) {
  HudLayer& hud = main_->hud_;
  struct Case {
    uint16_t key;
    unsigned mods;
  };
  const Case cases[] = {{kKeyF8, 0}, {kKeyEscape, kModOption}, {kKeyQuitOrHide, kModOption}};
  controller_->ToggleFullScreen();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_TRUE(Key(c.key, c.mods));
    EXPECT_TRUE(hud.AreToolbarsLocked());
    EXPECT_TRUE(hud.AreToolbarsHidden());
    // Locked toolbars ignore a plain request to show.
    hud.SetToolbarsHidden(false);
    EXPECT_TRUE(hud.AreToolbarsHidden());
    EXPECT_TRUE(Key(c.key, c.mods));
    EXPECT_FALSE(hud.AreToolbarsLocked());
    EXPECT_FALSE(hud.AreToolbarsHidden());
    // Full screen is kept.
    EXPECT_TRUE(controller_->IsFullScreenMode());
  }
}

TEST_F(MainLayerTest, OtherKeysAreNotHandled) {
  for (uint16_t key : {uint16_t{'a'}, uint16_t{kKeyReturn}, uint16_t{kKeyUp}, uint16_t{0xF757}}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(Key(key));
  }
}

TEST_F(MainLayerTest, EveryKeyFallsThroughDuringATransition) {
  controller_->ToggleFullScreen();
  controller_->ShowDetail();
  ASSERT_TRUE(main_->content_.IsInTransition());
  for (uint16_t key : {kKeyTab, kKeyEscape, kKeyQuitOrHide, kKeyF8}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(Key(key));
  }
  EXPECT_EQ(FocusedControl(), -1);
  EXPECT_TRUE(controller_->IsFullScreenMode());
  EXPECT_FALSE(main_->hud_.AreToolbarsLocked());
  AdvanceFrameTime(1.0);
  main_->content_.Update(window_);
  ASSERT_FALSE(main_->content_.IsInTransition());
  // Once it shows, the detail view takes Esc before the main layer: back to
  // the wall, still in full screen.
  EXPECT_FALSE(Key(kKeyEscape));
  EXPECT_TRUE(controller_->IsFullScreenMode());
  EXPECT_TRUE(main_->content_.IsInTransition());
}

TEST_F(MainLayerTest, ABackgroundClickClearsTheFocus) {
  Key(kKeyTab);
  ASSERT_NE(window_->GetState().focus, nullptr);
  window_->DispatchMouseButton(0, true, 1, TSPoint{0.1f, 0.1f}, 0);
  window_->DispatchMouseButton(0, false, 1, TSPoint{0.1f, 0.1f}, 0);
  EXPECT_EQ(window_->GetState().focus, nullptr);
}

TEST_F(MainLayerTest, LeavingTheWindowTakesItFromTheFocusManager) {
  window_->SetRootLayer(nullptr);
  EXPECT_EQ(controller_->GetFocusMgr()->GetWindow(), nullptr);
  window_->SetRootLayer(main_);
  EXPECT_EQ(controller_->GetFocusMgr()->GetWindow(), window_);
}

}  // namespace
}  // namespace tesselo
