// The page cell's base: sizes, kind, the events it passes on while
// interactive, its one settled load state, and the factory that makes no
// cell until a build installs one.
#include "core/ui/html_media_cell.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/render/window_event.h"

namespace tesselo {
namespace {

// Stores the events the base passes on, so a test can count them. The using declarations make the
// two load state methods callable from the tests, which drive the state by hand without loading a
// page.
class HtmlTestCell : public HTMLMediaCell {
 public:
  HtmlTestCell(int width, int height) : HTMLMediaCell(u"http://page.test/", width, height) {}

  void SendEvent(const WindowEvent& event) override { sent.push_back(event); }
  using HTMLMediaCell::SetLoadState;
  using HTMLMediaCell::StartLoading;

  std::vector<WindowEvent> sent;
};

class HtmlLoadRecorder : public MediaCell::Listener {
 public:
  // Reads the state during the callback, so the list also shows that the cell had already changed
  // state when it told the listener.
  void OnMediaCellLoaded(MediaCell* cell) override { states.push_back(cell->GetLoadState()); }
  std::vector<MediaCell::LoadState> states;
};

TEST(HtmlMediaCellTest, SizesKindAndQueries) {
  struct Case {
    int width, height;
    float expectedW, expectedH;
  };
  // Width and height fall back separately: zero or a negative value gives 550 wide or 400 high,
  // and the other side keeps what was asked. So -3 by 300 becomes 550 by 300.
  const Case cases[] = {
      {0, 0, 550, 400}, {800, 0, 800, 400}, {-3, 300, 550, 300}, {1024, 768, 1024, 768}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    HtmlTestCell cell(c.width, c.height);
    EXPECT_EQ(cell.GetMediaSize(), (TSSize{c.expectedW, c.expectedH}));
    EXPECT_EQ(cell.GetMediaType(), 3);
    EXPECT_EQ(cell.GetUrl(), u"http://page.test/");
    EXPECT_EQ(cell.GetLoadState(), MediaCell::kLoaded);
    EXPECT_FALSE(cell.HasProgress());
    EXPECT_EQ(cell.GetBitmap(), nullptr);
    EXPECT_TRUE(cell.IsInteractive());
    EXPECT_NE(cell.GetFocusBehavior(), nullptr);
  }
}

TEST(HtmlMediaCellTest, EventsAreSentOnlyWhileInteractive) {
  for (const bool interactive : {true, false}) {
    SCOPED_TRACE(interactive ? "interactive" : "not interactive");
    HtmlTestCell cell(0, 0);
    cell.set_interactive(interactive);
    WindowEvent press;
    press.type = WindowEvent::kMouseButton;
    press.down = true;
    WindowEvent key;
    key.type = WindowEvent::kKey;
    key.character = 'a';
    // The three handlers that return a value report whether the cell took the event, which here
    // equals the interactive flag.
    EXPECT_EQ(cell.OnMouseDown(press), interactive);
    EXPECT_EQ(cell.OnKeyDown(key), interactive);
    EXPECT_EQ(cell.OnKeyUp(key), interactive);
    cell.OnMouseDrag(press);
    cell.OnMouseUp(press);
    cell.OnMouseMove(press);
    cell.OnMouseLeave();
    // The six are the press, key down, key up, drag, release and move; the leave is the seventh
    // call.
    EXPECT_EQ(cell.sent.size(), interactive ? 6u : 0u) << "the leave is not sent";
  }
}

TEST(HtmlMediaCellTest, ALoadSettlesOnceAndTellsTheListener) {
  HtmlTestCell cell(0, 0);
  HtmlLoadRecorder recorder;
  cell.set_listener(&recorder);
  // No load has been started yet, so this failure is ignored and the listener hears nothing.
  cell.SetLoadState(MediaCell::kFailed);
  EXPECT_EQ(cell.GetLoadState(), MediaCell::kLoaded) << "a base cell is loaded for good";
  cell.StartLoading();
  EXPECT_EQ(cell.GetLoadState(), MediaCell::kLoading);
  // Setting the loading state again while loading neither settles the cell nor notifies. The
  // failure that follows settles it, and the later loaded state comes too late to change the
  // result or to cause a second callback.
  cell.SetLoadState(MediaCell::kLoading);
  cell.SetLoadState(MediaCell::kFailed);
  cell.SetLoadState(MediaCell::kLoaded);
  EXPECT_EQ(cell.GetLoadState(), MediaCell::kFailed);
  EXPECT_EQ(recorder.states, (std::vector<MediaCell::LoadState>{MediaCell::kFailed}));
}

TEST(HtmlMediaCellTest, TheFallbackFactoryMakesNoCell) {
  // The factory itself is there even when nothing is installed; it is the cell that comes back
  // null, so callers have to check the result of Create.
  ASSERT_NE(HtmlMediaCellFactory::Get(), nullptr);
  EXPECT_EQ(HtmlMediaCellFactory::Get()->Create(u"http://page.test/", 100, 100), nullptr);
}

}  // namespace
}  // namespace tesselo
