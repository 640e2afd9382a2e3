#include "core/ui/drop_down_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/thread_check.h"
#include "core/render/image_size.h"
#include "core/render/window.h"
#include "render/image_server_fixture.h"
#include "render/test_fonts.h"
#include "ui/toolkit_fixture.h"

namespace tesselo {
namespace {

using testing_support::FakeAtlas;
using testing_support::QuadRect;

constexpr TSColor kWhite{1, 1, 1, 1};

TSRect Union(const TSRect& a, const TSRect& b) {
  const float x0 = std::min(a.origin.x, b.origin.x), y0 = std::min(a.origin.y, b.origin.y);
  const float x1 = std::max(a.origin.x + a.size.w, b.origin.x + b.size.w);
  const float y1 = std::max(a.origin.y + a.size.h, b.origin.y + b.size.h);
  return TSRect{{x0, y0}, {x1 - x0, y1 - y0}};
}

class ListenerLog : public DropDownLayer::Listener {
 public:
  void OnItemIconLoaded(size_t index) override { loaded.push_back(index); }
  std::vector<size_t> loaded;
};

class DropDownLayerTest : public testing_support::ToolkitTest {
 protected:
  DropDownLayerTest() {
    test_fonts::InstallWidgetFonts();
    atlas_.Add("sidebar.bg", {48, 48});
    atlas_.Add("un.search.sel", {16, 20});
    list_ = std::make_unique<DropDownLayer>();
    list_->SetPosition(TSPoint{kLeft, kTop});
    root_.AddChild(list_.get());
  }
  ~DropDownLayerTest() override { list_.reset(); }

  // A row labelled `label` whose on-select function counts into runs_.
  void Add(const string16& label, const UIPart& icon = UIPart()) {
    const size_t index = list_->item_count();
    list_->AddItem(
        icon, u"v-" + label, label, kWhite, u"tip " + label,
        [this, index] { runs_.push_back(index); }, 12.0f);
  }
  void ShowFully() {
    list_->Show();
    Advance(PanelLayer::kFadeSeconds);
  }
  // Window pixel in the middle of row `index`.
  TSPoint RowCentre(size_t index) const {
    const TSRect frame = list_->item(index)->GetFrame();
    return TSPoint{kLeft + frame.origin.x + frame.size.w / 2,
                   kTop + frame.origin.y + frame.size.h / 2};
  }

  static constexpr float kLeft = 30.0f;
  static constexpr float kTop = 40.0f;
  std::unique_ptr<DropDownLayer> list_;
  std::vector<size_t> runs_;
};

TEST_F(DropDownLayerTest, SizeFollowsTheRowsOrTheFixedWidth) {
  EXPECT_FALSE(list_->movable());
  EXPECT_TRUE(list_->IsHidden());
  EXPECT_EQ(list_->GetSize(), (TSSize{22, 1}));
  list_->SetFixedWidth(150);
  EXPECT_EQ(list_->GetSize(), (TSSize{150, 1}));
  list_->SetFixedWidth(0);

  Add(u"Pictures");
  Add(u"A much longer label");
  const float h0 = list_->item(0)->label_image().GetBounds().size.h;
  const float w1 = list_->item(1)->label_image().GetBounds().size.w;
  ASSERT_GT(h0, 0);
  EXPECT_GT(w1, list_->item(0)->label_image().GetBounds().size.w);
  const TSSize size{w1 + 22, 1 + 2 * (h0 + 8)};
  EXPECT_EQ(list_->GetSize(), size);
  EXPECT_EQ(list_->GetBounds(), (TSRect{{0, 0}, size}));

  SetTime(1000.0);  // layout: rows stacked at x = 1, as wide as the list less 2
  EXPECT_EQ(list_->item(0)->GetFrame(), (TSRect{{1, 0}, {size.w - 2, h0 + 8}}));
  EXPECT_EQ(list_->item(1)->GetFrame(), (TSRect{{1, h0 + 8}, {size.w - 2, h0 + 8}}));
  // The highlight covers its row.
  EXPECT_EQ(list_->item(1)->highlight().GetFrame(), (TSRect{{0, 0}, {size.w - 2, h0 + 8}}));

  list_->SetSelectedIndex(1);
  list_->Clear();
  EXPECT_EQ(list_->item_count(), 0u);
  EXPECT_EQ(list_->GetSelectedIndex(), DropDownLayer::kNoSelection);
  EXPECT_EQ(list_->GetBounds(), (TSRect{}));
  EXPECT_EQ(list_->GetChildren().size(), 1u);  // only the panel's grip is left
}

TEST_F(DropDownLayerTest, IconsShrinkToTwentyAndLabelsFollowThem) {
  struct Case {
    TSSize icon;
    TSSize drawn;
  };
  const Case cases[] = {
      {{40, 10}, {20, 5}}, {{16, 16}, {16, 16}}, {{10, 40}, {5, 20}}, {{4000, 10}, {20, 0.05f}}};
  for (const Case& c : cases) Add(u"Row", FakeAtlas::MakePart(c.icon));
  Add(u"Bare");
  SetTime(1000.0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const DropDownLayer::Item* row = list_->item(i);
    const float h = row->GetBounds().size.h;
    const TSRect icon = row->icon().GetFrame();
    EXPECT_FLOAT_EQ(icon.size.w, cases[i].drawn.w);
    EXPECT_FLOAT_EQ(icon.size.h, cases[i].drawn.h);
    EXPECT_EQ(icon.origin, (TSPoint{10, std::round((h - cases[i].drawn.h) / 2)}));
    const TSSize label = row->label_image().GetBounds().size;
    EXPECT_EQ(row->label_image().GetPosition(),
              (TSPoint{10 + icon.size.w + 8, std::round((h - label.h) / 2)}));
  }
  // Without an icon the label sits at (10, 4), whatever the row's height.
  EXPECT_EQ(list_->item(4)->label_image().GetPosition(), (TSPoint{10, 4}));
  list_->item(4)->SetBounds(TSRect{{0, 0}, {100, 90}});
  list_->item(4)->LayoutIfNeeded();
  EXPECT_EQ(list_->item(4)->label_image().GetPosition(), (TSPoint{10, 4}));

  // SetItem changes a row's icon and label; past the rows it is ignored.
  list_->SetItem(4, FakeAtlas::MakePart({16, 16}), u"Changed");
  EXPECT_EQ(list_->item(4)->label(), u"Changed");
  EXPECT_EQ(list_->item(4)->icon().image().size, (TSSize{16, 16}));
  list_->SetItem(5, FakeAtlas::MakePart({16, 16}), u"Nothing");
  EXPECT_EQ(list_->item_count(), 5u);
  // An empty label keeps the image of the previous one.
  const TSSize before = list_->item(4)->label_image().GetBounds().size;
  list_->SetItem(4, UIPart(), u"");
  EXPECT_EQ(list_->item(4)->label_image().GetBounds().size, before);
}

TEST_F(DropDownLayerTest, PressSelectsAndRunsEvenTheSelectedRow) {
  Add(u"One");
  Add(u"Two");
  Add(u"Three");
  // Marking a row runs nothing.
  list_->SetSelectedIndex(1);
  list_->SetSelectedIndex(7);
  EXPECT_EQ(list_->GetSelectedIndex(), 1u);
  EXPECT_TRUE(runs_.empty());
  EXPECT_EQ(list_->GetSelectedLabel(), u"Two");
  EXPECT_EQ(list_->GetSelectedValue(), u"v-Two");
  ShowFully();

  // The choice is made on the press.
  const TSPoint third = RowCentre(2);
  Press(third.x, third.y);
  EXPECT_EQ(list_->GetSelectedIndex(), 2u);
  EXPECT_EQ(runs_, std::vector<size_t>{2});
  EXPECT_FALSE(list_->item(1)->selected());
  EXPECT_TRUE(list_->item(1)->highlight().IsHidden());
  EXPECT_TRUE(list_->item(2)->selected());
  Release(third.x, third.y);
  EXPECT_EQ(runs_, std::vector<size_t>{2});

  // Again on the selected row: its action runs again.
  Press(third.x, third.y);
  Release(third.x, third.y);
  EXPECT_EQ(runs_, (std::vector<size_t>{2, 2}));
  EXPECT_EQ(list_->GetSelectedIndex(), 2u);

  // The tooltip is the row's.
  EXPECT_EQ(list_->item(0)->GetTooltip(), u"tip One");
}

TEST_F(DropDownLayerTest, HoverHighlightsOtherRowsAtSixtyPercent) {
  Add(u"One");
  Add(u"Two");
  list_->SetSelectedIndex(0);
  ShowFully();
  const DropDownLayer::Item* selected = list_->item(0);
  const DropDownLayer::Item* other = list_->item(1);
  EXPECT_FALSE(selected->highlight().IsHidden());
  EXPECT_TRUE(other->highlight().IsHidden());

  const TSPoint p = RowCentre(1);
  MoveTo(p.x, p.y);
  Advance(0.0);
  EXPECT_FALSE(other->highlight().IsHidden());
  EXPECT_FLOAT_EQ(other->highlight().GetOpacity(), DropDownLayer::kHoverAlpha);

  const TSPoint q = RowCentre(0);
  MoveTo(q.x, q.y);
  Advance(0.0);
  EXPECT_TRUE(other->highlight().IsHidden());
  EXPECT_FLOAT_EQ(other->highlight().GetOpacity(), 1.0f);
  EXPECT_FALSE(selected->highlight().IsHidden());
  EXPECT_FLOAT_EQ(selected->highlight().GetOpacity(), 1.0f);

  MoveTo(1, 1);
  Advance(0.0);
  EXPECT_FALSE(selected->highlight().IsHidden());
  EXPECT_FLOAT_EQ(selected->highlight().GetOpacity(), 1.0f);
}

TEST_F(DropDownLayerTest, WithoutSelectionTheSelectedIconIsEmpty) {
  EXPECT_FALSE(list_->GetSelectedIcon().bitmap);
  Add(u"One", FakeAtlas::MakePart({16, 16}));
  EXPECT_FALSE(list_->GetSelectedIcon().bitmap);
  EXPECT_TRUE(list_->GetSelectedLabel().empty());
  EXPECT_TRUE(list_->GetSelectedValue().empty());
  list_->SetSelectedIndex(0);
  EXPECT_EQ(list_->GetSelectedIcon().size, (TSSize{16, 16}));
}

TEST_F(DropDownLayerTest, BackgroundReachesBeyondTheList) {
  list_->SetFixedWidth(100);
  list_->SetBounds(TSRect{{0, 0}, list_->GetSize()});
  ShowFully();
  const std::vector<RecordingWindow::DrawCall> calls = Draw();
  ASSERT_FALSE(calls.empty());
  TSRect drawn = QuadRect(calls[0].quad);
  for (const auto& call : calls) drawn = Union(drawn, QuadRect(call.quad));
  // In the list's own units.
  EXPECT_EQ(drawn, (TSRect{{-7, -11}, {114, 23}}));
}

// A row's function may empty the list it belongs to (a filter action that
// applies another filter): the pressed row is gone when the press returns.
TEST_F(DropDownLayerTest, ARowsFunctionMayClearItsList) {
  int runs = 0;
  list_->AddItem(
      UIPart(), u"x", u"Clears", kWhite, u"",
      [&] {
        ++runs;
        list_->Clear();
      },
      12.0f);
  ShowFully();
  const TSPoint p = RowCentre(0);
  Press(p.x, p.y);
  Release(p.x, p.y);
  Advance(0.0);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(list_->item_count(), 0u);
}

TEST_F(DropDownLayerTest, HugeLabelsStayWithinTheLargestTexture) {
  Add(string16(1000, u'W'));
  Add(u"");
  const TSSize size = list_->GetSize();
  EXPECT_GT(size.w, 22);
  EXPECT_LE(size.w, static_cast<float>(GetMaxTextureSize()) + 22);
  EXPECT_EQ(list_->item(1)->label_image().GetBounds().size, TSSize{});
}

// Icons whose bitmaps come from the loopback image server.
class DropDownIconLoadTest : public ImageServerTest {
 protected:
  FakeAtlas atlas_;
};

TEST_F(DropDownIconLoadTest, LateIconReplacesThePartAndTellsTheListener) {
  DropDownLayer list;
  ListenerLog listener;
  list.SetListener(&listener);
  const UIPart late = UIPart::Load(Url("/jpeg/40"), TSSize{64, 64});
  const UIPart failing = UIPart::Load(Url("/status/404"), TSSize{4000, 10});
  ASSERT_EQ(late.bitmap->state(), Bitmap::kStateLoading);
  list.AddItem(FakeAtlas::MakePart({16, 16}), u"a", u"", kWhite, u"", nullptr, 12);
  list.AddItem(late, u"b", u"", kWhite, u"", nullptr, 12);
  list.AddItem(failing, u"c", u"", kWhite, u"", nullptr, 12);
  EXPECT_EQ(list.item(1)->icon().image().size, (TSSize{64, 64}));

  ASSERT_TRUE(WaitDone(late.bitmap));
  ASSERT_TRUE(WaitDone(failing.bitmap));
  EXPECT_EQ(listener.loaded, std::vector<size_t>{1});
  EXPECT_EQ(list.item(1)->icon().image().bitmap, late.bitmap);
  EXPECT_EQ(list.item(1)->icon().image().size, (TSSize{40, 40}));
  list.LayoutIfNeeded();
  list.item(1)->LayoutIfNeeded();
  EXPECT_EQ(list.item(1)->icon().GetFrame().size, (TSSize{20, 20}));
  // The failed one keeps its part and stays within the row.
  list.item(2)->LayoutIfNeeded();
  EXPECT_LE(list.item(2)->icon().GetFrame().size.w, 20);
}

#if VISTRAMA_DCHECK_IS_ON

using DropDownLayerDeathTest = DropDownLayerTest;

// The list belongs to the main thread: a worker that calls into it stops the
// Debug build at the call, before any row is touched.
TEST_F(DropDownLayerDeathTest, ClearFromAWorkerThreadAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Add(u"Pictures");
  EXPECT_DEATH(std::thread([this] { list_->Clear(); }).join(), "Clear: called off the main thread");
  EXPECT_EQ(list_->item_count(), 1u);
}

#endif

}  // namespace
}  // namespace tesselo
