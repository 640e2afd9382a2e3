/*
 * Runs File against a fresh temporary directory for each test, and cross-checks it with plain
 * streams and stat so that a mistake shared by its reading and writing sides still shows. The
 * first tests use the static whole-file calls; the later ones use handles from File::Open, where
 * access and disposition decide what works. Counting directory entries shows whether a write left
 * a temporary file or created something it should not have. A switch outside the fixture makes
 * WriteFile stop before its rename, so it has to be turned off again after use.
 */
#include "core/foundation/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/foundation/utf.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    dir_ = temp_.path();
  }
  // Clears the switch even when an ASSERT ended the test early; left on, it would make the writes
  // of later tests fail.
  void TearDown() override { SetWriteFileInterruptedForTesting(false); }

  string16 Path(const std::string& name) const { return tesselo::Utf8ToUtf16(dir_ + "/" + name); }

  // The stream is a temporary, so it is flushed and closed when the statement ends and File sees
  // the full content.
  void WriteRaw(const std::string& name, const std::string& content) const {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << content;
  }

  std::string ReadRaw(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The mask drops the file type bits, so a regular file's 0100600 compares as 0600.
  mode_t ModeOf(const std::string& name) const {
    struct stat st;
    EXPECT_EQ(stat((dir_ + "/" + name).c_str(), &st), 0);
    return st.st_mode & 07777;
  }

  // Counts direct entries only; the iterator skips the dot entries, and a default-constructed one
  // marks the end.
  size_t EntryCount() const {
    size_t count = 0;
    for (auto it = std::filesystem::directory_iterator(dir_); it != decltype(it)(); ++it) ++count;
    return count;
  }

  testing_support::ScopedTempDir temp_{"vistrama-file-test"};
  std::string dir_;
};

TEST_F(FileTest, ReadFileOfAnEmptyFileGivesTrueAndNoBytes) {
  WriteRaw("empty", "");
  // Starts non-empty to show that a read replaces the vector's content, even with nothing.
  std::vector<uint8_t> bytes = {1, 2, 3};
  EXPECT_TRUE(File::ReadFile(Path("empty"), &bytes));
  EXPECT_TRUE(bytes.empty());
}

TEST_F(FileTest, ReadFileFailsForMissingFilesAndFolders) {
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(File::ReadFile(Path("missing"), &bytes));
  EXPECT_FALSE(File::ReadFile(tesselo::Utf8ToUtf16(dir_), &bytes));
  EXPECT_EQ(File::GetFileSize(Path("missing")), -1);
  EXPECT_EQ(File::GetFileSize(tesselo::Utf8ToUtf16(dir_)), -1);
  // A zero unit would cut the path short at the system: refused.
  WriteRaw("a", "x");
  // The path is "a", a zero unit, then "b". Since "a" exists with one byte, a shortened path would
  // give 1 here.
  EXPECT_EQ(File::GetFileSize(Path("a") + string16(1, u'\0') + u"b"), -1);
}

TEST_F(FileTest, WriteThenReadRoundTripsAndReplacesOwnerOnly) {
  // The zero byte and 0xFF would expose code that treats the content as text or stops at a
  // terminator.
  const std::vector<uint8_t> first = {'o', 'l', 'd', 0, 0xFF, 'x'};
  ASSERT_TRUE(File::WriteFile(Path("data"), first));
  std::vector<uint8_t> read;
  ASSERT_TRUE(File::ReadFile(Path("data"), &read));
  EXPECT_EQ(read, first);
  EXPECT_EQ(File::GetFileSize(Path("data")), 6);
  EXPECT_EQ(ModeOf("data"), 0600u);

  // A shorter write replaces the whole file; an empty one leaves it empty.
  ASSERT_TRUE(File::WriteFile(Path("data"), "ab", 2));
  // Overwriting in place would leave the last four of the six old bytes after "ab".
  EXPECT_EQ(ReadRaw("data"), "ab");
  ASSERT_TRUE(File::WriteFile(Path("data"), std::vector<uint8_t>()));
  EXPECT_EQ(File::GetFileSize(Path("data")), 0);

  // A file that was readable by others is replaced by an owner-only one.
  WriteRaw("shared", "old");
  // Set explicitly because the mode of a newly created file depends on the process umask.
  chmod((dir_ + "/shared").c_str(), 0644);
  ASSERT_TRUE(File::WriteFile(Path("shared"), "new", 3));
  EXPECT_EQ(ModeOf("shared"), 0600u);
  EXPECT_EQ(EntryCount(), 2u) << "no temporary file is left behind";
}

TEST_F(FileTest, WriteInterruptedBeforeTheRenameLeavesTheOldFileWhole) {
  WriteRaw("prefs", "old content");
  SetWriteFileInterruptedForTesting(true);
  EXPECT_FALSE(File::WriteFile(Path("prefs"), "new", 3));
  EXPECT_EQ(ReadRaw("prefs"), "old content");
  // The crash left its temporary file; a later write is not disturbed by it.
  EXPECT_EQ(EntryCount(), 2u);
  SetWriteFileInterruptedForTesting(false);
  ASSERT_TRUE(File::WriteFile(Path("prefs"), "new", 3));
  EXPECT_EQ(ReadRaw("prefs"), "new");
}

TEST_F(FileTest, WriteFailsWithoutTouchingAnythingWhenTheFolderIsMissing) {
  // In order: a missing parent folder, a path that ends in a slash, null data with a length of 1,
  // and a negative length. The entry count below shows that none left a target or a temporary
  // file.
  EXPECT_FALSE(File::WriteFile(Path("no/such/file"), "x", 1));
  EXPECT_FALSE(File::WriteFile(Path("dir/"), "x", 1));
  EXPECT_FALSE(File::WriteFile(Path("x"), nullptr, 1));
  EXPECT_FALSE(File::WriteFile(Path("x"), "x", -1));
  EXPECT_EQ(EntryCount(), 0u);
}

TEST_F(FileTest, OpenHonoursAccessAndDisposition) {
  WriteRaw("existing", "keep");
  struct Case {
    const char* name;
    std::string file;
    int access;
    int disposition;
    bool opens;
  };
  // The rows run in order on one directory. The read of "missing" must not create it, or the third
  // row would find it. "fresh" is created by the fifth row and its mode is checked after the loop.
  const Case cases[] = {
      {"read missing", "missing", File::kRead, File::kOpenAny, false},
      {"read existing", "existing", File::kRead, File::kOpenExisting, true},
      {"existing required", "missing", File::kReadWrite, File::kOpenExisting, false},
      {"new required over a file", "existing", File::kWrite, File::kCreateNew, false},
      {"new required", "fresh", File::kWrite, File::kCreateNew, true},
      {"unknown access", "existing", 7, File::kOpenAny, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<File> file(File::Open(Path(c.file), c.access, c.disposition));
    EXPECT_EQ(file != nullptr, c.opens);
  }
  EXPECT_EQ(ModeOf("fresh"), 0600u);

  // Opening an existing file for writing keeps its content; write-only
  // access refuses reads.
  std::unique_ptr<File> writer(File::Open(Path("existing"), File::kWrite, File::kOpenAny));
  ASSERT_TRUE(writer);
  EXPECT_EQ(writer->GetSize(), 4);
  char byte;
  EXPECT_EQ(writer->Read(&byte, 1), -1);
  writer.reset();

  std::unique_ptr<File> file(File::Open(Path("existing"), File::kReadWrite, File::kOpenAny));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Tell(), 0);
  char buffer[8] = {};
  EXPECT_EQ(file->Read(buffer, 8), 4);
  EXPECT_STREQ(buffer, "keep");
  // The position is 4 after the read and the size is 4, so an offset of 1 from either the current
  // position or the end would give 5; Tell returning 1 proves the start was used.
  EXPECT_TRUE(file->Seek(1, 99));  // Any other origin counts from the start.
  EXPECT_EQ(file->Tell(), 1);
  EXPECT_TRUE(file->Truncate(2));
  EXPECT_FALSE(file->Truncate(-1));
  EXPECT_EQ(file->GetSize(), 2);
  EXPECT_EQ(file->Read(nullptr, 1), -1);
  file->Close();
  EXPECT_EQ(ReadRaw("existing"), "ke");

  // A file opened for reading refuses writes.
  std::unique_ptr<File> reader(File::Open(Path("existing"), File::kRead, File::kOpenAny));
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->Write("x", 1), -1);
}

TEST_F(FileTest, DeleteOnCloseRemovesTheFile) {
  std::unique_ptr<File> file(File::Open(Path("scratch"), File::kReadWrite, File::kOpenAny));
  ASSERT_TRUE(file);
  file->set_delete_on_close(true);
  EXPECT_EQ(file->Write("abc", 3), 3);
  // Destroying the handle is what closes and removes the file here; Close is not called.
  file.reset();
  EXPECT_EQ(EntryCount(), 0u);
}

}  // namespace
}  // namespace tesselo
