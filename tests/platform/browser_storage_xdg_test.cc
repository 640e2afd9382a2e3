/*
 * Tests the file-backed key-value store: where its file lies, how keys and values survive the trip
 * through text, and what happens when the file is corrupt, blocked, too large or shared. Many
 * tests write through one BrowserStorageXdg and read through a second one on the same folder,
 * because a fresh object has to take its values from the file and not from the memory of the
 * first. Threads, forked children and several open stores then check that a Set merges with what
 * others wrote, so that no key is lost and one installation id wins.
 */
#include "platform/linux/browser_storage_xdg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/foundation/instance_id.h"
#include "core/foundation/utf.h"
#include "platform/xdg_test_env.h"
#include "support/processes_started_together.h"
#include "support/threads_started_together.h"

namespace tesselo {
namespace {

namespace fs = std::filesystem;

class BrowserStorageXdgTest : public XdgTestEnv {
 protected:
  // The same folder CreateDefault picks while the test environment's config home is in force, so
  // stores made either way share one file.
  std::string Folder() const { return root_ + "/config/vistrama"; }
  std::string FilePath() const { return Folder() + "/" + BrowserStorageXdg::kFileName; }

  std::string ReadRaw() const {
    std::ifstream in(FilePath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  void WriteRaw(const std::string& content) const {
    fs::create_directories(Folder());
    std::ofstream(FilePath(), std::ios::binary) << content;
  }

  static std::string GetOr(BrowserStorage* store, const std::string& key, const char* missing) {
    // Starts non-empty so that a failed Get has to clear it; if it does not, the marker returned
    // matches no expected value.
    std::string value = "stale";
    return store->Get(key, &value) ? value : (value.empty() ? missing : "<value not emptied>");
  }
};

TEST_F(BrowserStorageXdgTest, DefaultStoreLivesInTheConfigHome) {
  EXPECT_EQ(BrowserStorageXdg::CreateDefault()->file_path(), FilePath());
  // A relative XDG_CONFIG_HOME is ignored in favour of ~/.config.
  SetEnv("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(BrowserStorageXdg::CreateDefault()->file_path(),
            root_ + "/home/.config/vistrama/" + BrowserStorageXdg::kFileName);
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(BrowserStorageXdg::CreateDefault()->file_path(),
            root_ + "/home/.config/vistrama/" + BrowserStorageXdg::kFileName);
}

TEST_F(BrowserStorageXdgTest, ValuesWrittenByOneObjectAreReadByAFreshOne) {
  // Holds bytes that would break a line of key, tab and value, among them tab, newline and NUL.
  // The NUL strings are given their lengths, 7 and 9, because a plain literal would end at the
  // NUL.
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"InstanceId", "AAECAwQFBgcICQoLDA0ODw=="},
      {"tab\tand\nnewline", "back\\slash\r\x7f"},
      {std::string("nul\0key", 7), std::string("nul\0value", 9)},
      {"", "empty key"},
      {"utf8 \xC3\xA9\xE6\x97\xA5", "\xF0\x9F\x98\x80 = ; # \"quoted\""},
  };
  {
    BrowserStorageXdg store(Folder());
    for (const auto& [key, value] : entries) EXPECT_TRUE(store.Set(key, value));
  }
  BrowserStorageXdg reopened(Folder());
  EXPECT_FALSE(reopened.corrupt_at_open());
  for (const auto& [key, value] : entries) {
    SCOPED_TRACE(key);
    std::string read;
    EXPECT_TRUE(reopened.Get(key, &read));
    EXPECT_EQ(read, value);
  }
  // The file is line-per-key text: no raw control byte leaks into it.
  for (const char c : ReadRaw().substr(ReadRaw().find('\n') + 1)) {
    // Tab and newline are the format's own separators. The cast matters where char is signed:
    // UTF-8 bytes such as 0xC3 would otherwise be negative and fail the comparison.
    EXPECT_TRUE(c == '\n' || c == '\t' || static_cast<unsigned char>(c) >= 0x20);
  }
}

TEST_F(BrowserStorageXdgTest, EmptyValueRemovesTheKeyForGood) {
  {
    BrowserStorageXdg store(Folder());
    EXPECT_TRUE(store.Set("a", "1"));
    EXPECT_TRUE(store.Set("b", "2"));
    EXPECT_TRUE(store.Set("a", ""));
    EXPECT_EQ(GetOr(&store, "a", "<missing>"), "<missing>");
    EXPECT_TRUE(store.Set("never-set", ""));
  }
  BrowserStorageXdg reopened(Folder());
  EXPECT_EQ(GetOr(&reopened, "a", "<missing>"), "<missing>");
  EXPECT_EQ(GetOr(&reopened, "b", "<missing>"), "2");
}

TEST_F(BrowserStorageXdgTest, FolderAndFileAreOwnerOnly) {
  BrowserStorageXdg store(Folder());
  EXPECT_FALSE(fs::exists(Folder())) << "opening creates nothing";
  ASSERT_TRUE(store.Set("k", "v"));
  EXPECT_EQ(fs::status(Folder()).permissions(), fs::perms::owner_all);
  const std::string lock_path = Folder() + "/" + BrowserStorageXdg::kLockFileName;
  for (const std::string& path : {FilePath(), lock_path}) {
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write)
        << path;
  }
  // Only the store's file and its lock file are there: no temporary file is
  // left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 2);
}

TEST_F(BrowserStorageXdgTest, CorruptFileReadsAsEmptyAndIsKeptUntilASet) {
  const std::string valid = "vistrama browser storage 1\nk\tv\n";
  struct Case {
    const char* name;
    std::string content;
  };
  // A good file is the header line followed by lines of key, tab and value, each ended by a
  // newline. Several cases contain an intact k line, so reading k as missing proves that one fault
  // discards the whole file rather than just the bad line. The oversized case is well formed and
  // fails by its size alone.
  const Case cases[] = {
      {"binary garbage", std::string("\x00\xff\x13garbage", 10)},
      {"empty file", ""},
      {"other header", "some other file 1\nk\tv\n"},
      {"truncated line", valid.substr(0, valid.size() - 1)},
      {"line without tab", "vistrama browser storage 1\nkv\n"},
      {"bad escape", "vistrama browser storage 1\nk\\zz\tv\n"},
      {"escape cut short", "vistrama browser storage 1\nk\tv\\0\n"},
      {"raw control byte", "vistrama browser storage 1\nk\x01\tv\n"},
      {"empty value", "vistrama browser storage 1\nk\t\n"},
      {"repeated key", "vistrama browser storage 1\nk\tv\nk\tw\n"},
      {"oversized", valid + std::string(BrowserStorageXdg::kMaxFileBytes, 'x') + "\tv\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteRaw(c.content);
    {
      BrowserStorageXdg store(Folder());
      EXPECT_TRUE(store.corrupt_at_open());
      EXPECT_EQ(GetOr(&store, "k", "<missing>"), "<missing>");
    }
    EXPECT_EQ(ReadRaw(), c.content) << "opening and reading never rewrite the file";

    BrowserStorageXdg store(Folder());
    ASSERT_TRUE(store.Set("new", "value"));
    // The Set starts from an empty store, so the corrupt content is replaced whole and only the
    // new key follows the header.
    EXPECT_EQ(ReadRaw(), "vistrama browser storage 1\nnew\tvalue\n");
    BrowserStorageXdg reopened(Folder());
    EXPECT_FALSE(reopened.corrupt_at_open());
    EXPECT_EQ(GetOr(&reopened, "new", "<missing>"), "value");
  }
}

TEST_F(BrowserStorageXdgTest, FolderInTheWayIsNotAStore) {
  fs::create_directories(FilePath());
  BrowserStorageXdg store(Folder());
  EXPECT_TRUE(store.corrupt_at_open());
  EXPECT_FALSE(store.Set("k", "v"));
  EXPECT_TRUE(fs::is_directory(FilePath()));
}

TEST_F(BrowserStorageXdgTest, FailedWriteIsReportedAndTheValueKeptForTheProcess) {
  // A file where the config folder should be: nothing can be written.
  fs::create_directories(root_ + "/config");
  std::ofstream(Folder()) << "not a folder";
  BrowserStorageXdg store(Folder());
  EXPECT_FALSE(store.Set("k", "v"));
  // A false result means the value was not saved, yet this object still returns it.
  EXPECT_EQ(GetOr(&store, "k", "<missing>"), "v");

  BrowserStorageXdg memory_only("");
  EXPECT_FALSE(memory_only.Set("k", "v"));
  EXPECT_EQ(GetOr(&memory_only, "k", "<missing>"), "v");
}

TEST_F(BrowserStorageXdgTest, SetThatWouldOverflowTheFileChangesNothing) {
  BrowserStorageXdg store(Folder());
  ASSERT_TRUE(store.Set("k", "small"));
  // A value of kMaxFileBytes leaves no room for the header and key. Unlike a failed write, this
  // refusal leaves the values in memory as they were too, both for an existing key and for a new
  // one.
  EXPECT_FALSE(store.Set("k", std::string(BrowserStorageXdg::kMaxFileBytes, 'x')));
  EXPECT_FALSE(store.Set("big", std::string(BrowserStorageXdg::kMaxFileBytes, 'x')));
  EXPECT_EQ(GetOr(&store, "k", "<missing>"), "small");
  EXPECT_EQ(GetOr(&store, "big", "<missing>"), "<missing>");
  BrowserStorageXdg reopened(Folder());
  EXPECT_EQ(GetOr(&reopened, "k", "<missing>"), "small");
}

TEST_F(BrowserStorageXdgTest, SetsFromSeveralThreadsAllPersist) {
  {
    BrowserStorageXdg store(Folder());
    // Four threads set ten distinct keys each through one store, so 40 entries must be in the
    // file; a Set that wrote an outdated copy would drop some.
    testing_support::RunThreadsTogether(4, [&store](int t) {
      for (int i = 0; i < 10; ++i)
        store.Set("t" + std::to_string(t) + "-" + std::to_string(i), std::to_string(i));
    });
  }
  BrowserStorageXdg reopened(Folder());
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 10; ++i) {
      const std::string key = "t" + std::to_string(t) + "-" + std::to_string(i);
      EXPECT_EQ(GetOr(&reopened, key, "<missing>"), std::to_string(i)) << key;
    }
  }
}

// Runs `child` in a forked process; true when it exits with status 0.
template <typename Fn>
bool RunInChildProcess(Fn child) {
  const pid_t pid = fork();
  // _exit skips the static destructors, exit handlers and buffer flushing the child copied from
  // the test process.
  if (pid == 0) _exit(child() ? 0 : 1);
  int status = 0;
  // A failed fork or wait counts as failure, and so does a child ended by a signal, through
  // WIFEXITED below.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(BrowserStorageXdgTest, ValueWrittenByAnotherProcessIsReadHere) {
  ASSERT_TRUE(RunInChildProcess(
      [] { return BrowserStorageXdg::CreateDefault()->Set("FromChild", "hello from the child"); }));
  EXPECT_EQ(GetOr(BrowserStorageXdg::CreateDefault().get(), "FromChild", "<missing>"),
            "hello from the child");
}

TEST_F(BrowserStorageXdgTest, InstanceIdIsTheSameInAFreshStoreAndAnotherProcess) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  ASSERT_TRUE(RunInChildProcess([&] {
    close(pipe_fds[0]);
    const std::string id =
        tesselo::Utf16ToUtf8(FormatInstanceId(BrowserStorageXdg::CreateDefault().get()));
    const bool ok = write(pipe_fds[1], id.data(), id.size()) == static_cast<ssize_t>(id.size());
    close(pipe_fds[1]);
    return ok;
  }));
  close(pipe_fds[1]);
  char buffer[64] = {};
  // The child has already exited, so its bytes are waiting in the pipe. The buffer is larger than
  // 36, so a longer id would show up as a different count.
  const ssize_t got = read(pipe_fds[0], buffer, sizeof(buffer) - 1);
  close(pipe_fds[0]);
  ASSERT_EQ(got, 36);
  const string16 child_id = tesselo::Utf8ToUtf16(std::string(buffer, 36));

  // The engine's process-wide id, read through a fresh store, is the same.
  auto store = BrowserStorageXdg::CreateDefault();
  {
    BrowserStorage::ScopedInstall installed(store.get());
    // Without this the engine could return an id remembered from an earlier test instead of
    // reading the store.
    ResetInstanceIdForTesting();
    EXPECT_EQ(GetInstanceId(), child_id);
    EXPECT_EQ(FormatInstanceId(BrowserStorageXdg::CreateDefault().get()), child_id);
  }
  ResetInstanceIdForTesting();
}

// Two processes start on a fresh config folder at the same moment: both must
// end with the one installation id the store keeps, and the key each of them
// wrote must survive the other's write.
TEST_F(BrowserStorageXdgTest, TwoProcessesStartingTogetherShareOneIdAndLoseNoKey) {
  constexpr int kRuns = 50;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE(run);
    // A new config home for each round, so both children begin without a stored id and have to
    // race to create it.
    SetEnv("XDG_CONFIG_HOME", root_ + "/run" + std::to_string(run));
    int results[2][2];
    for (auto& fds : results) ASSERT_EQ(pipe(fds), 0);
    const std::vector<int> statuses =
        testing_support::RunProcessesTogether(2, [&results](int child) {
          auto store = BrowserStorageXdg::CreateDefault();
          const std::string id = tesselo::Utf16ToUtf8(FormatInstanceId(store.get()));
          // The exit codes tell the failing step apart: 1 for the Set, 2 for the write to the
          // pipe.
          if (!store->Set("child" + std::to_string(child), "was here")) return 1;
          const ssize_t written = write(results[child][1], id.data(), id.size());
          return written == static_cast<ssize_t>(id.size()) ? 0 : 2;
        });
    EXPECT_EQ(statuses, (std::vector<int>{0, 0}));
    std::string ids[2];
    for (int child = 0; child < 2; ++child) {
      // The parent must close its own write end first, or the read loop below would wait for an
      // end of file that never comes.
      close(results[child][1]);
      char buffer[64];
      ssize_t got;
      while ((got = read(results[child][0], buffer, sizeof(buffer))) > 0)
        ids[child].append(buffer, got);
      close(results[child][0]);
    }
    EXPECT_EQ(ids[0].size(), 36u);
    EXPECT_EQ(ids[0], ids[1]);
    auto store = BrowserStorageXdg::CreateDefault();
    EXPECT_EQ(tesselo::Utf16ToUtf8(FormatInstanceId(store.get())), ids[0]);
    EXPECT_EQ(GetOr(store.get(), "child0", "<missing>"), "was here");
    EXPECT_EQ(GetOr(store.get(), "child1", "<missing>"), "was here");
    if (HasFailure()) break;
  }
}

// A store object made before another process wrote sees that process's
// values once it writes itself, and keeps them.
TEST_F(BrowserStorageXdgTest, SetKeepsKeysAnotherStoreWroteMeanwhile) {
  BrowserStorageXdg first(Folder());
  BrowserStorageXdg second(Folder());
  ASSERT_TRUE(first.Set("a", "1"));
  // second was opened before a was written, so this Set has to read the file again and add b to
  // it.
  ASSERT_TRUE(second.Set("b", "2"));
  EXPECT_EQ(GetOr(&second, "a", "<missing>"), "1");
  std::string stored;
  // The comparison is made against the file's current value, 2, not against what first last read.
  // It does not match, so nothing is written and stored receives the 2.
  EXPECT_FALSE(first.CompareAndSet("b", "", "other", &stored));
  EXPECT_EQ(stored, "2");
  EXPECT_TRUE(first.CompareAndSet("b", "2", "3", &stored));
  EXPECT_EQ(stored, "3");
  BrowserStorageXdg reopened(Folder());
  EXPECT_EQ(GetOr(&reopened, "a", "<missing>"), "1");
  EXPECT_EQ(GetOr(&reopened, "b", "<missing>"), "3");
}

}  // namespace
}  // namespace tesselo
