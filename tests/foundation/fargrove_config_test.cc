#include "core/foundation/fargrove_config.h"

#include <gtest/gtest.h>

#include <string>

namespace tesselo {
namespace {

TEST(FargroveConfigScrapers, SiteRulesComeBeforeAnySiteRulesAndMatchWhole) {
  FargroveConfig config;
  config.SetScrapersForTesting({
      {u"*", ".*", "https://scripts.vistrama.com/any.js"},
      {u"example", "https://www\\.example\\.com/gallery/.*", "https://scripts.vistrama.com/g.js"},
      {u"example", "https://www\\.example\\.com/photo", "https://scripts.vistrama.com/p.js"},
  });
  struct Case {
    const char16* url;
    const char16* script;
    const char* regex;
  };
  const Case cases[] = {
      {u"https://www.example.com/gallery/3", u"https://scripts.vistrama.com/g.js",
       "https://www\\.example\\.com/gallery/.*"},
      // Not a whole match of the site's rules: the "*" rule.
      {u"https://www.example.com/photo/3", u"https://scripts.vistrama.com/any.js", ".*"},
      {u"https://www.example.com/photo", u"https://scripts.vistrama.com/p.js",
       "https://www\\.example\\.com/photo"},
      {u"https://other.example.org/", u"https://scripts.vistrama.com/any.js", ".*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(string16(c.url)));
    string16 script;
    std::string regex;
    ASSERT_TRUE(config.FindScraper(c.url, &script, &regex));
    EXPECT_EQ(script, c.script);
    EXPECT_EQ(regex, c.regex);
  }

  config.SetScrapersForTesting({{u"example", "https://www\\.example\\.com/", "https://s/x.js"}});
  string16 script = u"kept";
  std::string regex = "kept";
  EXPECT_FALSE(config.FindScraper(u"https://www.example.com/other", &script, &regex));
  EXPECT_EQ(script, u"kept");
  EXPECT_EQ(regex, "kept");
}

}  // namespace
}  // namespace tesselo
