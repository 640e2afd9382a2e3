// The Flash movie's cell: its sizes, the frame bitmap, the hit test on the
// frame's alpha, the events it passes to the movie and its one load state.
// A test subclass stands in for the bridge: it writes frames and records
// what SendEvent is given.
#include "core/ui/flash_media_cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/render/bitmap_buffer.h"
#include "core/render/focus_behavior.h"
#include "core/render/window_event.h"
#include "render/fake_window.h"
#include "render/pixel_scene.h"
#include "support/fake_window_owner.h"
#include "ui/fake_toolkit_owner.h"

namespace tesselo {
namespace {

class TestFlashCell : public FlashMediaCell {
 public:
  using FlashMediaCell::FlashMediaCell;

  void SendEvent(const WindowEvent& event) override { sent.push_back(event); }

  // A frame of w x h pixels: opaque where `opaque` says, transparent
  // elsewhere, put in place of the frame's pixels (its buffer's size then
  // is the frame's, whatever the movie's).
  void WriteFrame(uint32_t w, uint32_t h, bool (*opaque)(uint32_t x, uint32_t y)) {
    BitmapBufferPtr buffer = CreateBitmapBuffer(w, h);
    ASSERT_NE(buffer, nullptr);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        buffer->row(y)[x] = static_cast<int>(opaque(x, y) ? 0xFF204080u : 0x00FFFFFFu);
      }
    }
    frame_->SetPixels(buffer, false);
  }

  std::vector<WindowEvent> sent;
};

class LoadStateRecorder : public MediaCell::Listener {
 public:
  void OnMediaCellLoaded(MediaCell* cell) override { states.push_back(cell->GetLoadState()); }
  std::vector<MediaCell::LoadState> states;
};

// Both views of the wall controller: the window's owner and the toolkit's.
class Owner : public testing_support::FakeWindowOwner, public testing_support::FakeToolkitOwner {};

// The root takes part in focus traversal as a container, so the cell can
// take the focus.
class ContainerRoot : public Layer2D {
 public:
  explicit ContainerRoot(FocusMgr* manager) : container(manager, this) {}
  FocusBehavior* GetFocusBehavior() override { return &container; }
  ContainerFocusBehavior container;
};

// A 550 x 400 movie shown at 275 x 200 at window pixel (40, 30) of a
// recording window.
class FlashMediaCellTest : public ::testing::Test {
 protected:
  FlashMediaCellTest() {
    owner_.manager.SetWindow(&window_);
    window_.SetViewportSize({400, 300});
    testing_support::MakePixelRoot(&root_, window_);
    window_.SetRootLayer(&root_);
    cell_ = std::make_unique<TestFlashCell>(u"http://movies.test/m.swf", 550, 400, true);
    cell_->SetFrame(TSRect{{40, 30}, {275, 200}});
    root_.AddChild(cell_.get());
  }
  ~FlashMediaCellTest() override {
    cell_.reset();
    window_.SetRootLayer(nullptr);
    owner_.manager.SetWindow(nullptr);
  }

  static WindowEvent Event(int type, int button = 0, uint16_t key = 0) {
    WindowEvent event;
    event.type = type;
    event.button = button;
    event.down = true;
    event.character = key;
    return event;
  }

  Owner owner_;
  RecordingWindow window_{&owner_};
  ContainerRoot root_{&owner_.manager};
  std::unique_ptr<TestFlashCell> cell_;
};

TEST(FlashMediaCellSizes, ZeroSidesTakeTheDefaultMovieSize) {
  struct Case {
    int w;
    int h;
    TSSize movie;
  };
  const Case cases[] = {{0, 0, {550, 400}},
                        {0, 300, {550, 300}},
                        {320, 0, {320, 400}},
                        {-5, -1, {550, 400}},
                        {640, 360, {640, 360}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    TestFlashCell cell(u"http://movies.test/m.swf", c.w, c.h, false);
    EXPECT_EQ(cell.GetMediaSize(), c.movie);
    ASSERT_NE(cell.GetBitmap(), nullptr);
    EXPECT_EQ(cell.GetBitmap()->size(), c.movie);
    EXPECT_EQ(cell.GetBitmap()->flags(), static_cast<uint32_t>(Bitmap::kBitmapKeepPixels));
    EXPECT_EQ(cell.GetMediaType(), MediaCell::kMediaFlash);
    EXPECT_TRUE(cell.IsInteractive());
    EXPECT_EQ(cell.GetLoadState(), MediaCell::kLoading);
    EXPECT_EQ(cell.GetUrl(), u"http://movies.test/m.swf");
  }
}

TEST_F(FlashMediaCellTest, NothingIsHitBeforeTheFirstFrame) {
  for (const TSPoint p : {TSPoint{0, 0}, TSPoint{137, 100}, TSPoint{274, 199}}) {
    EXPECT_FALSE(cell_->ContainsPoint(p));
  }
}

// The left half of the movie opaque, the right half transparent.
bool LeftHalf(uint32_t x, uint32_t) { return x < 275; }

TEST_F(FlashMediaCellTest, TransparentPixelsLetTheMouseThrough) {
  cell_->WriteFrame(550, 400, &LeftHalf);
  struct Case {
    TSPoint local;
    bool hit;
  };
  const Case cases[] = {
      {{10, 10}, true},  {{130, 190}, true}, {{140, 10}, false}, {{274, 199}, false},
      {{-1, 10}, false}, {{275, 10}, false}, {{10, 200}, false}, {{NAN, 10}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.local.x << ", " << c.local.y);
    EXPECT_EQ(cell_->ContainsPoint(c.local), c.hit);
  }
}

bool Everywhere(uint32_t, uint32_t) { return true; }

TEST_F(FlashMediaCellTest, AFrameSmallerThanTheMovieIsNeverReadOutside) {
  // Another process filled a buffer of 100 x 80 for the 550 x 400 movie:
  // points beyond it are no hit (ASan catches any read past it).
  cell_->WriteFrame(100, 80, &Everywhere);
  EXPECT_TRUE(cell_->ContainsPoint(TSPoint{10, 10}));
  EXPECT_FALSE(cell_->ContainsPoint(TSPoint{60, 10}));
  EXPECT_FALSE(cell_->ContainsPoint(TSPoint{10, 60}));
  EXPECT_FALSE(cell_->ContainsPoint(TSPoint{274, 199}));
  // A larger one is read only where the movie lies.
  cell_->WriteFrame(800, 600, &Everywhere);
  EXPECT_TRUE(cell_->ContainsPoint(TSPoint{274, 199}));
  EXPECT_FALSE(cell_->ContainsPoint(TSPoint{275, 199}));
}

TEST_F(FlashMediaCellTest, WindowPointsMapToMoviePixels) {
  const TSPoint movie = cell_->ToMoviePoint(cell_->LocalToWindow(TSPoint{100, 50}));
  EXPECT_NEAR(movie.x, 200.0f, 1e-3f);
  EXPECT_NEAR(movie.y, 100.0f, 1e-3f);
  // Without an area the local point comes back unchanged.
  cell_->SetBounds(TSRect{{0, 0}, {0, 200}});
  const TSPoint local = cell_->ToMoviePoint(cell_->LocalToWindow(TSPoint{10, 20}));
  EXPECT_NEAR(local.x, 10.0f, 1e-3f);
  EXPECT_NEAR(local.y, 20.0f, 1e-3f);
}

TEST_F(FlashMediaCellTest, MouseEventsReachTheMovieButTheSecondaryButton) {
  EXPECT_TRUE(cell_->OnMouseDown(Event(WindowEvent::kMouseButton, 1)));
  // The press took the focus (a focus-gained event) but was not sent.
  ASSERT_EQ(cell_->sent.size(), 1u);
  EXPECT_EQ(cell_->sent[0].type, WindowEvent::kFocusGained);
  EXPECT_EQ(int{cell_->sent[0].nativeEvent.what}, int{window_.MakeFocusNativeEvent().what});
  EXPECT_EQ(window_.GetState().focus, cell_.get());
  cell_->OnMouseUp(Event(WindowEvent::kMouseButton, 1));
  EXPECT_EQ(cell_->sent.size(), 1u);

  cell_->sent.clear();
  EXPECT_TRUE(cell_->OnMouseDown(Event(WindowEvent::kMouseButton, 0)));
  cell_->OnMouseDrag(Event(WindowEvent::kMouseMove));
  cell_->OnMouseUp(Event(WindowEvent::kMouseButton, 0));
  cell_->OnMouseMove(Event(WindowEvent::kMouseMove));
  cell_->OnMouseLeave();
  ASSERT_EQ(cell_->sent.size(), 5u);
  const WindowEvent& leave = cell_->sent[4];
  EXPECT_EQ(leave.type, WindowEvent::kMouseMove);
  EXPECT_EQ(leave.location, (TSPoint{-1, -1}));
  EXPECT_EQ(leave.modFlags, 0u);
  // The record is packed: its fields are copied out before comparing.
  EXPECT_EQ(uint32_t{leave.nativeEvent.message}, uint32_t{window_.MakeIdleNativeEvent().message});
  // The wheel keeps the layer's behaviour: nothing reaches the movie.
  WindowEvent wheel = Event(WindowEvent::kScrollWheel);
  wheel.delta = TSPoint{0, 3};
  cell_->OnScrollWheel(wheel);
  EXPECT_EQ(cell_->sent.size(), 5u);

  cell_->ResignFocus();
  EXPECT_EQ(cell_->sent.back().type, WindowEvent::kFocusLost);
  EXPECT_EQ(int{cell_->sent.back().nativeEvent.what}, int{window_.MakeBlurNativeEvent().what});
}

TEST_F(FlashMediaCellTest, KeysAreSentAndNavigationKeysGoOnOutsideInteractiveMode) {
  struct Case {
    uint16_t key;
    bool interactive;
    bool handled;
  };
  const Case cases[] = {{u'a', false, true}, {kKeyEscape, false, false}, {kKeyUp, false, false},
                        {u'a', true, true},  {kKeyEscape, true, true},   {kKeyTab, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << (c.interactive ? " interactive" : ""));
    owner_.mode->SetInteractive(c.interactive);
    cell_->sent.clear();
    EXPECT_EQ(cell_->OnKeyDown(Event(WindowEvent::kKey, 0, c.key)), c.handled);
    EXPECT_EQ(cell_->OnKeyUp(Event(WindowEvent::kKey, 0, c.key)), c.handled);
    ASSERT_EQ(cell_->sent.size(), 2u);
    EXPECT_EQ(cell_->sent[0].character, c.key);
  }
}

TEST_F(FlashMediaCellTest, TheLoadStateIsHeardOnce) {
  LoadStateRecorder listener;
  cell_->set_listener(&listener);
  cell_->SetLoadState(MediaCell::kLoading);
  EXPECT_TRUE(listener.states.empty());
  cell_->SetLoadState(MediaCell::kFailed);
  cell_->SetLoadState(MediaCell::kLoaded);
  EXPECT_EQ(listener.states, std::vector<MediaCell::LoadState>{MediaCell::kFailed});
  EXPECT_EQ(cell_->GetLoadState(), MediaCell::kFailed);
  // Teardown calls no listener.
  cell_.reset();
  EXPECT_EQ(listener.states.size(), 1u);
}

}  // namespace
}  // namespace tesselo
