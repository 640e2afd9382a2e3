// The photo library's place in a real wall window: the channels sidebar
// controller with the Linux local places, a library the test writes, and a
// row's feed opened on the wall, its photos loaded by the wall itself.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "channels/layout_manager_fixture.h"
#include "core/channels/local_layout.h"
#include "core/channels/sidebar_menu_controller_channels.h"
#include "core/feeds/content_feed.h"
#include "core/feeds/photo_library_feeds.h"
#include "core/ui/screen/feed_controller.h"
#include "platform/channels/iphoto_test_library.h"
#include "platform/linux/channels/iphoto_album_manager.h"
#include "platform/linux/channels/iphoto_content_feed.h"
#include "platform/linux/channels/iphoto_layout_generator.h"
#include "platform/linux/channels/local_layout_posix.h"
#include "support/test_preferences.h"

namespace tesselo {
namespace testing_support {
namespace {

// The channels host with the real sidebar controller.
class PhotoWallSidebarHost : public ChannelsHost {
 public:
  explicit PhotoWallSidebarHost(SearchProviders* registry)
      : ChannelsHost(registry), registry_(registry) {}
  SidebarMenuController* CreateSidebarMenuController(UIController* controller) override {
    return new SidebarMenuControllerChannels(controller, registry_);
  }

 private:
  SearchProviders* registry_;
};

// Writes the library before the wall (and its sidebar's local places) is
// made: two albums and three events of one photo each but E3, with 30.
struct PhotoWallLibrary {
  explicit PhotoWallLibrary(const IPhotoTestHome& home) {
    IPhotoAlbumFile file;
    std::vector<std::string> many;
    for (int i = 0; i < 30; ++i) {
      file.AddPhoto(home.MakePhoto("p" + std::to_string(i), i));
      many.push_back("p" + std::to_string(i));
    }
    file.AddAlbum("Vacation", {"p0"});
    file.AddAlbum("Family", {"p1"});
    file.AddRoll("E1", {"p2"});
    file.AddRoll("E2", {"p3"});
    file.AddRoll("E3", many);
    home.WriteAlbumFile(file.Text());
  }
};

class PhotoLibraryWallTest : public LayoutManagerTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.ok());
    LayoutManagerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    sidebar_ =
        dynamic_cast<SidebarMenuControllerChannels*>(controller_->GetSidebarMenuController());
    ASSERT_NE(sidebar_, nullptr);
    photos_.EnsureLoading();
    ASSERT_TRUE(pump_.RunUntil([this] { return photos_.IsLoaded(); }));
  }
  void TearDown() override {
    LayoutManagerTest::TearDown();
    // An opened local feed becomes the default place: the next test starts
    // without one.
    RemovePreference(kLastLocalLayoutUriKey);
  }

  IPhotoTestHome home_;
  PhotoWallLibrary library_{home_};
  IPhotoAlbumManager photos_;
  LocalLayoutPosixFactory places_{&photos_};
  LocalLayoutFactory::ScopedInstall installPlaces_{&places_};
  IPhotoLibraryFeeds feeds_{&photos_};
  PhotoLibraryFeeds::ScopedInstall installFeeds_{&feeds_};
  PhotoWallSidebarHost sidebarHost_{&registry_};
  UIControllerHost::ScopedInstall installSidebarHost_{&sidebarHost_};
  SidebarMenuControllerChannels* sidebar_ = nullptr;
};

TEST_F(PhotoLibraryWallTest, ARowOpensItsAlbumOnTheWall) {
  // The photo library is the first place, so the local entry opens it.
  EXPECT_EQ(sidebar_->local_layout()->GetDefaultUri(), u"local:iphoto:");
  // "local:iphoto:3": position 3 is the newest event, E3.
  ASSERT_EQ(photos_.GetAlbumId(3), u"E3");
  sidebar_->OpenLocalFeed(u"iphoto:3", u"Local", u"local:iphoto:");
  const ContentFeedPtr e3 = photos_.GetAlbum(3);
  ASSERT_TRUE(
      pump_.RunUntil([this, &e3] { return controller_->GetFeedController()->GetFeed() == e3; }));
  // The wall asks the feed for its photos as its frames run; they come from
  // the feed worker.
  ShowDisplayAtOnce(controller_, true);
  ASSERT_TRUE(pump_.RunUntil([this, &e3] {
    controller_->GetWindow()->Tick();
    return !e3->items().empty() && !e3->IsLoading();
  }));
  // As many as the wall shows and keeps around, in the event's order.
  ASSERT_LE(e3->items().size(), 30u);
  for (size_t i = 0; i < e3->items().size(); ++i) {
    EXPECT_EQ(e3->items()[i]->title_, u"Photo p" + Utf8ToUtf16(std::to_string(i)));
  }
  auto* feed = dynamic_cast<IPhotoContentFeed*>(e3.get());
  ASSERT_NE(feed, nullptr);
  EXPECT_EQ(feed->index(), 5);
}

TEST_F(PhotoLibraryWallTest, TheSidebarGoingReleasesABuildThatWaitsForTheLibrary) {
  // A second library manager that never loads: its build waits until the
  // sidebar goes, which cancels it.
  IPhotoAlbumManager unloaded;
  LocalLayoutPosixFactory factory(&unloaded);
  LocalLayoutFactory::ScopedInstall installed(&factory);
  auto* sidebar = new SidebarMenuControllerChannels(controller_, &registry_);
  auto* local = dynamic_cast<LocalLayoutPosix*>(sidebar->local_layout().get());
  ASSERT_NE(local, nullptr);
  ASSERT_NE(local->photo_generator(), nullptr);
  std::mutex mutex;
  std::condition_variable changed;
  bool waiting = false;
  local->photo_generator()->SetWaitHookForTesting([&] {
    std::lock_guard<std::mutex> lock(mutex);
    waiting = true;
    changed.notify_all();
  });
  const std::shared_ptr<LocalLayout> kept = sidebar->local_layout();
  kept->BuildLayoutAsync({u"Local", u"local:iphoto:"});
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return waiting; }));
  }
  delete sidebar;
  // The worker goes on at once and hands its share back through the main
  // queue: the last one but ours.
  ASSERT_TRUE(pump_.RunUntil([&kept] { return kept.use_count() == 1; }));
}

}  // namespace
}  // namespace testing_support
}  // namespace tesselo
