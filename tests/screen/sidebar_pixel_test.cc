// The open sidebar drawn offscreen from the shipped atlas and compared with
// a reviewed reference picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/channels/layout.h"
#include "core/channels/layout_parser.h"
#include "core/channels/sidebar_list_description.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/utf.h"
#include "core/ui/screen/sidebar_menu.h"
#include "core/ui/screen/sidebar_menu_header.h"
#include "core/ui/screen/sidebar_menu_section.h"
#include "render/pixel_scene.h"
#include "render/test_fonts.h"
#include "support/reference_image.h"
#include "support/test_preferences.h"
#include "ui/atlas_pixel_fixture.h"

namespace tesselo {
namespace {

using testing_support::DrawingLayer;
using testing_support::MakePixelRoot;

class SidebarPixelTest : public testing_support::AtlasPixelTest {
 protected:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 400;

  SidebarPixelTest() : AtlasPixelTest(kWidth, kHeight) {}
  void TearDown() override {
    testing_support::RemovePreference(SidebarMenu::kPinnedKey);
    AtlasPixelTest::TearDown();
  }

  static ClientConfig_SidebarConfig Entry(const std::string& name, const std::string& icon) {
    ClientConfig_SidebarConfig entry;
    entry.set_name(name);
    entry.set_layout_type(name);
    entry.set_icon_url(icon);
    return entry;
  }

  StoredPropertyGroup* const preferences_ = testing_support::TestPreferenceGroup();
};

// The right picture, on a blue-grey ground (64, 72, 90): the sidebar's dark
// background from x 5 at the left, 8 past its right edge, with
// - the "CHANNELS" header at (40, 12) with its plus icon, the bold white
//   title and the pin at the header's right end;
// - "Discover" with the folder icon, "Places" with the fetched 20 by 20
//   picture of four coloured quadrants, highlighted in blue, its badge
//   "Favourites" in a grey capsule and its arrow pointing down, and
//   "Local" with the drive icon;
// - under "Places" its section: a row of two round buttons (home and
//   photo), and below it the category list "Cats (12)", "Dogs", "Birds (3)"
//   with the count in grey and the band on "Dogs".
TEST_F(SidebarPixelTest, TheOpenSidebarMatchesReference) {
  ASSERT_FALSE(test_fonts::InstallWidgetFonts().empty());
  ASSERT_TRUE(window_->MakeCurrent());
  window_->UseSteppedClock();
  testing_support::SetPreference(SidebarMenu::kPinnedKey, u"1");

  DrawingLayer root([](Window* w) { w->Clear(0.25f, 0.28f, 0.35f, 1.0f); });
  MakePixelRoot(&root, *window_);
  SidebarMenu menu(nullptr);
  menu.RemoveAllSections();
  const string16 picture = Url("/status/200");
  const ClientConfig_SidebarConfig entries[] = {Entry("Discover", "uiparts:sidebar.item.folder"),
                                                Entry("Places", Utf16ToUtf8(picture)),
                                                Entry("Local", "uiparts:sidebar.item.drive.mac")};
  for (const ClientConfig_SidebarConfig& entry : entries) {
    auto* header = new SidebarMenuHeader;
    header->Configure(entry);
    menu.AddSection(header);
  }
  ASSERT_TRUE(WaitDone(menu.GetHeader(2)->icon().bitmap));
  ASSERT_EQ(menu.GetHeader(2)->icon().bitmap->state(), Bitmap::kStateLoaded);
  menu.set_max_size(300, 380);
  menu.SetPosition(TSPoint{40, 12});
  root.AddChild(&menu);
  window_->SetRootLayer(&root);

  // Rows render their text only in a window.
  const std::string xml =
      "<c:layout xmlns:c='" + Utf16ToUtf8(kCustomUiNamespaceUri) +
      "' version='1'><c:list><c:header><c:text title='Favourites'/></c:header>"
      "<c:subheader id='s'><c:buttons location='sb'>"
      "<c:button id='home'><c:resource reg='sidebar.subheader.home.mac'/></c:button>"
      "<c:button id='photo'><c:offset width='4' height='0'/>"
      "<c:resource reg='sidebar.subheader.iphoto'/></c:button></c:buttons>"
      "<c:item id='cats'><c:text title='Cats' count='12'/></c:item>"
      "<c:item id='dogs' default='1'><c:text title='Dogs'/></c:item>"
      "<c:item id='birds'><c:text title='Birds' count='3'/></c:item>"
      "</c:subheader></c:list></c:layout>";
  Layout layout;
  DomDocumentPtr document = DomDocument::ParseXml(xml, u"http://layouts.test/", 0);
  ASSERT_NE(document, nullptr);
  ParseLayout(layout, {u"Places", u"http://layouts.test/places"}, document->GetDocumentElement());
  const SidebarListSpec list = DescribeSidebarList(layout, nullptr);
  SidebarMenuHeader* places = menu.GetHeader(2);
  places->SetBadge(list.headerText);
  places->SetHighlighted(true);
  menu.GetSection(2)->Fill(list);
  menu.SetHeaderExpanded(2, true);

  // The first layout jumps; the badge starts fading in with the first
  // drawing and the panel with its showing: a second later all rest.
  for (int frame = 0; frame < 3; ++frame) {
    window_->StepClock(1.0);
    window_->Tick();
    window_->Render();
  }
  const std::vector<uint8_t> actual = window_->ReadFrame();
  window_->SetRootLayer(nullptr);
  ASSERT_EQ(actual.size(), static_cast<size_t>(kWidth) * kHeight * 4);

  // Sizes that name the fault before the whole-picture comparison.
  EXPECT_EQ(menu.header_count(), 4u);
  EXPECT_EQ(places->GetBounds().size.h, 30.0f);
  EXPECT_EQ(places->GetBadgeAlpha(), 1.0f);
  EXPECT_EQ(menu.GetSection(2)->categories()->rows().size(), 3u);
  EXPECT_EQ(menu.GetSection(2)->categories()->highlight_alpha(), 1.0f);
  EXPECT_FALSE(menu.pin()->IsHidden());

  EXPECT_TRUE(testing_support::MatchesReferenceImage(
      std::string(VISTRAMA_TEST_DATA_DIR) + "/sidebar_open.png", kWidth, kHeight, actual,
      {.channel = 4, .pixels = 0}));
}

}  // namespace
}  // namespace tesselo
