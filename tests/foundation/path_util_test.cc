/*
 * Exercises path handling in two layers: pure text functions that split and classify paths, and
 * functions that ask the file system. The text tests run from tables and touch no files. The
 * others use a fixture that gives every test its own temporary folder, in which they build the
 * files and folders they need. Volume and mount tests also depend on the machine, so they compare
 * answers with one another or use places such as /proc.
 */
#include "core/foundation/path_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/foundation/file_system.h"
#include "core/foundation/utf.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

TEST(PathUtilTest, GetFileName) {
  // Trailing slashes are dropped before the last component is taken, so "/a/b//" gives "b". A path
  // of slashes alone gives a single "/", and an empty path gives an empty name, still with
  // success.
  const struct {
    string16 path;
    string16 name;
  } cases[] = {
      {u"", u""},        {u"/", u"/"},     {u"a", u"a"},      {u"//", u"/"},
      {u"///", u"/"},    {u"abc", u"abc"}, {u"/a/b", u"b"},   {u"/a/b/", u"b"},
      {u"/a/b//", u"b"}, {u"a/", u"a"},    {u"/abc", u"abc"}, {u"/a/.hidden", u".hidden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.path));
    // Starts with old text so that the empty path shows the output is overwritten, not just left
    // alone.
    string16 name = u"stale";
    EXPECT_TRUE(GetFileName(c.path, &name));
    EXPECT_EQ(name, c.name);
  }
}

TEST(PathUtilTest, GetParentPath) {
  // Repeated slashes at the cut collapse, so "/a//b" gives "/a", but the root slash survives, so
  // "//a" gives "/". The root, an empty path and a single relative name have no parent; they
  // return false and must leave the output as it was.
  const struct {
    string16 path;
    bool ok;
    string16 parent;
  } cases[] = {
      {u"/a/b", true, u"/a"},  {u"/a", true, u"/"},
      {u"a", false, u""},      {u"", false, u""},
      {u"/", false, u""},      {u"a/b", true, u"a"},
      {u"//a", true, u"/"},    {u"/a//b", true, u"/a"},
      {u"/a/b/", true, u"/a"}, {u"/a/b/c.txt", true, u"/a/b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.path));
    string16 parent = u"untouched";
    EXPECT_EQ(GetParentPath(c.path, &parent), c.ok);
    EXPECT_EQ(parent, c.ok ? c.parent : u"untouched");
  }
}

TEST(PathUtilTest, SplitPath) {
  const struct {
    string16 path;
    std::vector<string16> components;
  } cases[] = {
      {u"//a//b/", {u"a", u"b"}},
      {u"/", {}},
      {u"", {}},
      {u"a", {u"a"}},
      {u"/usr/local/lib", {u"usr", u"local", u"lib"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.path));
    // The old entry must disappear even for "/" and "", which have no components: the result
    // replaces the vector's contents and does not add to them.
    std::vector<string16> components = {u"stale"};
    SplitPath(c.path, &components);
    EXPECT_EQ(components, c.components);
  }
}

TEST(PathUtilTest, IsImageFile) {
  // Only the last extension of the last component counts, in either case of letters:
  // "archive.tar.gz" and "dir.png/file" are no images, while ".png" is one although nothing
  // precedes the dot. Both stereo rows are images as well.
  const struct {
    string16 path;
    bool image;
    bool stereo;
  } cases[] = {
      {u"photo.JPG", true, false},     {u"archive.tar.gz", false, false},
      {u"dir.png/file", false, false}, {u"/a/b/shot.Cr2", true, false},
      {u"pair.JPS", true, true},       {u"pair.pns", true, true},
      {u"scan.jp2", true, false},      {u"noextension", false, false},
      {u"trailingdot.", false, false}, {u"movie.mov", false, false},
      {u".png", true, false},          {u"x.jpeg", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.path));
    EXPECT_EQ(IsImageFile(c.path), c.image);
    EXPECT_EQ(IsStereoImageFile(c.path), c.stereo);
  }
}

class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    dir_ = temp_.path();
  }

  // Takes a name relative to the temporary folder; the joined UTF-8 path is converted as a whole.
  string16 Path(const std::string& name) const { return Utf8ToUtf16(dir_ + "/" + name); }

  testing_support::ScopedTempDir temp_{"vistrama-folder-test"};
  std::string dir_;
};

TEST_F(FolderTest, FormatFileSize) {
  // The unit changes at 0.9 MB, which is 943718.4 bytes: 943718 is still shown in KB, as 921.6
  // rounded to 922, and 943719 becomes 0.9 MB. Three significant digits are kept, so 5000000
  // bytes, or 4.768 MB, read 4.77 MB, and trailing zeros are dropped.
  const struct {
    size_t size;
    string16 text;
  } cases[] = {
      {0, u"0 KB"},        {512, u"0.5 KB"},      {1024, u"1 KB"},    {943718, u"922 KB"},
      {943719, u"0.9 MB"}, {5000000, u"4.77 MB"}, {1048576, u"1 MB"}, {10485760, u"10 MB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string name = "f" + std::to_string(c.size);
    // The comma expression opens the stream first, which creates the file, because `resize_file`
    // needs one that exists. Nothing is written to the stream, so closing it afterwards leaves the
    // new size alone.
    std::filesystem::resize_file((std::ofstream(dir_ + "/" + name), dir_ + "/" + name), c.size);
    EXPECT_EQ(FormatFileSize(Path(name)), c.text);
  }
  EXPECT_EQ(FormatFileSize(Path("missing")), u"");
}

TEST_F(FolderTest, CreateDirectoriesIsOwnerOnlyAndStopsAtDotDot) {
  const string16 deep = Path("a/b/c");
  ASSERT_TRUE(CreateDirectories(deep));
  EXPECT_TRUE(IsDirectory(deep));
  for (const char* name : {"a", "a/b", "a/b/c"}) {
    SCOPED_TRACE(name);
    // Compared for equality, so any group or other permission on any of the three levels fails the
    // test, not just on the deepest one.
    EXPECT_EQ(std::filesystem::status(dir_ + "/" + name).permissions(),
              std::filesystem::perms::owner_all);
  }
  EXPECT_TRUE(CreateDirectories(deep)) << "an existing folder is fine";

  // The path is worked through from the left, so the folders before ".." exist after the failure
  // and nothing after it does. A "." component is refused as well.
  EXPECT_FALSE(CreateDirectories(Path("x/y/../z")));
  EXPECT_TRUE(IsDirectory(Path("x/y")));
  EXPECT_FALSE(IsDirectory(Path("x/z")));
  EXPECT_FALSE(CreateDirectories(Path("p/./q")));

  std::ofstream(dir_ + "/file") << "x";
  EXPECT_FALSE(CreateDirectories(Path("file/sub")));
  EXPECT_TRUE(IsRegularFile(Path("file")));
}

TEST_F(FolderTest, ListVolumesGivesFoldersInCaseInsensitiveOrder) {
  for (const char* name : {"cherry", "apple", "Banana", ".hidden"})
    std::filesystem::create_directory(dir_ + "/" + name);
  std::ofstream(dir_ + "/a-file") << "x";
  std::vector<string16> volumes;
  // A root that does not exist is passed over without making the call fail. The plain file must be
  // left out, while the hidden folder is listed. Plain code unit order would put "Banana" before
  // "apple".
  EXPECT_TRUE(ListVolumesIn({Utf8ToUtf16(dir_), u"/no/such/root"}, &volumes));
  const std::vector<string16> expected = {Path(".hidden"), Path("apple"), Path("Banana"),
                                          Path("cherry")};
  EXPECT_EQ(volumes, expected);

  // Being listed under a root handed to `ListVolumesIn` does not make a folder a mounted volume;
  // that question uses the roots set for the process.
  EXPECT_FALSE(IsMountedVolume(Path("apple")));
  EXPECT_FALSE(IsMountedVolume(u""));
}

TEST_F(FolderTest, VolumeRootsSetForTestingReplaceTheUsersUntilReset) {
  std::filesystem::create_directories(dir_ + "/root/disk");
  // These roots outlive the fixture, so they must be reset before the test ends. The checks in
  // between use EXPECT, which lets the reset run even when one of them fails.
  SetVolumeRootsForTesting({Path("root")});
  std::vector<string16> volumes;
  EXPECT_TRUE(ListVolumes(&volumes));
  EXPECT_EQ(volumes, std::vector<string16>{Path("root/disk")});
  EXPECT_TRUE(IsMountedVolume(Path("root/disk")));
  ResetVolumeRootsForTesting();
  EXPECT_FALSE(IsMountedVolume(Path("root/disk")));
}

// /proc is a mount point on every Linux system; a temporary folder is not.
TEST_F(FolderTest, OnNetworkMountMeansTheDeviceOfAMountedFolder) {
  std::filesystem::create_directories(dir_ + "/net/host");
  // Lying below the given folder is not enough: "net/host" is inside "net", but "net" is no mount
  // point, so the answer is false. The last row has an embedded null character, which would read
  // as plain "/proc" if the path were cut off there.
  const struct {
    const char* what;
    string16 path;
    string16 mount;
    bool on;
  } cases[] = {
      {"the mount folder itself", u"/proc", u"/proc", true},
      {"a folder below it", u"/proc/self", u"/proc", true},
      {"a folder elsewhere", Path("net/host"), u"/proc", false},
      {"a missing path", u"/proc/no-such-entry", u"/proc", false},
      {"a missing mount folder", u"/proc", Path("missing"), false},
      {"a folder that is no mount point", Path("net/host"), Path("net"), false},
      {"the root", u"/", u"/", false},
      {"a path that is not text", string16(u"/proc\0", 6), u"/proc", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsOnNetworkMountAt(c.path, c.mount), c.on);
  }
  // Checked only where /net does not exist, since the test cannot know the answer on a machine
  // that has it.
  if (!std::filesystem::exists("/net")) {
    EXPECT_FALSE(IsOnNetworkMount(u"/"));
  }
}

TEST(PathUtilTest, EveryListedVolumeIsAMountedVolume) {
  std::vector<string16> volumes;
  EXPECT_TRUE(ListVolumes(&volumes));
  // The list comes from the machine and may be empty, in which case the loop checks nothing. A
  // volume is recognised by its exact path, so the same path with a slash added is not one.
  for (const string16& volume : volumes) {
    SCOPED_TRACE(Utf16ToUtf8(volume));
    EXPECT_TRUE(IsMountedVolume(volume));
    EXPECT_FALSE(IsMountedVolume(volume + u"/"));
  }
  EXPECT_FALSE(IsMountedVolume(u"/mnt"));
}

}  // namespace
}  // namespace tesselo
