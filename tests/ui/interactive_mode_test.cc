/*
 * Checks the interactive mode switch and the layer that darkens the window while it is on. The
 * mode is turned on by an idle count, a key or a direct call, and turned off by Esc, a click on
 * the dark layer or a direct call; each real change sends one signal, which the fixture records.
 * Time moves only when a test advances it, so idle limits and fade levels can be checked at exact
 * moments.
 */
#include "core/ui/interactive_mode_mgr.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/render/window_event.h"
#include "core/ui/fade_layer.h"
#include "ui/fake_toolkit_owner.h"
#include "ui/toolkit_fixture.h"

namespace tesselo {
namespace {

using testing_support::FakeToolkitOwner;

WindowEvent Key(char16 key) {
  WindowEvent event;
  event.type = WindowEvent::kKey;
  event.character = key;
  return event;
}

// Deriving from has_slots lets the signal call a method of the fixture; the connection ends when
// either side is destroyed. The manager belongs to the owner, so owner_ has to be declared before
// mode_, which is initialised from it.
class InteractiveModeTest : public testing_support::ToolkitTest, public sigslot::has_slots<> {
 protected:
  InteractiveModeTest() { mode_->changed.connect(this, &InteractiveModeTest::OnChanged); }
  void OnChanged(bool on) { emitted_.push_back(on); }

  FakeToolkitOwner owner_;
  InteractiveModeMgr* const mode_ = owner_.GetInteractiveModeMgr();
  std::vector<bool> emitted_;
};

TEST_F(InteractiveModeTest, IdleCountSwitchesOnOnceAfterFifteenSeconds) {
  mode_->SetIdleSince(window_.now);
  // The count is polled: nothing happens until CheckIdle runs. At 14.9 seconds it is still too
  // early, and the further 0.1 reaches the limit of 15.
  Advance(14.9);
  mode_->CheckIdle();
  EXPECT_FALSE(mode_->IsInteractive());
  Advance(0.1);
  mode_->CheckIdle();
  EXPECT_TRUE(mode_->IsInteractive());
  // Switching on also sets the start back to zero, which means that no count is running. That is
  // why the check 20 seconds later sends no second signal.
  EXPECT_EQ(mode_->idle_since(), 0.0);
  Advance(20.0);
  mode_->CheckIdle();
  EXPECT_EQ(emitted_, std::vector<bool>{true});
}

TEST_F(InteractiveModeTest, StoppedIdleCountNeverFires) {
  mode_->SetIdleSince(window_.now);
  mode_->SetIdleSince(0.0);
  Advance(100.0);
  mode_->CheckIdle();
  EXPECT_FALSE(mode_->IsInteractive());
  EXPECT_TRUE(emitted_.empty());
}

TEST_F(InteractiveModeTest, KeysStartAndEndTheMode) {
  // A letter starts the mode and goes on to the media; the next is consumed.
  EXPECT_FALSE(mode_->HandleKey(Key(u'a')));
  EXPECT_TRUE(mode_->IsInteractive());
  EXPECT_TRUE(mode_->HandleKey(Key(u'a')));
  // While the mode is on an arrow key is consumed as well, and it does not end the mode.
  EXPECT_TRUE(mode_->HandleKey(Key(kKeyUp)));
  EXPECT_TRUE(mode_->IsInteractive());
  // Esc leaves, consumed; Esc while browsing changes nothing.
  EXPECT_TRUE(mode_->HandleKey(Key(kKeyEscape)));
  EXPECT_FALSE(mode_->IsInteractive());
  EXPECT_FALSE(mode_->HandleKey(Key(kKeyEscape)));
  EXPECT_FALSE(mode_->IsInteractive());
  EXPECT_EQ(emitted_, (std::vector<bool>{true, false}));
}

TEST_F(InteractiveModeTest, NavigationKeysNeverStartTheMode) {
  const struct {
    char16 key;
    bool navigation;
  } cases[] = {{kKeyEscape, true}, {kKeyTab, true},     {kKeyUp, true},  {kKeyDown, true},
               {kKeyLeft, true},   {kKeyRight, true},   {kKeyF1, false}, {0xF6FF, false},
               {u'a', false},      {kKeyReturn, false}, {u' ', false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    EXPECT_EQ(IsNavigationKey(c.key), c.navigation);
    // The case before may have started the mode, and a key is consumed while it is on, so each
    // case starts from off.
    mode_->SetInteractive(false);
    // The key is passed on in either case; only the mode afterwards tells the two kinds apart.
    EXPECT_FALSE(mode_->HandleKey(Key(c.key)));
    EXPECT_EQ(mode_->IsInteractive(), !c.navigation);
  }
}

TEST_F(InteractiveModeTest, SettingTheSameModeEmitsNothing) {
  mode_->SetInteractive(true);
  mode_->SetInteractive(true);
  mode_->SetInteractive(false);
  mode_->SetInteractive(false);
  EXPECT_EQ(emitted_, (std::vector<bool>{true, false}));
}

// A black fade layer over the whole 400 by 300 window.
class FadeLayerTest : public InteractiveModeTest {
 protected:
  FadeLayerTest() {
    fade_.set_color({0, 0, 0, 1});
    fade_.SetFrame({{0, 0}, {kWidth, kHeight}});
    root_.AddChild(&fade_);
  }
  // Members of this class are destroyed before those of its bases, so the layer leaves the
  // inherited root while both still exist.
  ~FadeLayerTest() override { fade_.RemoveFromParent(); }

  FadeLayer fade_{&owner_};
};

TEST_F(FadeLayerTest, DarkensOverTwoAndAHalfSecondsAndLightensFromWhereItIs) {
  EXPECT_TRUE(fade_.IsHidden());
  mode_->SetInteractive(true);
  EXPECT_FALSE(fade_.IsHidden());
  // Advancing by zero lets the fade begin without time passing, so the opacity is still at its
  // starting value.
  Advance(0.0);
  EXPECT_FLOAT_EQ(fade_.GetOpacity(), 0.0f);
  Advance(1.25);
  // Half of 2.5 seconds gives half of the dark level: 0.7 * 1.25 / 2.5 = 0.35.
  EXPECT_NEAR(fade_.GetOpacity(), 0.35f, 0.005f);
  // Off half way: lighten from 0.35 over 0.3 s, then hidden.
  mode_->SetInteractive(false);
  Advance(0.0);
  EXPECT_NEAR(fade_.GetOpacity(), 0.35f, 0.005f);
  Advance(0.15);
  // Half of the 0.3 seconds has passed, so half of 0.35 is left. The next step brings the total to
  // 0.31, just past the end, when the layer hides.
  EXPECT_NEAR(fade_.GetOpacity(), 0.175f, 0.005f);
  EXPECT_FALSE(fade_.IsHidden());
  Advance(0.16);
  EXPECT_TRUE(fade_.IsHidden());

  mode_->SetInteractive(true);
  Advance(2.51);
  EXPECT_FLOAT_EQ(fade_.GetOpacity(), FadeLayer::kDarkLevel);
  EXPECT_FALSE(fade_.IsHidden());
  const auto calls = Draw();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(testing_support::QuadRect(calls[0].quad), (TSRect{{0, 0}, {kWidth, kHeight}}));
  // The colour stays fully opaque; the darkness is carried by the opacity of the call, here 0.7.
  EXPECT_EQ(calls[0].color, (TSColor{0, 0, 0, 1}));
  EXPECT_NEAR(calls[0].opacity, 0.7f, 1e-6f);
}

TEST_F(FadeLayerTest, ClickEndsTheModeAndOffTakesNoClick) {
  Press(200, 150);
  Release(200, 150);
  // With the mode off the layer is hidden, so this click changes nothing and sends no signal.
  EXPECT_TRUE(emitted_.empty());
  mode_->SetInteractive(true);
  Advance(2.51);
  Press(200, 150);
  Release(200, 150);
  EXPECT_FALSE(mode_->IsInteractive());
  Advance(0.31);
  EXPECT_TRUE(fade_.IsHidden());
  // Called directly, without hit testing: the handler itself must refuse a press while the mode is
  // off.
  EXPECT_FALSE(fade_.OnMouseDown(WindowEvent()));
}

TEST_F(FadeLayerTest, ActiveFlagShowsTheTargetAtOnce) {
  mode_->SetInteractive(true);
  Advance(3.0);
  // The fade ended after 2.5 seconds, so a level set by hand stays as it is. Setting the active
  // flag makes the next step jump to the target, and that step clears the flag again.
  fade_.SetOpacity(0.2f);
  Advance(0.1);
  EXPECT_FLOAT_EQ(fade_.GetOpacity(), 0.2f);
  fade_.set_active(true);
  Advance(0.1);
  EXPECT_FLOAT_EQ(fade_.GetOpacity(), FadeLayer::kDarkLevel);
  EXPECT_FALSE(fade_.active());
}

TEST_F(FadeLayerTest, OverrideMatrixReplacesTheAccumulatedTransform) {
  Transform3D m = Transform3D::Identity;
  m.Scale(2, 3, 1);
  Transform3D override_matrix = Transform3D::Identity;
  override_matrix.Translate(0, 0, -1);
  Transform3D applied = m;
  fade_.ApplyTransform(applied);
  EXPECT_EQ(applied, m);
  fade_.set_override_matrix(override_matrix);
  // The override takes the place of the matrix and is not multiplied into it, so nothing of the
  // scale by 2 and 3 is left.
  fade_.ApplyTransform(applied);
  EXPECT_EQ(applied, override_matrix);
}

}  // namespace
}  // namespace tesselo
