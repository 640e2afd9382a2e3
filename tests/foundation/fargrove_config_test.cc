/*
 * Checks how the configuration holder picks a scraper script for a URL, and the variables it
 * offers for URLs. The tests set scraper rules directly as site, regular expression and script
 * address. A lookup prefers the site's own rules over "*" rules and reports the script together
 * with the expression that matched.
 */
#include "core/foundation/fargrove_config.h"

#include <gtest/gtest.h>

#include <string>

#include "core/foundation/build_version.h"
#include "core/foundation/instance_id.h"
#include "core/foundation/locale.h"
#include "core/foundation/storage.h"

namespace tesselo {
namespace {

TEST(FargroveConfigScrapers, SiteRulesComeBeforeAnySiteRulesAndMatchWhole) {
  FargroveConfig config;
  // The "*" rule is listed first though it matches every URL, so taking rules in list order would
  // give any.js for the gallery too.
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

  // This replaces the earlier rules. With no "*" rule left, and a pattern that stops before
  // "other", the lookup fails and must leave both outputs as they were.
  config.SetScrapersForTesting({{u"example", "https://www\\.example\\.com/", "https://s/x.js"}});
  string16 script = u"kept";
  std::string regex = "kept";
  EXPECT_FALSE(config.FindScraper(u"https://www.example.com/other", &script, &regex));
  EXPECT_EQ(script, u"kept");
  EXPECT_EQ(regex, "kept");
}

TEST(FargroveConfigUrlVariables, FilledOnceWithTheEngineFacts) {
  FargroveConfig config;
  // Held by reference so that the last check can show that a second call returns the same map.
  const std::map<string16, string16>& variables = config.GetUrlVariables();
  EXPECT_EQ(variables.size(), 6u);
  EXPECT_EQ(variables.at(u"{vsVersion}"), kBuildVersionText);
  EXPECT_EQ(variables.at(u"{vsGuid}"), GetInstanceId());
  EXPECT_EQ(variables.at(u"{vsLocale}"), DetectLocale());
  EXPECT_EQ(variables.at(u"{vsPid}"), GetDownloadPartnerId());
  // No platform answers here: no Flash, and no preferences for the site.
  EXPECT_EQ(variables.at(u"{vsHasFlash}"), u"0");
  EXPECT_EQ(variables.at(u"{vsSite}"), u"");
  EXPECT_EQ(&config.GetUrlVariables(), &variables);
}

}  // namespace
}  // namespace tesselo
