// The photo library's place in the sidebar, through the Linux local places
// and their real workers: its place first, the rows with their headers,
// icons and targets, the feed a row opens, and builds that wait for the
// library.
#include "platform/linux/channels/iphoto_layout_generator.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "channels/local_layout_test_support.h"
#include "core/channels/layout.h"
#include "core/channels/local_layout.h"
#include "core/feeds/photo_library_feeds.h"
#include "core/foundation/config_settings.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/utf.h"
#include "platform/channels/iphoto_test_library.h"
#include "platform/linux/channels/iphoto_album_manager.h"
#include "platform/linux/channels/iphoto_content_feed.h"
#include "platform/linux/channels/local_layout_posix.h"
#include "platform/linux/main_loop_linux.h"
#include "support/held_worker_task.h"
#include "support/patience.h"
#include "support/utf_text.h"

namespace tesselo {
namespace {

using testing_support::IPhotoAlbumFile;
using testing_support::IPhotoTestHome;
using testing_support::kPatienceSeconds;
using testing_support::LoadPhotoLibrary;
using testing_support::LocalPlacesTree;
using testing_support::U8;

// What the local layout hands to the sidebar.
class IPhotoPlacesListener : public LocalLayout::Listener {
 public:
  // Keeps a copy of the layout. The tests wait for `ready` to hold a value, so they reset it
  // before they ask for another build.
  void OnLocalLayoutReady(LocalLayout*, const Layout& layout) override { ready = layout; }
  void OnLocalLayoutRequested(LocalLayout*, const LayoutBase::Params&) override {}
  void OnLocalLayoutFeed(LocalLayout*, const std::shared_ptr<ContentFeed>& opened,
                         const LayoutBase::Params& params) override {
    feed = opened;
    // A null feed is an answer too, as for a position past the last album, so the arrival is noted
    // apart from the pointer.
    feedDelivered = true;
    feedParams = params;
  }

  std::optional<Layout> ready;
  std::shared_ptr<ContentFeed> feed;
  bool feedDelivered = false;
  LayoutBase::Params feedParams;
};

// The layout factory and the photo feeds are both installed over the one manager, so a layout made
// through LocalLayout::Create() and a feed opened from one of its rows see the same albums. Rows
// can be built directly on the test's thread, or on a worker with the answer coming to a listener
// while the loop runs.
class IPhotoLayoutGeneratorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // tests/platform/channels/data -> the source root.
    std::filesystem::path root(VISTRAMA_TEST_DATA_DIR);
    // Four steps up: data to channels, to platform, to tests, to the root. A slash at the end of
    // the macro's path would use up one of them.
    for (int i = 0; i < 4; ++i) root = root.parent_path();
    // The path must be set before Load() reads the strings. Titles such as "Albums" and "Photo
    // Library" are compared with this file's text.
    ConfigSettings::Instance()->Set(u"Localization", u"File",
                                    Utf8ToUtf16((root / "resources" / "strings.xml").string()));
    ASSERT_TRUE(LocalizedStrings::Instance()->Load());
  }

  void SetUp() override {
    ASSERT_TRUE(tree_.ok());
    ASSERT_TRUE(home_.ok());
    // The list of places is expected to name the desktop, so its folder has to exist.
    std::filesystem::create_directories(home_.Home() + "/Desktop");
  }

  // A library with these albums and events, one photo each, loaded.
  void Load(const std::vector<std::string>& albums, const std::vector<std::string>& events) {
    IPhotoAlbumFile file;
    for (int i = 0; i < 3; ++i) file.AddPhoto(home_.MakePhoto("k" + std::to_string(i), i));
    // Each album holds two photos and each event one; the counts expected in the rows come from
    // here.
    for (const std::string& name : albums) file.AddAlbum(name, {"k0", "k1"});
    for (const std::string& name : events) file.AddRoll(name, {"k2"});
    home_.WriteAlbumFile(file.Text());
    ASSERT_TRUE(LoadPhotoLibrary(&manager_, &loop_));
  }

  std::shared_ptr<LocalLayoutPosix> MakeLocal() {
    // Create() goes through the factory installed last. The result is null if that factory makes
    // another kind of layout.
    return std::dynamic_pointer_cast<LocalLayoutPosix>(LocalLayout::Create());
  }

  // The photo section's rows, built on this thread.
  LayoutSubheader Rows() {
    std::shared_ptr<LocalLayoutPosix> local = MakeLocal();
    // An empty section stands for a missing layout as well as a missing section, so callers fail
    // on their row checks instead of on a null pointer.
    if (!local) return LayoutSubheader();
    const Layout layout = local->BuildLayout({u"Local", u"local:iphoto:"});
    const LayoutSubheader* rows = layout.list.GetCurrentSubheader();
    // Copied, because `rows` points into `layout`, which ends with this function.
    return rows ? *rows : LayoutSubheader();
  }

  static std::vector<std::string> RowIds(const LayoutSubheader& rows) {
    std::vector<std::string> ids;
    for (const LayoutItem& item : rows.items) ids.push_back(U8(item.id));
    return ids;
  }

  // Gives null unless the row has exactly one button in its "il" group. The pointer leads into
  // `row`, so the row must outlive it.
  static const LayoutButton* RowButton(const LayoutItem& row) {
    const auto group = row.buttons.find(u"il");
    if (group == row.buttons.end() || group->second.buttons.size() != 1) return nullptr;
    return &group->second.buttons[0];
  }

  MainLoopLinux loop_;
  LocalPlacesTree tree_;
  IPhotoTestHome home_;
  IPhotoAlbumManager manager_;
  // The order of these members matters: the factory and the feeds take the manager's address, and
  // each installation takes the address of what it installs. Destruction runs the other way, so an
  // installation ends before its object goes, and both objects go before the manager.
  LocalLayoutPosixFactory factory_{&manager_};
  LocalLayoutFactory::ScopedInstall installedFactory_{&factory_};
  IPhotoLibraryFeeds feeds_{&manager_};
  PhotoLibraryFeeds::ScopedInstall installedFeeds_{&feeds_};
};

TEST_F(IPhotoLayoutGeneratorTest, ThePhotoLibraryComesFirstWhenThereIsOne) {
  const string16 desktop = Utf8ToUtf16(home_.Home() + "/Desktop");
  const string16 home = Utf8ToUtf16(home_.Home());
  // Each call makes a new layout, so the same check can run before and after the library is
  // loaded.
  auto place_ids = [this] {
    std::vector<string16> ids;
    std::shared_ptr<LocalLayoutPosix> local = MakeLocal();
    for (const LayoutSubheader& place : local->BuildLayout({u"Local", u"local:"}).list.subheaders) {
      ids.push_back(place.id);
    }
    return ids;
  };
  // No library is loaded yet, so the manager alone gives the photo library no place.
  EXPECT_EQ(place_ids(), (std::vector<string16>{u"subheader:" + desktop, u"subheader:" + home,
                                                u"subheader:volumes"}));
  Load({"A"}, {});
  EXPECT_EQ(place_ids(), (std::vector<string16>{u"subheader:iphoto", u"subheader:" + desktop,
                                                u"subheader:" + home, u"subheader:volumes"}));

  std::shared_ptr<LocalLayoutPosix> local = MakeLocal();
  // With a library loaded, its place is also the one opened by default.
  EXPECT_EQ(local->GetDefaultUri(), u"local:iphoto:");
  const LayoutSubheader place = local->BuildLayout({u"Local", u"local:"}).list.subheaders.at(0);
  const std::vector<LayoutButton>& buttons = place.buttons.at(u"sb").buttons;
  ASSERT_EQ(buttons.size(), 2u);
  // The two pictures of this button differ, while a row's button shows the same picture for both.
  EXPECT_TRUE(buttons[0].resource.reg == LocalPlacesTree::Part("sidebar.subheader.iphoto"));
  EXPECT_TRUE(buttons[0].resource.dn == LocalPlacesTree::Part("sidebar.subheader.iphoto.dn"));
  EXPECT_EQ(buttons[0].action.layout, u"local:iphoto:");
  EXPECT_EQ(buttons[1].text.title, u"Photo Library");
  EXPECT_EQ(buttons[1].text.tooltip, u"Photo Library");
}

TEST_F(IPhotoLayoutGeneratorTest, HeadersOnlyOverTwoOrMoreAlbumsOrEvents) {
  // Albums and events are counted apart: a single album gets no header even beside three events.
  // The number in an id is the album's position, and headers take none, so in the first case
  // "iphoto3" stands in the fifth row.
  const struct {
    const char* what;
    std::vector<std::string> albums;
    std::vector<std::string> events;
    std::vector<std::string> ids;
  } cases[] = {
      {"two albums, one event",
       {"A", "B"},
       {"E"},
       {"item:iphoto0", "item:album_header", "item:iphoto1", "item:iphoto2", "item:iphoto3"}},
      {"one album, three events",
       {"A"},
       {"E1", "E2", "E3"},
       {"item:iphoto0", "item:iphoto1", "item:event_header", "item:iphoto2", "item:iphoto3",
        "item:iphoto4"}},
      {"two of each",
       {"A", "B"},
       {"E1", "E2"},
       {"item:iphoto0", "item:album_header", "item:iphoto1", "item:iphoto2", "item:event_header",
        "item:iphoto3", "item:iphoto4"}},
      {"two albums, no event",
       {"A", "B"},
       {},
       {"item:iphoto0", "item:album_header", "item:iphoto1", "item:iphoto2"}},
      {"events only",
       {},
       {"E1", "E2"},
       {"item:iphoto0", "item:event_header", "item:iphoto1", "item:iphoto2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A manager of its own for each case, so that no albums carry over from the one before.
    IPhotoAlbumManager manager;
    IPhotoLibraryData data;
    IPhotoAlbumFile file;
    for (int i = 0; i < 3; ++i) file.AddPhoto(home_.MakePhoto("k" + std::to_string(i), i));
    for (const std::string& name : c.albums) file.AddAlbum(name, {"k0"});
    for (const std::string& name : c.events) file.AddRoll(name, {"k1"});
    home_.WriteAlbumFile(file.Text());
    ASSERT_TRUE(LoadPhotoLibrary(&manager, &loop_));
    LocalLayoutPosixFactory factory(&manager);
    // Rows() makes its layout through the installed factory, so for the length of this case it
    // shows this manager's albums and not the fixture's.
    LocalLayoutFactory::ScopedInstall installed(&factory);
    EXPECT_EQ(RowIds(Rows()), c.ids);
  }
}

TEST_F(IPhotoLayoutGeneratorTest, RowsShowTheirIconsCountsAndTargets) {
  Load({"Vacation", "Family"}, {"E1", "E2"});
  const LayoutSubheader rows = Rows();
  // All photos, the albums' header, two albums, the events' header and two events.
  ASSERT_EQ(rows.items.size(), 7u);
  const struct {
    size_t row;
    std::string id;
    std::string title;
    // Headers have no count, which shows as -1.
    int count;
    std::string button;
    const char* image;
    std::string target;  // of the row and its button
    // The width of the row's initial offset: 20 for the entries under a header, 0 for headers and
    // for all photos. The next field is the width of its left offset, 3 throughout.
    float first;
    float second;
  } cases[] = {
      {0, "item:iphoto0", "iphoto.all-photos", 3, "button:iphoto.all-photos",
       "sidebar.item.iphotoallphotos", "local:iphoto:0", 0, 3},
      {1, "item:album_header", "Albums", -1, "button:iphotoalbumheader",
       "sidebar.item.iphotoalbums", "", 0, 3},
      {2, "item:iphoto1", "Vacation", 2, "button:album1", "sidebar.item.iphotoalbum",
       "local:iphoto:1", 20, 3},
      {3, "item:iphoto2", "Family", 2, "button:album2", "sidebar.item.iphotoalbum",
       "local:iphoto:2", 20, 3},
      {4, "item:event_header", "Events", -1, "button:iphotoeventheader",
       "sidebar.item.iphotoevents", "", 0, 3},
      {5, "item:iphoto3", "E2", 1, "button:album3", "sidebar.item.iphotoevent", "local:iphoto:3",
       20, 3},
      {6, "item:iphoto4", "E1", 1, "button:album4", "sidebar.item.iphotoevent", "local:iphoto:4",
       20, 3},
  };
  // Events come in the reverse of the order they were added: E2 has position 3 and E1 position 4.
  // The count for all photos is 3, the photos in the library, although the albums and events
  // together list six.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const LayoutItem& row = rows.items[c.row];
    EXPECT_EQ(U8(row.id), c.id);
    EXPECT_EQ(U8(row.text.title), c.title);
    EXPECT_EQ(row.text.count, c.count);
    // Headers have an empty target on both the row and its button.
    EXPECT_EQ(U8(row.action.feed), c.target);
    EXPECT_EQ(row.initialOffset.width, c.first);
    EXPECT_EQ(row.leftOffset.width, c.second);
    const LayoutButton* button = RowButton(row);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(U8(button->id), c.button);
    EXPECT_TRUE(button->resource.reg == LocalPlacesTree::Part(c.image));
    EXPECT_TRUE(button->resource.dn == LocalPlacesTree::Part(c.image));
    EXPECT_EQ(U8(button->action.layout), c.target);
  }
  // Without a last import among the albums, the row of all photos is selected.
  EXPECT_EQ(rows.selectedIndex, 0);
}

TEST_F(IPhotoLayoutGeneratorTest, SpecialAlbumsHaveTheirIconsAndTheLastImportIsSelected) {
  Load({"iphoto.last-12-months", "iphoto.last-import", "iphoto.flagged", "Plain"}, {});
  const LayoutSubheader rows = Rows();
  // The table starts at row 2, since all photos and the albums' header come first. "Plain" is the
  // only ordinary album, yet its button is album4: the number is its position, not a count of
  // ordinary albums.
  const struct {
    size_t row;
    std::string button;
    const char* image;
  } cases[] = {
      {2, "button:iphoto.last-12-months", "sidebar.item.iphotolastyear"},
      {3, "button:iphoto.last-import", "sidebar.item.iphotolastimport"},
      {4, "button:iphoto.flagged", "sidebar.item.iphotoflagged"},
      {5, "button:album4", "sidebar.item.iphotoalbum"},
  };
  ASSERT_EQ(rows.items.size(), 6u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    const LayoutButton* button = RowButton(rows.items[c.row]);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(U8(button->id), c.button);
    EXPECT_TRUE(button->resource.reg == LocalPlacesTree::Part(c.image));
  }
  // Position 2 after one header.
  EXPECT_EQ(rows.selectedIndex, 3);
}

TEST_F(IPhotoLayoutGeneratorTest, ARowOpensItsAlbumFeed) {
  Load({"Vacation", "Family"}, {"E1", "E2", "E3"});
  std::shared_ptr<LocalLayoutPosix> local = MakeLocal();
  IPhotoPlacesListener listener;
  local->SetListener(&listener);
  // A path may come with or without "local:" and may name the album by its position or its URL.
  // The positions here run from 0 to 5, so 9 is answered with a null feed.
  const struct {
    const char16* path;
    int position;  // -1: no feed
  } cases[] = {
      {u"iphoto:3", 3},
      {u"local:iphoto:0", 0},
      {u"iphoto:file://iphoto/Family", 2},
      {u"iphoto:9", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.path));
    // Cleared before each request, or the delivery of the previous case would end the wait at
    // once.
    listener.feedDelivered = false;
    listener.feed.reset();
    local->OpenFeedAsync(c.path, {u"Local", u"local:iphoto:"});
    ASSERT_TRUE(loop_.RunUntil([&] { return listener.feedDelivered; }, kPatienceSeconds));
    EXPECT_EQ(listener.feed, c.position < 0 ? nullptr : manager_.GetAlbum(c.position));
  }
  // The last event added comes first, right after the two albums.
  EXPECT_EQ(U8(manager_.GetAlbumId(3)), "E3");
  // The listener is declared after `local` and so destroyed before it; the layout must not keep
  // its address.
  local->SetListener(nullptr);
}

TEST_F(IPhotoLayoutGeneratorTest, AWaitingBuildEndsWhenCancelledOrAfterItsBound) {
  IPhotoAlbumFile file = home_.OneAlbum("Late", 2);
  // The file is only written, not loaded, so each round starts with a library still to come.
  home_.WriteAlbumFile(file.Text());
  for (bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "the bound");
    // A new manager each round: one that had loaded in the first round would leave the second
    // build nothing to wait for.
    IPhotoAlbumManager manager;
    LocalLayoutPosixFactory factory(&manager);
    LocalLayoutFactory::ScopedInstall installed(&factory);
    std::shared_ptr<LocalLayoutPosix> local = MakeLocal();
    ASSERT_NE(local, nullptr);
    // The generator belongs to `local`, so this pointer is good only while the layout lives.
    IPhotoLayoutGenerator* generator = local->photo_generator();
    ASSERT_NE(generator, nullptr);
    // Shared by the build's worker and the test's thread under the mutex. `worker` means something
    // only once `waiting` is true.
    struct {
      std::mutex mutex;
      std::condition_variable changed;
      bool waiting = false;
      std::thread::id worker;
    } seen;
    generator->SetWaitHookForTesting([&seen] {
      std::lock_guard<std::mutex> lock(seen.mutex);
      seen.waiting = true;
      seen.worker = std::this_thread::get_id();
      seen.changed.notify_all();
    });
    // Without cancelling, a build waits a moment only.
    if (!cancel) generator->SetLoadWaitForTesting(std::chrono::milliseconds(1));
    // The build's worker is held once it has posted its layout, so that the
    // main loop, which would deliver the library, runs only after that.
    HeldWorkerTask held([&seen] {
      // Matches only the thread that ran the hook, so other workers go on unheld. Before the hook
      // has run, no thread matches.
      std::lock_guard<std::mutex> lock(seen.mutex);
      return seen.waiting && std::this_thread::get_id() == seen.worker;
    });
    IPhotoPlacesListener listener;
    local->SetListener(&listener);
    // The hook and the hold must be in place before this call, since the build may reach its wait
    // at any moment after it.
    local->BuildLayoutAsync({u"Local", u"local:iphoto:"});
    {
      // A plain wait, not a run of the loop: running it could deliver the library and end the very
      // wait under test.
      std::unique_lock<std::mutex> lock(seen.mutex);
      ASSERT_TRUE(
          seen.changed.wait_for(lock, std::chrono::seconds(60), [&seen] { return seen.waiting; }));
    }
    // Cancelled only after the hook has told of the wait, so that the wait itself is what gets
    // interrupted.
    if (cancel) local->Cancel();
    ASSERT_TRUE(held.WaitUntilHeld());
    held.LetGo();
    // A cancelled build still hands over its layout: cancelling ends the wait, not the delivery.
    ASSERT_TRUE(loop_.RunUntil([&] { return listener.ready.has_value(); }, kPatienceSeconds));
    // Built with what the manager held: nothing yet.
    EXPECT_EQ(listener.ready->list.GetCurrentSubheader(), nullptr);
    // The load goes on after the build has stopped waiting for it, and the library arrives once
    // the loop runs.
    ASSERT_TRUE(loop_.RunUntil([&] { return manager.IsLoaded(); }, kPatienceSeconds));
    // Once loaded, the rows are there at once.
    listener.ready.reset();
    local->BuildLayoutAsync({u"Local", u"local:iphoto:"});
    ASSERT_TRUE(loop_.RunUntil([&] { return listener.ready.has_value(); }, kPatienceSeconds));
    ASSERT_NE(listener.ready->list.GetCurrentSubheader(), nullptr);
    // All photos and the one album, which gets no header.
    EXPECT_EQ(listener.ready->list.GetCurrentSubheader()->items.size(), 2u);
    local->SetListener(nullptr);
    // The hook refers to `seen`, which goes before the layout and its generator do, so it is taken
    // out first.
    generator->SetWaitHookForTesting(nullptr);
  }
}

TEST_F(IPhotoLayoutGeneratorTest, AGeneratorGoneBeforeTheLibraryLoadsIsNotTold) {
  // Only written, so that both layouts are made while the library is still unloaded.
  home_.WriteAlbumFile(home_.OneAlbum("Gone", 1).Text());
  std::shared_ptr<LocalLayoutPosix> first = MakeLocal();
  std::shared_ptr<LocalLayoutPosix> second = MakeLocal();
  ASSERT_NE(second->photo_generator(), nullptr);
  // The first one's going leaves the second one the listener.
  first.reset();
  // With a bound this long, the build is meant to end because the remaining generator was told of
  // the library, not because its time ran out.
  second->photo_generator()->SetLoadWaitForTesting(std::chrono::seconds(60));
  IPhotoPlacesListener listener;
  second->SetListener(&listener);
  second->BuildLayoutAsync({u"Local", u"local:iphoto:"});
  // The build waits on its worker while this runs the loop, which is what lets the library arrive.
  ASSERT_TRUE(loop_.RunUntil([&] { return listener.ready.has_value(); }, kPatienceSeconds));
  ASSERT_NE(listener.ready->list.GetCurrentSubheader(), nullptr);
  // Two rows, all photos and the album, show that the build did get the library; one that gave up
  // waiting would have no section.
  EXPECT_EQ(listener.ready->list.GetCurrentSubheader()->items.size(), 2u);
  second->SetListener(nullptr);
  second.reset();
  // With no generator left, the manager tells nobody (a freed one would be
  // caught by the address sanitizer).
  IPhotoAlbumManager late;
  {
    LocalLayoutPosixFactory factory(&late);
    LocalLayoutFactory::ScopedInstall installed(&factory);
    // Made and dropped at once, so this generator comes and goes while the manager lives on.
    MakeLocal().reset();
  }
  // Loaded through the helper, since no layout is left whose build could ask for the library.
  ASSERT_TRUE(LoadPhotoLibrary(&late, &loop_));
  // The position of all photos counts as an album here, beside the one from the file.
  EXPECT_EQ(late.GetAlbumCount(), 2);
}

}  // namespace
}  // namespace tesselo
