// The search box of the upper bar and its provider menu, in an open
// controller, with providers of the real registry.
#include "screen/search_box_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/ui/notification_panel.h"
#include "core/ui/panel_container.h"
#include "core/ui/screen/feed_controller.h"

namespace tesselo {
namespace {

using testing_support::SearchBoxTest;

// Drives the search box with mouse, key and text events sent to the window, or by direct calls on
// the box and its menu, and compares widgets, selected provider, current feed and usage log with
// what should follow. The fixture installs the providers Alpha, Beta and Gamma before the
// controller opens, then runs one step to fill the menu and clears the log, so log checks count
// from the start of a test. Click runs a step after the press and after the release; Key and Type
// run none, so their effects must show at once. The two constants are values expected in the log's
// background events.
constexpr int kGainFocus = 7;
constexpr int kLoseFocus = 8;

// Alpha's icon part is 32 by 16, so fitting its width to 20 scales by 0.625 and gives 20 by 10.
// Beta's is 16 by 16, already under 20, and is not enlarged.
TEST_F(SearchBoxTest, TheFirstRebuildMirrorsTheRegistryAndShowsItsProvider) {
  ASSERT_EQ(list_->item_count(), 3u);
  EXPECT_EQ(list_->item(0)->label(), u"Alpha");
  EXPECT_EQ(list_->item(2)->value(), u"Gamma");
  EXPECT_EQ(menu_->GetSelectedIndex(), 0u);
  EXPECT_EQ(menu_->GetSelectedProvider(), registry_.FindProvider(u"Alpha"));
  EXPECT_TRUE(MenuSelections().empty());
  // The wide icon is fitted to 20 units, the hint names the provider.
  EXPECT_EQ(search_->provider_icon().GetBounds().size, (TSSize{20, 10}));
  EXPECT_GT(search_->hint().GetBounds().size.w, 0);
  EXPECT_LE(search_->hint().GetBounds().size.w, SearchLayer::kHintWidth);
  EXPECT_FALSE(search_->hint().IsHidden());
  EXPECT_TRUE(search_->clear_button()->IsHidden());
  EXPECT_FALSE(ListOpen());

  // A square icon stays as it is.
  menu_->SelectIndex(1, false);
  EXPECT_EQ(search_->provider_icon().GetBounds().size, (TSSize{16, 16}));
  // The list is as wide as the box less one, 10 below it.
  EXPECT_EQ(list_->fixed_width(), SearchLayer::kWidth - 1);
  // The offset of 1 and the width of kWidth - 1 add up to kWidth, so the list ends flush with the
  // box on the right.
  EXPECT_EQ(menu_->GetFrame().origin, (TSPoint{1, SearchLayer::kHeight + 10}));
}

TEST_F(SearchBoxTest, TypingSwapsHintAndClearButton) {
  Click(FieldCentre());
  // Typed characters and keys go to the window, not to the field, so without the focus here the
  // checks below would say nothing about the field.
  ASSERT_EQ(window_->GetState().focus, search_->text());
  Type(u"c");
  EXPECT_EQ(search_->GetSearchText(), u"c");
  EXPECT_TRUE(search_->hint().IsHidden());
  EXPECT_FALSE(search_->clear_button()->IsHidden());
  Key(kKeyBackspace);
  EXPECT_TRUE(search_->GetSearchText().empty());
  EXPECT_FALSE(search_->hint().IsHidden());
  EXPECT_TRUE(search_->clear_button()->IsHidden());

  // The clear button empties the field.
  search_->SetSearchText(u"dogs");
  // Text set by code must update the hint and the button just as typed text does.
  EXPECT_FALSE(search_->clear_button()->IsHidden());
  search_->clear_button()->Click(true);
  EXPECT_TRUE(search_->GetSearchText().empty());
  EXPECT_FALSE(search_->hint().IsHidden());
  EXPECT_TRUE(search_->clear_button()->IsHidden());
}

TEST_F(SearchBoxTest, ReturnOnSpacesDoesNothing) {
  Click(FieldCentre());
  ASSERT_TRUE(ListOpen());
  // The feed is compared by identity, so a new search with the same content would still be
  // noticed.
  const ContentFeedPtr before = feeds_->GetFeed();
  Type(u"   ");
  Key(kKeyReturn);
  EXPECT_TRUE(ListOpen());
  EXPECT_EQ(feeds_->GetFeed(), before);
  // The spaces stay in the field: the trimmed text is written back only when a search is made.
  EXPECT_EQ(search_->GetSearchText(), u"   ");
}

// The text "  cats " becomes "cats" both in the feed's query and in the field. No step runs after
// the key, so the feed must be set and the list closed while the key is being handled, without
// waiting for the server's answer.
TEST_F(SearchBoxTest, ReturnSearchesTheTrimmedTextWithTheChosenProvider) {
  Click(FieldCentre());
  Type(u"  cats ");
  Key(kKeyReturn);
  EXPECT_FALSE(ListOpen());
  ASSERT_NE(feeds_->GetFeed(), nullptr);
  EXPECT_EQ(feeds_->GetFeed()->searchQuery_, u"cats");
  EXPECT_EQ(feeds_->GetFeed()->searchProvider_, u"Alpha");
  EXPECT_EQ(search_->GetSearchText(), u"cats");
}

TEST_F(SearchBoxTest, ClickIntoTextSelectsAllAndAPressOutsideDropsTheFocus) {
  search_->SetSearchText(u"cats and dogs");
  Click(FieldCentre());
  EXPECT_EQ(window_->GetState().focus, search_->text());
  EXPECT_EQ(search_->text()->anchor(), 0);
  // "cats and dogs" has 13 characters, so anchor 0 and caret 13 span the whole text.
  EXPECT_EQ(search_->text()->caret(), 13);
  EXPECT_TRUE(ListOpen());
  EXPECT_TRUE(search_->provider_button()->up_part() == UIPart(std::string("search.lcap.dn")));
  EXPECT_EQ(BackgroundEvents(), std::vector<int>{kGainFocus});

  // A press on the open list is inside the box.
  Step(PanelLayer::kFadeSeconds);
  Click(RowCentre(2));
  EXPECT_EQ(window_->GetState().focus, search_->text());

  Click(TSPoint{20, 300});
  EXPECT_EQ(window_->GetState().focus, nullptr);
  EXPECT_FALSE(ListOpen());
  EXPECT_TRUE(search_->provider_button()->up_part() == UIPart(std::string("search.lcap")));
  // Just one gain and one loss: had the press on the row dropped the focus and taken it back,
  // another pair would stand between them.
  EXPECT_EQ(BackgroundEvents(), (std::vector<int>{kGainFocus, kLoseFocus}));
}

// With three rows, up from 0 wraps to 2 and down from 2 wraps to 0; three more steps down go 1, 2,
// 0. The rows left are therefore 0, 2, 0, 1, 2, which gives the log's order Alpha, Gamma, Alpha,
// Beta, Gamma.
TEST_F(SearchBoxTest, ArrowsWrapThroughTheProviders) {
  Click(FieldCentre());
  ASSERT_EQ(menu_->GetSelectedIndex(), 0u);
  Key(kKeyUp);
  EXPECT_EQ(menu_->GetSelectedIndex(), 2u);
  Key(kKeyDown);
  EXPECT_EQ(menu_->GetSelectedIndex(), 0u);
  Key(kKeyDown);
  Key(kKeyDown);
  Key(kKeyDown);
  EXPECT_EQ(menu_->GetSelectedIndex(), 0u);
  // Each step names the provider it left.
  EXPECT_EQ(
      MenuSelections(),
      (std::vector<std::string>{"Search|Search|Alpha", "Search|Search|Gamma", "Search|Search|Alpha",
                                "Search|Search|Beta", "Search|Search|Gamma"}));
}

TEST_F(SearchBoxTest, ClearingASearchLayoutReopensItWithoutTerms) {
  std::vector<testing_support::ProviderEntry> entries = {
      testing_support::SearchEntry("Alpha", server_->Url("/search?q={searchTerms}"), "icon.wide"),
      testing_support::SearchEntry("Videos", "http://l.example/videos.xml", "icon.square")};
  // SearchEntry makes OpenSearch entries, so the type is changed here to get a provider that
  // stands for a layout.
  entries[1].set_type(testing_support::ProviderEntry::kTypeLayout);
  ASSERT_TRUE(testing_support::SetServiceSearchProviders(entries));
  // Changing the configuration does not reach the registry by itself; Rebuild reads it again, and
  // the menu follows at once, so row 1 can be selected on the next line.
  registry_.Rebuild();
  menu_->SelectIndex(1, false);
  auto feed = std::make_shared<ContentFeed>(kContentSourceRss, u"http://l.example/results");
  feed->Initialize();
  // The name and address match the Videos provider, so the feed counts as a search in that layout.
  feed->layoutRef_ = {u"Videos", u"http://l.example/videos.xml"};
  feeds_->SetFeed(feed);
  // Drops what setting the feed may have recorded, so that only calls made by ClearSearch are
  // compared.
  host_.sidebar.clear();
  search_->SetSearchText(u"dogs");
  search_->ClearSearch();
  EXPECT_EQ(host_.sidebar,
            std::vector<std::string>{"OpenSearchLayout Videos http://l.example/videos.xml"});
  EXPECT_TRUE(search_->GetSearchText().empty());

  // Another provider, or a feed of no layout: the feed stays.
  host_.sidebar.clear();
  menu_->SelectIndex(0, false);
  search_->SetSearchText(u"dogs");
  search_->ClearSearch();
  feed->layoutRef_ = {u"Videos", u""};
  menu_->SelectIndex(1, false);
  search_->ClearSearch();
  EXPECT_TRUE(host_.sidebar.empty());
  EXPECT_EQ(feeds_->GetFeed(), feed);
}

TEST_F(SearchBoxTest, APressOnTheBoxOutsideTheFieldFocusesTheField) {
  const TSRect cap = search_->right_cap().GetWindowRect();
  Click(TSPoint{cap.origin.x + cap.size.w / 2, cap.origin.y + cap.size.h / 2});
  EXPECT_EQ(window_->GetState().focus, search_->text());
  EXPECT_TRUE(ListOpen());
}

TEST_F(SearchBoxTest, LeftCapTogglesTheListAndTakesTheKeyboard) {
  // Opening from the cap also focuses the field, and gaining the focus opens the list too. The two
  // must not cancel out and leave it closed.
  search_->provider_button()->Click(true);
  EXPECT_TRUE(ListOpen());
  EXPECT_EQ(window_->GetState().focus, search_->text());
  search_->provider_button()->Click(true);
  EXPECT_FALSE(ListOpen());
}

// No provider, no list: neither the field's focus nor the left cap opens an
// empty one; the field still takes the keyboard.
TEST_F(SearchBoxTest, WithoutAProviderNoListOpens) {
  SetProviders({});
  ASSERT_EQ(list_->item_count(), 0u);
  Click(FieldCentre());
  EXPECT_EQ(window_->GetState().focus, search_->text());
  EXPECT_FALSE(ListOpen());
  search_->provider_button()->Click(true);
  EXPECT_FALSE(ListOpen());
  // Once there is one, the list opens again.
  SetProviders({"Alpha"});
  // The field has had the focus since the click above, so it is the button and not a gain of focus
  // that opens the list.
  search_->provider_button()->Click(true);
  EXPECT_TRUE(ListOpen());
}

TEST_F(SearchBoxTest, HiddenFromInitWhenTheConfigurationSaysSo) {
  EXPECT_FALSE(search_->IsHidden());
  // A copy of the entries, so that both calls below install the same providers and differ only in
  // the hidden flag.
  const std::vector<testing_support::ProviderEntry> entries =
      FargroveConfig::Instance()->search_providers();
  ASSERT_TRUE(testing_support::SetServiceSearchProviders(entries, true));
  // The flag is read when a box is set up, so new boxes are made here; the controller's own was
  // built before the change.
  SearchLayer hidden(controller_);
  hidden.Init();
  EXPECT_TRUE(hidden.IsHidden());
  ASSERT_TRUE(testing_support::SetServiceSearchProviders(entries, false));
  SearchLayer shown(controller_);
  shown.Init();
  EXPECT_FALSE(shown.IsHidden());
}

// Neither a repeated choice, even with the statistic asked for, nor an index of -1 changes the
// selection or writes to the log. Names match without regard to case.
TEST_F(SearchBoxTest, SelectingTheSelectedProviderLogsNothing) {
  menu_->SelectIndex(0, true);
  menu_->SelectProvider(registry_.FindProvider(u"Alpha"));
  menu_->SelectProviderByName(u"alpha");
  menu_->SelectIndex(-1, true);
  EXPECT_TRUE(MenuSelections().empty());
  EXPECT_EQ(menu_->GetSelectedIndex(), 0u);
  // By name with the statistic, by pointer without.
  menu_->SelectProviderByName(u"GAMMA");
  menu_->SelectProvider(registry_.FindProvider(u"Beta"));
  menu_->SelectProviderByName(u"nobody");
  EXPECT_EQ(menu_->GetSelectedIndex(), 1u);
  // Of the three calls only the first logs: it moves from Alpha to Gamma and names Alpha, the row
  // it left. The move to Beta by pointer is silent, and an unknown name leaves Beta selected.
  EXPECT_EQ(MenuSelections(), std::vector<std::string>{"Search|Search|Alpha"});
  EXPECT_EQ(menu_->IndexOfProvider(nullptr), -1);
}

TEST_F(SearchBoxTest, AMouseChoiceSearchesOnlyWithText) {
  search_->provider_button()->Click(true);
  Step(PanelLayer::kFadeSeconds);
  const ContentFeedPtr before = feeds_->GetFeed();
  // With an empty field the row only becomes the selected provider: the list stays open and no
  // search starts.
  Click(RowCentre(1));
  EXPECT_EQ(menu_->GetSelectedIndex(), 1u);
  EXPECT_TRUE(ListOpen());
  EXPECT_EQ(feeds_->GetFeed(), before);
  EXPECT_TRUE(MenuSelections().empty());

  // The field can take this text because opening the list from the cap gave it the focus.
  Type(u"owls");
  Click(RowCentre(2));
  EXPECT_EQ(menu_->GetSelectedIndex(), 2u);
  EXPECT_FALSE(ListOpen());
  ASSERT_NE(feeds_->GetFeed(), before);
  EXPECT_EQ(feeds_->GetFeed()->searchProvider_, u"Gamma");
  EXPECT_EQ(feeds_->GetFeed()->searchQuery_, u"owls");
  EXPECT_TRUE(MenuSelections().empty());
}

TEST_F(SearchBoxTest, ARegistryChangeRebuildsInItsOrderWithoutAStatistic) {
  menu_->SelectIndex(2, false);
  // Gamma, the selected provider, is gone from the new set, so the selection falls back to the
  // first row, Delta. The rows are checked without a step between, since the menu rebuilds during
  // the registry's change.
  SetProviders({"Delta", "Beta"});
  ASSERT_EQ(list_->item_count(), 2u);
  EXPECT_EQ(list_->item(0)->label(), u"Delta");
  EXPECT_EQ(list_->item(1)->label(), u"Beta");
  EXPECT_EQ(menu_->GetSelectedIndex(), 0u);
  EXPECT_EQ(search_->GetCurrentProvider(), registry_.FindProvider(u"Delta"));
  EXPECT_TRUE(MenuSelections().empty());

  // The configured default is selected again after a change.
  std::vector<testing_support::ProviderEntry> entries =
      FargroveConfig::Instance()->search_providers();
  entries[1].set_is_default_provider(true);
  ASSERT_TRUE(testing_support::SetServiceSearchProviders(entries));
  registry_.Rebuild();
  EXPECT_EQ(menu_->GetSelectedIndex(), 1u);
  EXPECT_TRUE(MenuSelections().empty());

  // A row takes a provider's new name.
  SearchProvider* beta = registry_.FindProvider(u"Beta");
  beta->set_name(u"Beta 2");
  // The row is refreshed by this call after the provider is renamed; the null call that follows
  // must leave the rows alone.
  menu_->UpdateProviderItem(beta);
  menu_->UpdateProviderItem(nullptr);
  EXPECT_EQ(list_->item(1)->label(), u"Beta 2");
}

TEST_F(SearchBoxTest, SteppingWithoutASelection) {
  struct Case {
    std::vector<std::string> providers;
    int delta;
    size_t expected;
  };
  // The expected rows are those of a step from -1 with wrapping. With four rows, one down gives 0,
  // and one up gives -1 - 1 + 4 = 2, not the last row, 3. With a single row both directions end on
  // 0.
  const Case cases[] = {
      {{"A", "B", "C", "D"}, 1, 0}, {{"A", "B", "C", "D"}, -1, 2}, {{"A"}, -1, 0}, {{"A"}, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.providers.size()) + " " + std::to_string(c.delta));
    SetProviders(c.providers);
    // Rebuilding from the registry selects a provider. Emptying the list and adding the same rows
    // by hand is how the test gets rows with none selected.
    list_->Clear();
    for (const std::string& name : c.providers) {
      list_->AddItem(UIPart(), Utf8ToUtf16(name), Utf8ToUtf16(name), {1, 1, 1, 1}, u"", nullptr,
                     12);
    }
    ASSERT_EQ(menu_->GetSelectedIndex(), DropDownLayer::kNoSelection);
    log_->Clear();
    menu_->SelectRelative(c.delta);
    EXPECT_EQ(menu_->GetSelectedIndex(), c.expected);
    // The statistic names no previous row.
    EXPECT_EQ(MenuSelections(), std::vector<std::string>{"Search|Search|"});
  }
  // An empty registry: nothing to step through, nothing to search with.
  SetProviders({});
  EXPECT_EQ(list_->item_count(), 0u);
  menu_->SelectRelative(1);
  EXPECT_EQ(menu_->GetSelectedProvider(), nullptr);
  search_->SetSearchText(u"x");
  // Nothing is checked afterwards: the test asks only that submitting text without a provider
  // returns normally.
  search_->Submit();
}

TEST_F(SearchBoxTest, BadNamesAndLongTextsStayBounded) {
  SetProviders({"", std::string(1000, 'n'), "ok"});
  // Only a lower bound, so the loop below goes by the list's own count and not by the number of
  // names given.
  ASSERT_GE(list_->item_count(), 2u);
  for (size_t i = 0; i < list_->item_count(); ++i) {
    menu_->SelectIndex(static_cast<int>(i), false);
    EXPECT_LE(search_->hint().GetBounds().size.w, SearchLayer::kHintWidth);
  }
  // The long text is in the field while the click lays it out and selects it; the single typed
  // character then replaces all 100000.
  search_->SetSearchText(string16(100000, u'q'));
  Click(FieldCentre());
  Type(u"z");
  Step(0.1);
  window_->Render();
  EXPECT_EQ(search_->GetSearchText().size(), 1u);  // the click selected all
  EXPECT_EQ(search_->GetFrame().size, (TSSize{SearchLayer::kWidth, SearchLayer::kHeight}));
}

}  // namespace
}  // namespace tesselo
