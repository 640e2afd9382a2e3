/*
 * Checks the table of localized texts that is loaded from an XML file, and the helpers that fill
 * in or split the placeholders in such texts. A table gives empty texts until Load has succeeded,
 * and each test that needs content writes its own file into a temporary directory first. Localize
 * reads one table shared by the whole process, whose file is named by a setting at the time of
 * each load. Tests that load that table must therefore empty it again, because the last test
 * expects to find it empty.
 */
#include "core/foundation/localized_strings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/foundation/config_settings.h"
#include "core/foundation/utf.h"
#include "support/temp_dir.h"
#include "support/utf_text.h"

namespace tesselo {
namespace {

using testing_support::U8;

class LocalizedStringsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_.ok()); }

  // Writes the file and makes a table for it without loading it. The stream is a temporary, so the
  // file is closed and complete before the caller can call Load. The next call overwrites the file
  // and destroys the table returned before.
  LocalizedStrings* Table(const std::string& content) {
    std::ofstream(path_, std::ios::binary) << content;
    table_ = std::make_unique<LocalizedStrings>(Utf8ToUtf16(path_.string()));
    return table_.get();
  }

  testing_support::ScopedTempDir temp_{"strings"};
  // Initialized from temp_, so it must stay declared after it.
  const std::filesystem::path path_ = temp_.File("strings.xml");
  std::unique_ptr<LocalizedStrings> table_;
};

// Entries are found at any depth and under any root name, but element names are case-sensitive:
// the lower-case <string> is skipped. Of two entries with the same key the earlier one counts, and
// blanks inside a value are kept.
TEST_F(LocalizedStringsTest, LoadsEntriesFirstOneWins) {
  LocalizedStrings* table = Table(
      "<Anything><String><Key>a</Key><Value>first</Value></String>"
      "<Group><String><Key>nested</Key><Value> spaced {0} </Value></String></Group>"
      "<String><Key>a</Key><Value>second</Value></String>"
      "<String><Key>no.value</Key></String>"
      "<string><Key>lower</Key><Value>x</Value></string>"
      "<String><Key>utf</Key><Value>caf\xc3\xa9</Value></String></Anything>");
  // This early miss must not be remembered: the same key gives "first" once the file is loaded.
  EXPECT_EQ("", table->Lookup("a"));  // before loading
  ASSERT_TRUE(table->Load());
  EXPECT_EQ("first", table->Lookup("a"));
  EXPECT_EQ("first", table->Lookup("a"));  // cached
  EXPECT_EQ(" spaced {0} ", table->Lookup("nested"));
  EXPECT_EQ("", table->Lookup("no.value"));
  EXPECT_EQ("", table->Lookup("lower"));
  EXPECT_EQ("caf\xc3\xa9", table->Lookup("utf"));
  EXPECT_EQ("", table->Lookup("missing"));
  EXPECT_EQ("", table->Lookup(nullptr));
}

// Load fails alike for an empty file, one cut off in the middle, a well-formed one without entries
// and one that does not exist.
TEST_F(LocalizedStringsTest, UnusableFilesLeaveTheTableEmpty) {
  for (const char* content : {"", "<Strings><String><Key>a", "<Strings/>"}) {
    SCOPED_TRACE(content);
    LocalizedStrings* table = Table(content);
    EXPECT_FALSE(table->Load());
    EXPECT_EQ("", table->Lookup("a"));
  }
  LocalizedStrings missing(u"/nonexistent/strings.xml");
  EXPECT_FALSE(missing.Load());
}

// The process table, whatever used it first, reads the file the setting
// names when it loads; the test leaves it empty and the setting unset.
class ProcessStringsTest : public LocalizedStringsTest {
 protected:
  void TearDown() override {
    // Loading a file without entries is what empties the shared table, although Load returns false
    // for it. The setting must still name that file during the load, so it is removed last.
    Use("<Strings/>");
    LocalizedStrings::Instance()->Load();
    ConfigSettings::Instance()->Remove(u"Localization", u"File");
  }
  // Writes `content` to a file of its own and names it in the setting.
  void Use(const std::string& content) {
    // Each call takes a new name, strings0.xml, then strings1.xml, so the setting changes with
    // each call and an earlier file keeps its content.
    const std::filesystem::path path = temp_.File("strings" + std::to_string(files_++) + ".xml");
    std::ofstream(path, std::ios::binary) << content;
    ConfigSettings::Instance()->Set(u"Localization", u"File", Utf8ToUtf16(path.string()));
  }

  int files_ = 0;
};

TEST_F(ProcessStringsTest, EachLoadReadsTheFileTheSettingNamesThen) {
  EXPECT_EQ(u"", Localize("a"));  // made before the setting names a file
  Use("<Strings><String><Key>a</Key><Value>first</Value></String></Strings>");
  ASSERT_TRUE(LocalizedStrings::Instance()->Load());
  EXPECT_EQ(u"first", Localize("a"));
  // Another file replaces the table, cached texts too.
  Use("<Strings><String><Key>b</Key><Value>second</Value></String></Strings>");
  ASSERT_TRUE(LocalizedStrings::Instance()->Load());
  EXPECT_EQ(u"", Localize("a"));
  EXPECT_EQ(u"second", Localize("b"));
  // A file that cannot be read leaves the table as it was.
  ConfigSettings::Instance()->Set(u"Localization", u"File", u"/nonexistent/strings.xml");
  // False alone does not tell what became of the table: here the old texts stay, while the file
  // without entries below also gives false but clears them.
  EXPECT_FALSE(LocalizedStrings::Instance()->Load());
  EXPECT_EQ(u"second", Localize("b"));
  // One that parses without entries empties it.
  Use("<Strings/>");
  EXPECT_FALSE(LocalizedStrings::Instance()->Load());
  EXPECT_EQ(u"", Localize("b"));
}

// Each argument replaces the first occurrence of its placeholder, so "{0} and {0}" keeps its
// second one. Text brought in by an argument is not searched again: with "user {1} text" for {0},
// the {1} inside it stays although a second argument is given.
TEST(LocalizeTest, ArgumentsAreSubstitutedInOnePass) {
  struct Case {
    const char16_t* text;
    const char16_t* arg0;
    const char16_t* arg1;
    const char16_t* expected;
  } cases[] = {
      {u"{0} of {1}", u"3", u"7", u"3 of 7"},
      {u"{1} before {0}", u"a", u"b", u"b before a"},
      {u"{0} and {0}", u"x", u"y", u"x and {0}"},
      {u"{0}!", u"user {1} text", u"NO", u"user {1} text!"},
      {u"no placeholders", u"a", u"b", u"no placeholders"},
      {u"", u"a", u"b", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.text));
    EXPECT_EQ(string16(c.expected), SubstituteArguments(c.text, c.arg0, c.arg1));
  }
}

// Kind 0 is a plain run with an empty name; kind 1 is a placeholder, split at the colon into name
// and text. No empty runs are produced: "{a:b}{c:d}" gives two segments, and an empty text gives
// none.
TEST(LocalizeTest, SegmentsSplitPlainRunsAndPlaceholders) {
  struct Case {
    const char16_t* text;
    std::vector<LocalizedSegment> expected;
  } cases[] = {
      {u"Click {link:here} to go on",
       {{0, u"", u"Click "}, {1, u"link", u"here"}, {0, u"", u" to go on"}}},
      {u"plain", {{0, u"", u"plain"}}},
      {u"", {}},
      {u"{a:b}{c:d}", {{1, u"a", u"b"}, {1, u"c", u"d"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.text));
    std::vector<LocalizedSegment> segments = SplitLocalizedSegments(c.text);
    // Fatal, because the loop below uses one index for both vectors.
    ASSERT_EQ(c.expected.size(), segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
      EXPECT_EQ(c.expected[i].kind, segments[i].kind);
      EXPECT_EQ(c.expected[i].name, segments[i].name);
      EXPECT_EQ(c.expected[i].text, segments[i].text);
    }
  }
}

TEST(LocalizeTest, ShippedTableAndDefaults) {
  EXPECT_EQ("en-US", GetDefaultLocale());
  // tests/foundation/data -> the source root.
  std::filesystem::path root =
      std::filesystem::path(VISTRAMA_TEST_DATA_DIR).parent_path().parent_path().parent_path();
  // A table of its own, so loading the shipped file does not fill the one Localize reads.
  LocalizedStrings shipped(Utf8ToUtf16((root / "resources" / "strings.xml").string()));
  ASSERT_TRUE(shipped.Load());
  EXPECT_EQ("Search", shipped.Lookup("hint.search"));
  // The process table is empty until the host loads it.
  EXPECT_EQ(u"", Localize("hint.search"));
  // With arguments, a missing text is still empty; the arguments do not show up by themselves.
  EXPECT_EQ(u"", Localize("hint.search", u"a", u"b"));
}

}  // namespace
}  // namespace tesselo
