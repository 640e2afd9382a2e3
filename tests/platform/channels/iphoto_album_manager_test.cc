// The photo library's album manager on album files the tests write into a
// temporary home: feed order, ids and indices, its one load, no library,
// and album files that are broken, huge, deep or hostile.
#include "platform/linux/channels/iphoto_album_manager.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/foundation/utf.h"
#include "platform/channels/iphoto_test_library.h"
#include "platform/linux/channels/iphoto_content_feed.h"
#include "platform/linux/channels/property_list.h"
#include "platform/linux/main_loop_linux.h"
#include "support/utf_text.h"

namespace tesselo {
namespace {

using testing_support::IPhotoAlbumFile;
using testing_support::IPhotoTestHome;
using testing_support::LoadPhotoLibrary;
using testing_support::U8;

// Counts the calls and records who made the last one. loadedWhenTold becomes true when the manager
// passed in is the one stored in seen, so a test that leaves seen null can rely on calls alone.
class IPhotoCountingListener : public IPhotoAlbumManager::Listener {
 public:
  void OnAlbumsChanged(IPhotoAlbumManager* manager) override {
    ++calls;
    loadedWhenTold = manager == seen;
  }
  IPhotoAlbumManager* seen = nullptr;
  int calls = 0;
  bool loadedWhenTold = false;
};

// Each test gets its own temporary home and main loop. The manager's result is delivered on the
// loop, so a test has to run the loop before the albums appear; LoadPhotoLibrary is given it for
// that.
class IPhotoAlbumManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(home_.ok()); }

  // The ids of every position, in order.
  std::vector<std::string> Ids(IPhotoAlbumManager& manager) {
    std::vector<std::string> ids;
    for (int i = 0; i < manager.GetAlbumCount(); ++i) ids.push_back(U8(manager.GetAlbumId(i)));
    return ids;
  }

  // Two albums and three events (E1, E2, E3 in file order), one photo each.
  void WriteTwoAlbumsThreeEvents() {
    IPhotoAlbumFile file;
    for (const char* key : {"1", "2", "3", "4", "5"}) file.AddPhoto(home_.MakePhoto(key, 10));
    file.AddAlbum("Vacation", {"1", "2"});
    file.AddAlbum("Family", {"3"});
    // Without a key list: left out, takes no index.
    file.AddRawAlbum("<dict><key>AlbumName</key><string>Empty</string></dict>");
    // Rolls become the events. They take the indices after the two albums, 3 to 5, in file order.
    file.AddRoll("E1", {"1"});
    file.AddRoll("E2", {"4", "5"});
    file.AddRoll("E3", {"2", "3", "4"});
    home_.WriteAlbumFile(file.Text());
  }

  MainLoopLinux loop_;
  IPhotoTestHome home_;
};

TEST_F(IPhotoAlbumManagerTest, AllPhotosThenAlbumsThenEventsNewestFirst) {
  WriteTwoAlbumsThreeEvents();
  ASSERT_TRUE(IPhotoAlbumManager::HasLibrary());
  IPhotoAlbumManager manager;
  ASSERT_TRUE(LoadPhotoLibrary(&manager, &loop_));
  // Albums keep their file order while events are reversed, so E3, written last, comes right after
  // Family.
  EXPECT_EQ(Ids(manager), (std::vector<std::string>{"iphoto.all-photos", "Vacation", "Family", "E3",
                                                    "E2", "E1"}));
  EXPECT_EQ(manager.GetFirstAlbumIndex(), 1);
  EXPECT_EQ(manager.GetFirstEventIndex(), 3);
  // Position is the place in the order shown, index the place in the file order. The two agree for
  // all photos and the albums; events count down, so E3 at position 3 has index 5, E2 has 4 for
  // both, and E1 at position 5 has index 3.
  const struct {
    int position;
    int index;
    int photos;
    const char16* url;
  } cases[] = {
      {0, 0, 5, u"file://iphoto/iphoto.all-photos"},
      {1, 1, 2, u"file://iphoto/Vacation"},
      {2, 2, 1, u"file://iphoto/Family"},
      {3, 5, 3, u"file://iphoto/E3"},
      {4, 4, 2, u"file://iphoto/E2"},
      {5, 3, 1, u"file://iphoto/E1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    auto* feed = dynamic_cast<IPhotoContentFeed*>(manager.GetAlbum(c.position).get());
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->index(), c.index);
    EXPECT_EQ(manager.GetAlbumPhotoCount(c.position), c.photos);
    EXPECT_EQ(feed->GetUrl(), c.url);
    EXPECT_EQ(feed->title_, manager.GetAlbumId(c.position));
    EXPECT_EQ(feed->kind(),
              c.position == 0 ? IPhotoContentFeed::kAllPhotos : IPhotoContentFeed::kAlbum);
    EXPECT_TRUE(feed->initialized());
  }
  // Out of range.
  EXPECT_EQ(manager.GetAlbum(6), nullptr);
  EXPECT_EQ(manager.GetAlbum(-1), nullptr);
  EXPECT_EQ(manager.GetAlbumId(6), u"");
  EXPECT_EQ(manager.GetAlbumPhotoCount(-1), 0);
  // The all-photos URL finds the all-photos feed; only exact URLs match.
  EXPECT_EQ(manager.FindAlbum(u"file://iphoto/iphoto.all-photos"), manager.GetAlbum(0));
  EXPECT_EQ(manager.FindAlbum(u"file://iphoto/E2"), manager.GetAlbum(4));
  EXPECT_EQ(manager.FindAlbum(u"file://iphoto/e2"), nullptr);
  ASSERT_NE(manager.GetMasterImageList(), nullptr);
  // Five photos were added, and the master list counts each once although photos 1 to 4 belong to
  // two groups each.
  EXPECT_EQ(manager.GetMasterImageList()->size(), 5u);
}

TEST_F(IPhotoAlbumManagerTest, FirstPositionsAndNamesAsTheyAre) {
  // A first index of -1 means that kind is absent. Otherwise the first group starts at 1, because
  // position 0 is the all-photos feed. The last case shows that names are kept exactly, with their
  // blanks and slash.
  const struct {
    const char* what;
    std::vector<std::string> albums;
    std::vector<std::string> events;
    int firstAlbum;
    int firstEvent;
    std::vector<std::string> ids;
  } cases[] = {
      {"events only", {}, {"E1", "E2"}, -1, 1, {"iphoto.all-photos", "E2", "E1"}},
      {"albums only", {"A"}, {}, 1, -1, {"iphoto.all-photos", "A"}},
      {"neither", {}, {}, -1, -1, {"iphoto.all-photos"}},
      {"a slash and blanks",
       {" Trips / 2024  "},
       {},
       1,
       -1,
       {"iphoto.all-photos", " Trips / 2024  "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IPhotoAlbumFile file;
    file.AddPhoto(home_.MakePhoto("k", 1));
    for (const std::string& name : c.albums) file.AddAlbum(name, {"k"});
    for (const std::string& name : c.events) file.AddRoll(name, {"k"});
    home_.WriteAlbumFile(file.Text());
    // A manager loads once in its life, so each case needs a new one to see its file.
    IPhotoAlbumManager manager;
    ASSERT_TRUE(LoadPhotoLibrary(&manager, &loop_));
    EXPECT_EQ(Ids(manager), c.ids);
    EXPECT_EQ(manager.GetFirstAlbumIndex(), c.firstAlbum);
    EXPECT_EQ(manager.GetFirstEventIndex(), c.firstEvent);
    // The name goes into the URL as it stands, without escaping, so appending the last id to the
    // prefix must find its feed.
    const string16 last = manager.GetAlbumId(manager.GetAlbumCount() - 1);
    EXPECT_NE(manager.FindAlbum(u"file://iphoto/" + last), nullptr);
  }
}

TEST_F(IPhotoAlbumManagerTest, LoadsOnceOnOneThreadAndNeverAgain) {
  home_.WriteAlbumFile(home_.OneAlbum("First", 2).Text());
  IPhotoAlbumManager manager;
  IPhotoCountingListener listener;
  listener.seen = &manager;
  manager.SetListener(&listener);
  manager.EnsureLoading();
  // The result is handed over on the loop, which has not run yet, so this holds however fast the
  // loader is.
  EXPECT_TRUE(manager.IsLoading());
  // A call during the load must not start a second one.
  manager.EnsureLoading();
  ASSERT_TRUE(
      loop_.RunUntil([&] { return manager.IsLoaded(); }, testing_support::kPatienceSeconds));
  // A second loader would have told the listener again; both results would
  // be posted before either ran, so one more pass sees them all.
  loop_.RunOnce(0);
  EXPECT_EQ(listener.calls, 1);
  EXPECT_TRUE(listener.loadedWhenTold);

  // A changed library is not read again.
  home_.WriteAlbumFile(home_.OneAlbum("Second", 3).Text());
  // A loaded manager ignores this call, so the file's new album Second does not show up.
  manager.EnsureLoading();
  loop_.RunOnce(0);
  EXPECT_EQ(listener.calls, 1);
  EXPECT_EQ(manager.GetAlbumId(1), u"First");
  manager.RemoveListener(&listener);
}

TEST_F(IPhotoAlbumManagerTest, WithoutALibraryItEndsLoadedEmptyAndSaysSo) {
  EXPECT_FALSE(IPhotoAlbumManager::HasLibrary());
  EXPECT_EQ(IPhotoAlbumManager::FindAlbumData(), u"");
  IPhotoAlbumManager manager;
  IPhotoCountingListener listener;
  manager.SetListener(&listener);
  // Having no library still ends as a finished load, and the listener is told once, so a waiting
  // caller is not left hanging.
  ASSERT_TRUE(LoadPhotoLibrary(&manager, &loop_));
  EXPECT_EQ(listener.calls, 1);
  EXPECT_EQ(manager.GetAlbumCount(), 0);
  EXPECT_EQ(manager.GetFirstAlbumIndex(), -1);
  EXPECT_EQ(manager.GetFirstEventIndex(), -1);
  EXPECT_EQ(manager.GetMasterImageList(), nullptr);
  EXPECT_EQ(manager.FindAlbum(u"file://iphoto/iphoto.all-photos"), nullptr);
  manager.RemoveListener(&listener);
}

TEST_F(IPhotoAlbumManagerTest, TheSettingNamesTheFileBeforeTheDefault) {
  home_.WriteAlbumFile(home_.OneAlbum("Default", 1).Text());
  home_.WriteFile(home_.Pictures() + "/Elsewhere/Albums.xml", home_.OneAlbum("Set", 1).Text());
  const struct {
    const char* what;
    string16 setting;
    std::string found;
  } cases[] = {
      {"relative to the pictures folder", u"Elsewhere/Albums.xml", "/Elsewhere/Albums.xml"},
      {"absolute", Utf8ToUtf16(home_.Pictures() + "/Elsewhere/Albums.xml"),
       "/Elsewhere/Albums.xml"},
      {"missing: the default", u"Nowhere/Albums.xml", "/iPhoto Library/AlbumData.xml"},
      {"empty: the default", u"", "/iPhoto Library/AlbumData.xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The setting is tried first, relative to the pictures folder unless it is absolute. When it
    // leads to no file, the default library path is used.
    ConfigSettings::Instance()->Set(kPhotoLibrarySettingsSection, kPhotoLibraryPathKey, c.setting);
    EXPECT_EQ(IPhotoAlbumManager::FindAlbumData(), Utf8ToUtf16(home_.Pictures() + c.found));
    EXPECT_TRUE(IPhotoAlbumManager::HasLibrary());
  }
  // A folder where the file should be is found but is no library.
  std::filesystem::remove(home_.AlbumFilePath());
  std::filesystem::create_directories(home_.AlbumFilePath());
  // The settings object is shared by the whole process, so the key is removed before the default
  // path is checked and does not reach later tests.
  ConfigSettings::Instance()->Remove(kPhotoLibrarySettingsSection, kPhotoLibraryPathKey);
  EXPECT_FALSE(IPhotoAlbumManager::HasLibrary());
}

// A listening socket on the loopback that nothing should connect to.
class IPhotoUnusedPort {
 public:
  // Any failing step leaves port_ at 0, which the tests assert against before they use it.
  IPhotoUnusedPort() {
    // Non-blocking, so that Connected() returns at once when nobody has connected instead of
    // waiting.
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // sin_port is still 0 here, so the system picks a free port; getsockname then reads back which
    // one.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~IPhotoUnusedPort() {
    if (fd_ >= 0) close(fd_);
  }
  int port() const { return port_; }
  // The kernel queues connections made before this call, so one check at the end of a test still
  // sees an earlier attempt.
  bool Connected() const { return accept(fd_, nullptr, nullptr) >= 0; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(IPhotoAlbumManagerTest, BrokenAndHostileAlbumFilesGiveNoAlbums) {
  IPhotoUnusedPort port;
  ASSERT_NE(port.port(), 0);
  // Points at the listening socket, so a parser that fetched the DTD would leave a connection
  // there.
  const std::string url = "http://127.0.0.1:" + std::to_string(port.port()) + "/plist.dtd";
  const std::string good = home_.OneAlbum("Good", 2).Text();
  std::string deep = "<?xml version=\"1.0\"?><plist><dict><key>Master Image List</key>";
  for (int i = 0; i < 10000; ++i) deep += "<array>";
  for (int i = 0; i < 10000; ++i) deep += "</array>";
  deep += "</dict></plist>";
  std::string just_too_deep = "<plist>";
  // 64 arrays inside the plist element make 65 levels, and that is already refused.
  for (int i = 0; i < 64; ++i) just_too_deep += "<array>";
  for (int i = 0; i < 64; ++i) just_too_deep += "</array>";
  just_too_deep += "</plist>";
  // Apart from its entities this is a well-formed library. a is 10 characters, b is ten of a and
  // so 100, c is ten of b and so 1,000; a file that declares entities must be refused.
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c "
      "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
      "<plist><dict><key>Master Image List</key><dict/><key>List of Albums</key><array><dict>"
      "<key>AlbumName</key><string>&c;</string><key>KeyList</key><array/></dict></array>"
      "</dict></plist>";
  // The cases fail at different points: as XML, as a property list, by depth or by encoding. None
  // may yield a partial library, not even the first half of a good file.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2)},
      {"not a property list", "Album one: p0, p1\n"},
      {"another XML document", "<?xml version=\"1.0\"?><html><body/></html>"},
      {"an array at the top", "<plist><array><string>x</string></array></plist>"},
      {"nested 10,000 deep", deep},
      {"nested 65 deep", just_too_deep},
      {"entity declarations", laughs},
      {"a DOCTYPE naming an http URL with an undefined entity",
       "<?xml version=\"1.0\"?><!DOCTYPE plist PUBLIC \"-//X//DTD PLIST//EN\" \"" + url +
           "\"><plist><dict><key>a</key><string>&x;</string></dict></plist>"},
      {"not UTF-8",
       "<plist><dict><key>List of Albums</key><array><dict><key>AlbumName</key>"
       "<string>\xff\xfe</string><key>KeyList</key><array/></dict></array></dict></plist>"},
      {"a key without a value", "<plist><dict><key>a</key></dict></plist>"},
      {"a number that is none", "<plist><dict><key>a</key><integer>12x</integer></dict></plist>"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    home_.WriteAlbumFile(c.text);
    const IPhotoLibraryData data = ReadIPhotoLibrary(home_.AlbumFilePath());
    EXPECT_FALSE(data.found);
    EXPECT_TRUE(data.records.empty());
  }
  // One through the manager: loaded, nothing, no crash.
  home_.WriteAlbumFile(deep);
  IPhotoAlbumManager manager;
  ASSERT_TRUE(LoadPhotoLibrary(&manager, &loop_));
  EXPECT_EQ(manager.GetAlbumCount(), 0);
  EXPECT_FALSE(port.Connected());
}

TEST_F(IPhotoAlbumManagerTest, ADoctypeIsNeverFetchedAndWrongTypesAreLeftOut) {
  IPhotoUnusedPort port;
  ASSERT_NE(port.port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(port.port()) + "/plist.dtd";
  IPhotoAlbumFile file;
  file.AddPhoto(home_.MakePhoto("k", 1));
  file.AddAlbum("Kept", {"k"});
  // This entry and the next two are dropped: a name that is a number, a key list that is a string,
  // and a list item that is no dictionary. They use up no index either, which is why Numbered keys
  // below has index 2.
  file.AddRawAlbum(
      "<dict><key>AlbumName</key><integer>7</integer><key>KeyList</key><array/></dict>");
  file.AddRawAlbum(
      "<dict><key>AlbumName</key><string>Keys a string</string>"
      "<key>KeyList</key><string>k</string></dict>");
  file.AddRawAlbum("<string>not a dictionary</string>");
  file.AddRawAlbum(
      "<dict><key>AlbumName</key><string>Numbered keys</string>"
      "<key>KeyList</key><array><integer>12</integer><true/><string>k</string></array>"
      "</dict>");
  std::string text = file.Text();
  text.insert(text.find("<plist"),
              "<!DOCTYPE plist PUBLIC \"-//Example//DTD PLIST 1.0//EN\" \"" + url + "\">\n");
  home_.WriteAlbumFile(text);
  const IPhotoLibraryData data = ReadIPhotoLibrary(home_.AlbumFilePath());
  ASSERT_TRUE(data.found);
  ASSERT_EQ(data.records.size(), 3u);
  EXPECT_EQ(data.records[1].id, u"Kept");
  EXPECT_EQ(data.records[2].id, u"Numbered keys");
  EXPECT_EQ(data.records[2].index, 2);
  // A number in a key list is taken as its text, 12, while the true element is left out without
  // costing the rest of the list.
  EXPECT_EQ(*data.records[2].keys, (std::vector<std::string>{"12", "k"}));
  EXPECT_FALSE(port.Connected());

  // The master list of the wrong type: a library without photos or albums.
  home_.WriteAlbumFile("<plist><dict><key>Master Image List</key><array/></dict></plist>");
  const IPhotoLibraryData wrong = ReadIPhotoLibrary(home_.AlbumFilePath());
  // found tells a readable file from an unusable one. This file is readable, so found is true,
  // although a master list that is not a dictionary leaves no records and no master.
  EXPECT_TRUE(wrong.found);
  EXPECT_TRUE(wrong.records.empty());
  EXPECT_EQ(wrong.master, nullptr);
}

TEST_F(IPhotoAlbumManagerTest, A50MegabyteFileIsReadInPieces) {
  // The padding is a value nothing reads, before the albums.
  IPhotoAlbumFile file = home_.OneAlbum("After the padding", 1);
  std::string text = file.Text();
  // 50u << 20 is 52,428,800 characters in one string. The reader has to get past it to reach the
  // albums.
  const std::string padding =
      "<key>Padding</key><string>" + std::string(50u << 20, 'x') + "</string>\n";
  text.insert(text.find("<key>Master Image List</key>"), padding);
  home_.WriteAlbumFile(text);
  const IPhotoLibraryData data = ReadIPhotoLibrary(home_.AlbumFilePath());
  ASSERT_TRUE(data.found);
  ASSERT_EQ(data.records.size(), 2u);
  EXPECT_EQ(data.records[1].id, u"After the padding");
  EXPECT_EQ(data.records[1].photoCount, 1);
}

// One document holds the kinds of value side by side, plus a repeated key, an escaped ampersand,
// blanks around a number and a CDATA section.
TEST(PropertyListTest, ReadsEveryKind) {
  const std::shared_ptr<const PlistValue> root = ParsePropertyList(
      "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>"
      "<key>s</key><string>a &amp; b</string><key>i</key><integer> -12 </integer>"
      "<key>r</key><real>2.5</real><key>t</key><true/><key>f</key><false/>"
      "<key>d</key><date>2024-07-14T18:30:05Z</date><key>b</key><data>AAEC</data>"
      "<key>a</key><array><string>x</string><dict/></array><key>s</key><string>second</string>"
      "<key>c</key><string><![CDATA[<raw>]]></string>"
      "</dict></plist>");
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(root->IsDict());
  EXPECT_EQ(root->FindString("s")->text(), "a & b");  // the first of a repeated key
  EXPECT_EQ(root->FindNumber("i")->number(), -12);
  EXPECT_EQ(root->FindNumber("r")->number(), 2.5);
  EXPECT_EQ(root->Find("t")->kind(), PlistValue::Kind::kTrue);
  EXPECT_EQ(root->Find("f")->kind(), PlistValue::Kind::kFalse);
  // Dates and data stay as the text in the file; AAEC is not decoded into bytes.
  EXPECT_EQ(root->Find("d")->text(), "2024-07-14T18:30:05Z");
  EXPECT_EQ(root->Find("b")->text(), "AAEC");
  EXPECT_EQ(root->FindString("c")->text(), "<raw>");
  ASSERT_NE(root->FindArray("a"), nullptr);
  EXPECT_EQ(root->FindArray("a")->items().size(), 2u);
  // The typed lookups return null when the key exists with another kind: a is an array here and i
  // a number. Callers need no separate type check.
  EXPECT_EQ(root->FindDict("a"), nullptr);
  EXPECT_EQ(root->FindString("i"), nullptr);
  EXPECT_EQ(root->Find("missing"), nullptr);
}

}  // namespace
}  // namespace tesselo
