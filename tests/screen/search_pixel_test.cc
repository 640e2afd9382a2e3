// The search box with its open provider list and an open filter menu, drawn
// offscreen from the shipped atlas and compared with a reviewed reference
// picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/channels/search_provider_lookup_channels.h"
#include "core/channels/search_providers.h"
#include "core/foundation/utf.h"
#include "core/ui/screen/filter_menu.h"
#include "core/ui/screen/search_layer.h"
#include "render/pixel_scene.h"
#include "render/test_fonts.h"
#include "screen/nav_bar_test_support.h"
#include "support/reference_image.h"
#include "support/service_config.h"
#include "ui/atlas_pixel_fixture.h"

namespace tesselo {
namespace {

using testing_support::DrawingLayer;
using testing_support::MakePixelRoot;

class SearchPixelTest : public testing_support::AtlasPixelTest {
 protected:
  static constexpr int kWidth = 560;
  static constexpr int kHeight = 220;

  SearchPixelTest() : AtlasPixelTest(kWidth, kHeight) {}
  void TearDown() override {
    testing_support::ResetServiceConfig();
    AtlasPixelTest::TearDown();
  }

  static ClientConfig_SearchProviderConfig Entry(const std::string& name) {
    ClientConfig_SearchProviderConfig entry;
    entry.set_name(name);
    entry.set_url("http://search.test/?q={searchTerms}");
    entry.set_icon_url("uiparts:none");
    entry.set_type(ClientConfig_SearchProviderConfig::kTypeOpensearch);
    return entry;
  }

  SearchProviders registry_;
  SearchProviderLookupChannels lookup_{&registry_};
  SearchProviderLookup::ScopedInstall installLookup_{&lookup_};
};

// The right picture, on a blue-grey ground (64, 72, 90):
// - at (40, 20) the search box, 248 by 26, a dark field with a light rim:
//   its left cap pressed (lighter, its magnifier light blue: the list is
//   open), then the fetched 20 by 20 icon of four coloured quadrants, the
//   faint white hint "Search Pictures" and the round right cap; no clear
//   button (the field is empty);
// - 10 below the box, 247 wide, the dark list of the three providers, each
//   row with the quadrant icon and its name in light grey: "Pictures" on the
//   blue selected band, "Videos" under the mouse on the same band at 60 %,
//   "News" plain;
// - at the right, the filter menu: the dark rounded button "Newest" (yellow
//   text) pressed in the accent colour, and under it, 7 to the right, its
//   open list "Oldest", "Newest" (selected band), "Popular".
TEST_F(SearchPixelTest, SearchBoxProviderListAndFilterMenuMatchReference) {
  ASSERT_FALSE(test_fonts::InstallWidgetFonts().empty());
  ASSERT_TRUE(testing_support::LoadEngineStrings());
  ASSERT_TRUE(window_->MakeCurrent());
  window_->UseSteppedClock();

  ASSERT_TRUE(testing_support::SetServiceSearchProviders(
      {Entry("Pictures"), Entry("Videos"), Entry("News")}));
  registry_.Rebuild();
  const UIPart icon = UIPart::Load(Url("/status/200"), TSSize{20, 20});
  ASSERT_TRUE(WaitDone(icon.bitmap));
  ASSERT_EQ(icon.bitmap->state(), Bitmap::kStateLoaded);
  for (size_t i = 0; i < registry_.GetProviderCount(); ++i) registry_.GetProvider(i)->SetIcon(icon);

  DrawingLayer root([](Window* w) { w->Clear(0.25f, 0.28f, 0.35f, 1.0f); });
  MakePixelRoot(&root, *window_);
  SearchLayer search(nullptr);
  search.Init();
  search.SetFrame(TSRect{{40, 20}, {SearchLayer::kWidth, SearchLayer::kHeight}});
  root.AddChild(&search);

  FilterMenu filter(nullptr);
  FilterMenuSpec spec;
  const char16* const titles[] = {u"Oldest", u"Newest", u"Popular"};
  for (const char16* title : titles) {
    FilterMenuItem item;
    item.title = title;
    item.value = title;
    item.colour = TSColor{1.0f, 0.85f, 0.3f, 1.0f};
    item.isDefault = string16(title) == u"Newest";
    spec.items.push_back(item);
  }
  filter.SetFilter(spec);
  filter.SetPosition(TSPoint{360, 20});
  root.AddChild(&filter);
  window_->SetRootLayer(&root);

  // The menu fills itself on the next turn of the main queue.
  loop_.RunOnce(0.0);
  ASSERT_EQ(search.GetSearchMenu()->list()->item_count(), 3u);
  search.ShowMenu();
  filter.OnButtonClick();
  for (int frame = 0; frame < 2; ++frame) {
    window_->StepClock(1.0);
    window_->Tick();
  }
  DropDownLayer* list = search.GetSearchMenu()->list();
  const TSRect row = list->item(1)->GetWindowRect();
  window_->DispatchMouseMove(
      window_->PixelToCamera(TSPoint{row.origin.x + 30, row.origin.y + row.size.h / 2}), 0);
  for (int frame = 0; frame < 2; ++frame) {
    window_->StepClock(1.0);
    window_->Tick();
    window_->Render();
  }
  const std::vector<uint8_t> actual = window_->ReadFrame();
  window_->SetRootLayer(nullptr);
  ASSERT_EQ(actual.size(), static_cast<size_t>(kWidth) * kHeight * 4);

  // What names the fault before the whole-picture comparison.
  EXPECT_EQ(search.provider_icon().GetBounds().size, (TSSize{20, 20}));
  EXPECT_FALSE(search.hint().IsHidden());
  EXPECT_EQ(list->GetSelectedIndex(), 0u);
  EXPECT_EQ(list->GetOpacity(), 1.0f);
  EXPECT_FLOAT_EQ(list->item(1)->highlight().GetOpacity(), DropDownLayer::kHoverAlpha);
  EXPECT_FALSE(list->item(1)->highlight().IsHidden());
  EXPECT_TRUE(filter.list()->IsShown());
  EXPECT_EQ(filter.GetSelectedLabel(), u"Newest");
  EXPECT_NE(filter.button()->title(), nullptr);

  EXPECT_TRUE(testing_support::MatchesReferenceImage(
      std::string(VISTRAMA_TEST_DATA_DIR) + "/search_box_open.png", kWidth, kHeight, actual,
      {.channel = 4, .pixels = 0}));
}

}  // namespace
}  // namespace tesselo
