#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/render/focus_behavior.h"
#include "core/render/layer_2d.h"
#include "core/render/window.h"
#include "render/fake_window.h"
#include "support/fake_window_owner.h"
#include "support/test_preferences.h"

namespace tesselo {
namespace {

using testing_support::FakeWindowOwner;

// Records every input call as "name:op" into a shared log; answers as told.
class InputLayer : public Layer2D {
 public:
  InputLayer(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}

  bool OnMouseDown(const WindowEvent&) override { return Log("down", accept_down); }
  void OnMouseDrag(const WindowEvent& e) override {
    Log("drag", false);
    last_drag = e.dragDelta;
  }
  void OnMouseUp(const WindowEvent&) override { Log("up", false); }
  void OnMouseMove(const WindowEvent&) override { Log("move", false); }
  void OnMouseEnter() override { Log("enter", false); }
  void OnMouseLeave() override { Log("leave", false); }
  bool OnScrollWheel(const WindowEvent& e) override {
    last_scroll = e.delta;
    return Log("scroll", accept_scroll);
  }
  bool OnKeyDown(const WindowEvent&) override { return Log("keydown", accept_key); }
  bool OnKeyUp(const WindowEvent&) override { return Log("keyup", accept_key); }
  void OnTextInput(const WindowEvent&) override { Log("text", false); }
  bool ResignFocus() override { return Log("resign", true); }

  bool accept_down = false;
  bool accept_scroll = false;
  bool accept_key = false;
  TSPoint last_drag;
  TSPoint last_scroll;

 private:
  bool Log(const char* op, bool result) {
    log_->push_back(name_ + ":" + op);
    return result;
  }
  std::string name_;
  std::vector<std::string>* log_;
};

class Listener : public WindowEventListener {
 public:
  void OnWindowEvent(const WindowEvent& e) override { events.push_back(e); }
  std::vector<WindowEvent> events;
};

// root (0..100) holds parent (10..60), which holds child (20..40).
class WindowInputTest : public testing::Test {
 protected:
  WindowInputTest() : root_("root", &log_), parent_("parent", &log_), child_("child", &log_) {
    window_.UseFlatHitTest();
    root_.SetFrame({{0, 0}, {100, 100}});
    parent_.SetFrame({{10, 10}, {50, 50}});
    child_.SetFrame({{10, 10}, {20, 20}});
    root_.AddChild(&parent_);
    parent_.AddChild(&child_);
    window_.SetRootLayer(&root_);
  }
  ~WindowInputTest() override { window_.SetRootLayer(nullptr); }

  std::vector<std::string> TakeLog() {
    std::vector<std::string> out;
    out.swap(log_);
    return out;
  }

  // Made before the window, which reads the preferences when it is built.
  StoredPropertyGroup* const preferences_ = testing_support::TestPreferenceGroup();
  std::vector<std::string> log_;
  RecordingWindow window_;
  InputLayer root_;
  InputLayer parent_;
  InputLayer child_;
};

using Log = std::vector<std::string>;

TEST_F(WindowInputTest, PressBubblesToTheParentThatThenGetsDragAndRelease) {
  parent_.accept_down = true;
  window_.DispatchMouseButton(0, true, 1, {25, 25}, 0);
  EXPECT_EQ((Log{"child:enter", "child:down", "parent:down"}), TakeLog());
  EXPECT_EQ(&parent_, window_.GetState().active);
  EXPECT_EQ(&child_, window_.GetState().hit);

  window_.DispatchMouseMove({80, 90}, 0);
  EXPECT_EQ((Log{"child:leave", "root:enter", "parent:drag"}), TakeLog());
  EXPECT_EQ(55.0f, parent_.last_drag.x);
  EXPECT_EQ(65.0f, parent_.last_drag.y);

  window_.DispatchMouseButton(0, false, 1, {80, 90}, 0);
  EXPECT_EQ((Log{"parent:up"}), TakeLog());
  EXPECT_EQ(nullptr, window_.GetState().active);
}

TEST_F(WindowInputTest, SecondButtonWhileOneIsHeldReachesNoLayer) {
  child_.accept_down = true;
  window_.DispatchMouseButton(0, true, 1, {25, 25}, 0);
  TakeLog();
  const WindowEvent before = window_.GetState().lastEvent;

  window_.DispatchMouseButton(1, true, 1, {25, 25}, 0);
  window_.DispatchMouseButton(1, false, 1, {25, 25}, 0);
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_TRUE(window_.GetState().mouseButton[0]);
  EXPECT_EQ(&child_, window_.GetState().active);
  EXPECT_EQ(before.button, 0);

  window_.DispatchMouseButton(0, false, 1, {25, 25}, 0);
  EXPECT_EQ((Log{"child:up"}), TakeLog());
}

TEST_F(WindowInputTest, ListenerOnContainerHearsPressesAndDragsButNotReleases) {
  Listener listener;
  window_.AddEventListener(&listener, &parent_, true);
  child_.accept_down = true;
  window_.DispatchMouseButton(0, true, 1, {25, 25}, 0);
  window_.DispatchMouseMove({30, 30}, 0);
  window_.DispatchMouseButton(0, false, 1, {30, 30}, 0);
  ASSERT_EQ(2u, listener.events.size());
  EXPECT_EQ(WindowEvent::kMouseButton, listener.events[0].type);
  EXPECT_TRUE(listener.events[0].down);
  EXPECT_EQ(WindowEvent::kMouseMove, listener.events[1].type);

  // Without includeDescendants a listener hears only its own layer.
  Listener own;
  window_.RemoveEventListener(&listener);
  window_.AddEventListener(&own, &parent_, false);
  window_.DispatchMouseButton(0, true, 1, {25, 25}, 0);
  EXPECT_TRUE(own.events.empty());
  window_.DispatchMouseButton(0, false, 1, {25, 25}, 0);
}

TEST_F(WindowInputTest, AddingAListenerTwiceKeepsTheFirstLayer) {
  Listener listener;
  window_.AddEventListener(&listener, &child_, false);
  Window::EventListenerInfo& info = window_.AddEventListener(&listener, &root_, true);
  EXPECT_EQ(&child_, info.layer);
  EXPECT_FALSE(info.includeDescendants);
}

TEST_F(WindowInputTest, MoveWithoutActiveLayerTellsOnlyTheHitLayer) {
  Listener listener;
  window_.AddEventListener(&listener, &root_, true);
  window_.DispatchKey('x', true, false, 0);  // sets lastEvent
  listener.events.clear();
  TakeLog();
  window_.DispatchMouseMove({25, 25}, 0);
  EXPECT_EQ((Log{"child:enter", "child:move"}), TakeLog());
  EXPECT_EQ(WindowEvent::kKey, window_.GetState().lastEvent.type);
  EXPECT_TRUE(listener.events.empty());
}

TEST_F(WindowInputTest, InvertedScrollReachesLayersAndCallerNegated) {
  testing_support::SetPreference(u"com.vistrama.controls.invertscroll", u"1");
  window_.DispatchMouseMove({25, 25}, 0);
  child_.accept_scroll = true;
  Listener listener;
  window_.AddEventListener(&listener, &child_, false);
  TSPoint delta{0, 3};
  window_.DispatchScroll(delta, 0);
  EXPECT_EQ(-3.0f, delta.y);
  EXPECT_EQ(-3.0f, child_.last_scroll.y);
  TSPoint again{0, 3};
  window_.DispatchScroll(again, 0);
  EXPECT_EQ(-6.0f, window_.GetState().scrollDelta.y);
  EXPECT_EQ(2u, listener.events.size());
  window_.Tick();
  EXPECT_EQ(0.0f, window_.GetState().scrollDelta.y);
  testing_support::RemovePreference(u"com.vistrama.controls.invertscroll");
  EXPECT_FALSE(window_.GetInvertScroll());
}

TEST_F(WindowInputTest, ScrollBubblesUntilHandled) {
  window_.DispatchMouseMove({25, 25}, 0);
  TakeLog();
  parent_.accept_scroll = true;
  TSPoint delta{1, 2};
  window_.DispatchScroll(delta, 0);
  EXPECT_EQ((Log{"child:scroll", "parent:scroll"}), TakeLog());
  EXPECT_EQ(1.0f, delta.x);
}

TEST_F(WindowInputTest, KeysWithNothingFocusedGoToTheRootAndTextIsNotBubbled) {
  window_.DispatchKey('a', true, false, 0);
  window_.DispatchKey('a', false, false, 0);
  window_.DispatchTextInput('a');
  EXPECT_EQ((Log{"root:keydown", "root:keyup", "root:text"}), TakeLog());
}

TEST_F(WindowInputTest, KeysGoToTheDefaultKeyLayerUntilItLeavesTheWindow) {
  window_.SetDefaultKeyLayer(&child_);
  window_.DispatchKey('a', true, false, 0);
  EXPECT_EQ((Log{"child:keydown", "parent:keydown", "root:keydown"}), TakeLog());
  // A layer that leaves the window is no longer its key target.
  parent_.RemoveFromParent();
  EXPECT_EQ(window_.GetDefaultKeyLayer(), nullptr);
  window_.DispatchKey('a', true, false, 0);
  EXPECT_EQ(Log{}, TakeLog());
  root_.AddChild(&parent_);
}

// A focusable layer for the focus paths of the window.
class FocusableLayer : public InputLayer {
 public:
  using InputLayer::InputLayer;
  FocusBehavior* GetFocusBehavior() override { return &control; }
  ControlFocusBehavior control{this};
};

TEST(WindowFocus, KeysBubbleFromTheFocusLayerAndRemovalClearsFocusSilently) {
  std::vector<std::string> log;
  FakeWindowOwner owner;
  RecordingWindow window(&owner);
  owner.manager.SetWindow(&window);
  InputLayer root("root", &log);
  FocusableLayer field("field", &log);
  root.AddChild(&field);
  window.SetRootLayer(&root);
  EXPECT_TRUE(window.SetFocus(&field));
  EXPECT_EQ(&field, window.GetState().focus);
  root.accept_key = true;
  window.DispatchKey('b', true, false, 0);
  EXPECT_EQ((Log{"field:keydown", "root:keydown"}), log);
  log.clear();

  field.RemoveFromParent();
  EXPECT_EQ(nullptr, window.GetState().focus);
  EXPECT_TRUE(log.empty());  // no ResignFocus
  window.SetRootLayer(nullptr);
}

TEST(WindowFocus, ResetClearsInputStateAndFocus) {
  std::vector<std::string> log;
  FakeWindowOwner owner;
  RecordingWindow window(&owner);
  window.UseFlatHitTest();
  owner.manager.SetWindow(&window);
  InputLayer root("root", &log);
  root.SetFrame({{0, 0}, {100, 100}});
  FocusableLayer field("field", &log);
  field.SetFrame({{0, 0}, {10, 10}});
  field.accept_down = true;
  root.AddChild(&field);
  window.SetRootLayer(&root);
  window.SetFocus(&field);
  window.DispatchMouseButton(0, true, 1, {5, 5}, 0);
  EXPECT_EQ(&field, window.GetState().active);
  window.now = 2000.0;
  window.Render();
  window.ResetInputAndClock();
  const WindowState& state = window.GetState();
  EXPECT_EQ(nullptr, state.active);
  EXPECT_EQ(nullptr, state.focus);
  EXPECT_EQ(nullptr, state.hit);
  EXPECT_FALSE(state.mouseButton[0]);
  EXPECT_EQ(0.0f, state.mouseLoc.x);
  EXPECT_EQ(2000.0, state.time);
  EXPECT_TRUE(window.NeedsRedraw());
  window.SetRootLayer(nullptr);
}

TEST(WindowInput, EventsBeforeARootOnlyMoveTheMouse) {
  RecordingWindow window;
  window.DispatchMouseButton(0, true, 1, {3, 4}, 0);
  EXPECT_TRUE(window.GetState().mouseButton[0]);
  EXPECT_EQ(3.0f, window.GetState().mouseLoc.x);
  EXPECT_EQ(4.0f, window.GetState().mouseDelta.y);
  EXPECT_EQ(nullptr, window.GetState().active);
}

}  // namespace
}  // namespace tesselo
