#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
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

// A layer whose handler for one event (named as in InputLayer's log) deletes
// something, as a button does that closes its own panel; after the deed the
// handler touches nothing of its own.
class DoomLayer : public InputLayer {
 public:
  using InputLayer::InputLayer;

  bool OnMouseDown(const WindowEvent& e) override {
    return trigger == "down" ? Act() : InputLayer::OnMouseDown(e);
  }
  void OnMouseDrag(const WindowEvent& e) override {
    trigger == "drag" ? (void)Act() : InputLayer::OnMouseDrag(e);
  }
  void OnMouseUp(const WindowEvent& e) override {
    trigger == "up" ? (void)Act() : InputLayer::OnMouseUp(e);
  }
  void OnMouseEnter() override { trigger == "enter" ? (void)Act() : InputLayer::OnMouseEnter(); }
  void OnMouseLeave() override { trigger == "leave" ? (void)Act() : InputLayer::OnMouseLeave(); }
  bool OnScrollWheel(const WindowEvent& e) override {
    return trigger == "scroll" ? Act() : InputLayer::OnScrollWheel(e);
  }
  bool OnKeyDown(const WindowEvent& e) override {
    return trigger == "keydown" ? Act() : InputLayer::OnKeyDown(e);
  }
  void OnTextInput(const WindowEvent& e) override {
    trigger == "text" ? (void)Act() : InputLayer::OnTextInput(e);
  }

  std::string trigger;
  // What the handler answers after the deed.
  bool answer = false;
  std::function<void()> doom;

 private:
  // Runs the deed once and gives the answer, read before: the deed may
  // delete this layer.
  bool Act() {
    const bool result = answer;
    const std::function<void()> deed = std::move(doom);
    trigger.clear();
    deed();
    return result;
  }
};

// A panel that owns its button, as a dialog owns its controls.
class Panel : public InputLayer {
 public:
  explicit Panel(std::vector<std::string>* log)
      : InputLayer("panel", log), button(std::make_unique<DoomLayer>("button", log)) {
    SetFrame({{10, 10}, {50, 50}});
    button->SetFrame({{10, 10}, {20, 20}});
    AddChild(button.get());
  }
  std::unique_ptr<DoomLayer> button;
};

// Takes its layer out of the window the first time it hears an event.
class DoomListener : public WindowEventListener {
 public:
  void OnWindowEvent(const WindowEvent&) override {
    if (doom) std::exchange(doom, nullptr)();
  }
  std::function<void()> doom;
};

struct DoomCase {
  const char* trigger;  // the button's handler, or "heard" for a listener
  bool parent;          // deletes the panel (and the button with it)
  bool answer;
};
// Printed by field: gtest would print the padding bytes otherwise.
void PrintTo(const DoomCase& c, std::ostream* os) {
  *os << c.trigger << (c.parent ? " parent" : " self") << (c.answer ? " handled" : " passed");
}

class WindowInputDoomTest : public WindowInputTest, public testing::WithParamInterface<DoomCase> {};

// Every event of a press, drag, scroll and keys reaches the button in turn;
// one handler deletes the button or its panel. Under AddressSanitizer any
// later touch of the deleted layers fails; afterwards the window still works.
TEST_P(WindowInputDoomTest, AHandlerDeletingItsLayerOrItsParentEndsThatEventSafely) {
  const DoomCase& c = GetParam();
  auto panel = std::make_unique<Panel>(&log_);
  root_.AddChild(panel.get());
  DoomLayer* button = panel->button.get();
  button->accept_down = true;
  button->accept_scroll = true;
  std::function<void()> doom = [&panel, &c] {
    if (c.parent) {
      panel.reset();
    } else {
      panel->button.reset();
    }
  };
  DoomListener doomer;
  Listener heard;
  if (std::string(c.trigger) == "heard") {
    doomer.doom = doom;
    window_.AddEventListener(&doomer, button, false);
  } else {
    button->trigger = c.trigger;
    button->answer = c.answer;
    button->doom = doom;
  }
  // Heard after the doomer, with the button as a descendant of the root.
  window_.AddEventListener(&heard, &root_, true);
  window_.SetDefaultKeyLayer(button);

  window_.DispatchMouseMove({25, 25}, 0);
  window_.DispatchMouseButton(0, true, 1, {25, 25}, 0);
  window_.DispatchMouseMove({27, 27}, 0);
  window_.DispatchMouseButton(0, false, 1, {27, 27}, 0);
  TSPoint delta{0, 1};
  window_.DispatchScroll(delta, 0);
  window_.DispatchKey('a', true, false, 0);
  window_.DispatchTextInput('a');
  window_.DispatchMouseMove({80, 80}, 0);

  ASSERT_EQ(c.parent, panel == nullptr);
  if (panel != nullptr) {
    ASSERT_EQ(nullptr, panel->button);
  }
  const WindowState& state = window_.GetState();
  EXPECT_EQ(nullptr, state.active);
  EXPECT_EQ(&root_, state.hit);
  EXPECT_EQ(nullptr, state.watches);
  window_.RemoveEventListener(&doomer);

  // The window goes on: a press on the root makes it active and is heard.
  TakeLog();
  heard.events.clear();
  root_.accept_down = true;
  window_.DispatchMouseButton(0, true, 1, {80, 80}, 0);
  EXPECT_EQ(&root_, state.active);
  window_.DispatchMouseButton(0, false, 1, {80, 80}, 0);
  EXPECT_EQ((Log{"root:down", "root:up"}), TakeLog());
  EXPECT_EQ(1u, heard.events.size());
  window_.RemoveEventListener(&heard);
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, WindowInputDoomTest,
    testing::Values(DoomCase{"down", false, false}, DoomCase{"down", false, true},
                    DoomCase{"down", true, false}, DoomCase{"down", true, true},
                    DoomCase{"drag", false, false}, DoomCase{"drag", true, false},
                    DoomCase{"up", true, false}, DoomCase{"enter", false, false},
                    DoomCase{"enter", true, false}, DoomCase{"leave", false, false},
                    DoomCase{"leave", true, false}, DoomCase{"scroll", false, false},
                    DoomCase{"scroll", true, true}, DoomCase{"keydown", false, false},
                    DoomCase{"keydown", true, true}, DoomCase{"text", false, false},
                    DoomCase{"text", true, false}, DoomCase{"heard", false, false},
                    DoomCase{"heard", true, false}),
    [](const testing::TestParamInfo<DoomCase>& info) {
      return std::string(info.param.trigger) + (info.param.parent ? "_Parent" : "_Self") +
             (info.param.answer ? "_Handled" : "_Passed");
    });

struct WindowDoomCase {
  const char* trigger;  // the button's handler, or "heard" for a listener
  bool panel_too;       // deletes the panel (and the button) after the window
  bool answer;
};
void PrintTo(const WindowDoomCase& c, std::ostream* os) {
  *os << c.trigger << (c.panel_too ? " panel too" : " window")
      << (c.answer ? " handled" : " passed");
}

// A window on the heap that a handler may delete (a close button, a key that
// ends the wall), over root (0..100) > panel (10..60) > button (20..40).
class WindowInputClosingTest : public testing::TestWithParam<WindowDoomCase> {
 protected:
  WindowInputClosingTest() {
    window_->UseFlatHitTest();
    root_.SetFrame({{0, 0}, {100, 100}});
    root_.AddChild(panel_.get());
    window_->SetRootLayer(&root_);
  }

  StoredPropertyGroup* const preferences_ = testing_support::TestPreferenceGroup();
  std::vector<std::string> log_;
  // Deleted in reverse: the window first, then the panel (leaving the root).
  InputLayer root_{"root", &log_};
  std::unique_ptr<Panel> panel_ = std::make_unique<Panel>(&log_);
  std::unique_ptr<RecordingWindow> window_ = std::make_unique<RecordingWindow>();
};

// Every event of a hover, press, drag, scroll and key reaches the button in
// turn, each only while the window lives; one handler deletes the window.
// Under AddressSanitizer any later touch of the window's state fails. The
// layers, which the window does not own, are left out of any window.
TEST_P(WindowInputClosingTest, AHandlerDeletingTheWindowEndsDispatchSafely) {
  const WindowDoomCase& c = GetParam();
  DoomLayer* button = panel_->button.get();
  button->accept_down = true;
  button->accept_scroll = true;
  button->accept_key = true;
  std::function<void()> deed = [this, &c] {
    window_.reset();
    if (c.panel_too) panel_.reset();
  };
  DoomListener doomer;
  Listener heard;
  if (std::string(c.trigger) == "heard") {
    doomer.doom = deed;
    window_->AddEventListener(&doomer, button, false);
  } else {
    button->trigger = c.trigger;
    button->answer = c.answer;
    button->doom = deed;
  }
  // Registered after the doomer: told after it, if the window still lives.
  window_->AddEventListener(&heard, &root_, true);
  window_->SetDefaultKeyLayer(button);

  const std::function<void(RecordingWindow&)> events[] = {
      [](RecordingWindow& w) {
        w.DispatchMouseMove({25, 25}, 0);
      },
      [](RecordingWindow& w) {
        w.DispatchMouseButton(0, true, 1, {25, 25}, 0);
      },
      [](RecordingWindow& w) {
        w.DispatchMouseMove({27, 27}, 0);
      },
      [](RecordingWindow& w) {
        w.DispatchMouseButton(0, false, 1, {27, 27}, 0);
      },
      [](RecordingWindow& w) {
        TSPoint delta{0, 1};
        w.DispatchScroll(delta, 0);
      },
      // A key and the text it types, as the platform hands them over.
      [](RecordingWindow& w) { w.DispatchKeyEvent('a', 0, true, false, 0, 0); },
      [](RecordingWindow& w) {
        w.DispatchMouseMove({80, 80}, 0);
      },
  };
  for (const auto& event : events) {
    if (window_ == nullptr) break;
    event(*window_);
  }

  ASSERT_EQ(nullptr, window_) << "the " << c.trigger << " handler never ran";
  EXPECT_EQ(nullptr, root_.GetWindow());
  ASSERT_EQ(c.panel_too, panel_ == nullptr);
  if (panel_ != nullptr) {
    EXPECT_EQ(nullptr, panel_->GetWindow());
    EXPECT_EQ(nullptr, button->GetWindow());
  }
  // The press was the first event heard, by the doomer first: the listener
  // after it was not told of it.
  if (std::string(c.trigger) == "heard") {
    EXPECT_TRUE(heard.events.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, WindowInputClosingTest,
    testing::Values(WindowDoomCase{"enter", false, false}, WindowDoomCase{"enter", true, false},
                    WindowDoomCase{"leave", false, false}, WindowDoomCase{"down", false, false},
                    WindowDoomCase{"down", false, true}, WindowDoomCase{"down", true, true},
                    WindowDoomCase{"drag", false, false}, WindowDoomCase{"drag", true, false},
                    WindowDoomCase{"up", false, false}, WindowDoomCase{"up", true, false},
                    WindowDoomCase{"scroll", false, false}, WindowDoomCase{"scroll", true, true},
                    WindowDoomCase{"keydown", false, false}, WindowDoomCase{"keydown", false, true},
                    WindowDoomCase{"keydown", true, true}, WindowDoomCase{"text", false, false},
                    WindowDoomCase{"text", true, false}, WindowDoomCase{"heard", false, false},
                    WindowDoomCase{"heard", true, false}),
    [](const testing::TestParamInfo<WindowDoomCase>& info) {
      return std::string(info.param.trigger) + (info.param.panel_too ? "_AndPanel" : "_Window") +
             (info.param.answer ? "_Handled" : "_Passed");
    });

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

namespace tesselo {
namespace {

// Takes the mouse input it is told to, and records all it sees.
class WindowInputTestHook : public WindowInputHook {
 public:
  bool OnMouseInput(Window*, const WindowEvent& event) override {
    seen.push_back(event);
    return take;
  }
  void OnWindowFocusLost(Window*) override { ++focusLosses; }
  bool take = true;
  std::vector<WindowEvent> seen;
  int focusLosses = 0;
};

TEST_F(WindowInputTest, TheInputHookSeesTheMouseFirstAndWhatItTakesReachesNoLayer) {
  WindowInputTestHook hook;
  window_.SetInputHook(&hook);
  window_.DispatchMouseMove({25, 25}, 0);
  window_.DispatchMouseButton(0, true, 1, {25, 25}, 0);
  TSPoint delta{0, 2};
  window_.DispatchScroll(delta, 0);
  EXPECT_TRUE(TakeLog().empty());
  ASSERT_EQ(hook.seen.size(), 3u);
  EXPECT_EQ(hook.seen[0].type, WindowEvent::kMouseMove);
  EXPECT_EQ(hook.seen[1].type, WindowEvent::kMouseButton);
  EXPECT_TRUE(hook.seen[1].down);
  EXPECT_EQ(hook.seen[2].type, WindowEvent::kScrollWheel);
  EXPECT_EQ(hook.seen[2].delta.y, 2.0f);
  // A move with the button held is a drag: the button says which.
  window_.DispatchMouseMove({30, 30}, 0);
  ASSERT_EQ(hook.seen.size(), 4u);
  EXPECT_TRUE(hook.seen[3].down);
  EXPECT_EQ(hook.seen[3].button, 0);
  // Not taken: the layers have it as ever.
  hook.take = false;
  window_.DispatchMouseMove({80, 80}, 0);
  EXPECT_EQ((Log{"root:enter", "root:move"}), TakeLog());
  window_.NotifyKeyboardFocusLost();
  EXPECT_EQ(hook.focusLosses, 1);
  window_.SetInputHook(nullptr);
}

// The press that started a capture went to a layer; the release the hook
// takes still ends that press, or the window would drop every later press.
TEST_F(WindowInputTest, AReleaseTheHookTakesEndsTheActiveLayersPress) {
  child_.accept_down = true;
  window_.DispatchMouseButton(0, true, 1, {25, 25}, 0);
  ASSERT_EQ(&child_, window_.GetState().active);
  TakeLog();
  WindowInputTestHook hook;
  window_.SetInputHook(&hook);
  window_.DispatchMouseButton(0, false, 1, {25, 25}, 0);
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_EQ(nullptr, window_.GetState().active);
  EXPECT_FALSE(window_.GetState().mouseButton[0]);
  window_.SetInputHook(nullptr);
  window_.DispatchMouseButton(0, true, 1, {25, 25}, 0);
  EXPECT_EQ((Log{"child:down"}), TakeLog()) << "the next press is the layers' again";
}

}  // namespace
}  // namespace tesselo
