#include "platform/linux/system_facts_linux.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/utsname.h>

#include <map>
#include <optional>
#include <string>

#include "core/foundation/locale.h"
#include "core/foundation/utf.h"

namespace tesselo {
namespace {

TEST(LocaleIdentifierFromPosixName, DropsCodesetAndModifier) {
  struct Case {
    std::string name;
    const char16* identifier;
    const char16* locale;  // what the engine makes of it
  };
  const Case cases[] = {
      {"en_US", u"en_US", u"en-US"},
      {"pt_BR.UTF-8", u"pt_BR", u"pt-BR"},
      {"de_DE@euro", u"de_DE", u"de-DE"},
      {"sr_RS.UTF-8@latin", u"sr_RS", u"sr-RS"},
      {"de", u"de", u"de"},
      {"C", u"C", u"en-US"},
      {"C.UTF-8", u"C", u"en-US"},
      {"POSIX", u"C", u"en-US"},
      {"", u"", u"en-US"},
      {".UTF-8", u"", u"en-US"},
      {std::string(255, 'a'), nullptr, nullptr},  // fits
      {std::string(256, 'a'), u"", u"en-US"},     // too long for the platform's buffer
      {"\xff\xfe", u"", u"en-US"},                // not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    const string16 identifier = LocaleIdentifierFromPosixName(c.name);
    if (!c.identifier) {
      EXPECT_EQ(identifier, Utf8ToUtf16(c.name));
      continue;
    }
    EXPECT_EQ(identifier, c.identifier);
    EXPECT_EQ(ParseLocaleIdentifier(identifier), c.locale);
  }
}

// Sets the three locale variables for one test and restores them afterwards.
class LocaleEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* value = getenv(name);
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  void Set(const char* lc_all, const char* lc_messages, const char* lang) {
    const std::pair<const char*, const char*> values[] = {
        {"LC_ALL", lc_all}, {"LC_MESSAGES", lc_messages}, {"LANG", lang}};
    for (const auto& [name, value] : values) {
      if (value)
        setenv(name, value, 1);
      else
        unsetenv(name);
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(LocaleEnvTest, LcAllThenLcMessagesThenLang) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char16* identifier;
  };
  const Case cases[] = {
      {"fr_FR.UTF-8", "de_DE", "it_IT", u"fr_FR"},
      {nullptr, "de_DE", "it_IT", u"de_DE"},
      {"", "de_DE", "it_IT", u"de_DE"},  // empty counts as unset
      {nullptr, nullptr, "it_IT.UTF-8", u"it_IT"},
      {"", "", "it_IT", u"it_IT"},
      {nullptr, nullptr, nullptr, u""},
  };
  SystemFactsLinux facts;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcMessages ? c.lcMessages : "-") +
                 " " + (c.lang ? c.lang : "-"));
    Set(c.lcAll, c.lcMessages, c.lang);
    EXPECT_EQ(facts.GetLocaleIdentifier(), c.identifier);
  }
}

TEST(SystemFactsLinux, OsVersionIsTheKernelReleaseAndIsKept) {
  struct utsname names;
  ASSERT_EQ(uname(&names), 0);
  SystemFactsLinux facts;
  EXPECT_EQ(facts.GetOsVersionString(), std::string("Linux ") + names.release);
  EXPECT_EQ(OsVersionFromUname(), facts.GetOsVersionString());
  EXPECT_EQ(SystemFactsLinux().GetOsVersionString(), facts.GetOsVersionString());
}

TEST(SystemFactsLinux, FlashIsAssumedWithAnUnknownVersion) {
  SystemFactsLinux facts;
  EXPECT_TRUE(facts.IsFlashPluginAvailable());
  std::string version = "previous";
  EXPECT_TRUE(facts.GetFlashPluginVersion(&version));
  EXPECT_EQ(version, "unknown");
}

}  // namespace
}  // namespace tesselo
