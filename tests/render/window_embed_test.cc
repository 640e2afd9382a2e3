// The operations an embedding host drives on a window: geometry, the
// invalidate callback, the host's two event paths and the sleep notice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/render/engine_keys.h"
#include "core/render/engine_platform.h"
#include "core/render/layer_2d.h"
#include "core/render/window.h"
#include "render/fake_window.h"
#include "support/fake_window_owner.h"
#include "support/test_preferences.h"
#include "support/utf_text.h"

namespace tesselo {
namespace {

using testing_support::FakeWindowOwner;

// A recording window in the embedded mode whose full screen is a mode
// switch, as the platform windows make it.
class EmbedRecordingWindow : public RecordingWindow {
 public:
  // Viewport and frame start out equal at 400 x 300, a size the geometry tests then move away
  // from.
  explicit EmbedRecordingWindow(WindowOwner* owner = nullptr) : RecordingWindow(owner) {
    SetWindowMode(kModeEmbedded);
    SetViewportSize(TSSize{400, 300});
    SetFrameSize(TSSize{400, 300});
    UseFlatHitTest();
  }
  // The flag flips first because the mode and the geometry step both depend on it. Geometry
  // received in full screen has only been stored, so leaving is the moment to apply it.
  void ToggleFullScreen() override {
    fullScreen = !fullScreen;
    SetWindowMode(fullScreen ? kModeStandalone : kModeEmbedded);
    // Applying the geometry tells the owner about the new size, and an owner may close the window
    // in answer, as the sleep test does. This therefore stays the last statement, with no member
    // touched after it.
    if (!fullScreen) ApplyEmbedGeometry();
  }
  bool IsFullScreen() override { return fullScreen; }
  // A window that is already embedded must stay so; an unconditional toggle would send it into
  // full screen. The toggle may end with the window deleted, so nothing follows it.
  void OnSystemWillSleep() override {
    if (fullScreen) ToggleFullScreen();
  }
  void ActivateFullScreenWindow() override { ++activations; }

  bool fullScreen = false;
  // Counts the requests for the full-screen window to take the keyboard; nothing is really
  // activated.
  int activations = 0;
};

// Takes every event and logs it in short: the handler, the button or
// character, the location in window pixels and the native record.
class EmbedEventLayer : public Layer2D {
 public:
  // The frame reaches 10 units to each side of the origin, wide enough for the points these tests
  // use to land on the layer.
  explicit EmbedEventLayer(Window* window) : window_(window) { SetFrame({{-10, -10}, {20, 20}}); }
  bool OnMouseDown(const WindowEvent& e) override { return Log("down", e); }
  void OnMouseUp(const WindowEvent& e) override { Log("up", e); }
  void OnMouseDrag(const WindowEvent& e) override { Log("drag", e); }
  void OnMouseMove(const WindowEvent& e) override { Log("move", e); }
  bool OnScrollWheel(const WindowEvent& e) override { return Log("scroll", e); }
  bool OnKeyDown(const WindowEvent& e) override { return Log("keydown", e); }
  bool OnKeyUp(const WindowEvent& e) override { return Log("keyup", e); }
  void OnTextInput(const WindowEvent& e) override { Log("text", e); }

  // Swapping empties the stored log, so each check sees just the events since the previous one.
  std::vector<std::string> TakeLog() {
    std::vector<std::string> out;
    out.swap(log_);
    return out;
  }

 private:
  // In a line, b is the button, c the click count, d the delta, f the engine flags in decimal, n
  // the native record in hexadecimal after its first number, and r the repeat flag. "down b0 c1
  // (10,20) d(0,0) f18 n1/300" is a left press with shift and command. The result is true, so
  // handlers that return it report the event as taken.
  bool Log(const char* what, const WindowEvent& e) {
    char line[160];
    const bool key = e.type == WindowEvent::kKey || e.type == WindowEvent::kTextInput;
    if (e.type == WindowEvent::kScrollWheel) {
      // The position is left out of a scroll line. On the Cocoa path the move that follows the
      // scroll shows it.
      std::snprintf(line, sizeof line, "%s d(%.0f,%.0f) f%u n%u/%X", what, e.delta.x, e.delta.y,
                    e.modFlags, e.nativeEvent.what, e.nativeEvent.modifiers);
    } else if (key) {
      std::snprintf(line, sizeof line, "%s %04X f%u n%u/%X/%X r%d", what, e.character, e.modFlags,
                    e.nativeEvent.what, e.nativeEvent.message, e.nativeEvent.modifiers,
                    e.repeat ? 1 : 0);
    } else {
      // Events carry their location in camera units. Converting back to pixels lets the tables
      // hold the numbers the host passed in, and %.0f hides the rounding error of the round trip.
      const TSPoint pixel = window_->CameraToPixel(e.location);
      std::snprintf(line, sizeof line, "%s b%d c%u (%.0f,%.0f) d(%.0f,%.0f) f%u n%u/%X", what,
                    e.button, e.clickCount, pixel.x, pixel.y, e.delta.x, e.delta.y, e.modFlags,
                    e.nativeEvent.what, e.nativeEvent.modifiers);
    }
    log_.push_back(line);
    return true;
  }
  // Not owned, and read just while a mouse event is being logged, so the layer may outlive its
  // window as it does in the close test.
  Window* window_;
  std::vector<std::string> log_;
};

using Log = std::vector<std::string>;

class WindowEmbedTest : public testing::Test {
 protected:
  // The members are declared in the order they depend on each other: the window takes the owner,
  // and the layer takes the window.
  WindowEmbedTest() : window_(&owner_), root_(&window_) { window_.SetRootLayer(&root_); }
  // Members are destroyed in reverse order, so the layer goes before the window. Detaching it
  // first keeps the window from holding a pointer to a dead layer.
  ~WindowEmbedTest() override { window_.SetRootLayer(nullptr); }

  // The click count is set for all types, yet the tables expect c0 for moves, so it must reach
  // presses and releases alone.
  static EmbedCocoaEvent Cocoa(int type, double x = 0, double y = 0, int button = 0) {
    EmbedCocoaEvent e;
    e.type = type;
    e.pluginX = x;
    e.pluginY = y;
    e.buttonNumber = button;
    e.clickCount = 1;
    return e;
  }
  static EmbedCocoaEvent CocoaKey(int type, const char16_t* chars, unsigned mask, uint16_t code) {
    EmbedCocoaEvent e;
    e.type = type;
    e.characters = chars;
    e.modifierFlags = mask;
    e.keyCode = code;
    return e;
  }
  // This event carries no position; HandleEventAtPoint takes the point as a separate argument.
  static EmbedNSEvent NS(int type, int button = 0) {
    EmbedNSEvent e;
    e.type = type;
    e.buttonNumber = button;
    e.clickCount = 1;
    return e;
  }
  static EmbedNSEvent NSKey(int type, const char16_t* chars, unsigned mask, uint16_t code) {
    EmbedNSEvent e;
    e.type = type;
    e.characters = chars;
    e.modifierFlags = mask;
    e.keyCode = code;
    return e;
  }

  // Made before the window, which reads the preferences when it is built.
  StoredPropertyGroup* const preferences_ = testing_support::TestPreferenceGroup();
  FakeWindowOwner owner_;
  EmbedRecordingWindow window_;
  EmbedEventLayer root_;
};

TEST_F(WindowEmbedTest, CocoaButtonsMovesAndScrolling) {
  struct Case {
    const char* name;
    std::vector<EmbedCocoaEvent> events;
    // One result for each event, while the log below covers the whole sequence. An event can be
    // taken and still send nothing, as with button 5.
    std::vector<bool> handled;
    Log log;
  };
  EmbedCocoaEvent scroll = Cocoa(EmbedCocoaEvent::kScrollWheel, 300, 200);
  scroll.deltaX = 2;
  scroll.deltaY = -3;
  EmbedCocoaEvent shifted = Cocoa(EmbedCocoaEvent::kMouseDown, 10, 20, 0);
  // Shift is 2 and command is 16 in the engine flags, which gives f18. In the native bits they are
  // 0x200 and 0x100, which gives 300.
  shifted.modifierFlags = kEmbedShift | kEmbedCommand;
  // The native number is 1 for a press, 2 for a release and 0 for moves and scrolling. The drag in
  // the moves case comes with no button held and is expected to arrive as a move.
  const Case cases[] = {
      {"left press and release",
       {Cocoa(EmbedCocoaEvent::kMouseDown, 100, 50, 0), Cocoa(EmbedCocoaEvent::kMouseUp, 100, 50)},
       {true, true},
       {"down b0 c1 (100,50) d(0,0) f0 n1/0", "up b0 c1 (100,50) d(0,0) f0 n2/0"}},
      {"right button carries the control bit",
       {Cocoa(EmbedCocoaEvent::kMouseDown, 100, 50, 1),
        Cocoa(EmbedCocoaEvent::kMouseUp, 100, 50, 1)},
       {true, true},
       {"down b1 c1 (100,50) d(0,0) f0 n1/1000", "up b1 c1 (100,50) d(0,0) f0 n2/1000"}},
      {"middle button",
       {Cocoa(EmbedCocoaEvent::kMouseDown, 7, 8, 2), Cocoa(EmbedCocoaEvent::kMouseUp, 7, 8, 2)},
       {true, true},
       {"down b2 c1 (7,8) d(0,0) f0 n1/0", "up b2 c1 (7,8) d(0,0) f0 n2/0"}},
      {"button 5 is taken, nothing sent",
       {Cocoa(EmbedCocoaEvent::kMouseDown, 7, 8, 5), Cocoa(EmbedCocoaEvent::kMouseUp, 7, 8, 5),
        Cocoa(EmbedCocoaEvent::kMouseDown, 7, 8, -1)},
       {true, true, true},
       {}},
      {"modifiers in both bit sets",
       {shifted, Cocoa(EmbedCocoaEvent::kMouseUp, 10, 20)},
       {true, true},
       {"down b0 c1 (10,20) d(0,0) f18 n1/300", "up b0 c1 (10,20) d(0,0) f0 n2/0"}},
      {"moves and drags",
       {Cocoa(EmbedCocoaEvent::kMouseMoved, 40, 30), Cocoa(EmbedCocoaEvent::kMouseDragged, 41, 31)},
       {true, true},
       {"move b0 c0 (40,30) d(0,0) f0 n0/0", "move b0 c0 (41,31) d(0,0) f0 n0/0"}},
      {"scroll, then a move to the point",
       {scroll},
       {true},
       {"scroll d(2,-3) f0 n0/0", "move b0 c0 (300,200) d(0,0) f0 n0/0"}},
      {"types it does not handle",
       {Cocoa(EmbedCocoaEvent::kDrawRect), Cocoa(EmbedCocoaEvent::kMouseEntered),
        Cocoa(EmbedCocoaEvent::kMouseExited), Cocoa(EmbedCocoaEvent::kFlagsChanged),
        Cocoa(EmbedCocoaEvent::kFocusChanged), Cocoa(EmbedCocoaEvent::kWindowFocusChanged),
        Cocoa(EmbedCocoaEvent::kTextInput), Cocoa(0), Cocoa(15), Cocoa(-4), Cocoa(1 << 30)},
       {false, false, false, false, false, false, false, false, false, false, false},
       {}},
  };
  // All cases share one window, so a press that is sent has its release in the same case. A button
  // left down would carry over into the next one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t i = 0; i < c.events.size(); ++i) {
      EXPECT_EQ(c.handled[i], window_.HandleCocoaEvent(c.events[i])) << i;
    }
    EXPECT_EQ(c.log, root_.TakeLog());
  }
}

TEST_F(WindowEmbedTest, NSEventButtonsMovesAndScrolling) {
  struct Case {
    const char* name;
    std::vector<EmbedNSEvent> events;
    std::vector<bool> handled;
    Log log;
  };
  EmbedNSEvent scroll = NS(EmbedNSEvent::kScrollWheel);
  scroll.deltaX = -1;
  scroll.deltaY = 4;
  EmbedNSEvent option_down = NS(EmbedNSEvent::kLeftMouseDown);
  // Option is 8 and caps lock is 1, so the log shows f9. The native modifiers stay 0 on this path,
  // where the Cocoa path would give the bits 0x800 and 0x400.
  option_down.modifierFlags = kEmbedOption | kEmbedCapsLock;
  option_down.clickCount = 2;
  // Buttons beyond 2 are refused here, whereas the Cocoa path takes them and sends nothing. The
  // control bit on a right press is the one native modifier this path fills in.
  const Case cases[] = {
      {"left press and release",
       {NS(EmbedNSEvent::kLeftMouseDown), NS(EmbedNSEvent::kLeftMouseUp)},
       {true, true},
       {"down b0 c1 (120,80) d(0,0) f0 n1/0", "up b0 c1 (120,80) d(0,0) f0 n2/0"}},
      {"right button carries the control bit, nothing else native",
       {NS(EmbedNSEvent::kRightMouseDown), NS(EmbedNSEvent::kRightMouseUp)},
       {true, true},
       {"down b1 c1 (120,80) d(0,0) f0 n1/1000", "up b1 c1 (120,80) d(0,0) f0 n2/1000"}},
      {"the other button only as button 2, native what left 0",
       {NS(EmbedNSEvent::kOtherMouseDown, 2), NS(EmbedNSEvent::kOtherMouseUp, 2),
        NS(EmbedNSEvent::kOtherMouseDown, 3), NS(EmbedNSEvent::kOtherMouseUp, 5)},
       {true, true, false, false},
       {"down b2 c1 (120,80) d(0,0) f0 n0/0", "up b2 c1 (120,80) d(0,0) f0 n0/0"}},
      {"flags read, native modifiers 0",
       {option_down, NS(EmbedNSEvent::kLeftMouseUp)},
       {true, true},
       {"down b0 c2 (120,80) d(0,0) f9 n1/0", "up b0 c1 (120,80) d(0,0) f0 n2/0"}},
      {"moves and drags of every button",
       {NS(EmbedNSEvent::kMouseMoved), NS(EmbedNSEvent::kLeftMouseDragged),
        NS(EmbedNSEvent::kRightMouseDragged), NS(EmbedNSEvent::kOtherMouseDragged)},
       {true, true, true, true},
       {"move b0 c0 (120,80) d(0,0) f0 n0/0", "move b0 c0 (120,80) d(0,0) f0 n0/0",
        "move b0 c0 (120,80) d(0,0) f0 n0/0", "move b0 c0 (120,80) d(0,0) f0 n0/0"}},
      {"scroll without a move", {scroll}, {true}, {"scroll d(-1,4) f0 n0/0"}},
      {"types it does not handle",
       {NS(0), NS(8), NS(9), NS(12), NS(21), NS(23), NS(24), NS(28), NS(-1)},
       {false, false, false, false, false, false, false, false, false},
       {}},
  };
  // Two of the cases press the left button, and the activation count after the loop depends on
  // that. Right and other buttons do not add to it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t i = 0; i < c.events.size(); ++i) {
      EXPECT_EQ(c.handled[i], window_.HandleEventAtPoint(c.events[i], TSPoint{120, 80})) << i;
    }
    EXPECT_EQ(c.log, root_.TakeLog());
  }
  // A left press asks the full-screen window to take the keyboard.
  EXPECT_EQ(2, window_.activations);
}

TEST_F(WindowEmbedTest, KeysThroughTheKeyTableOnBothPaths) {
  struct Case {
    const char* name;
    const char16_t* characters;
    unsigned mask;
    uint16_t keyCode;
    Log cocoa;  // Down then up; native modifiers in the classic bits.
    Log ns;     // The same with native modifiers 0.
  };
  // The native message is the key code shifted left by 8 with the character's low byte below it:
  // code 12 with 'q' (0x71) gives C71, and code 14 with U+20AC gives EAC. It is built from the
  // character as received, so enter still shows 4C03 though its event says 000D. From "xy" just
  // the first character is used.
  const Case cases[] = {
      {"command-q",
       u"q",
       kEmbedCommand,
       12,
       {"keydown F756 f16 n3/C71/100 r0", "keyup F756 f16 n4/C71/100 r0"},
       {"keydown F756 f16 n3/C71/0 r0", "keyup F756 f16 n4/C71/0 r0"}},
      {"command-h",
       u"h",
       kEmbedCommand,
       4,
       {"keydown F756 f16 n3/468/100 r0", "keyup F756 f16 n4/468/100 r0"},
       {"keydown F756 f16 n3/468/0 r0", "keyup F756 f16 n4/468/0 r0"}},
      {"control-a",
       u"a",
       kEmbedControl,
       0,
       {"keydown F729 f4 n3/61/1000 r0", "keyup F729 f4 n4/61/1000 r0"},
       {"keydown F729 f4 n3/61/0 r0", "keyup F729 f4 n4/61/0 r0"}},
      {"an arrow keeps its key code",
       u"\uF702",
       0,
       123,
       {"keydown F702 f0 n3/7B02/0 r0", "keyup F702 f0 n4/7B02/0 r0"},
       {"keydown F702 f0 n3/7B02/0 r0", "keyup F702 f0 n4/7B02/0 r0"}},
      {"command-shift-a is its own character and no text",
       u"A",
       kEmbedCommand | kEmbedShift,
       0,
       {"keydown 0041 f18 n3/41/300 r0", "keyup 0041 f18 n4/41/300 r0"},
       {"keydown 0041 f18 n3/41/0 r0", "keyup 0041 f18 n4/41/0 r0"}},
      {"a letter is also text",
       u"xy",
       kEmbedShift,
       7,
       {"keydown 0078 f2 n3/778/200 r0", "text 0078 f0 n3/778/200 r0",
        "keyup 0078 f2 n4/778/200 r0"},
       {"keydown 0078 f2 n3/778/0 r0", "text 0078 f0 n3/778/0 r0", "keyup 0078 f2 n4/778/0 r0"}},
      {"a character above 0xFF keeps the key code",
       u"\u20AC",
       0,
       14,
       {"keydown 20AC f0 n3/EAC/0 r0", "text 20AC f0 n3/EAC/0 r0", "keyup 20AC f0 n4/EAC/0 r0"},
       {"keydown 20AC f0 n3/EAC/0 r0", "text 20AC f0 n3/EAC/0 r0", "keyup 20AC f0 n4/EAC/0 r0"}},
      {"enter is return",
       u"\x03",
       0,
       76,
       {"keydown 000D f0 n3/4C03/0 r0", "keyup 000D f0 n4/4C03/0 r0"},
       {"keydown 000D f0 n3/4C03/0 r0", "keyup 000D f0 n4/4C03/0 r0"}},
      {"empty characters are taken, nothing sent", u"", kEmbedCommand, 12, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each key goes down and up on the Cocoa path first, and its log is taken before the same key
    // runs through the other path. The two expectations can then differ in the native modifiers
    // alone.
    EXPECT_TRUE(window_.HandleCocoaEvent(
        CocoaKey(EmbedCocoaEvent::kKeyDown, c.characters, c.mask, c.keyCode)));
    EXPECT_TRUE(window_.HandleCocoaEvent(
        CocoaKey(EmbedCocoaEvent::kKeyUp, c.characters, c.mask, c.keyCode)));
    EXPECT_EQ(c.cocoa, root_.TakeLog());
    // Key lines do not log a location, so the point passed here has no effect on the comparison.
    EXPECT_TRUE(window_.HandleEventAtPoint(
        NSKey(EmbedNSEvent::kKeyDown, c.characters, c.mask, c.keyCode), TSPoint{1, 1}));
    EXPECT_TRUE(window_.HandleEventAtPoint(
        NSKey(EmbedNSEvent::kKeyUp, c.characters, c.mask, c.keyCode), TSPoint{1, 1}));
    EXPECT_EQ(c.ns, root_.TakeLog());
  }
  // The repeat flag reaches the key event.
  EmbedCocoaEvent repeat = CocoaKey(EmbedCocoaEvent::kKeyDown, u"\uF700", 0, 126);
  // Code 126 is 0x7E and the low byte of F700 is 0, hence 7E00. Compared with a first press, the
  // change is r1.
  repeat.isARepeat = true;
  EXPECT_TRUE(window_.HandleCocoaEvent(repeat));
  EXPECT_EQ((Log{"keydown F700 f0 n3/7E00/0 r1"}), root_.TakeLog());
}

TEST_F(WindowEmbedTest, CocoaEventsOnlyInTheEmbeddedMode) {
  window_.ToggleFullScreen();
  // Asserted because a window still in the embedded mode would make the refusals below fail for
  // the wrong reason.
  ASSERT_EQ(Window::kModeStandalone, window_.GetWindowMode());
  // One of each group the embedded mode would accept: a press, a move, a key and a scroll. They
  // must return false, so the host learns that the event was not used, and must leave no trace in
  // the log.
  const EmbedCocoaEvent events[] = {
      Cocoa(EmbedCocoaEvent::kMouseDown, 1, 1), Cocoa(EmbedCocoaEvent::kMouseMoved, 1, 1),
      CocoaKey(EmbedCocoaEvent::kKeyDown, u"a", 0, 0), Cocoa(EmbedCocoaEvent::kScrollWheel)};
  for (const EmbedCocoaEvent& e : events) {
    SCOPED_TRACE(e.type);
    EXPECT_FALSE(window_.HandleCocoaEvent(e));
  }
  EXPECT_TRUE(root_.TakeLog().empty());
  // The window system's own path works in full screen too.
  EXPECT_TRUE(window_.HandleEventAtPoint(NS(EmbedNSEvent::kMouseMoved), TSPoint{2, 2}));
  EXPECT_EQ(1u, root_.TakeLog().size());
}

TEST_F(WindowEmbedTest, GeometryCases) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    TSSize size;
    // True when the size reaches the viewport, the owner and the redraw request. Otherwise the
    // frame and clip are just stored.
    bool applied;
  };
  // In order: each starts from the state the one before left.
  const Case cases[] = {
      {"a new size", {300, 200}, true},
      {"the same size again", {300, 200}, false},
      {"a zero width", {0, 200}, false},
      {"a zero height", {300, 0}, false},
      {"back to a size the viewport already has", {300, 200}, true},
      {"negative", {-300, 200}, false},
      {"NaN", {nan, 200}, false},
      {"NaN again", {nan, 200}, false},
      {"infinite", {inf, inf}, false},
      {"far too large", {1e9f, 1e9f}, false},
      {"the largest side", {Window::kLargestFrameSide, 10}, true},
      {"below FLT_EPSILON", {1e-8f, 10}, false},
      {"fractional", {0.5f, 10.25f}, true},
  };
  // A size counts as new against the one given last, not against the viewport. After the refused
  // zero sizes the viewport is still 300 x 200, yet giving 300 x 200 again is applied and
  // announced. The limits show here too: the largest side itself is accepted, while 1e-8 is
  // treated like zero.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so that a count of one proves a single notice from this SetGeometry
    // call.
    owner_.resized.clear();
    window_.Render();  // Clears the redraw request and the resize mark.
    // A request left over from an earlier case would make the redraw check below pass without
    // meaning anything.
    ASSERT_FALSE(window_.NeedsRedraw());
    // Taken before the call, because a refused size has to leave the viewport exactly as it was.
    const TSSize viewport = window_.GetViewport().size;
    const TSRect frame{{5, 6}, c.size};
    const TSRect clip{{-50, -60}, {1e6f, 3}};  // Outside the window: only stored.
    window_.SetGeometry(frame, clip);
    EXPECT_EQ(5.0f, window_.GetEmbedFrame().origin.x);
    EXPECT_EQ(-60.0f, window_.GetEmbedClip().origin.y);
    EXPECT_EQ(1e6f, window_.GetEmbedClip().size.w);
    if (c.applied) {
      EXPECT_EQ(c.size, window_.GetViewport().size);
      // Asserted, not expected, since the next line indexes the vector.
      ASSERT_EQ(1u, owner_.resized.size());
      EXPECT_EQ(c.size, owner_.resized[0]);
      EXPECT_TRUE(window_.NeedsRedraw());
    } else {
      EXPECT_EQ(viewport, window_.GetViewport().size);
      EXPECT_TRUE(owner_.resized.empty());
      EXPECT_FALSE(window_.NeedsRedraw());
    }
    // The frame is the window's whether applied or not.
    EXPECT_EQ(6.0f, window_.GetFrame().origin.y);
  }
}

TEST_F(WindowEmbedTest, GeometryInFullScreenIsAppliedOnTheWayBack) {
  // Drops anything recorded while the window was being built, so the final count covers this test
  // alone.
  owner_.resized.clear();
  window_.ToggleFullScreen();
  window_.SetGeometry(TSRect{{0, 0}, {640, 480}}, TSRect{{0, 0}, {640, 480}});
  // Full screen keeps the old viewport and tells the owner nothing. The single notice at the end
  // therefore comes from the switch back, which picks up the stored 640 x 480.
  EXPECT_EQ((TSSize{400, 300}), window_.GetViewport().size);
  EXPECT_TRUE(owner_.resized.empty());
  window_.ToggleFullScreen();
  EXPECT_EQ((TSSize{640, 480}), window_.GetViewport().size);
  EXPECT_EQ((TSSize{640, 480}), window_.GetFrame().size);
  EXPECT_EQ(1u, owner_.resized.size());
}

TEST_F(WindowEmbedTest, InvalidateCallbackAfterEachFrameOfTheEmbeddedMode) {
  std::vector<TSRect> first_calls;
  std::vector<TSRect> second_calls;
  // The lambdas refer to vectors local to this test, while the window belongs to the fixture and
  // lives longer. The empty function installed at the end also makes sure that none of them can
  // run later.
  InvalidateCallback callback = [&](const TSRect& frame) { first_calls.push_back(frame); };
  // The call exchanges the two functions: the window takes the new one, and the variable is left
  // holding whatever was installed before.
  window_.SetInvalidateCallback(&callback);
  EXPECT_FALSE(callback);  // Nothing was installed before.
  window_.SetGeometry(TSRect{{3, 4}, {200, 100}}, TSRect{});
  window_.Render();
  window_.Render();
  // Two frames give two calls, so SetGeometry makes none by itself. The argument is the embed
  // frame with its origin, not just the size.
  ASSERT_EQ(2u, first_calls.size());
  EXPECT_EQ((TSRect{{3, 4}, {200, 100}}), first_calls[1]);

  // No call when no frame was drawn, nor in full screen.
  window_.begin_result = false;
  window_.Render();
  window_.begin_result = true;
  window_.ToggleFullScreen();
  window_.Render();
  // Going back to the embedded mode must not count as a frame either, so the total stays at 2.
  window_.ToggleFullScreen();
  EXPECT_EQ(2u, first_calls.size());

  // The exchange hands back the one installed before.
  callback = [&](const TSRect& frame) { second_calls.push_back(frame); };
  window_.SetInvalidateCallback(&callback);
  ASSERT_TRUE(callback);
  // Calling the returned function directly adds a third entry to first_calls, which proves it is
  // the original one. The next Render then reaches the second function alone.
  callback(TSRect{});
  EXPECT_EQ(3u, first_calls.size());
  window_.Render();
  EXPECT_EQ(1u, second_calls.size());
  EXPECT_EQ(3u, first_calls.size());

  // An empty function removes it.
  InvalidateCallback none;
  window_.SetInvalidateCallback(&none);
  EXPECT_TRUE(none);
  window_.Render();
  EXPECT_EQ(1u, second_calls.size());
}

TEST_F(WindowEmbedTest, ACallbackReplacingItself) {
  int old_calls = 0;
  int new_calls = 0;
  InvalidateCallback replaced;
  InvalidateCallback callback = [&](const TSRect&) {
    ++old_calls;
    // Replaces itself while it runs; what it captured stays usable.
    InvalidateCallback next = [&](const TSRect&) { ++new_calls; };
    // After the exchange, next holds the function installed before, the one now running. Moving it
    // into replaced keeps it alive beyond this call, since next ends with the lambda.
    window_.SetInvalidateCallback(&next);
    replaced = std::move(next);
    // Reads a captured variable after the exchange, which would go wrong if replacing the function
    // destroyed it while it runs.
    EXPECT_EQ(1, old_calls);
  };
  window_.SetInvalidateCallback(&callback);
  window_.Render();
  window_.Render();
  // The first frame runs the old function and the second the new one. One call each shows that the
  // replacement is not also run within the frame that installed it.
  EXPECT_EQ(1, old_calls);
  EXPECT_EQ(1, new_calls);
  EXPECT_TRUE(replaced);
}

TEST(WindowEmbedClose, AWindowDeletedFromItsInvalidateCallback) {
  // There is no fixture here, so the preferences have to be made by hand before the window that
  // reads them.
  StoredPropertyGroup* const preferences = testing_support::TestPreferenceGroup();
  (void)preferences;
  auto window = std::make_unique<EmbedRecordingWindow>();
  EmbedEventLayer root(window.get());
  window->SetRootLayer(&root);
  int calls = 0;
  InvalidateCallback callback = [&](const TSRect&) {
    // Counted before the reset, because deleting the window may destroy the function object that
    // holds these captures. Nothing captured is used after the reset.
    ++calls;
    window.reset();
  };
  window->SetInvalidateCallback(&callback);
  // The window is deleted inside its own Render, so Render must not touch a member once the
  // callback has returned.
  window->Render();
  EXPECT_EQ(1, calls);
  EXPECT_EQ(nullptr, window);
  // The window's destructor lets go of its root layer, so the layer is left with null and not with
  // a dangling pointer.
  EXPECT_EQ(nullptr, root.GetWindow());
}

TEST(WindowEmbedSleep, EveryFullScreenWindowReturnsToTheEmbeddedMode) {
  StoredPropertyGroup* const preferences = testing_support::TestPreferenceGroup();
  (void)preferences;
  // Leaving full screen, this owner closes its window (it hears of the size
  // the window takes back).
  class ClosingOwner : public FakeWindowOwner {
   public:
    void OnWindowResized(const float size[2]) override {
      FakeWindowOwner::OnWindowResized(size);
      // Deletes the window in the middle of its own resize notice. The null check lets earlier
      // notices pass, before the test has handed the window over.
      if (window != nullptr) window->reset();
    }
    std::unique_ptr<EmbedRecordingWindow>* window = nullptr;
  };
  // Declared before the window so that it outlives it, as the window calls its owner while closing
  // down full screen.
  ClosingOwner owner;
  auto owned = std::make_unique<EmbedRecordingWindow>(&owner);
  owned->ToggleFullScreen();
  // In full screen this is just stored. It differs from 400 x 300, so leaving full screen has a
  // new size to announce, and that notice is what closes the window.
  owned->SetGeometry(TSRect{{0, 0}, {100, 100}}, TSRect{});
  // Set last, when the window is built and in full screen, so the owner cannot close it any
  // earlier.
  owner.window = &owned;
  EmbedRecordingWindow embedded;
  EmbedRecordingWindow full;
  full.ToggleFullScreen();
  full.SetGeometry(TSRect{{0, 0}, {320, 240}}, TSRect{});

  // One window disappears while the notice is being passed round. The others must still be
  // reached: the embedded one stays as it is, and the full-screen one returns and takes its stored
  // 320 x 240.
  EnginePlatform::Fallback()->NotifySystemWillSleep();
  EXPECT_EQ(nullptr, owned);
  EXPECT_EQ(Window::kModeEmbedded, embedded.GetWindowMode());
  EXPECT_FALSE(embedded.fullScreen);
  EXPECT_EQ(Window::kModeEmbedded, full.GetWindowMode());
  EXPECT_FALSE(full.IsFullScreen());
  EXPECT_EQ((TSSize{320, 240}), full.GetViewport().size);
}

TEST(EngineKeys, NativeKeyMessageKeepsTheKeyCode) {
  // The message is the key code times 256 plus the low byte of the character. The last row shows
  // both sides of that: 0x0100 loses its high byte and adds 0, while 0x1234 is kept whole, giving
  // 0x123400.
  const struct {
    uint32_t key_code;
    uint16_t character;
    uint32_t message;
  } cases[] = {{0, 'a', 0x61},
               {12, 'q', 0xC71},
               {123, 0xF702, 0x7B02},
               {0xFF, 0xFFFF, 0xFFFF},
               {0x1234, 0x0100, 0x123400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.character);
    EXPECT_EQ(c.message, NativeKeyMessage(c.key_code, c.character));
  }
}

TEST(EngineKeys, EmbedMaskToEngineFlags) {
  // The last row sets all five modifiers along with bits around them. The result is 1 + 2 + 4 + 8
  // + 16 = 31, so the other bits are ignored, and the five native bits add up to 0x1F00.
  const struct {
    unsigned mask;
    unsigned flags;
    uint16_t native;
  } cases[] = {{0, 0, 0},
               {kEmbedCapsLock, kModCapsLock, 0x400},
               {kEmbedShift, kModShift, 0x200},
               {kEmbedControl, kModControl, 0x1000},
               {kEmbedOption, kModOption, 0x800},
               {kEmbedCommand, kModCommand, 0x100},
               {0x1F0000 | 0xFFFF | 0x200000, 31, 0x1F00}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(c.flags, ModFlagsFromEmbedMask(c.mask));
    // The native bits are computed from the engine flags and not from the host's mask, so an error
    // in the first conversion would show up here as well.
    EXPECT_EQ(c.native, NativeModifiers(c.flags));
  }
}

}  // namespace
}  // namespace tesselo
