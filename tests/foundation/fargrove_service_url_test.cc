// Service addresses of the configuration holder, from its service-URL
// entries, and the test of a URL against one.
#include <gtest/gtest.h>

#include "core/foundation/fargrove_config.h"

namespace tesselo {
namespace {

// Values of the schema's VistramaService (foundation lies below the schema).
constexpr VistramaService kServiceHelp = static_cast<VistramaService>(9);
// The cast accepts any number, so the compiler will not notice if this value and the schema's
// drift apart.
constexpr VistramaService kServiceVistramaTab = static_cast<VistramaService>(10);
constexpr VistramaService kServicePreferences = static_cast<VistramaService>(14);

// The tests share one configuration instance, so each must clear its entries afterwards. Otherwise
// a leftover help address would break the checks that expect none.
class ServiceUrlTest : public ::testing::Test {
 protected:
  void TearDown() override { config_->SetServiceUrlsForTesting({}); }
  FargroveConfig* config_ = FargroveConfig::Instance();
};

TEST_F(ServiceUrlTest, TheLastEntryOfAServiceWins) {
  EXPECT_EQ(config_->GetServiceUrl(kServiceHelp), u"");
  // The help service appears twice with another between them, so the later address must replace
  // the earlier one without disturbing its neighbour.
  config_->SetServiceUrlsForTesting({{kServiceHelp, "http://help.example/a"},
                                     {kServicePreferences, "http://prefs.example/"},
                                     {kServiceHelp, "http://help.example/b"}});
  EXPECT_EQ(config_->GetServiceUrl(kServiceHelp), u"http://help.example/b");
  EXPECT_EQ(config_->GetServiceUrl(kServicePreferences), u"http://prefs.example/");
  EXPECT_EQ(config_->GetServiceUrl(kServiceVistramaTab), u"");
  // Values above and below the known services give an empty address.
  EXPECT_EQ(config_->GetServiceUrl(static_cast<VistramaService>(99)), u"");
  EXPECT_EQ(config_->GetServiceUrl(static_cast<VistramaService>(-1)), u"");
  EXPECT_EQ(config_->GetMultisampleLevel(), 0);
}

TEST_F(ServiceUrlTest, IsServiceUrlComparesWithoutQueryAndFragment) {
  config_->SetServiceUrlsForTesting({{kServiceVistramaTab, "http://tab.example/wall"}});
  struct Case {
    const char16* url;
    bool matches;
  };
  // What stands before the first ? or # must equal the address exactly. "wall?a#b" is cut to
  // "wall" and matches; an upper-case host, an added slash or another scheme does not.
  const Case cases[] = {
      {u"http://tab.example/wall", true},
      {u"http://tab.example/wall?f=Home", true},
      {u"http://tab.example/wall#x", true},
      {u"http://tab.example/wall?a#b", true},
      {u"http://TAB.example/wall", false},
      {u"http://tab.example/wall/", false},
      {u"https://tab.example/wall?f=1", false},
      {u"", false},
      {u"tab.example/wall", false},
  };
  for (const Case& c : cases) {
    // Copies each 16-bit unit into a char, which keeps the text intact only because these URLs are
    // ASCII.
    SCOPED_TRACE(std::string(c.url, c.url + std::char_traits<char16>::length(c.url)));
    EXPECT_EQ(config_->IsServiceUrl(kServiceVistramaTab, c.url), c.matches);
  }
  // No address: nothing matches, not even the empty URL.
  EXPECT_FALSE(config_->IsServiceUrl(kServiceHelp, u""));
}

}  // namespace
}  // namespace tesselo
