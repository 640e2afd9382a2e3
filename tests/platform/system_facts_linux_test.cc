/*
 * Checks how facts about a Linux system are found: the locale from three environment variables,
 * the OS version from uname, and the Flash plug-in from a configured path and a version file
 * beside it. The locale tests begin with parsing one name and go on to the order of the variables.
 * The plug-in version is kept between calls, beyond the life of one object, so FlashPluginSetting
 * forgets it whenever it changes the path. Its destructor must run before other tests ask for the
 * plug-in.
 */
#include "platform/linux/system_facts_linux.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "core/foundation/config_settings.h"
#include "core/foundation/locale.h"
#include "core/foundation/utf.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

// The name is cut at its codeset or modifier, and POSIX counts as C. An empty identifier and C
// both end up as en-US in the engine. The limit is 255 bytes: a name of that length comes back
// whole, one of 256 gives an empty identifier.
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
    // A null identifier marks the row whose name must come back unchanged; its engine locale is
    // not checked.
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
      // Keeps unset apart from set but empty, and copies the value before unsetenv can invalidate
      // it.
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
  // Null unsets a variable, while an empty string sets it to nothing; the test needs both.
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
  // One object serves all rows, so the environment has to be read again on each call.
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

// The plug-in path set for one test, taken back at its end.
class FlashPluginSetting {
 public:
  explicit FlashPluginSetting(const std::string& path) {
    ConfigSettings::Instance()->Set(u"Flash", u"PluginPath", Utf8ToUtf16(path));
    // A version already read for another path would otherwise still be returned.
    SystemFactsLinux::ForgetFlashPluginVersionForTesting();
  }
  // Removing the key brings back the default path, which
  // FlashPluginIsTheTestMovieBesideTheProgramByDefault expects.
  ~FlashPluginSetting() {
    ConfigSettings::Instance()->Remove(u"Flash", u"PluginPath");
    SystemFactsLinux::ForgetFlashPluginVersionForTesting();
  }
};

void WriteFlashTestFile(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are in the file on
  // return.
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(SystemFactsLinux, FlashPluginIsTheTestMovieBesideTheProgramByDefault) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  ASSERT_GT(length, 0);
  // readlink adds no terminating NUL, so the length it returned marks the end of the path.
  const std::string program(self, static_cast<size_t>(length));
  EXPECT_EQ(FlashPluginPath(), program.substr(0, program.rfind('/')) + "/libnptestmovie.so");
}

TEST(SystemFactsLinux, FlashIsAvailableWhileItsFileExists) {
  testing_support::ScopedTempDir folder;
  const std::string plugin = folder.File("libnptestmovie.so");
  FlashPluginSetting setting(plugin);
  // The same object answers no, yes, no and no as the file comes and goes, so the answer cannot be
  // kept. What the file holds does not matter.
  SystemFactsLinux facts;
  EXPECT_FALSE(facts.IsFlashPluginAvailable());
  WriteFlashTestFile(plugin, "not a shared object");
  EXPECT_TRUE(facts.IsFlashPluginAvailable());
  ASSERT_EQ(unlink(plugin.c_str()), 0);
  EXPECT_FALSE(facts.IsFlashPluginAvailable());
  // A folder of that name is no plug-in.
  ASSERT_EQ(mkdir(plugin.c_str(), 0700), 0);
  EXPECT_FALSE(facts.IsFlashPluginAvailable());
}

TEST(SystemFactsLinux, FlashVersionIsTheInformationFilesLineWhenItFits) {
  testing_support::ScopedTempDir folder;
  const std::string plugin = folder.File("libnptestmovie.so");
  // No version file exists yet, which also gives "unknown".
  EXPECT_EQ(ReadFlashPluginVersion(plugin), "unknown");
  struct Row {
    const char* what;
    std::string bytes;
    std::string version;
  };
  // The first line counts, up to 63 bytes; a longer one is refused, not cut, even if a short line
  // follows. Two literals are split so that the digit 1 is not taken into the escape before it.
  // The NUL row needs its length of 5, as the string would otherwise end after "10".
  const Row rows[] = {
      {"one line", "10.1.85.3\n", "10.1.85.3"},
      {"no line end", "11.2", "11.2"},
      {"the first of two lines", "9.0 r115\nsecond\n", "9.0 r115"},
      {"63 bytes", std::string(63, '7'), std::string(63, '7')},
      {"63 bytes and a line end", std::string(63, '7') + "\n", std::string(63, '7')},
      {"64 bytes", std::string(64, '7'), "unknown"},
      {"64 bytes of one line", std::string(64, '7') + "\nshort\n", "unknown"},
      {"UTF-8 beyond ASCII", "10.1 \xce\xb2\n", "10.1 \xce\xb2"},
      {"a cut UTF-8 sequence", "10.1 \xce\n", "unknown"},
      {"not UTF-8",
       "\xff\xfe"
       "1\n",
       "unknown"},
      {"a NUL",
       std::string("10\0"
                   "1\n",
                   5),
       "unknown"},
      {"empty", "", "unknown"},
      {"an empty line", "\n10.1\n", "unknown"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WriteFlashTestFile(plugin + ".version", row.bytes);
    EXPECT_EQ(ReadFlashPluginVersion(plugin), row.version);
  }
}

TEST(SystemFactsLinux, FlashVersionIsReadOnceAndNoPluginCodeIsLoaded) {
  testing_support::ScopedTempDir folder;
  const std::string plugin = folder.File("libnptestmovie.so");
  FlashPluginSetting setting(plugin);
  WriteFlashTestFile(plugin, "not a shared object");
  SystemFactsLinux facts;
  // Any text will do here, as long as the call has to replace it.
  std::string version = "previous";
  EXPECT_TRUE(facts.GetFlashPluginVersion(&version));
  EXPECT_EQ(version, "unknown");
  // Not read again: the file that appears later changes nothing.
  WriteFlashTestFile(plugin + ".version", "10.1.85.3\n");
  EXPECT_TRUE(facts.GetFlashPluginVersion(&version));
  EXPECT_EQ(version, "unknown");
  SystemFactsLinux::ForgetFlashPluginVersionForTesting();
  EXPECT_TRUE(facts.GetFlashPluginVersion(&version));
  EXPECT_EQ(version, "10.1.85.3");
  EXPECT_TRUE(facts.IsFlashPluginAvailable());
  // Nothing of the plug-in is mapped into this process.
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  // A mapped file is listed with its path, so a loaded plug-in would show the name of this folder.
  EXPECT_EQ(text.str().find(folder.path()), std::string::npos);
}

}  // namespace
}  // namespace tesselo
