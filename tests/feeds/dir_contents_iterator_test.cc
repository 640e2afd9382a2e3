// The entries of one folder and what each is: file, folder or neither.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/feeds/local_file_content_feed.h"
#include "support/run_unprivileged.h"
#include "support/temp_dir.h"
#include "support/utf_text.h"

namespace tesselo {
namespace {

using testing_support::ScopedTempDir;
using testing_support::U16;
using testing_support::U8;

// An empty file.
void DirContentsTouch(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << path;
  close(fd);
}

// "name:F" for files, "name:D" for folders, "name:-" for neither; ".h" added
// for hidden names.
std::vector<std::string> DirContentsKinds(const std::string& folder) {
  std::vector<std::string> kinds;
  std::shared_ptr<DirContentsIterator> walk = DirContentsIterator::Create(U16(folder));
  DirContentsIterator::Entry entry;
  while (walk->Next(&entry)) {
    const std::string path = U8(entry.path);
    std::string kind = path.substr(path.rfind('/') + 1) + ":";
    EXPECT_FALSE(entry.isFile && entry.isFolder) << path;
    kind += entry.isFile ? "F" : entry.isFolder ? "D" : "-";
    if (entry.isHidden) kind += ".h";
    kinds.push_back(kind);
  }
  return kinds;
}

TEST(DirContentsIteratorTest, EntriesCarryTheFolderFlag) {
  ScopedTempDir dir;
  const std::string base = dir.path() + "/";
  DirContentsTouch(base + "apple.jpg");
  ASSERT_EQ(mkdir((base + "Banana").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((base + ".cache").c_str(), 0700), 0);
  DirContentsTouch(base + ".hidden");
  // Links count as what they lead to.
  ASSERT_EQ(symlink("Banana", (base + "cherry").c_str()), 0);
  ASSERT_EQ(symlink("apple.jpg", (base + "date").c_str()), 0);
  // Neither: a broken link, a loop and a pipe.
  ASSERT_EQ(symlink("nowhere", (base + "elder").c_str()), 0);
  ASSERT_EQ(symlink("fig", (base + "fig").c_str()), 0);
  ASSERT_EQ(mkfifo((base + "grape").c_str(), 0600), 0);
  EXPECT_EQ(DirContentsKinds(dir.path()),
            (std::vector<std::string>{".cache:D.h", ".hidden:F.h", "apple.jpg:F", "Banana:D",
                                      "cherry:D", "date:F", "elder:-", "fig:-", "grape:-"}));
}

TEST(DirContentsIteratorTest, OddFoldersGiveWellFormedEntries) {
  ScopedTempDir dir;
  const std::string base = dir.path() + "/";
  // A name that is not UTF-8 is shown with its bad byte replaced, and its URL
  // names its own bytes.
  ASSERT_EQ(mkdir((base + "bad\xFFname").c_str(), 0700), 0);
  // An unreadable folder is still a folder; listing it gives nothing.
  ASSERT_EQ(mkdir((base + "locked").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((base + "locked/inner").c_str(), 0700), 0);
  ASSERT_EQ(chmod((base + "locked").c_str(), 0), 0);
  // The body may run as another user, who must reach the folder.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const int status = testing_support::RunUnprivileged([&] {
    std::shared_ptr<DirContentsIterator> walk = DirContentsIterator::Create(U16(dir.path()));
    DirContentsIterator::Entry entry;
    int folders = 0, with_url = 0, count = 0;
    while (walk->Next(&entry)) {
      ++count;
      folders += entry.isFolder ? 1 : 0;
      with_url += entry.url.empty() ? 0 : 1;
      if (U8(entry.path).find("bad\xEF\xBF\xBDname") == std::string::npos &&
          U8(entry.path) != base + "locked")
        return 4;
    }
    if (count != 2 || folders != 2 || with_url != 1) return 2;
    std::shared_ptr<DirContentsIterator> locked = DirContentsIterator::Create(U16(base + "locked"));
    if (locked->Next(&entry)) return 3;
    return 0;
  });
  chmod((base + "locked").c_str(), 0700);
  EXPECT_EQ(status, 0);
}

TEST(DirContentsIteratorTest, ALargeFolderIsListedWhole) {
  ScopedTempDir dir;
  const std::string base = dir.path() + "/";
  constexpr int kCount = 100000;
  for (int i = 0; i < kCount; ++i) DirContentsTouch(base + "f" + std::to_string(i));
  ASSERT_EQ(mkdir((base + "zz-folder").c_str(), 0700), 0);
  std::shared_ptr<DirContentsIterator> walk = DirContentsIterator::Create(U16(dir.path()));
  DirContentsIterator::Entry entry;
  int files = 0, folders = 0;
  std::string last;
  while (walk->Next(&entry)) {
    files += entry.isFile ? 1 : 0;
    folders += entry.isFolder ? 1 : 0;
    last = U8(entry.path);
  }
  EXPECT_EQ(files, kCount);
  EXPECT_EQ(folders, 1);
  EXPECT_EQ(last, base + "zz-folder");
  EXPECT_FALSE(walk->Next(&entry));
}

}  // namespace
}  // namespace tesselo
