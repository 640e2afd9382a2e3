#include "core/foundation/locale.h"

#include <gtest/gtest.h>

#include <string>

#include "core/foundation/system_facts.h"
#include "core/foundation/utf.h"

namespace tesselo {
namespace {

TEST(ParseLocaleIdentifier, LanguageAndSecondPart) {
  struct Case {
    const char16* identifier;
    const char16* locale;
  };
  const Case cases[] = {
      {u"en_US", u"en-US"},
      {u"de", u"de"},
      {u"zh-Hant_TW", u"zh-HANT"},  // the second part, whatever it is
      {u"pt_BR.UTF-8", u"pt-BR"},
      {u"EN_gb", u"en-GB"},
      {u"fr_", u"fr"},  // separator without a second part
      {u"sr_Latn_RS@latin", u"sr-LATN"},
      {u"C", u"en-US"},
      {u"c", u"en-US"},
      {u"", u"en-US"},
      {u"_US", u"en-US"},  // does not start with a letter
      {u"1de", u"en-US"},
      {u"\u00e9s_ES", u"en-US"},  // letters are ASCII only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.identifier));
    EXPECT_EQ(ParseLocaleIdentifier(c.identifier), c.locale);
  }
  // Unusually long or broken text falls back too.
  EXPECT_EQ(ParseLocaleIdentifier(string16(1, char16(0xDC00)) + u"en_US"), u"en-US");
}

class FixedLocaleFacts : public SystemFacts {
 public:
  explicit FixedLocaleFacts(string16 identifier) : identifier_(std::move(identifier)) {}
  string16 GetLocaleIdentifier() override { return identifier_; }
  std::string GetOsVersionString() override { return "test"; }
  bool IsFlashPluginAvailable() override { return false; }
  bool GetFlashPluginVersion(std::string*) override { return false; }

 private:
  string16 identifier_;
};

TEST(ParseSystemLocale, ReadsThePlatformIdentifier) {
  FixedLocaleFacts facts(u"nb_NO");
  {
    SystemFacts::ScopedInstall installed(&facts);
    EXPECT_EQ(GetLocaleIdentifier(), u"nb_NO");
    EXPECT_EQ(ParseSystemLocale(), u"nb-NO");
  }
  // The instance that knows nothing gives no identifier, hence the default.
  EXPECT_EQ(ParseSystemLocale(), u"en-US");
}

TEST(DetectLocale, IsFixedAtTheFirstCall) {
  FixedLocaleFacts first(u"it_IT");
  SystemFacts::ScopedInstall first_installed(&first);
  const string16& detected = DetectLocale();
  const string16 value = detected;
  FixedLocaleFacts second(u"ja_JP");
  SystemFacts::ScopedInstall second_installed(&second);
  EXPECT_EQ(&DetectLocale(), &detected);
  EXPECT_EQ(DetectLocale(), value);
}

}  // namespace
}  // namespace tesselo
