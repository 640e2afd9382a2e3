/*
 * Checks settings looked up by section and key, where the caller passes the default with each
 * read. Values are held as text and converted on reading, so one entry can be read as text, bool,
 * int or double. Some tests use the single process map from Instance(), which other tests in the
 * process share, so what they write there they remove again. The conversion rules are shown on a
 * separate map built with its own entries, which needs no such care.
 */
#include "core/foundation/config_settings.h"
#include "support/threads_started_together.h"

#include <gtest/gtest.h>

namespace tesselo {
namespace {

// Every read the system makes of the process map gets its own default back.
TEST(ConfigSettings, ProcessMapReturnsEveryDefault) {
  ConfigSettings* settings = ConfigSettings::Instance();
  EXPECT_EQ(settings, ConfigSettings::Instance());

  struct TextRead {
    const char16_t* section;
    const char16_t* key;
    const char16_t* defaultValue;
  };
  const TextRead text_reads[] = {
      {u"Layout", u"Stylesheet-Override", u""},
      {u"Localization", u"File", u"/resources/strings.xml"},
      {u"UIParts", u"File", u"/resources/uiparts.tpb"},
      {u"TSServerRequest", u"Server", u"objects.example.net"},
      {u"PollManager", u"State", u"TesseloActive"},
      {u"PollManager", u"Style", u""},
      {u"Fargrove", u"Welcome", u""},
  };
  for (const TextRead& read : text_reads) {
    // PrintToString turns the UTF-16 key into something a trace message can print, so a failure
    // names its row.
    SCOPED_TRACE(testing::PrintToString(string16(read.key)));
    EXPECT_EQ(settings->Get(read.section, read.key, read.defaultValue), read.defaultValue);
  }

  // Reading with both defaults catches a getter that answers with a fixed true or false.
  for (bool default_value : {true, false}) {
    for (const char16_t* key : {u"Login", u"Schema", u"DsObjects"})
      EXPECT_EQ(settings->GetBool(u"DsObjectDb", key, default_value), default_value);
    for (const char16_t* key : {u"Logging", u"LogPolling", u"Gzip"})
      EXPECT_EQ(settings->GetBool(u"TSServerRequest", key, default_value), default_value);
  }
  EXPECT_EQ(settings->GetInt(u"Layout", u"Latency", 0), 0);
  EXPECT_EQ(settings->GetInt(u"Layout", u"Latency", -7), -7);
  EXPECT_EQ(settings->GetDouble(u"PollManager", u"TesseloInactive", 3600), 3600);
  EXPECT_EQ(settings->GetDouble(u"PollManager", u"TesseloActive", 3600), 3600);
  EXPECT_EQ(settings->GetDouble(u"PollManager", u"ChatActive", 2), 2);
}

TEST(ConfigSettings, InstanceIsMadeOnceAcrossThreads) {
  ConfigSettings* seen[4] = {};
  // Each thread writes only its own slot of the array, so the slots need no lock. Starting
  // together makes the threads compete for the first call.
  testing_support::RunThreadsTogether(4, [&seen](int i) { seen[i] = ConfigSettings::Instance(); });
  for (ConfigSettings* settings : seen) EXPECT_EQ(settings, seen[0]);
}

// How stored text would be read, shown on a map that holds entries.
TEST(ConfigSettings, ConvertsStoredText) {
  // The nesting is section, then key, then text.
  ConfigSettings settings({{u"S",
                            {{u"text", u"value"},
                             {u"empty", u""},
                             {u"TRUE", u"TRUE"},
                             {u"true", u"true"},
                             {u"one", u"1"},
                             {u"yes", u"yes"},
                             {u"truer", u"truer"},
                             {u"int", u"-42"},
                             {u"int space", u" 42"},
                             {u"int tail", u"42x"},
                             {u"int huge", u"99999999999"},
                             {u"double", u"2.5"},
                             {u"double tail", u"2.5s"}}}});
  EXPECT_EQ(settings.Get(u"S", u"text", u"d"), u"value");
  EXPECT_EQ(settings.Get(u"S", u"missing", u"d"), u"d");
  EXPECT_EQ(settings.Get(u"Missing", u"text", u"d"), u"d");

  struct BoolCase {
    const char16_t* key;
    bool withTrueDefault;
    bool withFalseDefault;
  };
  // Missing and empty entries give the default. TRUE and true give true, and the other texts here
  // give false even when the default is true, so "1" and "yes" do not switch a setting on.
  const BoolCase bools[] = {
      {u"empty", true, false},  {u"missing", true, false}, {u"TRUE", true, true},
      {u"true", true, true},    {u"one", false, false},    {u"yes", false, false},
      {u"truer", false, false}, {u"text", false, false},
  };
  for (const BoolCase& c : bools) {
    SCOPED_TRACE(testing::PrintToString(string16(c.key)));
    EXPECT_EQ(settings.GetBool(u"S", c.key, true), c.withTrueDefault);
    EXPECT_EQ(settings.GetBool(u"S", c.key, false), c.withFalseDefault);
  }

  EXPECT_EQ(settings.GetInt(u"S", u"int", 7), -42);
  // A number must fill the whole text and fit an int, or the default is returned. The default 7
  // differs from what a partial read would give: 42 from "42x", or 2 from "2.5".
  EXPECT_EQ(settings.GetInt(u"S", u"int space", 7), 7);
  EXPECT_EQ(settings.GetInt(u"S", u"int tail", 7), 7);
  EXPECT_EQ(settings.GetInt(u"S", u"int huge", 7), 7);
  EXPECT_EQ(settings.GetInt(u"S", u"double", 7), 7);
  EXPECT_EQ(settings.GetDouble(u"S", u"double", 1.0), 2.5);
  // The entry read as an int above also reads as a double, since the type belongs to the read and
  // not to the entry.
  EXPECT_EQ(settings.GetDouble(u"S", u"int", 1.0), -42.0);
  EXPECT_EQ(settings.GetDouble(u"S", u"double tail", 1.0), 1.0);
  EXPECT_EQ(settings.GetDouble(u"S", u"empty", 1.0), 1.0);
}

// What the host program and tests write is read back; removing a value brings
// the default back. Writers and readers may race.
TEST(ConfigSettings, SetAndRemoveOnTheProcessMap) {
  ConfigSettings* settings = ConfigSettings::Instance();
  settings->Set(u"Test-Set", u"File", u"/tmp/a.tpb");
  EXPECT_EQ(settings->Get(u"Test-Set", u"File", u"d"), u"/tmp/a.tpb");
  settings->Set(u"Test-Set", u"File", u"/tmp/b.tpb");
  EXPECT_EQ(settings->Get(u"Test-Set", u"File", u"d"), u"/tmp/b.tpb");
  settings->Remove(u"Test-Set", u"File");
  // Removing a key that was not set is allowed and has no effect.
  settings->Remove(u"Test-Set", u"Never");
  EXPECT_EQ(settings->Get(u"Test-Set", u"File", u"d"), u"d");

  testing_support::RunThreadsTogether(4, [settings](int i) {
    for (int round = 0; round < 200; ++round) {
      // Thread 0 writes "2" in even rounds and "1" in odd ones while the other three read. The
      // default is 1, so a read before the first write also passes, and any other number would
      // mean a half-written value was seen.
      if (i == 0) {
        settings->Set(u"Test-Race", u"Key", round % 2 ? u"1" : u"2");
      } else {
        const int value = settings->GetInt(u"Test-Race", u"Key", 1);
        EXPECT_TRUE(value == 1 || value == 2);
      }
    }
  });
  // The process map outlives this test, so the key is taken out for the tests that follow.
  settings->Remove(u"Test-Race", u"Key");
}

}  // namespace
}  // namespace tesselo
