/*
 * Checks LocalLayout, which turns a uri such as "local:" plus a generator's name plus a folder
 * path into the sidebar's places and, for a claimed path, a separator and an item section. Most
 * tests lay out real folders and pictures in a LocalPlacesTree, add generators through
 * TestLocalLayout and compare the built Layout field by field. The rest swap in MarkerGenerator,
 * whose gate can stop a worker halfway through a build, and use RecordingListener to see what
 * reaches the main thread. Asynchronous results arrive only while the test pumps the main queue,
 * so a test decides when a posted result is delivered.
 */
#include "core/channels/local_layout.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/channels/layout_generators.h"
#include "core/feeds/content_feed.h"
#include "core/feeds/local_file_content_feed.h"
#include "core/foundation/digest.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/utf.h"
#include "foundation/main_queue_pump.h"
#include "local_layout_test_support.h"
#include "support/held_worker_task.h"
#include "support/run_unprivileged.h"
#include "support/test_preferences.h"

namespace tesselo {
namespace {

using testing_support::LocalPlacesTree;

// Generators are given by the test; the destructor tells on which thread the
// last owner let go.
class TestLocalLayout : public LocalLayout {
 public:
  using Generator = std::function<void(TestLocalLayout*)>;

  // The callback is stored before Start, so a Generate call made from Start onwards already finds
  // it. A null callback is allowed and gives a layout without places.
  static std::shared_ptr<TestLocalLayout> Make(Generator generate) {
    auto local = std::make_shared<TestLocalLayout>();
    local->generate_ = std::move(generate);
    local->Start();
    return local;
  }
  // Writes the id of the thread that runs the destructor, which is the thread that dropped the
  // last shared_ptr. Tests that leave the pointer null skip this.
  ~TestLocalLayout() override {
    if (destroyedOn) *destroyedOn = std::this_thread::get_id();
  }

  // Belongs to the test and must outlive this object. It is atomic because the destructor may run
  // on another thread than the one polling it; a default-constructed id means "not destroyed yet".
  std::atomic<std::thread::id>* destroyedOn = nullptr;

 protected:
  // The callback gets this object so that it can call AddGenerator; the order of those calls is
  // the order of the places.
  void Generate() override {
    if (generate_) generate_(this);
  }

 private:
  Generator generate_;
};

// Claims every path that begins with its name and marks the item section, so
// a test can tell which generator built; BuildItems waits while the gate is
// shut, which holds a worker in the middle of a build.
class MarkerGenerator : public LayoutGenerator {
 public:
  // Shared by the test and the generator through a shared_ptr, so it survives whichever goes
  // first. The mutex guards `open` and `entered`; `worker` is atomic because the tests'
  // HeldWorkerTask predicates read it without the lock. An open gate stops nobody but still
  // records the worker's thread.
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    bool entered = false;
    std::atomic<std::thread::id> worker{};
  };

  // Without a gate, Wait returns at once and the generator is a plain marker. The base class gets
  // an empty string and empty parts, since the name comes from the GetName override.
  MarkerGenerator(const string16& name, std::shared_ptr<Gate> gate = nullptr)
      : LayoutGenerator(u"", UIPart(), UIPart()), name_(name), gate_(std::move(gate)) {}

  LayoutSubheader BuildLayout() override {
    LayoutSubheader section;
    section.id = u"subheader:" + name_;
    return section;
  }
  // The title carries the path exactly as received, so a test can check how much of the uri was
  // cut off before the generator was called.
  void BuildItems(const string16& path, LayoutSubheader& section) override {
    Wait();
    LayoutItem item;
    item.id = u"marker:" + name_;
    item.text.title = path;
    section.items.push_back(item);
  }
  // Passes the same gate as BuildItems, so a feed request can be stopped in mid-run just like a
  // layout request. The path is not looked up on disk, so it need not exist.
  LocalFeedSource GetFeedSource(const string16& path) override {
    Wait();
    LocalFeedSource source;
    source.source = kContentSourceLocalFolder;
    source.url = FilePathToUrl(path);
    return source;
  }
  string16 GetName() const override { return name_; }
  string16 GetLayoutUri() const override { return u"local:" + name_; }

 private:
  // Records the thread and sets `entered` before notifying, so a test that sees `entered` can rely
  // on `worker` too. The wait releases the mutex, which lets the test take it to open the gate,
  // and the predicate guards against spurious wakeups and returns straight away if the gate is
  // already open.
  void Wait() {
    if (!gate_) return;
    std::unique_lock<std::mutex> lock(gate_->mutex);
    gate_->worker = std::this_thread::get_id();
    gate_->entered = true;
    gate_->changed.notify_all();
    gate_->changed.wait(lock, [&] { return gate_->open; });
  }

  const string16 name_;
  std::shared_ptr<Gate> gate_;
};

// Keeps copies of what it is told, so the records stay valid after the callback returns. It is
// registered by raw pointer, so a test clears it with SetListener(nullptr) before it goes out of
// scope.
struct RecordingListener : LocalLayout::Listener {
  void OnLocalLayoutReady(LocalLayout*, const Layout& layout) override {
    EXPECT_TRUE(ThreadQueue::Main()->IsCurrentThread());
    layouts.push_back(layout);
  }
  void OnLocalLayoutRequested(LocalLayout*, const LayoutBase::Params& params) override {
    requested.push_back(params);
  }
  // A null feed is recorded as well: it is the answer for a path without a feed, so the size of
  // `feeds`, not its content, tells whether a reply came.
  void OnLocalLayoutFeed(LocalLayout*, const std::shared_ptr<ContentFeed>& feed,
                         const LayoutBase::Params& params) override {
    EXPECT_TRUE(ThreadQueue::Main()->IsCurrentThread());
    feeds.push_back(feed);
    feedParams.push_back(params);
  }

  std::vector<Layout> layouts;
  std::vector<LayoutBase::Params> requested;
  std::vector<std::shared_ptr<ContentFeed>> feeds;
  // Filled together with `feeds`, so equal indexes belong to the same reply.
  std::vector<LayoutBase::Params> feedParams;
};

class LocalLayoutTest : public ::testing::Test {
 protected:
  // For a desk at /t/desk, deskName_ becomes "dir-/t/desk:", and the uri of that folder is
  // "local:dir-/t/desk:/t/desk". The path appears twice: once in the generator's name and once as
  // the folder to show.
  void SetUp() override {
    ASSERT_TRUE(tree_.ok());
    tree_.Dir("desk");
    desk_ = tree_.Path("desk");
    deskName_ = u"dir-" + desk_ + u":";
  }

  // A desktop place and the disks, as a platform would add them.
  std::shared_ptr<TestLocalLayout> DeskAndDisks() {
    // Copied so that the stored callback holds its own string and does not reach back into the
    // fixture.
    const string16 desk = desk_;
    return TestLocalLayout::Make([desk](TestLocalLayout* local) {
      // The desk goes in first; the tests rely on it being section 0 and the source of the default
      // uri, with the disks as section 1.
      local->AddGenerator(std::make_unique<PathLayoutGenerator>(
          desk, u"Desk tip", LocalPlacesTree::Part("desk.reg"), LocalPlacesTree::Part("desk.dn")));
      local->AddGenerator(std::make_unique<VolumeLayoutGenerator>(
          u"Disks", u"Disks tip", LocalPlacesTree::Part("disks.reg"),
          LocalPlacesTree::Part("disks.dn"), LocalPlacesTree::Part("drive")));
    });
  }

  // Builds synchronously on the calling thread, so the result can be checked without pumping the
  // queue.
  Layout Build(LocalLayout* local, const string16& uri) {
    return local->BuildLayout({u"Local", uri});
  }

  // The item section of a layout that has one.
  static const LayoutSubheader* Items(const Layout& layout) {
    // Null when no section is current, so callers check it first. The pointer leads into `layout`,
    // which must stay alive while it is used.
    return layout.list.GetCurrentSubheader();
  }

  static std::vector<string16> ItemIds(const LayoutSubheader& section) {
    std::vector<string16> ids;
    for (const LayoutItem& item : section.items) ids.push_back(item.id);
    return ids;
  }

  // Folder items are identified by a hash of the full path, not by their name: "item:" is 5
  // characters and the prefix 12, which gives the 17 checked below.
  static string16 FolderId(const string16& path) { return u"item:" + Sha256HexPrefix(path, 12); }

  // Null unless there is exactly one group, it sits at `location` and it holds exactly one button,
  // so one null check rules out surplus buttons as well as missing ones. The pointer leads into
  // `groups`.
  static const LayoutButton* OnlyButton(const LayoutButtonGroups& groups, const char16* location) {
    if (groups.size() != 1) return nullptr;
    auto found = groups.find(location);
    if (found == groups.end() || found->second.buttons.size() != 1) return nullptr;
    return &found->second.buttons[0];
  }

  // The base colour is compared with a small tolerance, because values such as 0.067 have no exact
  // float form; the gradients must be exactly zero.
  static void ExpectColor(const LayoutColor& color, float r, float g, float b, float a) {
    EXPECT_FLOAT_EQ(color.baseColor.r, r);
    EXPECT_FLOAT_EQ(color.baseColor.g, g);
    EXPECT_FLOAT_EQ(color.baseColor.b, b);
    EXPECT_FLOAT_EQ(color.baseColor.a, a);
    EXPECT_EQ(color.topGradient, 0.0f);
    EXPECT_EQ(color.bottomGradient, 0.0f);
  }

  static void ExpectOffset(const LayoutOffset& offset, float width, float height) {
    EXPECT_EQ(offset.width, width);
    EXPECT_EQ(offset.height, height);
  }

  // Declared first, so it is built before the tree and destroyed after it; the main queue exists
  // for as long as the test body runs.
  MainQueuePump pump_;
  LocalPlacesTree tree_;
  string16 desk_;
  string16 deskName_;
};

TEST_F(LocalLayoutTest, EveryPlaceHasASectionOfAnImageButtonAndATitleButton) {
  auto local = DeskAndDisks();
  const Layout layout = Build(local.get(), u"local:");
  EXPECT_EQ(layout.params, (LayoutBase::Params{u"Local", u"local:"}));
  ASSERT_EQ(layout.list.subheaders.size(), 2u);
  // "local:" has nothing after the scheme, so no generator claims it and no section is current.
  EXPECT_EQ(layout.list.currentSubheader, LayoutList::kNoSubheader);

  // The desk's uri ends in its own folder, while the disks' uri stops after the name, because an
  // empty path there means the list of disks.
  const struct {
    string16 id;
    string16 uri;
    string16 title;
    string16 tooltip;
    const char* reg;
    const char* dn;
  } cases[] = {
      {u"subheader:" + desk_, u"local:" + deskName_ + desk_, u"desk", u"Desk tip", "desk.reg",
       "desk.dn"},
      {u"subheader:volumes", u"local:volume:", u"Disks", u"Disks tip", "disks.reg", "disks.dn"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(Utf16ToUtf8(c.id));
    const LayoutSubheader& section = layout.list.subheaders[i];
    EXPECT_EQ(section.id, c.id);
    ExpectOffset(section.offset, -16, 0);
    EXPECT_TRUE(section.resource.IsEmpty());
    EXPECT_TRUE(section.action.IsEmpty());
    EXPECT_TRUE(section.items.empty());
    ASSERT_EQ(section.buttons.size(), 1u);
    // Both buttons share one group, so their order matters: the image comes before the title. They
    // carry the section's id and lead to the same layout; only the title has text.
    const std::vector<LayoutButton>& buttons = section.buttons.at(u"sb").buttons;
    ASSERT_EQ(buttons.size(), 2u);

    const LayoutButton& image = buttons[0];
    EXPECT_EQ(image.id, c.id);
    EXPECT_EQ(image.location, u"sb");
    EXPECT_TRUE(image.resource.reg == LocalPlacesTree::Part(c.reg));
    EXPECT_TRUE(image.resource.dn == LocalPlacesTree::Part(c.dn));
    EXPECT_TRUE(image.text.IsEmpty());
    EXPECT_EQ(image.action.layout, c.uri);

    const LayoutButton& title = buttons[1];
    EXPECT_EQ(title.id, c.id);
    EXPECT_EQ(title.location, u"sb");
    EXPECT_TRUE(title.resource.IsEmpty());
    EXPECT_EQ(title.text.title, c.title);
    EXPECT_EQ(title.text.tooltip, c.tooltip);
    ExpectColor(title.text.color, 1, 1, 1, 1);
    ExpectColor(title.text.downColor, 0.067f, 0.5f, 0.816f, 1);
    ExpectOffset(title.offset, 3, 2);
    EXPECT_EQ(title.action.layout, c.uri);
  }
  // Nothing else was chosen here, so the default is the first place, with the same uri as its
  // buttons.
  EXPECT_EQ(local->GetDefaultUri(), u"local:" + deskName_ + desk_);
}

TEST_F(LocalLayoutTest, AFolderShowsBackCurrentAndTheSubfoldersWorthOpening) {
  // Only direct, visible pictures count for a folder: desk has one (top.jpg; notes.txt is no
  // picture) and pics has two, as the extension's case does not matter. A subfolder is listed if
  // it has a visible picture or a visible subfolder, which drops "empty", "texts" and "hidden
  // inside".
  tree_.File("desk/top.jpg");
  tree_.File("desk/notes.txt");
  tree_.File("desk/pics/a.jpg");
  tree_.File("desk/pics/B.PNG");
  tree_.File("desk/nested/c.gif");
  tree_.Dir("desk/nested/inner");
  tree_.Dir("desk/Only folders/inner");
  tree_.Dir("desk/empty");
  tree_.File("desk/texts/readme.txt");
  tree_.File("desk/.hidden/d.jpg");
  tree_.File("desk/hidden inside/.e.jpg");
  tree_.Dir("desk/hidden inside/.git");

  auto local = DeskAndDisks();
  const string16 uri = u"local:" + deskName_;
  const Layout layout = Build(local.get(), uri + desk_);
  ASSERT_EQ(layout.list.subheaders.size(), 4u);
  // Two places, then the separator at index 2, then the items at index 3, which is the current
  // one.
  EXPECT_EQ(layout.list.currentSubheader, 3u);

  const LayoutSubheader& separator = layout.list.subheaders[2];
  EXPECT_EQ(separator.id, u"subheader:separator");
  EXPECT_TRUE(separator.stretch);
  ExpectOffset(separator.offset, -16, 5);
  const LayoutButton* rule = OnlyButton(separator.buttons, u"sb");
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->id, u"subheader:separator");
  EXPECT_EQ(rule->filledRect.rect.x, 0);
  EXPECT_EQ(rule->filledRect.rect.y, 0);
  EXPECT_EQ(rule->filledRect.rect.width, 2);
  EXPECT_EQ(rule->filledRect.rect.height, 1);
  ExpectColor(rule->filledRect.color, 0.5f, 0.5f, 0.5f, 1);

  const LayoutSubheader& items = *Items(layout);
  ExpectOffset(items.offset, -16, 5);
  // Subfolders in the walk's order (lower-cased names); the empty folder, the
  // one with only text and the hidden ones are left out.
  const string16 nested = desk_ + u"/nested";
  const string16 only_folders = desk_ + u"/Only folders";
  const string16 pics = desk_ + u"/pics";
  ASSERT_EQ(ItemIds(items),
            (std::vector<string16>{u"item:back:", u"item:current:", FolderId(nested),
                                   FolderId(only_folders), FolderId(pics)}));
  EXPECT_EQ(items.selectedIndex, 1);

  const LayoutItem& back = items.items[0];
  // The back item leads to the desk's parent, outside the place's own folder, yet keeps the desk's
  // generator name in the uri. For /t/desk that is "local:dir-/t/desk:/t", so the same generator
  // builds the parent.
  const string16 parent = tree_.Path("");
  EXPECT_EQ(back.text.title, Localize("sidebar.back-one-folder"));
  EXPECT_EQ(back.text.tooltip, parent);
  EXPECT_EQ(back.action.layout, uri + parent);
  EXPECT_FALSE(back.isDefault);
  const LayoutButton* up = OnlyButton(back.buttons, u"il");
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(up->id, u"button:up_directory");
  EXPECT_TRUE(up->resource.reg == LocalPlacesTree::Part("sidebar.local.back"));
  EXPECT_TRUE(up->resource.dn == LocalPlacesTree::Part("sidebar.local.back"));
  EXPECT_EQ(up->action.layout, uri + parent);

  const LayoutItem& current = items.items[1];
  EXPECT_TRUE(current.isDefault);
  EXPECT_EQ(current.text.title, u"desk");
  EXPECT_EQ(current.text.count, 1);
  EXPECT_EQ(current.text.tooltip, desk_);
  // The item itself opens the folder's pictures as a feed, while its button opens the folder's
  // layout; exactly one of the item's two action fields is set.
  EXPECT_EQ(current.action.feed, uri + desk_);
  EXPECT_TRUE(current.action.layout.empty());
  ExpectOffset(current.leftOffset, 3, 0);
  const LayoutButton* here = OnlyButton(current.buttons, u"il");
  ASSERT_NE(here, nullptr);
  EXPECT_EQ(here->id, u"button:this_directory");
  EXPECT_TRUE(here->resource.reg == LocalPlacesTree::Part("sidebar.item.folder"));
  EXPECT_EQ(here->action.layout, uri + desk_);

  // A folder with subfolders opens a layout, even if it also has pictures, as "nested" does; one
  // with pictures only opens a feed. The count is -1 for "Only folders", which has no pictures of
  // its own, unlike the current item, which shows 0 in that case.
  const struct {
    string16 path;
    string16 name;
    int count;
    bool opensLayout;
  } folders[] = {
      {nested, u"nested", 1, true},
      {only_folders, u"Only folders", -1, true},
      {pics, u"pics", 2, false},
  };
  for (size_t i = 0; i < std::size(folders); ++i) {
    const auto& c = folders[i];
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    // Skips the back and current items, so folders[0] is compared with items[2].
    const LayoutItem& item = items.items[i + 2];
    EXPECT_EQ(item.id.size(), 17u);
    // Four leading spaces indent the subfolders below the current folder's title.
    EXPECT_EQ(item.text.title, u"    " + c.name);
    EXPECT_EQ(item.text.count, c.count);
    EXPECT_FALSE(item.isDefault);
    if (c.opensLayout) {
      EXPECT_EQ(item.action.layout, uri + c.path);
      EXPECT_TRUE(item.action.feed.empty());
      const LayoutButton* arrow = OnlyButton(item.buttons, u"ir");
      ASSERT_NE(arrow, nullptr);
      EXPECT_EQ(arrow->id, u"button:into_directory" + c.name);
      EXPECT_TRUE(arrow->resource.reg == LocalPlacesTree::Part("sidebar.arrow.r"));
      EXPECT_TRUE(arrow->resource.dn == LocalPlacesTree::Part("sidebar.arrow.r"));
      EXPECT_EQ(arrow->action.layout, uri + c.path);
      ExpectOffset(item.rightOffset, 3, 0);
      EXPECT_TRUE(item.rightAlign);
    } else {
      EXPECT_EQ(item.action.feed, uri + c.path);
      EXPECT_TRUE(item.action.layout.empty());
      EXPECT_TRUE(item.buttons.empty());
      EXPECT_FALSE(item.rightAlign);
    }
  }
}

TEST_F(LocalLayoutTest, AFolderOfHiddenOrNoEntriesShowsBackAndCurrentWithCountZero) {
  const struct {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::string> folders;
  } cases[] = {
      {"nothing", {}, {}},
      {"hidden entries", {"desk/.a.jpg", "desk/.git/b.jpg"}, {"desk/.cache/sub"}},
      {"no pictures", {"desk/notes.txt", "desk/texts/readme"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one desk folder, so it is emptied first; files left from the previous case
    // would change the count or the list.
    std::filesystem::remove_all(tree_.Native("desk"));
    tree_.Dir("desk");
    for (const std::string& file : c.files) tree_.File(file);
    for (const std::string& folder : c.folders) tree_.Dir(folder);
    auto local = DeskAndDisks();
    const Layout layout = Build(local.get(), u"local:" + deskName_ + desk_);
    ASSERT_NE(Items(layout), nullptr);
    EXPECT_EQ(ItemIds(*Items(layout)), (std::vector<string16>{u"item:back:", u"item:current:"}));
    EXPECT_EQ(Items(layout)->items[1].text.count, 0);
  }
}

TEST_F(LocalLayoutTest, TheDiskListSkipsEmptyDisksAndDropsTheMountRoot) {
  // Backup has only a folder, photos only a picture and usb both, so the three differ in what they
  // open. The next entries hold nothing visible to show, and the last is a picture lying directly
  // in the mount root, which must not be listed as a disk.
  tree_.Dir("media/Backup/2020");
  tree_.File("media/photos/a.jpg");
  tree_.Dir("media/empty");
  tree_.File("media/hidden only/.b.jpg");
  tree_.File("media/text only/c.txt");
  tree_.File("mnt/usb/d.jpg");
  tree_.Dir("mnt/usb/sub");
  tree_.File("media/not-a-disk.jpg");

  auto local = DeskAndDisks();
  const string16 uri = u"local:volume:";
  // A path that names no folder lists the disks too.
  for (const string16& path : {string16(), tree_.Path("media/missing")}) {
    SCOPED_TRACE(Utf16ToUtf8(path));
    const Layout layout = Build(local.get(), uri + path);
    ASSERT_NE(Items(layout), nullptr);
    const LayoutSubheader& items = *Items(layout);
    ExpectOffset(items.offset, -16, 5);

    const struct {
      string16 path;
      string16 title;
      bool opensLayout;
    } cases[] = {
        {tree_.Path("media/Backup"), u"Backup", true},
        {tree_.Path("media/photos"), u"photos", false},
        {tree_.Path("mnt/usb"), u"usb", true},
    };
    ASSERT_EQ(items.items.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
      const auto& c = cases[i];
      SCOPED_TRACE(Utf16ToUtf8(c.title));
      const LayoutItem& item = items.items[i];
      EXPECT_EQ(item.id, FolderId(c.path));
      EXPECT_EQ(item.text.title, c.title);
      // Disks show -1 whatever they hold: photos has one picture and still gets no count.
      EXPECT_EQ(item.text.count, -1);
      ExpectOffset(item.leftOffset, 3, 0);
      // One of the two fields is set and the other empty: a layout where the disk has subfolders,
      // otherwise a feed.
      EXPECT_EQ(item.action.layout, c.opensLayout ? uri + c.path : u"");
      EXPECT_EQ(item.action.feed, c.opensLayout ? u"" : uri + c.path);
      const LayoutButton* button = OnlyButton(item.buttons, u"il");
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->id, u"button:into_directory" + c.path);
      EXPECT_TRUE(button->resource.reg == LocalPlacesTree::Part("drive"));
      EXPECT_TRUE(button->resource.dn == LocalPlacesTree::Part("drive"));
      // The drive button opens the layout even for photos, whose item opens a feed.
      EXPECT_EQ(button->action.layout, uri + c.path);
    }
  }
}

TEST_F(LocalLayoutTest, ADiskRootHasNoBackItemAndAFolderOnItHasOne) {
  tree_.File("media/Backup/2020/a.jpg");
  tree_.File("media/Backup/2020/deeper/b.jpg");
  auto local = DeskAndDisks();
  const string16 uri = u"local:volume:";
  const string16 disk = tree_.Path("media/Backup");
  const string16 year = tree_.Path("media/Backup/2020");

  // The back item stops at the disk: its root starts with the current folder, while Backup/2020
  // leads back to Backup. An empty `back` marks the case without one.
  const struct {
    string16 path;
    std::vector<string16> ids;
    string16 back;
  } cases[] = {
      {disk, {u"item:current:", FolderId(year)}, u""},
      {year, {u"item:back:", u"item:current:", FolderId(year + u"/deeper")}, disk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.path));
    const Layout layout = Build(local.get(), uri + c.path);
    ASSERT_NE(Items(layout), nullptr);
    const LayoutSubheader& items = *Items(layout);
    ASSERT_EQ(ItemIds(items), c.ids);
    // Without a back item the current folder moves from index 1 to 0, and selectedIndex must
    // follow it.
    const size_t current_index = c.back.empty() ? 0 : 1;
    EXPECT_EQ(items.selectedIndex, static_cast<int>(current_index));
    if (!c.back.empty()) {
      EXPECT_EQ(items.items[0].action.layout, uri + c.back);
    }
    const LayoutItem& current = items.items[current_index];
    EXPECT_EQ(current.action.feed, uri + c.path);
    const LayoutButton* here = OnlyButton(current.buttons, u"il");
    ASSERT_NE(here, nullptr);
    // The disks' generator uses a different button id here than a folder place, whose id has no
    // "_l".
    EXPECT_EQ(here->id, u"button:this_directory_l");
    EXPECT_EQ(here->action.layout, uri + c.path);
  }
}

TEST_F(LocalLayoutTest, OnlyTheFirstGeneratorWhoseNameBeginsThePathBuilds) {
  const string16 path = u"dir-/a:/a/b";
  // The first two cases hold the same two names, both of which begin the path, so only the order
  // in which they were added can decide. The third puts a name that does not match in front, which
  // must be passed over.
  const struct {
    const char* what;
    std::vector<string16> names;
    string16 marker;
  } cases[] = {
      {"short name first", {u"dir-", u"dir-/a:"}, u"marker:dir-"},
      {"long name first", {u"dir-/a:", u"dir-"}, u"marker:dir-/a:"},
      {"a name that does not begin it first", {u"dir-/b:", u"dir-/a:"}, u"marker:dir-/a:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto local = TestLocalLayout::Make([&c](TestLocalLayout* made) {
      for (const string16& name : c.names)
        made->AddGenerator(std::make_unique<MarkerGenerator>(name));
    });
    const Layout layout = Build(local.get(), u"local:" + path);
    // Two places, the separator and the items, as with the real generators.
    ASSERT_EQ(layout.list.subheaders.size(), 4u);
    const LayoutSubheader& items = *Items(layout);
    ASSERT_EQ(items.items.size(), 1u);
    EXPECT_EQ(items.items[0].id, c.marker);
    // The generator gets the rest of the path after its name.
    EXPECT_EQ(items.items[0].text.title, path.substr(c.marker.size() - 7));
  }
}

TEST_F(LocalLayoutTest, AUriNoGeneratorClaimsGivesThePlacesOnly) {
  tree_.File("elsewhere/a.jpg");
  auto local = DeskAndDisks();
  // In order: no uri, the scheme alone, part of it, another scheme, an unknown name, a place that
  // was never added, a missing folder, a relative path and a path with an embedded NUL. The last
  // gives its length explicitly, because a plain literal would end at the NUL. The bad paths are
  // refused although the desk's name matches.
  for (const string16& uri :
       {string16(), string16(u"local:"), string16(u"loc"), string16(u"http://example.org/x"),
        u"local:nobody:" + desk_,
        u"local:dir-" + tree_.Path("elsewhere") + u":" + tree_.Path("elsewhere"),
        u"local:" + deskName_ + tree_.Path("missing"), u"local:" + deskName_ + u"relative",
        u"local:" + deskName_ + desk_ + string16(u"\0x", 2)}) {
    SCOPED_TRACE(Utf16ToUtf8(uri));
    const Layout layout = Build(local.get(), uri);
    EXPECT_EQ(layout.list.subheaders.size(), 2u);
    EXPECT_EQ(layout.list.currentSubheader, LayoutList::kNoSubheader);
  }
}

TEST_F(LocalLayoutTest, DefaultUriIsThePreferenceElseTheFirstPlace) {
  // A stored uri wins even when there are no places to open it; an empty one counts as none.
  const struct {
    const char* what;
    const char16* preference;  // null: none stored
    bool places;
    string16 expected;
  } cases[] = {
      {"preference", u"local:volume:", true, u"local:volume:"},
      {"preference without places", u"local:volume:", false, u"local:volume:"},
      {"empty preference", u"", true, u"local:" + deskName_ + desk_},
      {"no preference", nullptr, true, u"local:" + deskName_ + desk_},
      {"nothing", nullptr, false, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.preference) {
      testing_support::SetPreference(kLastLocalLayoutUriKey, c.preference);
    } else {
      // Preferences outlast a single case, so the stored value is removed, not merely left unset.
      // The call after the loop does the same for later tests.
      testing_support::RemovePreference(kLastLocalLayoutUriKey);
    }
    auto local = c.places ? DeskAndDisks() : TestLocalLayout::Make(nullptr);
    EXPECT_EQ(local->GetDefaultUri(), c.expected);
  }
  testing_support::RemovePreference(kLastLocalLayoutUriKey);
}

TEST_F(LocalLayoutTest, ScanFolderCountsVisiblePicturesAndSeesFolders) {
  tree_.File("scan/a.jpg");
  tree_.File("scan/b.JPEG");
  tree_.File("scan/c.nef");
  tree_.File("scan/d.txt");
  tree_.File("scan/.e.jpg");
  tree_.File("scan/no-extension");
  tree_.Dir("scan/.hidden-folder");
  tree_.Dir("plain/sub");
  tree_.Dir("hidden-only/.sub");
  // "scan" counts a.jpg, b.JPEG and c.nef; the text file, the hidden picture and the name without
  // an extension are left out. Hidden folders do not count as subfolders, and a missing folder
  // reports nothing instead of failing.
  const struct {
    const char* folder;
    bool hasSubfolders;
    int count;
  } cases[] = {
      {"scan", false, 3},
      {"plain", true, 0},
      {"hidden-only", false, 0},
      {"missing", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    // The start values are deliberately wrong: no case expects -5, and "true" must be overwritten
    // in three of the four, so an output that is not written shows up.
    bool has_subfolders = true;
    int count = -5;
    ScanFolder(tree_.Path(c.folder), has_subfolders, count);
    EXPECT_EQ(has_subfolders, c.hasSubfolders);
    EXPECT_EQ(count, c.count);
  }
}

TEST_F(LocalLayoutTest, BadEntriesAreSkippedWithoutAHang) {
  tree_.File("desk/good/a.jpg");
  // Names that are not UTF-8: the folder cannot be opened by its path and is
  // left out; the picture still shows in the folder's feed, so it counts.
  tree_.File("desk/bad-\xff\xfe/b.jpg");
  // The only picture that counts for the desk, hence the count of 1 below.
  tree_.File("desk/\xff.jpg");
  // A link to itself, a link up the tree and one whose target vanished (as an
  // entry that disappears after the folder was read).
  ASSERT_EQ(symlink("loop", tree_.Native("desk/loop").c_str()), 0);
  ASSERT_EQ(symlink("..", tree_.Native("desk/up").c_str()), 0);
  ASSERT_EQ(symlink("gone", tree_.Native("desk/vanished").c_str()), 0);
  // A named pipe with a picture's name: opening it for reading would block until a writer came,
  // and as it is not a regular file it must not be counted.
  ASSERT_EQ(mkfifo(tree_.Native("desk/pipe.jpg").c_str(), 0600), 0);

  auto local = DeskAndDisks();
  const string16 uri = u"local:" + deskName_;
  const Layout layout = Build(local.get(), uri + desk_);
  ASSERT_NE(Items(layout), nullptr);
  const LayoutSubheader& items = *Items(layout);
  EXPECT_EQ(ItemIds(items),
            (std::vector<string16>{u"item:back:", u"item:current:", FolderId(desk_ + u"/good"),
                                   FolderId(desk_ + u"/up")}));
  EXPECT_EQ(items.items[1].text.count, 1);
  // Going up the link again and again only makes the path longer: the tree's
  // root, holding the desk.
  const Layout up = Build(local.get(), uri + desk_ + u"/up/desk/up");
  ASSERT_NE(Items(up), nullptr);
  EXPECT_EQ(ItemIds(*Items(up)), (std::vector<string16>{u"item:back:", u"item:current:",
                                                        FolderId(desk_ + u"/up/desk/up/desk")}));
}

TEST_F(LocalLayoutTest, AnUnreadableFolderShowsNoSubfolders) {
  tree_.File("desk/locked/a.jpg");
  tree_.File("desk/locked/sub/b.jpg");
  tree_.File("desk/open/c.jpg");
  // Others may walk the tree but not read the locked folder (root reads
  // anything, so the walk runs as nobody).
  ASSERT_EQ(chmod(tree_.Native("").c_str(), 0755), 0);
  ASSERT_EQ(chmod(tree_.Native("desk").c_str(), 0755), 0);
  ASSERT_EQ(chmod(tree_.Native("desk/open").c_str(), 0755), 0);
  ASSERT_EQ(chmod(tree_.Native("desk/locked").c_str(), 0), 0);
  auto local = DeskAndDisks();
  const string16 uri = u"local:" + deskName_;
  const string16 desk = desk_;
  const string16 locked = desk_ + u"/locked";
  const string16 open = desk_ + u"/open";
  // Each check returns its own number, so the status tells which one failed: 1 for the desk's
  // list, which must omit the locked folder, 2 for the locked folder's own items and 3 for its
  // count. 0 means the checks held.
  const int status = testing_support::RunUnprivileged([&]() -> int {
    const Layout layout = local->BuildLayout({u"Local", uri + desk});
    const LayoutSubheader* items = layout.list.GetCurrentSubheader();
    if (!items ||
        ItemIds(*items) != std::vector<string16>{u"item:back:", u"item:current:", FolderId(open)}) {
      return 1;
    }
    const Layout inside = local->BuildLayout({u"Local", uri + locked});
    items = inside.list.GetCurrentSubheader();
    if (!items || ItemIds(*items) != std::vector<string16>{u"item:back:", u"item:current:"}) {
      return 2;
    }
    if (items->items[1].text.count != 0) return 3;
    return 0;
  });
  // Restored before the result is checked, because a folder with mode 0 could not be emptied by an
  // ordinary user when the tree is removed.
  chmod(tree_.Native("desk/locked").c_str(), 0700);
  EXPECT_EQ(status, 0);
}

TEST_F(LocalLayoutTest, ALayoutBuiltOnAWorkerReachesTheListenerOnTheMainThread) {
  tree_.File("desk/pics/a.jpg");
  auto local = DeskAndDisks();
  RecordingListener listener;
  local->SetListener(&listener);
  const LayoutBase::Params params{u"Local", u"local:" + deskName_ + desk_};
  local->BuildLayoutAsync(params);
  // The listener is called from the main queue, so the test has to pump it; merely waiting would
  // never see the result.
  ASSERT_TRUE(pump_.RunUntil([&] { return !listener.layouts.empty(); }));
  const Layout& layout = listener.layouts[0];
  EXPECT_EQ(layout.params, params);
  ASSERT_NE(Items(layout), nullptr);
  // The temporary Layout lives until the end of the full expression, long enough for ItemIds to
  // copy the ids out of it.
  EXPECT_EQ(ItemIds(*Items(layout)), ItemIds(*Items(Build(local.get(), params.uri))));
  // The listener was declared after `local` and is destroyed before it, so the pointer is cleared
  // while both still exist.
  local->SetListener(nullptr);
}

TEST_F(LocalLayoutTest, AFeedIsChosenOnAWorkerAndMadeOnTheMainThread) {
  tree_.File("desk/pics/a.jpg");
  auto local = DeskAndDisks();
  RecordingListener listener;
  local->SetListener(&listener);
  const string16 folder = desk_ + u"/pics";
  const struct {
    const char* what;
    string16 path;
    string16 url;  // empty: no feed
  } cases[] = {
      {"a folder place", deskName_ + folder, FilePathToUrl(folder)},
      {"given with the scheme", u"local:" + deskName_ + folder, FilePathToUrl(folder)},
      {"a disk", u"volume:" + folder, FilePathToUrl(folder)},
      {"no generator claims it", u"nobody:" + folder, u""},
      {"the disk list", u"volume:", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Assigned in place, so the address registered with SetListener stays valid while the records
    // start empty.
    listener = RecordingListener();
    // This uri must not come back: the reply carries the requested path instead, given the
    // "local:" scheme if it lacks one. "volume:/t/desk/pics" becomes "local:volume:/t/desk/pics",
    // and a path that already has the scheme is unchanged.
    const LayoutBase::Params params{u"Local", u"ignored"};
    local->OpenFeedAsync(c.path, params);
    const LayoutBase::Params expected{u"Local", EnsurePrefix(c.path, u"local:")};
    // Told at once, before the worker ran.
    EXPECT_EQ(listener.requested, std::vector<LayoutBase::Params>{expected});
    EXPECT_TRUE(listener.feeds.empty());
    ASSERT_TRUE(pump_.RunUntil([&] { return !listener.feeds.empty(); }));
    EXPECT_EQ(listener.feedParams, std::vector<LayoutBase::Params>{expected});
    if (c.url.empty()) {
      // A request without a feed is still answered, with null, so whoever asked is not left
      // waiting.
      EXPECT_EQ(listener.feeds[0], nullptr);
    } else {
      ASSERT_NE(listener.feeds[0], nullptr);
      EXPECT_EQ(listener.feeds[0]->source(), kContentSourceLocalFolder);
      EXPECT_EQ(listener.feeds[0]->GetUrl(), c.url);
    }
  }
  local->SetListener(nullptr);
}

// Each request kind, driven the same way.
struct RequestCase {
  const char* what;
  std::function<void(LocalLayout*)> request;
};

// Both reach the generator named "m:" with the path "/x", the layout request through a full uri
// and the feed request through a path without the scheme. MarkerGenerator does not touch the disk,
// so /x need not exist.
const RequestCase kRequests[] = {
    {"layout",
     [](LocalLayout* local) {
       local->BuildLayoutAsync({u"Local", u"local:m:/x"});
     }},
    {"feed",
     [](LocalLayout* local) {
       local->OpenFeedAsync(u"m:/x", {u"Local", u""});
     }},
};

TEST_F(LocalLayoutTest, TheLastOwnerLettingGoMidRequestReleasesOnTheMainThread) {
  for (const RequestCase& c : kRequests) {
    SCOPED_TRACE(c.what);
    auto gate = std::make_shared<MarkerGenerator::Gate>();
    // Shut before the request, so the worker is sure to stop inside the generator and the owner
    // can be dropped while it is there.
    gate->open = false;
    std::atomic<std::thread::id> destroyed_on{};
    auto local = TestLocalLayout::Make([gate](TestLocalLayout* made) {
      made->AddGenerator(std::make_unique<MarkerGenerator>(u"m:", gate));
    });
    local->destroyedOn = &destroyed_on;
    RecordingListener listener;
    local->SetListener(&listener);
    // Holds the worker after its run, before its task (and what it still
    // captures) is destroyed there: the main thread must be the last owner.
    HeldWorkerTask held([gate] { return std::this_thread::get_id() == gate->worker.load(); });
    c.request(local.get());
    {
      std::unique_lock<std::mutex> lock(gate->mutex);
      // Waits until the worker is inside the generator; dropping the owner earlier could destroy
      // the object before the worker had done anything with it. The wait gives up the mutex, which
      // the worker needs to set `entered`.
      ASSERT_TRUE(gate->changed.wait_for(
          lock, std::chrono::seconds(static_cast<long>(testing_support::kPatienceSeconds)),
          [&] { return gate->entered; }));
    }
    // The owner (the sidebar) goes while the worker runs.
    local->SetListener(nullptr);
    local.reset();
    // The test's pointer is gone, but the stopped worker still keeps the object alive, so no
    // destructor has run.
    EXPECT_EQ(destroyed_on.load(), std::thread::id());
    {
      std::lock_guard<std::mutex> lock(gate->mutex);
      gate->open = true;
      gate->changed.notify_all();
    }
    ASSERT_TRUE(held.WaitUntilHeld());
    // With the worker held after its run, the remaining reference travels through the main queue,
    // and pumping it runs the destructor on this thread.
    ASSERT_TRUE(pump_.RunUntil([&] { return destroyed_on.load() != std::thread::id(); }));
    EXPECT_EQ(destroyed_on.load(), std::this_thread::get_id());
    held.LetGo();
    // The listener was cleared before the worker finished, so the result is dropped and only the
    // object's release takes place.
    EXPECT_TRUE(listener.layouts.empty());
    EXPECT_TRUE(listener.feeds.empty());
  }
}

TEST_F(LocalLayoutTest, AResultArrivingAfterTheListenerWasClearedReachesNobody) {
  for (const RequestCase& c : kRequests) {
    SCOPED_TRACE(c.what);
    // Left open: here the gate does not stop the worker, it only records its thread for the
    // predicate below.
    auto gate = std::make_shared<MarkerGenerator::Gate>();
    auto local = TestLocalLayout::Make([gate](TestLocalLayout* made) {
      made->AddGenerator(std::make_unique<MarkerGenerator>(u"m:", gate));
    });
    RecordingListener listener;
    local->SetListener(&listener);
    HeldWorkerTask held([gate] { return std::this_thread::get_id() == gate->worker.load(); });
    c.request(local.get());
    // The main queue has not been pumped since the request, so even a result that is already
    // posted cannot have been delivered before the listener is cleared.
    local->SetListener(nullptr);
    // Held after the run: the result is posted by now.
    ASSERT_TRUE(held.WaitUntilHeld());
    pump_.Drain();
    held.LetGo();
    EXPECT_TRUE(listener.layouts.empty());
    EXPECT_TRUE(listener.feeds.empty());
    // The test's pointer is the only owner again, so neither the worker's task nor the posted
    // result keeps the object alive.
    EXPECT_EQ(local.use_count(), 1);
  }
}

TEST(LocalLayoutCreateTest, WithoutAPlatformTheLocalLayoutHasNoPlaces) {
  // This test does not use the fixture, so it brings its own main queue.
  MainQueuePump pump;
  std::shared_ptr<LocalLayout> local = LocalLayout::Create();
  ASSERT_NE(local, nullptr);
  // Empty only if no last uri is stored, since a stored one would win even without places; that is
  // why the preference test removes its value at the end.
  EXPECT_EQ(local->GetDefaultUri(), u"");
  EXPECT_TRUE(local->BuildLayout({u"Local", u"local:volume:"}).list.subheaders.empty());
}

TEST(LocalStringsTest, TheShippedTableNamesThePlaces) {
  // tests/channels/data -> the source root.
  const std::filesystem::path root =
      std::filesystem::path(VISTRAMA_TEST_DATA_DIR).parent_path().parent_path().parent_path();
  LocalizedStrings shipped(Utf8ToUtf16((root / "resources" / "strings.xml").string()));
  ASSERT_TRUE(shipped.Load());
  // Only checks that each key has some text, so the wording can change freely, but renaming or
  // dropping a key fails here.
  for (const char* key : {"sidebar.back-one-folder", "sidebar.disks", "tooltip.view-devices",
                          "tooltip.view-desktop", "tooltip.view-home-folder"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(shipped.Lookup(key).empty());
  }
}

}  // namespace
}  // namespace tesselo
