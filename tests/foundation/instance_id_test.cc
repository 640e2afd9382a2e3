/*
 * Checks how the instance id is loaded, repaired, formatted and kept for the life of the process.
 * The id is 16 bytes, stored as padded Base64 under "InstanceId". LoadInstanceIdBytes and
 * FormatInstanceId work on the store passed to them, and GetInstanceId uses the installed one and
 * remembers its first answer. FakeStore counts write attempts, which shows whether an id was
 * reused or made anew.
 */
#include "core/foundation/instance_id.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/foundation/base64.h"
#include "support/threads_started_together.h"

namespace tesselo {
namespace {

// A store in memory; a forgetful one accepts nothing and fails every Set.
class FakeStore : public BrowserStorage {
 public:
  explicit FakeStore(bool forgetful = false) : forgetful_(forgetful) {}

  bool Get(const std::string& key, std::string* value) override {
    auto it = values_.find(key);
    if (it == values_.end()) {
      value->clear();
      return false;
    }
    *value = it->second;
    return true;
  }
  // Counts the attempt before refusing it, so a forgetful store still shows how often an id was
  // generated. An empty value removes the key.
  bool Set(const std::string& key, const std::string& value) override {
    ++sets;
    if (forgetful_) return false;
    if (value.empty())
      values_.erase(key);
    else
      values_[key] = value;
    return true;
  }

  std::map<std::string, std::string> values_;
  int sets = 0;

 private:
  bool forgetful_;
};

std::string Base64Of(const std::string& bytes) {
  return Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), '=');
}

// Makes count bytes that rise by step: Bytes(16, 0xF0, 1) runs from F0 to FF.
std::string Bytes(int count, int first, int step) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes.push_back(static_cast<char>(first + i * step));
  return bytes;
}

// 36 characters, lower-case hexadecimal with hyphens at 8, 13, 18 and 23.
::testing::AssertionResult HasIdForm(const string16& id) {
  // Returns a result with a message instead of a bool, so a failure names the wrong length or the
  // first bad position.
  if (id.size() != 36) return ::testing::AssertionFailure() << "length " << id.size();
  for (size_t i = 0; i < id.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    const char16_t c = id[i];
    const bool ok = hyphen ? c == u'-' : (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    if (!ok) return ::testing::AssertionFailure() << "bad character at " << i;
  }
  return ::testing::AssertionSuccess();
}

TEST(InstanceIdTest, FormatsStoredBytesInOrder) {
  struct Case {
    const char* name;
    std::string bytes;
    string16 text;
  };
  // The rising bytes would expose groups printed in swapped byte order, such as 03020100 at the
  // start. The high bytes would expose sign extension, where F0 prints as fffffff0.
  const Case cases[] = {
      {"bytes 00 to 0F", Bytes(16, 0, 1), u"00010203-0405-0607-0809-0a0b0c0d0e0f"},
      {"every byte AB", std::string(16, '\xAB'), u"abababab-abab-abab-abab-abababababab"},
      {"high bytes", Bytes(16, 0xF0, 1), u"f0f1f2f3-f4f5-f6f7-f8f9-fafbfcfdfeff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeStore store;
    store.values_["InstanceId"] = Base64Of(c.bytes);
    EXPECT_EQ(FormatInstanceId(&store), c.text);
    EXPECT_EQ(FormatInstanceId(&store), c.text);
    EXPECT_EQ(store.sets, 0) << "a valid stored id is used unchanged";
    EXPECT_EQ(store.values_["InstanceId"], Base64Of(c.bytes));
  }
}

TEST(InstanceIdTest, ReplacesMissingOrMalformedStoredValues) {
  struct Case {
    const char* name;
    bool stored;
    std::string value;
  };
  // 17 bytes encode to 24 characters, just as 16 do, so the length of the stored text alone cannot
  // tell them apart. The hex text uses only Base64 characters, but its 32 characters decode to 24
  // bytes, not 16.
  const Case cases[] = {
      {"nothing stored", false, ""},
      {"15 bytes", true, Base64Of(Bytes(15, 1, 1))},
      {"17 bytes", true, Base64Of(Bytes(17, 1, 1))},
      {"not Base64 at all", true, "!!!!"},
      {"16 bytes hex text", true, "000102030405060708090a0b0c0d0e0f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeStore store;
    if (c.stored) store.values_["InstanceId"] = c.value;
    unsigned char id[16];
    EXPECT_TRUE(LoadInstanceIdBytes(&store, id));
    EXPECT_EQ(store.sets, 1);
    const std::string now = store.values_["InstanceId"];
    // 16 bytes take six Base64 groups of four characters, padding included.
    ASSERT_EQ(now.size(), 24u);
    EXPECT_EQ(Base64Decode(now, '='), std::string(reinterpret_cast<char*>(id), 16));
    // The replacement is kept: the next load reads it back without storing.
    const string16 text = FormatInstanceId(&store);
    EXPECT_TRUE(HasIdForm(text));
    EXPECT_EQ(store.sets, 1);
  }
}

TEST(InstanceIdTest, StoreThatKeepsNothingGivesNewIdsEachLoad) {
  // With nothing kept in the store, each call has to generate an id, which also shows that
  // FormatInstanceId itself caches nothing.
  FakeStore store(/*forgetful=*/true);
  const string16 first = FormatInstanceId(&store);
  const string16 second = FormatInstanceId(&store);
  EXPECT_TRUE(HasIdForm(first));
  EXPECT_TRUE(HasIdForm(second));
  EXPECT_NE(first, second);
}

class ProcessInstanceIdTest : public ::testing::Test {
 protected:
  // The remembered id outlives a test, so it is dropped before and after; otherwise a test could
  // get an id from an earlier store.
  void SetUp() override { ResetInstanceIdForTesting(); }
  void TearDown() override { ResetInstanceIdForTesting(); }
};

// The id names the data folder: it must not change within a process even when
// the store cannot keep it.
TEST_F(ProcessInstanceIdTest, IsComputedOncePerProcessEvenWhenTheStoreForgets) {
  // A forgetful store makes recomputing visible: a second computation would give another id and
  // raise sets to 2.
  FakeStore store(/*forgetful=*/true);
  BrowserStorage::ScopedInstall installed(&store);
  const string16 first = GetInstanceId();
  EXPECT_TRUE(HasIdForm(first));
  EXPECT_EQ(GetInstanceId(), first);
  EXPECT_EQ(GetInstanceId(), first);
  EXPECT_EQ(store.sets, 1);
}

TEST_F(ProcessInstanceIdTest, ThreadsRacingForTheFirstIdAllGetTheSameOne) {
  FakeStore store(/*forgetful=*/true);
  BrowserStorage::ScopedInstall installed(&store);
  std::vector<string16> ids(8);
  // The vector already has its full size and each thread writes only its own element, so the
  // threads need no lock for the results.
  testing_support::RunThreadsTogether(8, [&ids](int i) { ids[i] = GetInstanceId(); });
  for (const auto& id : ids) EXPECT_EQ(id, ids[0]);
  EXPECT_EQ(store.sets, 1);
}

TEST_F(ProcessInstanceIdTest, ReadsTheInstalledStore) {
  FakeStore store;
  store.values_["InstanceId"] = Base64Of(Bytes(16, 0, 1));
  BrowserStorage::ScopedInstall installed(&store);
  EXPECT_EQ(GetInstanceId(), u"00010203-0405-0607-0809-0a0b0c0d0e0f");
  // Changing the store after the first call has no effect, because the remembered id wins until it
  // is reset.
  store.values_["InstanceId"] = Base64Of(std::string(16, '\xAB'));
  EXPECT_EQ(GetInstanceId(), u"00010203-0405-0607-0809-0a0b0c0d0e0f");
}

}  // namespace
}  // namespace tesselo
