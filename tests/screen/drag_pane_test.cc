// The drag pane of a wall window: destinations told as the mouse moves, the
// drop on release, the picture following the mouse and fading in, drags
// replaced and destinations destroyed mid-drag.
#include "core/ui/screen/drag_pane.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/ui/screen/hud_layer.h"
#include "screen/recording_screen_fixture.h"

namespace tesselo {
namespace {

using testing_support::RecordingScreenTest;

using Log = std::vector<std::string>;

// A destination that writes each call as "<name> <call>". Without its own
// enter, entering goes through the interface's default (an "over").
class Target : public Layer2D, public DragDestination {
 public:
  Target(std::string name, Log* log, bool own_enter = false)
      : name_(std::move(name)), log_(log), ownEnter_(own_enter) {}

  int OnDragEnter(const DragInfo& info) override {
    if (!ownEnter_) return DragDestination::OnDragEnter(info);
    log_->push_back(name_ + " enter");
    return 3;
  }
  int OnDragOver(const DragInfo&) override {
    log_->push_back(name_ + " over");
    return 3;
  }
  void OnDragLeave(const DragInfo&) override {
    log_->push_back(name_ + " leave");
    if (onLeave) onLeave();
  }
  int OnDrop(const DragInfo&) override {
    log_->push_back(name_ + " drop");
    return 1;
  }

  std::function<void()> onLeave;

 private:
  std::string name_;
  Log* log_;
  bool ownEnter_;
};

// Writes the pane's events, with the drag's number, to the same log.
class EventLog : public sigslot::has_slots<> {
 public:
  explicit EventLog(Log* log) : log_(log) {}
  void OnEvent(const DragInfo& info, DragPane::Event event) {
    const int* number = info.Find<int>("test.number");
    log_->push_back(std::string(event == DragPane::kDragStarted ? "started " : "dropped ") +
                    (number != nullptr ? std::to_string(*number) : "?"));
  }

 private:
  Log* log_;
};

// Destinations a (plain enter, with a child that takes no drops) and b (its
// own enter) side by side in the HUD, in window pixels.
class DragPaneTest : public RecordingScreenTest {
 protected:
  void SetUp() override {
    RecordingScreenTest::SetUp();
    pane_ = &main_->drag_pane();
    pane_->dragEvent_.connect(&events_, &EventLog::OnEvent);
    a_->SetFrame(TSRect{{100, 100}, {200, 200}});
    b_->SetFrame(TSRect{{300, 100}, {200, 200}});
    child_.SetFrame(TSRect{{10, 10}, {50, 50}});
    a_->AddChild(&child_);
    main_->hud().AddChild(a_.get());
    main_->hud().AddChild(b_.get());
  }
  void TearDown() override {
    a_.reset();
    b_.reset();
    RecordingScreenTest::TearDown();
  }

  // Drag number n of a picture (one the pane owns from then on).
  void BeginDrag(int n) {
    DragInfo info;
    info.payloads["test.number"] = n;
    controller_->BeginDrag(DragImageLayer::Create(Bitmap::CreateBlank({8, 8}, 0)), info);
  }
  // The mouse to window pixel (x, y), then one frame; the calls it made.
  Log MoveAndStep(float x, float y) {
    window_->DispatchMouseMove(Camera(x, y), 0);
    return StepLog();
  }
  Log StepLog() {
    log_.clear();
    Step(0.0);
    return log_;
  }
  Log Release() {
    log_.clear();
    const TSPoint at = window_->GetState().mouseLoc;
    window_->DispatchMouseButton(0, false, 1, at, 0);
    return log_;
  }
  void ExpectIdle() {
    EXPECT_FALSE(pane_->IsDragging());
    EXPECT_TRUE(pane_->IsHidden());
    EXPECT_EQ(pane_->drag_image(), nullptr);
    EXPECT_EQ(pane_->drop_target(), nullptr);
    EXPECT_TRUE(pane_->GetChildren().empty());
  }

  Log log_;
  EventLog events_{&log_};
  DragPane* pane_ = nullptr;
  std::unique_ptr<Target> a_ = std::make_unique<Target>("a", &log_);
  std::unique_ptr<Target> b_ = std::make_unique<Target>("b", &log_, true);
  Layer2D child_;
};

TEST_F(DragPaneTest, DestinationsAreToldAsTheMouseMoves) {
  EXPECT_TRUE(pane_->IsHidden());
  BeginDrag(1);
  EXPECT_EQ(log_, (Log{"started 1"}));
  EXPECT_FALSE(pane_->IsHidden());
  EXPECT_EQ(window_->GetState().active, pane_);

  // a's enter is the default one, which is its over.
  EXPECT_EQ(MoveAndStep(200, 200), (Log{"a over"}));
  EXPECT_EQ(pane_->drop_target(), a_.get());
  EXPECT_EQ(StepLog(), (Log{"a over"}));
  // Straight from a onto b: both in the same frame.
  EXPECT_EQ(MoveAndStep(400, 200), (Log{"a leave", "b enter"}));
  EXPECT_EQ(StepLog(), (Log{"b over"}));
  // a's child takes no drops: a does.
  EXPECT_EQ(MoveAndStep(120, 120), (Log{"b leave", "a over"}));
  EXPECT_EQ(MoveAndStep(800, 500), (Log{"a leave"}));
  EXPECT_EQ(pane_->drop_target(), nullptr);
  EXPECT_EQ(StepLog(), Log{});
}

TEST_F(DragPaneTest, AReleaseDeliversTheDropAndEndsTheDrag) {
  struct Case {
    const char* name;
    float x;
    Log calls;
  };
  const Case cases[] = {
      {"over a", 200, {"a drop", "dropped 1"}},
      {"over nothing", 800, {"dropped 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BeginDrag(1);
    MoveAndStep(c.x, 200);
    EXPECT_EQ(Release(), c.calls);
    ExpectIdle();
    EXPECT_EQ(window_->GetState().active, nullptr);
    // Nothing more once it ended.
    EXPECT_EQ(StepLog(), Log{});
    EXPECT_EQ(Release(), Log{});
  }
}

TEST_F(DragPaneTest, ThePictureFollowsTheMouseAndFadesInToThreeQuarters) {
  BeginDrag(1);
  Layer2D* image = pane_->drag_image();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetParent(), pane_);
  MoveAndStep(640, 360);
  // In window pixels, whatever the window's size (within a tenth of one).
  EXPECT_NEAR(image->GetPosition().x, 640.0f, 0.1f);
  EXPECT_NEAR(image->GetPosition().y, 360.0f, 0.1f);
  EXPECT_EQ(image->GetOpacity(), 0.0f);

  window_->Render();
  Step(0.25);
  EXPECT_NEAR(image->GetOpacity(), 0.375f, 0.01f);
  EXPECT_TRUE(window_->NeedsRedraw());
  Step(0.25);
  EXPECT_EQ(image->GetOpacity(), 0.75f);
  Step(2.0);
  EXPECT_EQ(image->GetOpacity(), 0.75f);

  Resize(800, 400);
  MoveAndStep(100, 50);
  EXPECT_NEAR(image->GetPosition().x, 100.0f, 0.1f);
  EXPECT_NEAR(image->GetPosition().y, 50.0f, 0.1f);
  Release();
}

TEST_F(DragPaneTest, ANewDragReplacesTheOldOneSilently) {
  BeginDrag(1);
  EXPECT_EQ(MoveAndStep(200, 200), (Log{"a over"}));
  log_.clear();
  BeginDrag(2);
  // Neither a leave for the old target nor an event for the old drag.
  EXPECT_EQ(log_, (Log{"started 2"}));
  EXPECT_EQ(pane_->drop_target(), nullptr);
  EXPECT_EQ(pane_->GetChildren().size(), 1u);
  EXPECT_EQ(*pane_->drag_info().Find<int>("test.number"), 2);
  // The new drag finds a afresh.
  EXPECT_EQ(StepLog(), (Log{"a over"}));
  EXPECT_EQ(Release(), (Log{"a drop", "dropped 2"}));

  // A cancel is silent too.
  BeginDrag(3);
  MoveAndStep(400, 200);
  log_.clear();
  pane_->Cancel();
  EXPECT_EQ(log_, Log{});
  ExpectIdle();
}

TEST_F(DragPaneTest, ADestinationDestroyedMidDragIsNotCalled) {
  BeginDrag(1);
  EXPECT_EQ(MoveAndStep(200, 200), (Log{"a over"}));
  a_.reset();
  EXPECT_EQ(pane_->drop_target(), nullptr);
  EXPECT_EQ(StepLog(), Log{});
  // No leave for the destroyed one.
  EXPECT_EQ(MoveAndStep(400, 200), (Log{"b enter"}));
  b_.reset();
  EXPECT_EQ(Release(), (Log{"dropped 1"}));
  ExpectIdle();
}

TEST_F(DragPaneTest, ADestinationDestroyedByAnotherOnesCallIsNotCalled) {
  BeginDrag(1);
  MoveAndStep(200, 200);
  // Leaving a closes b, which the mouse has just reached.
  a_->onLeave = [this] { b_.reset(); };
  EXPECT_EQ(MoveAndStep(400, 200), (Log{"a leave"}));
  EXPECT_EQ(pane_->drop_target(), nullptr);
  // Leaving ends the drag: the new target is not entered.
  b_ = std::make_unique<Target>("b", &log_, true);
  b_->SetFrame(TSRect{{300, 100}, {200, 200}});
  main_->hud().AddChild(b_.get());
  MoveAndStep(200, 200);
  a_->onLeave = [this] { pane_->Cancel(); };
  EXPECT_EQ(MoveAndStep(400, 200), (Log{"a leave"}));
  ExpectIdle();
}

}  // namespace
}  // namespace tesselo
