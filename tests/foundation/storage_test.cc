#include "core/foundation/storage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/app_data.h"
#include "core/foundation/browser_storage.h"
#include "core/foundation/sqlite_db.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/utf.h"
#include "support/processes_started_together.h"
#include "support/run_unprivileged.h"
#include "support/sqlite_files.h"
#include "support/stepped_sqlite_sleep.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

namespace fs = std::filesystem;

// A browser store whose keys may be present with an empty value.
class FakeBrowserStorage : public BrowserStorage {
 public:
  bool Get(const std::string& key, std::string* value) override {
    auto it = values.find(key);
    if (it == values.end()) {
      value->clear();
      return false;
    }
    *value = it->second;
    return true;
  }
  bool Set(const std::string& key, const std::string& value) override {
    values[key] = value;
    return true;
  }
  std::map<std::string, std::string> values;
};

using testing_support::Query;
using testing_support::ReadBytes;
using testing_support::Rows;
using testing_support::WriteBytes;

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    dir_ = temp_.path();
    folder_ = Utf8ToUtf16(dir_);
    path_ = dir_ + "/prefs.sqlite";
  }

  // A new store on the test folder, opened.
  std::unique_ptr<Storage> OpenStore() {
    auto store = std::make_unique<Storage>(&browser_);
    EXPECT_TRUE(store->Open(folder_));
    return store;
  }

  testing_support::ScopedTempDir temp_{"storage_test"};
  std::string dir_;
  string16 folder_;
  std::string path_;
  FakeBrowserStorage browser_;
};

TEST_F(StorageTest, CreatesTheSchemaOwnerOnly) {
  auto store = OpenStore();
  const Rows expected = {
      {"table", "Prefs", "Prefs",
       "CREATE TABLE Prefs (GroupName TEXT NOT NULL, KeyName TEXT NOT NULL, Value BLOB NOT NULL, "
       "PRIMARY KEY(GroupName, KeyName))"},
      {"index", "sqlite_autoindex_Prefs_1", "Prefs", "<null>"},
      {"table", "Cookies", "Cookies",
       "CREATE TABLE Cookies (GroupName TEXT NOT NULL, KeyName TEXT NOT NULL, Value BLOB NOT "
       "NULL, PRIMARY KEY(GroupName, KeyName))"},
      {"index", "sqlite_autoindex_Cookies_1", "Cookies", "<null>"},
      {"table", "Stats", "Stats",
       "CREATE TABLE Stats (Id INTEGER PRIMARY KEY AUTOINCREMENT, GroupName TEXT NOT NULL, "
       "KeyName TEXT NOT NULL, Value BLOB NOT NULL)"},
      {"table", "sqlite_sequence", "sqlite_sequence", "CREATE TABLE sqlite_sequence(name,seq)"},
  };
  EXPECT_EQ(Query(path_, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid"),
            expected);

  struct stat info;
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Reopening an existing file keeps it as it is.
  store.reset();
  store = OpenStore();
  EXPECT_EQ(Query(path_, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid"),
            expected);
}

TEST_F(StorageTest, ExistingFileIsMadeOwnerOnly) {
  OpenStore();
  ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
  OpenStore();
  struct stat info;
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(StorageTest, NothingIsTouchedBeforeOpen) {
  Storage store(&browser_);
  string16 value = u"kept";
  PropertyList list = {{u"k", u"v"}};
  EXPECT_FALSE(store.Get(u"Prefs", u"Misc", u"Version", &value));
  EXPECT_EQ(value, u"kept");
  EXPECT_FALSE(store.Set(u"Prefs", u"Misc", u"Version", u"1"));
  EXPECT_FALSE(store.Insert(u"Prefs", u"Misc", u"Version", u"1"));
  EXPECT_FALSE(store.Delete(u"Prefs", u"Misc", u"Version"));
  EXPECT_FALSE(store.GetGroup(u"Prefs", u"Misc", &list));
  EXPECT_EQ(list, (PropertyList{{u"k", u"v"}}));
  EXPECT_FALSE(store.IsOpen());
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(StorageTest, GetAndSetOnKeyedTables) {
  auto store = OpenStore();
  for (const char16_t* table : {u"Prefs", u"Cookies"}) {
    SCOPED_TRACE(Utf16ToUtf8(table));
    string16 value = u"stale";
    EXPECT_FALSE(store->Get(table, u"G", u"K", &value));
    EXPECT_EQ(value, u"");

    EXPECT_TRUE(store->Set(table, u"G", u"K", u"first"));
    EXPECT_TRUE(store->Set(table, u"G", u"K", u"second"));
    EXPECT_TRUE(store->Get(table, u"G", u"K", &value));
    EXPECT_EQ(value, u"second");
    // One row, stored as text although the column is declared BLOB.
    EXPECT_EQ(
        Query(path_, "SELECT GroupName, KeyName, Value, typeof(Value) FROM " + Utf16ToUtf8(table)),
        (Rows{{"G", "K", "second", "text"}}));

    // Insert of an existing pair fails and changes nothing.
    EXPECT_FALSE(store->Insert(table, u"G", u"K", u"third"));
    EXPECT_TRUE(store->Get(table, u"G", u"K", &value));
    EXPECT_EQ(value, u"second");
    EXPECT_TRUE(store->Insert(table, u"G", u"K2", u"other"));

    EXPECT_TRUE(store->Delete(table, u"G", u"K"));
    EXPECT_FALSE(store->Get(table, u"G", u"K", &value));
    EXPECT_TRUE(store->Delete(table, u"G", u"K"));  // not stored: still true
    EXPECT_TRUE(store->Get(table, u"G", u"K2", &value));
    EXPECT_EQ(value, u"other");
  }
  // The tables are separate.
  EXPECT_EQ(Query(path_, "SELECT count(*) FROM Stats"), (Rows{{"0"}}));
}

TEST_F(StorageTest, TableSizeCountsRowsAndTheirUtf8Bytes) {
  auto store = OpenStore();
  uint64_t rows = 7, bytes = 7;
  EXPECT_TRUE(store->GetTableSize(u"Cookies", &rows, &bytes));
  EXPECT_EQ(rows, 0u);
  EXPECT_EQ(bytes, 0u);

  ASSERT_TRUE(store->Set(u"Cookies", u"a.b", u"k_value", u"abc"));  // 7 + 3
  ASSERT_TRUE(store->Set(u"Cookies", u"c.d", u"é", u"€😀"));         // 2 + 3 + 4
  ASSERT_TRUE(store->Set(u"Prefs", u"G", u"K", u"not counted"));
  EXPECT_TRUE(store->GetTableSize(u"Cookies", &rows, &bytes));
  EXPECT_EQ(rows, 2u);
  EXPECT_EQ(bytes, 10u + 9u) << "keys and values, groups aside";

  EXPECT_FALSE(store->GetTableSize(u"Other", &rows, &bytes));
  EXPECT_EQ(rows, 0u);
  EXPECT_EQ(bytes, 0u);
  Storage closed(&browser_);
  rows = bytes = 5;
  EXPECT_FALSE(closed.GetTableSize(u"Cookies", &rows, &bytes));
  EXPECT_EQ(rows, 0u);
}

TEST_F(StorageTest, StatsKeepsDuplicateRows) {
  auto store = OpenStore();
  EXPECT_TRUE(store->Insert(u"Stats", u"StatsV2", u"Counter", u"1"));
  EXPECT_TRUE(store->Insert(u"Stats", u"StatsV2", u"Counter", u"2"));
  EXPECT_TRUE(store->Insert(u"Stats", u"StatsV2", u"Other", u"x"));
  EXPECT_TRUE(store->Insert(u"Stats", u"StatsV2", u"Counter", u"3"));

  PropertyList list;
  EXPECT_TRUE(store->GetGroup(u"Stats", u"StatsV2", &list));
  EXPECT_EQ(
      list,
      (PropertyList{{u"Counter", u"1"}, {u"Counter", u"2"}, {u"Other", u"x"}, {u"Counter", u"3"}}));
  string16 value;
  EXPECT_TRUE(store->Get(u"Stats", u"StatsV2", u"Counter", &value));
  EXPECT_EQ(value, u"1");

  // Set rewrites every row of the pair and adds none.
  EXPECT_TRUE(store->Set(u"Stats", u"StatsV2", u"Counter", u"9"));
  EXPECT_EQ(Query(path_, "SELECT Id, KeyName, Value FROM Stats ORDER BY Id"),
            (Rows{{"1", "Counter", "9"},
                  {"2", "Counter", "9"},
                  {"3", "Other", "x"},
                  {"4", "Counter", "9"}}));
  // On a pair with no row it adds one.
  EXPECT_TRUE(store->Set(u"Stats", u"RepeatUsage", u"InstallTimestamp", u"100"));
  EXPECT_TRUE(store->Get(u"Stats", u"RepeatUsage", u"InstallTimestamp", &value));
  EXPECT_EQ(value, u"100");

  // Delete removes every row of the pair.
  EXPECT_TRUE(store->Delete(u"Stats", u"StatsV2", u"Counter"));
  EXPECT_TRUE(store->GetGroup(u"Stats", u"StatsV2", &list));
  EXPECT_EQ(list, (PropertyList{{u"Other", u"x"}}));
}

TEST_F(StorageTest, GetGroupReturnsRowsAndClearsOutput) {
  auto store = OpenStore();
  PropertyList list = {{u"old", u"pair"}};
  EXPECT_FALSE(store->GetGroup(u"Prefs", u"Empty", &list));
  EXPECT_TRUE(list.empty());

  EXPECT_TRUE(store->Set(u"Prefs", u"Group", u"a", u"1"));
  EXPECT_TRUE(store->Set(u"Prefs", u"Group", u"b", u"2"));
  EXPECT_TRUE(store->Set(u"Prefs", u"Group", u"c", u"3"));
  EXPECT_TRUE(store->Set(u"Prefs", u"Elsewhere", u"a", u"x"));
  EXPECT_TRUE(store->GetGroup(u"Prefs", u"Group", &list));
  EXPECT_EQ(list, (PropertyList{{u"a", u"1"}, {u"b", u"2"}, {u"c", u"3"}}));
}

TEST_F(StorageTest, TextRoundTripsUnchanged) {
  const string16 nul_inside(u"a\0b", 3);
  const string16 cases[] = {
      u"",
      u"it's",
      u"''",
      u"\"double\"",
      u"'); DROP TABLE Prefs; --",
      u"%s %Q %q",
      nul_inside,
      string16(u"\0", 1),
      u"caf\u00E9 \u65E5\u672C \U0001F600",
      string16(5000, u'\u00E9'),
  };
  auto store = OpenStore();
  for (const char16_t* table : {u"Prefs", u"Cookies", u"Stats"}) {
    for (const string16& text : cases) {
      SCOPED_TRACE(Utf16ToUtf8(table) + " / " + testing::PrintToString(text));
      // The text as group, as key and as value.
      ASSERT_TRUE(store->Set(table, text, u"key", u"in group"));
      ASSERT_TRUE(store->Set(table, u"group", text, u"as key"));
      ASSERT_TRUE(store->Set(table, u"group", u"value", text));
      string16 value;
      EXPECT_TRUE(store->Get(table, text, u"key", &value));
      EXPECT_EQ(value, u"in group");
      EXPECT_TRUE(store->Get(table, u"group", text, &value));
      EXPECT_EQ(value, u"as key");
      EXPECT_TRUE(store->Get(table, u"group", u"value", &value));
      EXPECT_EQ(value, text);
      PropertyList list;
      EXPECT_TRUE(store->GetGroup(table, text, &list));
      EXPECT_EQ(list, (PropertyList{{u"key", u"in group"}}));
      EXPECT_TRUE(store->Delete(table, text, u"key"));
      EXPECT_TRUE(store->Delete(table, u"group", text));
    }
  }
  // A key with a zero unit inside is not its prefix.
  EXPECT_TRUE(store->Set(u"Prefs", u"g", nul_inside, u"long"));
  string16 value;
  EXPECT_FALSE(store->Get(u"Prefs", u"g", u"a", &value));
  EXPECT_EQ(Query(path_, "SELECT count(*) FROM Prefs WHERE KeyName = 'a'"), (Rows{{"0"}}));
  // The tables all survived the text that looks like SQL.
  EXPECT_EQ(Query(path_, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), (Rows{{"4"}}));
}

// Every text that is not valid UTF-16 would reach SQL as the same empty
// text: two such keys would share one row. They are refused instead.
TEST_F(StorageTest, TextThatIsNotUtf16IsRefused) {
  auto store = OpenStore();
  ASSERT_TRUE(store->Set(u"Prefs", u"g", u"", u"the empty key's value"));
  ASSERT_TRUE(store->Set(u"Prefs", u"", u"k", u"the empty group's value"));
  const string16 lone_high(1, u'\xD800');
  const string16 lone_low = string16(u"a") + u'\xDC00';
  struct Case {
    const char* name;
    string16 group, key, value;
  };
  const Case cases[] = {
      {"lone high surrogate key", u"g", lone_high, u"v"},
      {"lone low surrogate key", u"g", lone_low, u"v"},
      {"bad group", lone_high, u"k", u"v"},
      {"bad value", u"g", u"k", lone_high},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char16_t* table : {u"Prefs", u"Cookies", u"Stats"}) {
      EXPECT_FALSE(store->Set(table, c.group, c.key, c.value));
      EXPECT_FALSE(store->Insert(table, c.group, c.key, c.value));
    }
    if (c.value == u"v") {
      string16 value = u"stale";
      EXPECT_FALSE(store->Get(u"Prefs", c.group, c.key, &value));
      EXPECT_EQ(value, u"");
      EXPECT_FALSE(store->Delete(u"Prefs", c.group, c.key));
    }
    if (c.group != u"g") {
      PropertyList list = {{u"k", u"v"}};
      EXPECT_FALSE(store->GetGroup(u"Prefs", c.group, &list));
      EXPECT_TRUE(list.empty());
    }
  }
  string16 value;
  EXPECT_TRUE(store->Get(u"Prefs", u"g", u"", &value));
  EXPECT_EQ(value, u"the empty key's value");
  EXPECT_TRUE(store->Get(u"Prefs", u"", u"k", &value));
  EXPECT_EQ(value, u"the empty group's value");
  EXPECT_FALSE(store->Get(u"Prefs", u"g", u"k", &value));
  EXPECT_EQ(Query(path_, "SELECT count(*) FROM Stats"), (Rows{{"0"}}));

  // The browser store's keys are converted too.
  browser_.values = {{"", "empty key"}};
  EXPECT_FALSE(GetBrowserStorageText(&browser_, lone_high, &value));
  browser_.values = {{"Version", "1.0"}};
  SetBrowserStorageVersion(&browser_, lone_high);
  EXPECT_EQ(browser_.values["Version"], "1.0");
}

TEST_F(StorageTest, OnlyTheThreeTablesAreReachable) {
  auto store = OpenStore();
  // SQLite matches table names ignoring case; so does the store.
  EXPECT_TRUE(store->Set(u"prefs", u"g", u"k", u"v"));
  string16 value;
  EXPECT_TRUE(store->Get(u"PREFS", u"g", u"k", &value));
  EXPECT_EQ(value, u"v");

  for (const char16_t* table :
       {u"", u"Other", u"sqlite_master", u"Prefs ", u"Prefs; DROP TABLE Stats", u"Pref"}) {
    SCOPED_TRACE(Utf16ToUtf8(table));
    value = u"stale";
    EXPECT_FALSE(store->Get(table, u"g", u"k", &value));
    EXPECT_EQ(value, u"");
    EXPECT_FALSE(store->Set(table, u"g", u"k", u"v"));
    EXPECT_FALSE(store->Insert(table, u"g", u"k", u"v"));
    EXPECT_FALSE(store->Delete(table, u"g", u"k"));
    PropertyList list = {{u"old", u"pair"}};
    EXPECT_FALSE(store->GetGroup(table, u"g", &list));
    EXPECT_TRUE(list.empty());
  }
  EXPECT_EQ(Query(path_, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), (Rows{{"4"}}));
}

TEST_F(StorageTest, NewFileCopiesTheBrowserStoreOnce) {
  browser_.values = {{"EffectsMode", "2"},
                     {"Version", "1.12.3"},
                     {"dlpId", "ABCDEFGHIJKL"},
                     {"dlpOpenSearch", ""},  // present but empty: copied as empty
                     {"InstanceId", "not copied"}};
  auto store = OpenStore();
  EXPECT_EQ(Query(path_, "SELECT GroupName, KeyName, Value FROM Prefs ORDER BY rowid"),
            (Rows{{"LocalConfig", "EffectsMode", "2"},
                  {"Misc", "Version", "1.12.3"},
                  {"DownloadPartner", "dlpId", "ABCDEFGHIJKL"},
                  {"DownloadPartner", "dlpOpenSearch", ""}}));

  // A later start on the existing file copies nothing, whatever changed.
  store.reset();
  browser_.values = {{"EffectsMode", "0"}, {"Version", "2.0"}};
  ASSERT_TRUE(store = OpenStore());
  string16 value;
  EXPECT_TRUE(store->Get(u"Prefs", u"LocalConfig", u"EffectsMode", &value));
  EXPECT_EQ(value, u"2");
  EXPECT_EQ(Query(path_, "SELECT count(*) FROM Prefs"), (Rows{{"4"}}));
}

TEST_F(StorageTest, NewFileSkipsKeysTheBrowserStoreLacks) {
  browser_.values = {{"Version", "1.0"}};
  auto store = OpenStore();
  EXPECT_EQ(Query(path_, "SELECT GroupName, KeyName, Value FROM Prefs"),
            (Rows{{"Misc", "Version", "1.0"}}));
}

TEST_F(StorageTest, DownloadPartnerIdRule) {
  struct Case {
    const char* name;
    bool stored;
    string16 id;
    string16 expected;
  };
  const Case cases[] = {
      {"twelve other characters", true, u"ABCDEFGHIJKL", u"ABCDEFGHIJKL"},
      {"twelve non-ASCII units", true, string16(12, u'\u00E9'), string16(12, u'\u00E9')},
      {"generic id", true, u"000000000001", u"Hs4kWq8vRn2D"},
      {"eleven characters", true, u"ABCDEFGHIJK", u"Hs4kWq8vRn2D"},
      {"thirteen characters", true, u"ABCDEFGHIJKLM", u"Hs4kWq8vRn2D"},
      {"empty", true, u"", u"Hs4kWq8vRn2D"},
      {"not stored", false, u"", u"Hs4kWq8vRn2D"},
  };
  auto store = OpenStore();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stored)
      ASSERT_TRUE(store->Set(u"Prefs", u"DownloadPartner", u"dlpId", c.id));
    else
      ASSERT_TRUE(store->Delete(u"Prefs", u"DownloadPartner", u"dlpId"));
    EXPECT_EQ(GetDownloadPartnerId(store.get()), c.expected);
    // The built-in id is never written back.
    string16 value;
    EXPECT_EQ(store->Get(u"Prefs", u"DownloadPartner", u"dlpId", &value), c.stored);
    EXPECT_EQ(value, c.id);
  }
  Storage closed(&browser_);
  EXPECT_EQ(GetDownloadPartnerId(&closed), u"Hs4kWq8vRn2D");
}

// The process store is one object; until start-up opens it, the partner id
// falls back on the built-in one.
TEST(StorageInstance, OneStoreClosedUntilOpened) {
  EXPECT_EQ(Storage::Instance(), Storage::Instance());
  EXPECT_FALSE(Storage::Instance()->IsOpen());
  EXPECT_EQ(GetDownloadPartnerId(), u"Hs4kWq8vRn2D");
}

TEST_F(StorageTest, VersionPrefersTheBrowserStore) {
  auto store = OpenStore();
  EXPECT_EQ(store->GetVersion(), u"");  // neither: a new installation

  ASSERT_TRUE(store->Set(u"Prefs", u"Misc", u"Version", u"1.0"));
  EXPECT_EQ(store->GetVersion(), u"1.0");  // only the settings store

  browser_.values["Version"] = "";
  EXPECT_EQ(store->GetVersion(), u"1.0");  // empty in the browser store

  browser_.values["Version"] = "2.0";
  EXPECT_EQ(store->GetVersion(), u"2.0");  // both: the browser store wins

  store->SetVersion(u"3.0 \u00E9");
  EXPECT_EQ(browser_.values["Version"], "3.0 \xC3\xA9");
  string16 value;
  EXPECT_TRUE(store->Get(u"Prefs", u"Misc", u"Version", &value));
  EXPECT_EQ(value, u"3.0 \u00E9");

  // With the settings store closed, the browser store alone still answers.
  Storage closed(&browser_);
  EXPECT_EQ(closed.GetVersion(), u"3.0 \u00E9");
  closed.SetVersion(u"4.0");
  EXPECT_EQ(browser_.values["Version"], "4.0");
}

// Two connections (as two processes would have) writing the same new key at
// the same moment, key after key: every write reports success and each pair
// ends with exactly one row.
TEST_F(StorageTest, ConcurrentWritersOfOneKeyBothSucceed) {
  OpenStore();
  constexpr int kKeys = 50;
  Storage store_a(&browser_), store_b(&browser_);
  ASSERT_TRUE(store_a.Open(folder_));
  ASSERT_TRUE(store_b.Open(folder_));
  std::barrier both_ready(2);
  auto writer = [&](Storage* store, const char16_t* value, int* failures) {
    for (int i = 0; i < kKeys; ++i) {
      string16 key = Utf8ToUtf16("key" + std::to_string(i));
      both_ready.arrive_and_wait();
      if (!store->Set(u"Prefs", u"Race", key, value)) ++*failures;
      both_ready.arrive_and_wait();
      if (!store->Set(u"Stats", u"Race", key, value)) ++*failures;
    }
  };
  int failures_a = 0, failures_b = 0;
  std::thread a(writer, &store_a, u"a", &failures_a);
  std::thread b(writer, &store_b, u"b", &failures_b);
  a.join();
  b.join();
  EXPECT_EQ(failures_a, 0);
  EXPECT_EQ(failures_b, 0);
  EXPECT_EQ(Query(path_, "SELECT count(*) FROM Prefs WHERE GroupName = 'Race'"),
            (Rows{{std::to_string(kKeys)}}));
  EXPECT_EQ(Query(path_, "SELECT count(*), count(DISTINCT KeyName) FROM Stats"),
            (Rows{{std::to_string(kKeys), std::to_string(kKeys)}}));
}

// Two processes start on a fresh data folder at the same moment: each must
// open the store and write through it, whichever of them creates the file and
// the schema, and the other waits for it rather than taking the half-made
// file for a foreign one.
TEST_F(StorageTest, TwoProcessesOpeningAFreshFolderTogetherBothWork) {
  constexpr int kRuns = 50;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE(run);
    const std::string folder = dir_ + "/run" + std::to_string(run);
    ASSERT_TRUE(fs::create_directory(folder));
    const std::vector<int> statuses =
        testing_support::RunProcessesTogether(2, [&folder](int child) {
          FakeBrowserStorage browser;
          browser.values = {{"Version", "1.0"}};
          Storage store(&browser);
          if (!store.Open(Utf8ToUtf16(folder))) return 1;
          const string16 key = child == 0 ? u"first" : u"second";
          if (!store.Set(u"Prefs", u"Race", key, u"written")) return 2;
          if (!store.Insert(u"Stats", u"Race", key, u"1")) return 3;
          return 0;
        });
    EXPECT_EQ(statuses, (std::vector<int>{0, 0}));
    const std::string path = folder + "/prefs.sqlite";
    EXPECT_EQ(Query(path, "SELECT KeyName FROM Prefs WHERE GroupName = 'Race' ORDER BY KeyName"),
              (Rows{{"first"}, {"second"}}));
    EXPECT_EQ(Query(path, "SELECT Value FROM Prefs WHERE KeyName = 'Version'"), (Rows{{"1.0"}}));
    if (HasFailure()) break;
  }
}

// Start-up opens the store in the installation's data folder, which AppData
// names after the installation id and creates owner-only.
class SupportFolderAppData : public AppData {
 public:
  explicit SupportFolderAppData(const string16& support) : support_(support) {}
  string16 GetHomeFolder() override { return string16(); }
  string16 GetPicturesFolder() override { return string16(); }
  string16 GetDesktopFolder() override { return string16(); }
  string16 GetApplicationSupportFolder() override { return support_; }

 private:
  string16 support_;
};

TEST_F(StorageTest, OpenWithoutFolderUsesTheDataFolder) {
  SupportFolderAppData app_data(folder_);
  Storage store(&browser_);
  bool opened = false;
  {
    AppData::ScopedInstall installed(&app_data);
    opened = store.Open();
  }
  const string16 data_folder = app_data.GetDataFolder();
  ASSERT_TRUE(opened);
  EXPECT_TRUE(StartsWith(data_folder, folder_ + u"/Vistrama/"));
  struct stat st;
  ASSERT_EQ(stat((Utf16ToUtf8(data_folder) + "/prefs.sqlite").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Every operation on a store whose Open failed: false, outputs untouched.
void ExpectClosed(Storage* store) {
  EXPECT_FALSE(store->IsOpen());
  string16 value = u"kept";
  EXPECT_FALSE(store->Get(u"Prefs", u"Misc", u"Version", &value));
  EXPECT_EQ(value, u"kept");
  EXPECT_FALSE(store->Set(u"Prefs", u"Misc", u"Version", u"1"));
  EXPECT_FALSE(store->Insert(u"Stats", u"g", u"k", u"1"));
  EXPECT_FALSE(store->Delete(u"Prefs", u"Misc", u"Version"));
  PropertyList list = {{u"k", u"v"}};
  EXPECT_FALSE(store->GetGroup(u"Prefs", u"Misc", &list));
  EXPECT_EQ(list.size(), 1u);
}

TEST_F(StorageTest, FileThatIsNotADatabaseIsLeftAlone) {
  for (const std::string& bytes : testing_support::NotADatabaseFiles()) {
    SCOPED_TRACE(bytes.size());
    WriteBytes(path_, bytes);
    browser_.values = {{"Version", "1.0"}};
    Storage store(&browser_);
    EXPECT_FALSE(store.Open(folder_));
    EXPECT_FALSE(store.Open(folder_));  // tried again, refused again
    ExpectClosed(&store);
    EXPECT_EQ(ReadBytes(path_), bytes);
  }
}

TEST_F(StorageTest, TruncatedDatabaseFailsWithoutCrashing) {
  {
    auto store = OpenStore();
    for (int i = 0; i < 500; ++i) {
      string16 key = Utf8ToUtf16("key" + std::to_string(i));
      ASSERT_TRUE(store->Set(u"Prefs", u"Big", key, string16(200, u'v')));
    }
  }
  const std::string whole = ReadBytes(path_);
  ASSERT_GT(whole.size(), 8192u);
  for (size_t size :
       {size_t{50}, size_t{100}, size_t{4096}, whole.size() / 2, whole.size() - 4096}) {
    SCOPED_TRACE(size);
    const std::string cut = whole.substr(0, size);
    WriteBytes(path_, cut);
    Storage store(&browser_);
    if (store.Open(folder_)) {
      // The schema page survived: reads of lost pages fail, nothing crashes.
      string16 value;
      store.Get(u"Prefs", u"Big", u"key499", &value);
      PropertyList list;
      store.GetGroup(u"Prefs", u"Big", &list);
      EXPECT_LT(list.size(), 500u);
    } else {
      ExpectClosed(&store);
      EXPECT_EQ(ReadBytes(path_), cut);
    }
  }
}

TEST_F(StorageTest, MissingFolderFailsAndCreatesNothing) {
  Storage store(&browser_);
  EXPECT_FALSE(store.Open(Utf8ToUtf16(dir_ + "/missing")));
  ExpectClosed(&store);
  EXPECT_FALSE(fs::exists(dir_ + "/missing"));

  Storage empty_folder(&browser_);
  EXPECT_FALSE(empty_folder.Open(u""));
  Storage nul_in_folder(&browser_);
  EXPECT_FALSE(nul_in_folder.Open(folder_ + string16(u"\0x", 2)));
}

using testing_support::RunUnprivileged;

TEST_F(StorageTest, ReadOnlyDatabaseReadsButDoesNotWrite) {
  {
    auto store = OpenStore();
    ASSERT_TRUE(store->Set(u"Prefs", u"Misc", u"Version", u"1.0"));
    ASSERT_TRUE(store->Insert(u"Stats", u"g", u"k", u"1"));
  }
  // Read-only file in a read-only folder, readable by anyone.
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  const std::string before = ReadBytes(path_);

  // Each failed check gives its own exit code.
  int status = RunUnprivileged([&]() -> int {
    FakeBrowserStorage browser;
    browser.values = {{"Version", "9.9"}};
    Storage store(&browser);
    if (!store.Open(folder_)) return 1;
    string16 value;
    if (!store.Get(u"Prefs", u"Misc", u"Version", &value) || value != u"1.0") return 2;
    if (store.Set(u"Prefs", u"Misc", u"Version", u"2.0")) return 3;
    if (store.Set(u"Stats", u"g", u"k", u"2")) return 4;
    if (store.Insert(u"Prefs", u"Misc", u"Other", u"x")) return 5;
    if (store.Delete(u"Prefs", u"Misc", u"Version")) return 6;
    PropertyList list;
    if (!store.GetGroup(u"Stats", u"g", &list) || list != PropertyList{{u"k", u"1"}}) return 7;
    if (!store.Get(u"Prefs", u"Misc", u"Version", &value) || value != u"1.0") return 8;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadBytes(path_), before);
}

// Another process holds the fresh file's write lock for longer than the busy
// timeout while it makes the schema: Open waits and tries again instead of
// reading the file as foreign, and the store works.
TEST_F(StorageTest, FreshFileLockedPastTheTimeoutStillOpens) {
  ASSERT_EQ(close(open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600)), 0);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  // Past the store's busy timeout, the holder writes and lets go.
  bool released = false;
  testing_support::SteppedSqliteSleep sleeps([&](int64_t slept_us) {
    if (released || slept_us <= int64_t{SqliteDb::kBusyTimeoutMs} * 1000) return;
    released = true;
    sqlite3_exec(holder, "CREATE TABLE Other (x); COMMIT", nullptr, nullptr, nullptr);
  });
  Storage store(&browser_);
  const bool opened = store.Open(folder_);
  sqlite3_close(holder);
  EXPECT_TRUE(released) << "Open did not wait past the busy timeout";
  ASSERT_TRUE(opened);
  EXPECT_TRUE(store.Set(u"Prefs", u"Misc", u"k", u"v"));
  EXPECT_TRUE(store.Insert(u"Stats", u"g", u"k", u"1"));
  EXPECT_EQ(Query(path_, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), (Rows{{"5"}}));
}

// A store whose Open failed for a reason that passes (here a missing folder)
// opens on a later call.
TEST_F(StorageTest, FailedOpenIsTriedAgain) {
  const std::string folder = dir_ + "/later";
  Storage store(&browser_);
  EXPECT_FALSE(store.Open(Utf8ToUtf16(folder)));
  ExpectClosed(&store);
  ASSERT_TRUE(fs::create_directory(folder));
  ASSERT_TRUE(store.Open(Utf8ToUtf16(folder)));
  EXPECT_TRUE(store.Set(u"Prefs", u"Misc", u"k", u"v"));
  EXPECT_TRUE(store.Open(Utf8ToUtf16(folder)));
}

// A stepped clock and no busy wait: the store's back-off and SQLite's waits
// take no time in the test.
class ReopenTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    // Another process has just made the file and holds it through every
    // wait of Open.
    ASSERT_EQ(close(open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600)), 0);
    ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &holder_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  void TearDown() override { sqlite3_close(holder_); }

  void Release() {
    ASSERT_EQ(sqlite3_exec(holder_, "CREATE TABLE Other (x); COMMIT", nullptr, nullptr, nullptr),
              SQLITE_OK);
  }

  int64_t now_ = 5000;
  Storage store_{&browser_, StorageTiming{[this] { return now_; }, 0}};
  sqlite3* holder_ = nullptr;
};

// A store that could not open opens on a later use once its back-off has
// passed, doubling the back-off after each failed try; only the writes it
// answered true for are in the file.
TEST_F(ReopenTest, FailedOpenIsTriedAgainOnALaterUse) {
  EXPECT_FALSE(store_.Open(folder_));
  EXPECT_FALSE(store_.IsOpen());
  // Within the back-off nothing is tried: the file stays locked for no one.
  now_ += Storage::kReopenFirstDelayMs - 1;
  EXPECT_FALSE(store_.Set(u"Prefs", u"Misc", u"k", u"too soon"));
  // Past it, one try, still busy: the next waits twice as long.
  now_ += 1;
  EXPECT_FALSE(store_.Set(u"Prefs", u"Misc", u"k", u"still busy"));
  ASSERT_NO_FATAL_FAILURE(Release());
  now_ += Storage::kReopenFirstDelayMs;
  EXPECT_FALSE(store_.Set(u"Prefs", u"Misc", u"k", u"backing off"));
  EXPECT_FALSE(store_.IsOpen());
  now_ += Storage::kReopenFirstDelayMs;
  EXPECT_TRUE(store_.Set(u"Prefs", u"Misc", u"k", u"written"));
  EXPECT_TRUE(store_.IsOpen());
  string16 value;
  EXPECT_TRUE(store_.Get(u"Prefs", u"Misc", u"k", &value));
  EXPECT_EQ(value, u"written");
  EXPECT_EQ(Query(path_, "SELECT GroupName, KeyName, Value FROM Prefs"),
            (Rows{{"Misc", "k", "written"}}));
  EXPECT_EQ(Query(path_, "SELECT count(*) FROM Stats"), (Rows{{"0"}}));
}

// However long the other process holds the file, the store tries again at
// least every kReopenMaxDelayMs, and any operation may be the one that opens.
TEST_F(ReopenTest, BackOffStopsGrowingAndReadsReopenToo) {
  EXPECT_FALSE(store_.Open(folder_));
  int64_t delay = Storage::kReopenFirstDelayMs;
  for (int i = 0; i < 20; ++i) {
    now_ += delay;
    string16 value = u"kept";
    EXPECT_FALSE(store_.Get(u"Prefs", u"Misc", u"k", &value));  // tried, busy
    EXPECT_EQ(value, u"kept");
    delay = std::min(delay * 2, Storage::kReopenMaxDelayMs);
  }
  ASSERT_NO_FATAL_FAILURE(Release());
  now_ += Storage::kReopenMaxDelayMs - 1;
  PropertyList list;
  EXPECT_FALSE(store_.GetGroup(u"Prefs", u"Misc", &list));
  EXPECT_FALSE(store_.IsOpen());
  now_ += 1;
  EXPECT_FALSE(store_.GetGroup(u"Prefs", u"Misc", &list));  // open now, the group is empty
  EXPECT_TRUE(store_.IsOpen());
  EXPECT_TRUE(store_.Insert(u"Stats", u"g", u"k", u"1"));
  EXPECT_EQ(Query(path_, "SELECT Value FROM Stats"), (Rows{{"1"}}));
}

// A store never asked to open stays closed: a use opens nothing.
TEST(StorageReopen, NoOpenNoTry) {
  int64_t now = 0;
  Storage store(nullptr, StorageTiming{[&now] { return now; }, 0});
  now += Storage::kReopenMaxDelayMs;
  EXPECT_FALSE(store.Set(u"Prefs", u"Misc", u"k", u"v"));
  EXPECT_FALSE(store.IsOpen());
}

}  // namespace
}  // namespace tesselo
