// The about sheet: its layout, the links (logged, opened, the sheet kept),
// showing and hiding with the focus saved and given back, Esc on release.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ui/ad_panel.h"
#include "support/vendor_hosts.h"
#include "ui/account_panels_fixture.h"

namespace tesselo {
namespace {

using testing_support::FakeAtlas;

// Puts the sheet and a second text entry under one root, so tests can watch the focus move between
// them. The loop base is listed first, so it is built before the driver and outlives it.
class AdPanelTest : public ::testing::Test,
                    protected testing_support::SteppedLoop,
                    protected testing_support::AccountPanelsDriver {
 protected:
  // The named parts are registered before the panel is built. They are 72 by 20, and the layout
  // test counts on that: four make a row 288 wide, which centred on 500 starts at 356 and steps by
  // 72.
  AdPanelTest() {
    for (const char* name : {"ab.website", "ab.feedback", "ab.share", "ab.enable"}) {
      atlas_.Add(name, {72, 20});
      atlas_.Add(std::string(name) + ".dn", {72, 20});
    }
    ad_ = std::make_unique<AdPanel>(&owner_);
    root_.AddChild(ad_.get());
    ad_->SetFrame(TSRect{{0, 0}, {1000, 700}});
    other_.InitEntryStyle(true, 13);
    other_.SetFrame(TSRect{{10, 10}, {100, 20}});
    root_.AddChild(&other_);
  }
  // Members die in reverse order, so other_ would go before ad_. Dropping the panel here ends it
  // while the layer it may hold as saved focus, and the scoped vendor hosts, still exist.
  ~AdPanelTest() override { ad_.reset(); }

  void Click(float x, float y) {
    window_.DispatchMouseButton(0, true, 1, window_.PixelToCamera({x, y}), 0);
    window_.DispatchMouseButton(0, false, 1, window_.PixelToCamera({x, y}), 0);
  }
  // The frame's centre is used as a window position unconverted. That fits layers placed directly
  // on the sheet, because the sheet itself starts at (0, 0).
  void ClickOn(Layer2D* layer) {
    const TSRect frame = layer->GetFrame();
    Click(frame.origin.x + frame.size.w / 2, frame.origin.y + frame.size.h / 2);
  }

  // The links go to the vendor's site.
  testing_support::ScopedVendorHosts vendorHosts_;
  std::unique_ptr<AdPanel> ad_;
  TextLayer other_{13};
};

TEST_F(AdPanelTest, LayoutCentresTheLogoAndRowsTheLinks) {
  ad_->SetFrame(TSRect{{0, 0}, {1000, 800}});
  ad_->logo()->SetImage(FakeAtlas::MakePart({400, 200}));
  ad_->SetNeedsLayout();
  ad_->LayoutIfNeeded();
  // Across, (1000 - 400) / 2 gives 300. Down, centring would give (800 - 200) / 2 = 300, and the
  // logo sits 55 above that, at 245.
  EXPECT_EQ(ad_->logo()->GetFrame(), (TSRect{{300, 245}, {400, 200}}));
  // Website, feedback, enable, share, side by side, 180 below the centre.
  const std::vector<std::pair<Button*, float>> row = {{ad_->website_button(), 356},
                                                      {ad_->feedback_button(), 428},
                                                      {ad_->enable_button(), 500},
                                                      {ad_->share_button(), 572}};
  for (const auto& [button, x] : row) EXPECT_EQ(button->GetPosition(), (TSPoint{x, 570}));
  EXPECT_EQ(ad_->close_icon()->GetPosition(), (TSPoint{960, 20}));
  const float exit_width = ad_->exit_label()->GetBounds().size.w;
  EXPECT_GT(exit_width, 0.0f);
  EXPECT_EQ(ad_->exit_label()->GetPosition(), (TSPoint{960 - exit_width, 24}));
  // The version and the notices under the logo, each centred.
  EXPECT_EQ(AdPanel::GetVersionText(), u"1.12.3 (55472)");
  const TSRect version = ad_->version_label()->GetFrame();
  EXPECT_GT(version.size.w, 0.0f);
  EXPECT_EQ(version.origin.x, std::round((1000 - version.size.w) / 2));
  float last_y = version.origin.y;
  for (int i = 0; i < AdPanel::kNoticeCount; ++i) {
    SCOPED_TRACE(i);
    const TSRect notice = ad_->notice_label(i)->GetFrame();
    EXPECT_GT(notice.size.w, 0.0f);
    EXPECT_GT(notice.origin.y, last_y);
    last_y = notice.origin.y;
  }
}

// The operations are joined with a bar into one string, so a missing, extra or reordered log call
// fails the comparison. The sheet is shown once for the four cases, so a link that closed it would
// break the next click too.
TEST_F(AdPanelTest, LinksLogOpenTheirPageAndKeepTheSheet) {
  struct Case {
    Button* (AdPanel::*button)();
    const char* logged;
    const char16* url;
  };
  const std::vector<Case> cases = {
      {&AdPanel::website_button, "LogButtonClick 37|SetEndFeedMode 0|SetCloseMode 6",
       u"https://vistrama.com/website/"},
      {&AdPanel::feedback_button, "LogButtonClick 37|SetEndFeedMode 0|SetCloseMode 6",
       u"https://vistrama.com/feedback/"},
      {&AdPanel::share_button, "LogButtonClick 38|SetEndFeedMode 0|SetCloseMode 5",
       u"https://vistrama.com/share/"},
      {&AdPanel::enable_button, "LogButtonClick 39|SetEndFeedMode 0|SetCloseMode 4",
       u"https://vistrama.com/enable/"},
  };
  ad_->SetShown(true);
  EndFades();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    owner_.log->Clear();
    owner_.opened.clear();
    ClickOn((ad_.get()->*c.button)());
    std::string logged;
    for (const std::string& op : owner_.log->OpsWithValues()) {
      logged += (logged.empty() ? "" : "|") + op;
    }
    EXPECT_EQ(logged, c.logged);
    EXPECT_EQ(owner_.opened, (std::vector<string16>{c.url}));
    EXPECT_TRUE(ad_->shown());
    EXPECT_TRUE(ad_->IsShown());
  }
  // Anywhere else on the sheet, the close icon included, closes it.
  ClickOn(ad_->close_icon());
  EXPECT_FALSE(ad_->shown());
  EXPECT_FALSE(ad_->IsShown());
}

TEST_F(AdPanelTest, ShowingSavesTheFocusOnceAndHidingGivesItBack) {
  other_.SetFocused(true);
  ASSERT_EQ(Focus(), &other_);
  ad_->SetShown(true);
  EXPECT_EQ(Focus(), ad_.get());
  EXPECT_EQ(ad_->saved_focus(), &other_);
  // other_ was added after the sheet, so being last means that showing moved the sheet to the end
  // of the children.
  EXPECT_EQ(root_.GetChildren().back(), ad_.get());
  // Again: nothing, the first saved focus stays.
  ad_->SetShown(true);
  EXPECT_EQ(ad_->saved_focus(), &other_);
  ad_->SetShown(false);
  EXPECT_EQ(Focus(), &other_);
  EXPECT_EQ(ad_->saved_focus(), nullptr);
  EndFades();
  EXPECT_TRUE(ad_->IsHidden());
  // Hiding again does nothing either.
  ad_->SetShown(false);
  EXPECT_EQ(Focus(), &other_);
}

TEST_F(AdPanelTest, AFocusThatLeftMeanwhileIsNotGivenBack) {
  auto gone = std::make_unique<TextLayer>(13);
  gone->InitEntryStyle(true, 13);
  root_.AddChild(gone.get());
  gone->SetFocused(true);
  ad_->SetShown(true);
  // Destroys the layer while the sheet has it as saved focus. Hiding must then leave the focus
  // empty instead of using a pointer to a dead layer.
  gone.reset();
  ad_->SetShown(false);
  EXPECT_EQ(Focus(), nullptr);
}

// Closing waits for the release of Esc, so the press alone leaves the sheet up. The final check
// covers the whole test: neither the keys nor showing and closing wrote to the log.
TEST_F(AdPanelTest, EscClosesOnReleaseAndOtherKeysAreSwallowed) {
  ad_->SetShown(true);
  EndFades();
  window_.DispatchKey('a', true, false, 0);
  window_.DispatchKey('a', false, false, 0);
  EXPECT_TRUE(ad_->shown());
  window_.DispatchKey(kKeyEscape, true, false, 0);
  EXPECT_TRUE(ad_->shown());
  window_.DispatchKey(kKeyEscape, false, false, 0);
  EXPECT_FALSE(ad_->shown());
  EXPECT_TRUE(owner_.log->entries().empty());
}

}  // namespace
}  // namespace tesselo
