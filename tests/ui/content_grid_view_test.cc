// The attachment grid: columns and spacing, its height, pictures fading in
// over the placeholder, drags out of the grid and the remove button.
#include "core/ui/content_grid_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/render/window.h"
#include "core/ui/drag_destination.h"
#include "render/image_server_fixture.h"
#include "ui/fake_toolkit_owner.h"
#include "ui/toolkit_fixture.h"

namespace tesselo {
namespace {

// The toolkit owner, recording the drags it is asked to begin.
class DragRecordingOwner : public testing_support::FakeToolkitOwner {
 public:
  void BeginDrag(std::unique_ptr<DragImageLayer> image, DragInfo info) override {
    drags.push_back(info.GetContentItem());
    images.push_back(image ? image->image() : nullptr);
  }
  std::shared_ptr<ContentItem> GetFirstSelectedItem() const override { return selected; }

  std::vector<ContentItemPtr> drags;
  std::vector<BitmapPtr> images;
  ContentItemPtr selected;
};

class RecordingGridListener : public ContentGridView::Listener {
 public:
  void OnGridLayout(ContentGridView* view) override { ++layouts; }
  void OnItemClicked(ContentGridView* view, const ContentItemPtr& item) override {
    clicked.push_back(item);
  }
  int layouts = 0;
  std::vector<ContentItemPtr> clicked;
};

class ContentGridTest : public ImageServerTest, protected testing_support::PixelWindowDriver {
 protected:
  void TearDown() override {
    for (auto& grid : grids_) grid->RemoveFromParent();
    grids_.clear();
    ImageServerTest::TearDown();
  }

  // An item whose one thumbnail is the server's `path`; no thumbnail for an
  // empty path.
  ContentItemPtr Item(const std::string& path) {
    auto item = std::make_shared<ContentItem>(std::weak_ptr<ContentFeed>());
    item->guid_ = Utf8ToUtf16("item" + std::to_string(++items_));
    if (!path.empty()) item->thumbnails_.push_back(MediaResource{Url(path), u"", u"", -1, -1});
    return item;
  }

  // A grid in the window, `width` wide, its cells 67 by 55.
  ContentGridView* Grid(float width, bool editable = true) {
    grids_.push_back(std::make_unique<ContentGridView>(editable, &owner_));
    ContentGridView* grid = grids_.back().get();
    grid->SetCellSize(67, 55);
    grid->set_listener(&listener_);
    grid->SetFrame(TSRect{{0, 0}, {width, 300}});
    root_.AddChild(grid);
    return grid;
  }

  // A drag of (dx, dy) window pixels from the press.
  WindowEvent Drag(float dx, float dy) const {
    WindowEvent event;
    event.type = WindowEvent::kMouseMove;
    const float ratio = window_.GetState().devicePixelRatio;
    event.dragDelta = TSPoint{dx / ratio, dy / ratio};
    return event;
  }

  testing_support::FakeAtlas atlas_;
  DragRecordingOwner owner_;
  RecordingGridListener listener_;
  std::vector<std::unique_ptr<ContentGridView>> grids_;
  int items_ = 0;
};

TEST_F(ContentGridTest, ColumnsSpacingAndHeight) {
  struct Case {
    const char* name;
    float width;
    int cells;
    std::vector<TSPoint> origins;
    float height;
  };
  const Case kCases[] = {
      // 300 / 77: three columns; (300 - 201) / 4 between and around them.
      {"three cells", 300, 3, {{24.75f, 10}, {116.5f, 10}, {208.25f, 10}}, 65},
      {"two cells keep 10 apart", 300, 2, {{10, 10}, {87, 10}}, 65},
      {"four cells wrap", 300, 4, {{24.75f, 10}, {116.5f, 10}, {208.25f, 10}, {24.75f, 75}}, 130},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ContentGridView* grid = Grid(c.width);
    for (int i = 0; i < c.cells; ++i) ASSERT_TRUE(grid->AddItem(Item("/jpeg/8")));
    const int layouts = listener_.layouts;
    Advance(0.0);
    EXPECT_EQ(listener_.layouts, layouts + 1);
    ASSERT_EQ(grid->cells().size(), c.origins.size());
    for (size_t i = 0; i < c.origins.size(); ++i) {
      EXPECT_EQ(grid->cells()[i]->GetFrame(), (TSRect{c.origins[i], {67, 55}})) << i;
    }
    EXPECT_EQ(grid->GetSize(), (TSSize{0, c.height}));
  }
}

TEST_F(ContentGridTest, TooNarrowPlacesNothing) {
  ContentGridView* grid = Grid(76);
  ASSERT_TRUE(grid->AddItem(Item("/jpeg/8")));
  Advance(0.0);
  EXPECT_EQ(listener_.layouts, 0);
  EXPECT_EQ(grid->cells()[0]->GetFrame(), TSRect());
  EXPECT_EQ(grid->GetSize(), (TSSize{0, 0}));
  // One more unit makes the first column.
  grid->SetFrame(TSRect{{0, 0}, {77, 300}});
  Advance(0.0);
  EXPECT_EQ(listener_.layouts, 1);
  // As many cells as columns: spaced evenly.
  EXPECT_EQ(grid->cells()[0]->GetFrame(), (TSRect{{5, 10}, {67, 55}}));
}

TEST_F(ContentGridTest, ItemsWithoutThumbnailsAreNotAdded) {
  ContentGridView* grid = Grid(300);
  EXPECT_FALSE(grid->AddItem(Item("")));
  EXPECT_FALSE(grid->AddItem(nullptr));
  EXPECT_TRUE(grid->cells().empty());
  // A picture that fails later keeps its cell, showing the placeholder.
  ASSERT_TRUE(grid->AddItem(Item("/garbage")));
  ContentGridCell* cell = grid->cells()[0].get();
  ASSERT_TRUE(RunUntil([cell] { return cell->loader().state() == ImageLoaderBase::kLoaderFailed; }));
  EXPECT_EQ(grid->cells().size(), 1u);
  EXPECT_EQ(cell->GetFadeLevel(), 0.0f);
  EXPECT_EQ(cell->GetImageRect(), TSRect());
}

TEST_F(ContentGridTest, CachedPictureShowsAtOnceLateOneFadesIn) {
  ContentGridView* grid = Grid(300);
  ASSERT_TRUE(grid->AddItem(Item("/jpeg/64")));
  ContentGridCell* late = grid->cells()[0].get();
  Advance(0.0);
  Draw();
  EXPECT_TRUE(late->drawn_once());
  EXPECT_EQ(late->GetFadeLevel(), 0.0f);
  ASSERT_TRUE(RunUntil([late] { return late->loader().state() == ImageLoaderBase::kLoaderLoaded; }));
  // Drawn before it arrived: it fades in over 0.2 s.
  EXPECT_TRUE(late->IsFading());
  Advance(0.1);
  EXPECT_GT(late->GetFadeLevel(), 0.0f);
  EXPECT_LT(late->GetFadeLevel(), 1.0f);
  Advance(0.11);
  EXPECT_EQ(late->GetFadeLevel(), 1.0f);
  // Square picture fitted into 67 by 55 and centred.
  EXPECT_EQ(late->GetImageRect(), (TSRect{{6, 0}, {55, 55}}));

  // The same picture again is in the cache: full opacity before any frame.
  ASSERT_TRUE(grid->AddItem(Item("/jpeg/64")));
  ContentGridCell* cached = grid->cells()[1].get();
  EXPECT_FALSE(cached->drawn_once());
  EXPECT_FALSE(cached->IsFading());
  EXPECT_EQ(cached->GetFadeLevel(), 1.0f);
}

TEST_F(ContentGridTest, SidewaysDragOfMoreThanNinePixelsTakesTheCellOut) {
  struct Case {
    const char* name;
    float dx;
    float dy;
    bool starts;
  };
  const Case kCases[] = {
      {"9 pixels", 9, 0, false},       {"10 pixels", 10, 0, true},
      {"10 pixels left", -10, 3, true}, {"vertical only", 0, 80, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    owner_.drags.clear();
    ContentGridView* grid = Grid(300);
    ContentItemPtr item = Item("/jpeg/16");
    ASSERT_TRUE(grid->AddItem(item));
    Advance(0.0);
    ContentGridCell* cell = grid->cells()[0].get();
    // Pressed through the window, so that the cell is the window's active
    // layer while it leaves.
    const TSRect frame = cell->GetFrame();
    Press(frame.origin.x + 20, frame.origin.y + 20);
    ASSERT_EQ(window_.GetState().active, cell);
    cell->OnMouseDrag(Drag(c.dx, c.dy));
    if (!c.starts) {
      EXPECT_TRUE(owner_.drags.empty());
      EXPECT_EQ(grid->cells().size(), 1u);
      Release(frame.origin.x, frame.origin.y);
      continue;
    }
    EXPECT_EQ(owner_.drags, std::vector<ContentItemPtr>{item});
    // Still alive when its handler returns; further moves start nothing.
    cell->OnMouseDrag(Drag(c.dx * 2, c.dy));
    EXPECT_EQ(owner_.drags.size(), 1u);
    loop_.RunOnce(0.0);
    EXPECT_TRUE(grid->cells().empty());
    EXPECT_EQ(window_.GetState().active, nullptr);
    // The window goes on without the cell.
    MoveTo(frame.origin.x + 60, frame.origin.y);
    Release(frame.origin.x + 60, frame.origin.y);
    EXPECT_TRUE(grid->GetItems().empty());
  }
}

TEST_F(ContentGridTest, ReadOnlyGridKeepsDraggedCellsAndHasNoRemoveButton) {
  ContentGridView* grid = Grid(300, false);
  ContentItemPtr item = Item("/jpeg/16");
  ASSERT_TRUE(grid->AddItem(item));
  ContentGridCell* cell = grid->cells()[0].get();
  EXPECT_EQ(cell->remove_button(), nullptr);
  cell->OnMouseDrag(Drag(30, 0));
  loop_.RunOnce(0.0);
  EXPECT_EQ(owner_.drags, std::vector<ContentItemPtr>{item});
  EXPECT_EQ(grid->GetItems(), std::vector<ContentItemPtr>{item});
}

TEST_F(ContentGridTest, RemoveButtonLogsOnceAndRemovesAfterTheClick) {
  ContentGridView* grid = Grid(300);
  ContentItemPtr keep = Item("/jpeg/16");
  ASSERT_TRUE(grid->AddItem(Item("/jpeg/16")));
  ASSERT_TRUE(grid->AddItem(keep));
  Advance(0.0);
  ContentGridCell* cell = grid->cells()[0].get();
  ASSERT_NE(cell->remove_button(), nullptr);
  // Shown only while the mouse is over the cell.
  EXPECT_TRUE(cell->remove_button()->IsHidden());
  const TSRect frame = cell->GetFrame();
  MoveTo(frame.origin.x + 30, frame.origin.y + 30);
  Advance(0.0);
  EXPECT_FALSE(cell->remove_button()->IsHidden());

  cell->remove_button()->Click(true);
  EXPECT_EQ(owner_.log->ButtonNames(),
            std::vector<std::string>{"kButtonMessagePopupRemoveMedia"});
  EXPECT_EQ(grid->cells().size(), 2u);
  loop_.RunOnce(0.0);
  EXPECT_EQ(grid->GetItems(), std::vector<ContentItemPtr>{keep});
  EXPECT_EQ(owner_.log->ButtonNames().size(), 1u);
  Advance(0.0);
  EXPECT_EQ(grid->cells()[0]->GetFrame().origin, (TSPoint{10, 10}));
}

TEST_F(ContentGridTest, PressTellsTheListener) {
  ContentGridView* grid = Grid(300);
  ContentItemPtr item = Item("/jpeg/16");
  ASSERT_TRUE(grid->AddItem(item));
  Advance(0.0);
  const TSRect frame = grid->cells()[0]->GetFrame();
  Press(frame.origin.x + 5, frame.origin.y + 5);
  Release(frame.origin.x + 5, frame.origin.y + 5);
  EXPECT_EQ(listener_.clicked, std::vector<ContentItemPtr>{item});
  // A grid destroyed with a removal pending is not touched by it.
  grid->cells()[0]->OnRemoveClicked();
  grids_.back()->RemoveFromParent();
  grids_.clear();
  loop_.RunOnce(0.0);
}

}  // namespace
}  // namespace tesselo
