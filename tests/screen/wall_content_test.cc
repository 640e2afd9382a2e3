// The wall's cells from its feed: ad columns from a fake ad request, cells
// kept across feed updates, a new feed sliding in, and feeds that repeat or
// lose items.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/render/bitmap.h"
#include "core/ui/screen/ad_request.h"
#include "core/ui/screen/fargrove_feed_config.h"
#include "core/ui/screen/feed_controller.h"
#include "screen/wall_test_support.h"
#include "support/service_config.h"

namespace tesselo {
namespace {

using testing_support::WallTest;
using testing_support::WallTestFeed;
using Placement = ClientConfig_FeedConfig_AdPlacement;

// Hands out the columns it was given; records what the wall asks.
class FakeAdRequest : public AdRequest {
 public:
  // The pointer is kept raw, and Arrive calls through it without a null check, so a test may call
  // Arrive only after the wall has set itself as the listener.
  void SetListener(Listener* listener) override { listener_ = listener; }
  // Only the count is noted. Nothing is delivered until the test pushes columns and calls Arrive.
  void RequestAds(int count) override { requested.push_back(count); }
  int GetAvailableColumns() const override { return static_cast<int>(columns.size()); }
  bool IsExhausted() const override { return exhausted; }
  // Columns are handed out front first, so they reach the wall in the order they were made. With
  // none left the result is false and the caller's vector keeps what it held.
  bool TakeColumn(std::vector<ContentItemPtr>* column) override {
    if (columns.empty()) return false;
    *column = columns.front();
    columns.pop_front();
    return true;
  }
  // The request deletes itself, so the count goes to an integer outside the object. After this
  // call any pointer to the request, such as the maker's last, dangles.
  void Destroy() override {
    if (destroyed != nullptr) ++*destroyed;
    delete this;
  }
  void Arrive() { listener_->OnAdsAvailable(this); }

  std::deque<std::vector<ContentItemPtr>> columns;
  std::vector<int> requested;
  bool exhausted = false;
  int* destroyed = nullptr;

 private:
  Listener* listener_ = nullptr;
};

class FakeAdMaker : public AdRequestMaker {
 public:
  // Builds columnsToGive full columns of `rows` ads each before the wall asks for any. The ads
  // start with an empty feed pointer, so whatever ties them to a feed must come from the wall.
  AdRequest* Create(const ContentFeedPtr&, const Placement&, int rows) override {
    auto* request = new FakeAdRequest;
    request->destroyed = &destroyed;
    request->exhausted = exhausted;
    for (int c = 0; c < columnsToGive; ++c) {
      std::vector<ContentItemPtr> column;
      for (int r = 0; r < rows; ++r) {
        auto ad = std::make_shared<ContentItem>(std::weak_ptr<ContentFeed>());
        // The counter runs on across requests, so no guid repeats within one maker: ten columns of
        // two use ad0 to ad19, and the next request starts at ad20.
        ad->guid_ = u"ad" + Utf8ToUtf16(std::to_string(nextAd_++));
        ad->kind_ = 1;
        column.push_back(ad);
      }
      request->columns.push_back(column);
    }
    last = request;
    ++made;
    return request;
  }
  int columnsToGive = 0;
  // With no columns and this true, a request says that no ads will ever come, and the wall shows
  // feed items at once. A test that wants the wall to wait must set it to false.
  bool exhausted = true;
  int made = 0;
  int destroyed = 0;
  FakeAdRequest* last = nullptr;

 private:
  int nextAd_ = 0;
};

class WallContentTest : public WallTest {
 protected:
  void TearDown() override {
    WallTest::TearDown();
    // The loaded record lives outside the fixture, so it is reset here to keep one test's
    // placement from reaching the next test.
    testing_support::ResetServiceConfig();
  }
  // Every feed shown from now on draws this placement (its one alternative
  // covers every draw).
  void SetPlacement(Placement::PlacementMode mode, int spacing, std::vector<int> rows = {},
                    int margin = 0) {
    ClientConfig record;
    ClientConfig_FeedConfig* entry = record.add_feed_config();
    entry->set_feed_uri_regex(".*");
    Placement* placement = entry->add_ad_placement();
    placement->set_percent(100.0f);
    placement->set_placement_mode(mode);
    placement->set_column_spacing(spacing);
    for (int row : rows) placement->add_rows(row);
    placement->set_ad_column_margin_pixels(margin);
    // ASSERT_TRUE leaves only this helper. If loading fails, the test is marked as failed but its
    // body still runs on.
    ASSERT_TRUE(testing_support::LoadServiceConfig(record));
  }
  // The feed becomes the controller's (and so the wall's) feed.
  std::shared_ptr<WallTestFeed> Show(int count) {
    auto feed = MakeTestFeed(std::vector<int>(count, 0));
    feed->SetCompleteRange();
    feeds_->SetFeed(feed);
    // The step takes no time, and the tests read the cells right after it. A slide that has just
    // begun is therefore seen at its starting offset.
    Step(0.0);
    return feed;
  }
  // "f" for a feed item, "A" for an ad, by cell.
  std::string Kinds() const {
    std::string out;
    // Kind 1 is what FakeAdMaker gives its ads; the feeds made by Show hold only kind 0.
    for (const auto& cell : wall_->cells()) out += cell->item()->kind_ == 1 ? 'A' : 'f';
    return out;
  }

  FakeAdMaker maker_;
  // Declared after maker_, so it is installed once the maker exists and removed before the maker
  // is destroyed. Swapping the two members would break that order.
  AdRequestMaker::ScopedInstall installMaker_{&maker_};
};

TEST_F(WallContentTest, AdColumnsComeEveryThirdColumnFourFeedItemsApart) {
  ASSERT_EQ(wall_->GetRows(), 2);
  SetPlacement(Placement::kAllRows, 3);
  maker_.columnsToGive = 10;
  maker_.exhausted = false;
  auto feed = Show(20);
  ASSERT_EQ(maker_.made, 1);
  // With two rows and every third column for ads, two feed columns stand between ad columns, which
  // makes 2 * 2 = 4 feed items. Twenty items form five such groups with four ad columns between
  // them, so six of the ten offered columns stay unused.
  EXPECT_EQ(wall_->GetAdPeriod(), 4);
  EXPECT_EQ(Kinds(), "ffffAAffffAAffffAAffffAAffff");
  std::vector<int> ad_columns;
  for (const auto& cell : wall_->cells()) {
    if (cell->item()->kind_ != 1) continue;
    // Both ads of a column are neighbours in the cell list, so comparing with the last entry
    // records each column once. column() counts from one, hence the subtraction.
    if (ad_columns.empty() || ad_columns.back() != cell->column() - 1) {
      ad_columns.push_back(cell->column() - 1);
    }
    // The ad's address is made from the feed it is shown in.
    EXPECT_EQ(cell->item()->pageUrl_, feed->GetUrl());
  }
  EXPECT_EQ(ad_columns, (std::vector<int>{2, 5, 8, 11}));
  EXPECT_EQ(wall_->covered_first(), 0);
  // The covered range counts feed items, not cells: it ends at 20 although the wall has 28 cells.
  EXPECT_EQ(wall_->covered_end(), 20);
}

TEST_F(WallContentTest, FeedItemsFillAdColumnsWhenTheAdsRunOut) {
  SetPlacement(Placement::kAllRows, 3);
  maker_.columnsToGive = 1;
  maker_.exhausted = true;
  Show(14);
  // The single ad column goes after the first four items. The other ten items then run on without
  // gaps, giving 14 + 2 = 16 cells.
  EXPECT_EQ(Kinds(), "ffffAAffffffffff");
  EXPECT_EQ(wall_->cells().size(), 16u);
}

TEST_F(WallContentTest, NoRequestWithoutSoundAds) {
  struct Case {
    const char* name;
    Placement::PlacementMode mode;
    int spacing;
    std::vector<int> rows;
  };
  // Each row must be turned down before a request is made. Spacing 1 with all rows leaves no feed
  // items between ads on a wall of two rows, and four ad rows do not fit into two.
  const Case cases[] = {
      {"no ads", Placement::kNoAds, 3, {}},
      {"spacing 0", Placement::kAllRows, 0, {}},
      {"negative spacing", Placement::kAllRows, -2, {}},
      {"period 0", Placement::kAllRows, 1, {}},
      {"more ad rows than wall rows", Placement::kIndexedRows, 1, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetPlacement(c.mode, c.spacing, c.rows, -50);
    // The maker is shared by all cases, so its count starts again for each one.
    maker_.made = 0;
    Show(9);
    EXPECT_EQ(maker_.made, 0);
    EXPECT_EQ(Kinds(), "fffffffff");
    feeds_->ClearFeed();
  }
}

TEST_F(WallContentTest, TheWallWaitsForAdsThenShowsTheSelection) {
  SetPlacement(Placement::kAllRows, 3, {}, 40);
  maker_.exhausted = false;
  auto feed = Show(12);
  ASSERT_NE(maker_.last, nullptr);
  // Twelve items at four per period make three groups, so three columns are asked for. Only two
  // are used in the end, because no ad column follows the last group.
  EXPECT_EQ(maker_.last->requested, (std::vector<int>{3}));
  EXPECT_TRUE(wall_->cells().empty());
  // The selection is made while no cell exists. The wall has to pick it up when the cells are
  // built, which is what the check after Arrive looks at.
  feeds_->SetSelectedItem(feed->items()[5]);

  for (int c = 0; c < 3; ++c) {
    auto ad = std::make_shared<ContentItem>(std::weak_ptr<ContentFeed>());
    ad->kind_ = 1;
    auto ad2 = std::make_shared<ContentItem>(std::weak_ptr<ContentFeed>());
    ad2->kind_ = 1;
    maker_.last->columns.push_back({ad, ad2});
  }
  // The columns must be in place before this call, since the wall may take them as soon as it is
  // told.
  maker_.last->Arrive();
  EXPECT_EQ(Kinds(), "ffffAAffffAAffff");
  ASSERT_NE(wall_->selected_cell(), nullptr);
  EXPECT_EQ(wall_->selected_cell()->item(), feed->items()[5]);
  // A margin before each ad column and before the column after it.
  const float plain = 8 * (32 + wall_->cell_size().w) - 32;
  // Six feed columns and two ad columns make eight, with seven gaps of 32 between them. Two ad
  // columns have four margins of 40, which add 160.
  EXPECT_FLOAT_EQ(wall_->wall_width(), plain + 4 * 40);

  // Another feed drops the request.
  feeds_->ClearFeed();
  // The count is read from the maker because the request has deleted itself; maker_.last must not
  // be used from here on.
  EXPECT_EQ(maker_.destroyed, 1);
  EXPECT_EQ(wall_->ad_request(), nullptr);
}

TEST_F(WallContentTest, AnAdOpensOnlyAWebLink) {
  SetPlacement(Placement::kIndexedRows, 1, {0});
  maker_.columnsToGive = 5;
  struct Case {
    const char16* link;
    bool opens;
  };
  const Case cases[] = {
      {u"javascript:alert(1)", false},
      {u"file:///etc/passwd", false},
      {u"jsfeed:http://evil.example/s.js", false},
      {u"https://ads.example/landing", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.link));
    Show(6);
    WallCell* ad = nullptr;
    for (const auto& cell : wall_->cells()) {
      if (cell->item()->kind_ == 1) ad = cell.get();
    }
    ASSERT_NE(ad, nullptr);
    // The link is set on the ad already on the wall, so it has to be read when Return is pressed
    // and not when the cell is made.
    ad->item()->link_ = c.link;
    wall_->SelectCell(ad);
    ASSERT_EQ(wall_->selected_cell(), ad);
    host_.opened.clear();
    // Cleared after the selection, so that the count below covers only what the key press logs.
    log_->Clear();
    WindowEvent key;
    key.type = WindowEvent::kKey;
    key.down = true;
    key.character = 13;
    EXPECT_TRUE(wall_->OnKeyDown(key));
    // An assertion, not an expectation, because the next check reads opened[0].
    ASSERT_EQ(host_.opened.size(), c.opens ? 1u : 0u);
    if (c.opens) {
      EXPECT_EQ(host_.opened[0].url, c.link);
    }
    EXPECT_FALSE(controller_->IsDetailShown());
    int follows = 0;
    for (const auto& e : log_->entries()) {
      follows += e.op == "LogItemEvent" &&
                 e.value == UserActivityLog_ItemEvent_ItemEventType_kItemFollowLink;
    }
    // The follow is logged once in every case, including those whose link is not opened.
    EXPECT_EQ(follows, 1);
    feeds_->ClearFeed();
  }
}

TEST_F(WallContentTest, UpdatesKeepCellsThumbnailsAndSelection) {
  auto feed = Show(6);
  std::vector<WallCell*> before;
  // Raw pointers are kept to compare identity: a cell rebuilt with the same item would fail the
  // checks below.
  for (const auto& cell : wall_->cells()) before.push_back(cell.get());
  BitmapPtr picture = Bitmap::CreateSolidColor(TSSize{4, 4}, 1, 0, 0, 1);
  before[2]->SetThumbnail(picture);
  feeds_->SetSelectedItem(feed->items()[3]);
  ASSERT_EQ(wall_->selected_cell(), before[3]);

  for (int i = 0; i < 4; ++i) {
    auto item = std::make_shared<ContentItem>(feed);
    item->guid_ = u"more" + Utf8ToUtf16(std::to_string(i));
    feed->AddItem(item, feed->GetUrl(), true);
  }
  feed->SetCompleteRange();
  // The signal is fired by hand after the items and the range are in place, so the wall sees the
  // six old and four new items in one update.
  feed->feedUpdated_(feed);
  ASSERT_EQ(wall_->cells().size(), 10u);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(wall_->cells()[i].get(), before[i]);
  EXPECT_EQ(before[2]->thumbnail(), picture);
  EXPECT_EQ(wall_->selected_cell(), before[3]);
  EXPECT_EQ(wall_->GetCellForItem(feed->items()[9]), wall_->cells()[9].get());
}

// An item object shown twice is found at its first cell, and each of its
// cells is kept in its place by updates.
TEST_F(WallContentTest, AnItemShownTwiceKeepsBothCellsAndIsFoundFirst) {
  auto feed = Show(6);
  // Each call appends the same object again, so the six items become eight and places 2, 6 and 7
  // share one item.
  feed->RepeatItem(2);
  feed->RepeatItem(2);
  feed->feedUpdated_(feed);
  ASSERT_EQ(wall_->cells().size(), 8u);
  std::vector<WallCell*> before;
  for (const auto& cell : wall_->cells()) before.push_back(cell.get());
  const ContentItemPtr twice = feed->items()[2];
  EXPECT_EQ(before[6]->item(), twice);
  EXPECT_EQ(before[7]->item(), twice);
  EXPECT_EQ(wall_->GetCellForItem(twice), before[2]);

  // One more item: every cell stays where it was.
  auto item = std::make_shared<ContentItem>(feed);
  item->guid_ = u"more";
  feed->AddItem(item, feed->GetUrl(), true);
  feed->SetCompleteRange();
  feed->feedUpdated_(feed);
  ASSERT_EQ(wall_->cells().size(), 9u);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(wall_->cells()[i].get(), before[i]) << i;
  EXPECT_EQ(wall_->GetCellForItem(twice), before[2]);
  EXPECT_EQ(wall_->GetCellForItem(item), wall_->cells()[8].get());
  // An item that is not on the wall and a null item both give no cell.
  EXPECT_EQ(wall_->GetCellForItem(std::make_shared<ContentItem>(feed)), nullptr);
  EXPECT_EQ(wall_->GetCellForItem(nullptr), nullptr);

  // Shrunk to the item shown twice: its old cell keeps the first place.
  feed->Shrink(1);
  feed->RepeatItem(0);
  feed->feedUpdated_(feed);
  ASSERT_EQ(wall_->cells().size(), 2u);
  EXPECT_EQ(wall_->cells()[0].get(), before[0]);
  EXPECT_EQ(wall_->GetCellForItem(feed->items()[0]), before[0]);
}

TEST_F(WallContentTest, ANewFeedSlidesInFromTheRight) {
  Show(30);
  // Ten seconds of steps let the first feed's own slide end, so the distance measured next belongs
  // to the second feed alone.
  for (int i = 0; i < 200; ++i) Step(0.05);
  Show(30);
  EXPECT_FLOAT_EQ(wall_->scroll_target().x - wall_->camera().scroll().x, wall_->rows() * 100.0f);
  Step(0.05);
  EXPECT_GT(wall_->camera().scroll().x, wall_->scroll_target().x - wall_->rows() * 100.0f);
}

TEST_F(WallContentTest, FeedsThatRepeatOrLoseItemsKeepTheCellsConsistent) {
  SetPlacement(Placement::kAllRows, 3);
  maker_.columnsToGive = 4;
  maker_.exhausted = false;
  auto feed = Show(12);
  // Ad columns 2 and 5 hold two ads each.
  ASSERT_EQ(wall_->cells().size(), 12u + 4u);
  // The last item is chosen so that the later shrink to five removes it, and the selection has to
  // go with its cell.
  feeds_->SetSelectedItem(feed->items()[11]);
  ASSERT_NE(wall_->selected_cell(), nullptr);

  // The same item object twice: two cells, both deleted later.
  feed->RepeatItem(0);
  feed->feedUpdated_(feed);
  for (int i = 0; i < 3; ++i) Step(0.05);
  // The covered range grows only with whole ad periods.
  EXPECT_EQ(wall_->covered_end(), 12);

  // Shrinks below the covered range and the selected item.
  feed->Shrink(5);
  feed->feedUpdated_(feed);
  for (int i = 0; i < 3; ++i) Step(0.05);
  // Shrinking does not round to a period: the end is 5, not 4, so the fifth item keeps its cell.
  EXPECT_EQ(wall_->covered_end(), 5);
  EXPECT_EQ(wall_->selected_cell(), nullptr);
  size_t feed_cells = 0;
  for (size_t i = 0; i < wall_->cells().size(); ++i) {
    const WallCell* cell = wall_->cells()[i].get();
    // Removing cells moves the later ones up, so each index must match the new place and the
    // lookup must lead to the cell that is there now.
    EXPECT_EQ(cell->index(), static_cast<int>(i));
    EXPECT_EQ(wall_->GetCellForItem(cell->item()), cell) << i;
    feed_cells += cell->item()->kind_ == 0;
  }
  EXPECT_EQ(feed_cells, 5u);
  // This list holds raw pointers, so cells deleted by the shrink have to leave it before anything
  // reads them.
  for (WallCell* cell : wall_->active_cells()) {
    EXPECT_LT(cell->index(), static_cast<int>(wall_->cells().size()));
  }
  feed->Shrink(0);
  feed->feedUpdated_(feed);
  Step(0.05);
  // An empty feed leaves no ad cells behind either.
  EXPECT_TRUE(wall_->cells().empty());
}

}  // namespace
}  // namespace tesselo
