// Private temporary folders and the targets of symbolic links.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "core/foundation/file_system.h"
#include "support/temp_dir.h"
#include "support/utf_text.h"

namespace tesselo {
namespace {

using testing_support::ScopedTempDir;
using testing_support::U16;
using testing_support::U8;

// Sets $TMPDIR (unset for null) for a scope.
class TemporaryFolderTmpdir {
 public:
  explicit TemporaryFolderTmpdir(const char* value) {
    const char* old = getenv("TMPDIR");
    if (old != nullptr) previous_ = old;
    hadPrevious_ = old != nullptr;
    if (value == nullptr) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", value, 1);
    }
  }
  ~TemporaryFolderTmpdir() {
    if (hadPrevious_) {
      setenv("TMPDIR", previous_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  std::string previous_;
  bool hadPrevious_ = false;
};

bool IsTemporaryFolderName(const std::string& name) {
  const std::string prefix = "VistramaTemp.";
  if (name.size() != prefix.size() + 12 || name.compare(0, prefix.size(), prefix) != 0)
    return false;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

TEST(TemporaryFolderTest, NewPrivateFolderInTmpdir) {
  ScopedTempDir dir;
  const TemporaryFolderTmpdir tmpdir((dir.path() + "/").c_str());
  std::set<std::string> made;
  for (int i = 0; i < 3; ++i) {
    string16 path = u"untouched";
    ASSERT_TRUE(CreateTemporaryFolder(&path));
    const std::string native = U8(path);
    SCOPED_TRACE(native);
    // In $TMPDIR, trailing slash dropped.
    EXPECT_EQ(native.substr(0, dir.path().size() + 1), dir.path() + "/");
    const std::string name = native.substr(dir.path().size() + 1);
    EXPECT_TRUE(IsTemporaryFolderName(name));
    struct stat st;
    ASSERT_EQ(stat(native.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    made.insert(native);
  }
  EXPECT_EQ(made.size(), 3u);
}

TEST(TemporaryFolderTest, OwnerOnlyWhateverTheUmask) {
  ScopedTempDir dir;
  const TemporaryFolderTmpdir tmpdir(dir.path().c_str());
  const mode_t previous = umask(0777);
  string16 path;
  const bool made = CreateTemporaryFolder(&path);
  umask(previous);
  ASSERT_TRUE(made);
  struct stat st;
  ASSERT_EQ(stat(U8(path).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// A relative or empty $TMPDIR is ignored for the system's folder; one that
// cannot be written gives false with the result untouched.
TEST(TemporaryFolderTest, RelativeTmpdirFallsBackAndMissingOneFails) {
  for (const char* value : {"relative/folder", "", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(value == nullptr ? "unset" : value);
    const TemporaryFolderTmpdir tmpdir(value);
    string16 path;
    ASSERT_TRUE(CreateTemporaryFolder(&path));
    const std::string native = U8(path);
    EXPECT_EQ(native.substr(0, 5), "/tmp/");
    EXPECT_TRUE(IsTemporaryFolderName(native.substr(5)));
    EXPECT_EQ(rmdir(native.c_str()), 0);
  }
  ScopedTempDir dir;
  const TemporaryFolderTmpdir tmpdir((dir.path() + "/missing").c_str());
  string16 path = u"untouched";
  EXPECT_FALSE(CreateTemporaryFolder(&path));
  EXPECT_EQ(path, u"untouched");
}

TEST(ReadSymbolicLinkTest, WholeTargetsAndStrictUtf8) {
  ScopedTempDir dir;
  const std::string base = dir.path() + "/";
  const struct Case {
    const char* name;
    std::string target;
    bool read;
  } cases[] = {
      {"one character", "x", true},
      {"255 bytes", std::string(255, 'a'), true},
      {"256 bytes", std::string(256, 'b'), true},
      {"300 bytes", "/" + std::string(299, 'c'), true},
      // The longest target the kernel takes.
      {"4095 bytes", std::string(4095, 'd'), true},
      {"UTF-8", "caf\xC3\xA9/\xE6\x97\xA5", true},
      {"not UTF-8", "bad\xFFname", false},
      {"cut-off sequence", "cut\xC3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string link = base + c.name;
    ASSERT_EQ(symlink(c.target.c_str(), link.c_str()), 0) << errno;
    string16 target = u"untouched";
    EXPECT_EQ(ReadSymbolicLink(U16(link), &target), c.read);
    if (c.read) {
      EXPECT_EQ(U8(target), c.target);
    } else {
      EXPECT_EQ(target, u"untouched");
    }
  }
  // A target longer than the kernel takes cannot be made, and nothing is
  // read where no link is.
  EXPECT_NE(symlink(std::string(5000, 'e').c_str(), (base + "5000 bytes").c_str()), 0);
  string16 target = u"untouched";
  EXPECT_FALSE(ReadSymbolicLink(U16(base + "5000 bytes"), &target));
  EXPECT_EQ(target, u"untouched");
}

TEST(ReadSymbolicLinkTest, OnlyLinksAreRead) {
  ScopedTempDir dir;
  const std::string base = dir.path() + "/";
  ASSERT_EQ(mkdir((base + "folder").c_str(), 0700), 0);
  FILE* file = fopen((base + "file").c_str(), "w");
  ASSERT_NE(file, nullptr);
  fclose(file);
  // Links in a loop are still links: their own target is read.
  ASSERT_EQ(symlink("loop-b", (base + "loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", (base + "loop-b").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (base + "dangling").c_str()), 0);
  const struct Case {
    std::string path;
    bool read;
    const char* target;
  } cases[] = {
      {base + "folder", false, ""},         {base + "file", false, ""},
      {base + "missing", false, ""},        {base + "loop-a", true, "loop-b"},
      {base + "dangling", true, "nowhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    string16 target = u"untouched";
    EXPECT_EQ(ReadSymbolicLink(U16(c.path), &target), c.read);
    EXPECT_EQ(U8(target), c.read ? c.target : "untouched");
  }
  // A path that does not convert reaches no system call.
  string16 target = u"untouched";
  EXPECT_FALSE(ReadSymbolicLink(string16(u"a\0b", 3), &target));
  EXPECT_FALSE(ReadSymbolicLink(string16(1, static_cast<char16_t>(0xDC00)), &target));
  EXPECT_EQ(target, u"untouched");
}

}  // namespace
}  // namespace tesselo
