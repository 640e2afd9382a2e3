// The wall's item actions against the loopback account server: an open
// controller on an offscreen window (skipped without an EGL device) showing
// a feed of three items, the session and managers of the store fixture, a
// host whose layout manager names the current layout the test sets, and the
// recording usage logs.
#ifndef VISTRAMA_TESTS_FEEDS_ACCOUNT_FAVORITES_FIXTURE_H_
#define VISTRAMA_TESTS_FEEDS_ACCOUNT_FAVORITES_FIXTURE_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/foundation/storage.h"
#include "core/foundation/utf.h"
#include "core/render/recording_stats_log.h"
#include "core/store/collection.h"
#include "core/ui/panel_container.h"
#include "core/ui/screen/item_ui_delegate.h"
#include "render/test_fonts.h"
#include "screen/screen_test_support.h"
#include "store/server_session_test_support.h"

namespace tesselo::testing_support {

// Channels C's layout manager is not built: this stand-in's current layout
// is whatever the test names.
class CurrentLayoutStandIn : public LayoutManager {
 public:
  explicit CurrentLayoutStandIn(string16* current) : current_(current) {}
  bool IsCurrentLayout(const string16& name) override {
    return !current_->empty() && *current_ == name;
  }

 private:
  string16* current_;
};

class LayoutHost : public RecordingHost {
 public:
  LayoutManager* CreateLayoutManager(UIController*) override {
    return new CurrentLayoutStandIn(&currentLayout);
  }
  string16 currentLayout;
};

class FavoritesTest : public ServerSessionTest, protected ControllerServices<LayoutHost> {
 protected:
  static constexpr uint64_t kCollection = 6;

  void SetUp() override {
    ServerSessionTest::SetUp();
    if (HasFatalFailure()) return;
    test_fonts::InstallWidgetFonts();
    SetLoggedInBefore(false);
    ASSERT_NO_FATAL_FAILURE(CreateController());
    if (!EglHeadlessContext::IsDeviceAvailable()) GTEST_SKIP() << "no EGL device";
    ASSERT_TRUE(controller_->Open(nullptr));
    ShowDisplayAtOnce(controller_, true);
    delegate_ =
        dynamic_cast<ScreenItemUIDelegate*>(controller_->GetFeedController()->ui_delegate());
    ASSERT_NE(delegate_, nullptr);
    log_ = static_cast<RecordingStatsLog*>(controller_->GetStatsLog());
    server_.AddCollection(alice_, kCollection, "Private");
    feed_ = MakeFeed(u"http://photos.example.test/rss", 3);
    controller_->GetFeedController()->SetFeed(feed_);
    log_->Clear();
  }

  void TearDown() override {
    if (controller_ != nullptr) {
      if (controller_->GetWindow() != nullptr) controller_->Close();
      delete controller_;
      controller_ = nullptr;
    }
    feed_.reset();
    SetLoggedInBefore(false);
    ServerSessionTest::TearDown();
  }

  static void SetLoggedInBefore(bool before) {
    Storage::Instance()->Set(u"Prefs", u"Misc", u"LoggedInAtLeastOnce", before ? u"true" : u"");
  }

  // An initialized feed of items "p0", "p1"... with their own links.
  static ContentFeedPtr MakeFeed(const string16& url, int count) {
    auto feed = std::make_shared<ContentFeed>(kContentSourceRss, url);
    feed->Initialize();
    for (int i = 0; i < count; ++i) {
      auto item = std::make_shared<ContentItem>(feed);
      item->guid_ = u"p" + Utf8ToUtf16(std::to_string(i));
      item->link_ = url + u"/" + item->guid_;
      item->title_ = item->guid_;
      // Only items with a picture can be attached; nothing serves it.
      item->thumbnails_.push_back(
          MediaResource{u"http://127.0.0.1:9/" + item->guid_ + u".png", u"", u"", -1, -1});
      feed->AddItem(item, url, true);
    }
    feed->SetCompleteRange();
    return feed;
  }

  ContentItemPtr Item(size_t index) const { return feed_->items().at(index); }

  static bool IsFavorite(PropertyGroup* group, const char16* key = kItemFavoriteKey) {
    string16 value;
    return group->Get(key, &value) && value == u"true";
  }

  // The user's click on an item's or the feed's star.
  static void Star(PropertyGroup* group, const char16* key = kItemFavoriteKey) {
    group->Set(key, u"true", PropertyGroup::kChangeExternal);
  }
  static void Unstar(PropertyGroup* group, const char16* key = kItemFavoriteKey) {
    group->Remove(key, PropertyGroup::kChangeExternal);
  }

  PanelContainer* Panels() const { return controller_->GetPanelContainer(); }

  // How often each button was logged.
  int Clicks(const std::string& button) const {
    const std::vector<std::string> names = log_->ButtonNames();
    return static_cast<int>(std::count(names.begin(), names.end(), button));
  }
  std::vector<int> ItemEvents() const {
    std::vector<int> events;
    for (const auto& entry : log_->entries()) {
      if (entry.op == "LogItemEvent") events.push_back(entry.value);
    }
    return events;
  }

  // The server's members of the favourites of that kind ("Attachment",
  // "Feed").
  std::vector<uint64_t> Members(const std::string& kind) {
    return server_.Members(alice_, kCollection, kind);
  }
  int Edits() { return static_cast<int>(Sent("Collections/Edit/").size()); }

  ScreenItemUIDelegate* delegate_ = nullptr;
  RecordingStatsLog* log_ = nullptr;
  ContentFeedPtr feed_;
};

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_FEEDS_ACCOUNT_FAVORITES_FIXTURE_H_
