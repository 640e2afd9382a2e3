// ParsedUrl scans URLs by hand; these tests hold it to the two regular
// expressions it stands for, over every short text made of the characters
// that matter to them.

#include <gtest/gtest.h>

#include <boost/xpressive/xpressive.hpp>
#include <string>

#include "core/foundation/parsed_url.h"
#include "core/foundation/utf.h"

namespace tesselo {
namespace {

namespace xp = boost::xpressive;

// Calls `check` with every text of up to `max_length` characters of
// `alphabet`.
template <typename Check>
void ForEachText(const std::string& alphabet, size_t max_length, Check check) {
  // One buffer serves the whole walk: each level appends a character, recurses and takes it off
  // again. `check` therefore sees a text that changes after it returns. Six characters and length
  // 6 give 55987 texts, the empty one included.
  std::string text;
  auto extend = [&](auto& self) -> void {
    check(text);
    if (text.size() == max_length) return;
    for (char c : alphabet) {
      text.push_back(c);
      self(self);
      text.pop_back();
    }
  };
  extend(extend);
}

TEST(ParsedUrlAgainstExpression, SameGroupsAsTheGenericUrlExpression) {
  const xp::sregex expression =
      xp::sregex::compile("^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\\?([^#]*))?(#(.*))?");
  // Groups 1, 3, 6 and 8 include the delimiters, so the inner groups are compared. The index into
  // this array is also the bit number in `parts`: "a:?" has scheme, path and an empty query, so
  // bits 0, 2 and 3.
  const int kGroups[5] = {2, 4, 5, 7, 9};
  ForEachText("a:/?#@", 6, [&](const std::string& text) {
    xp::smatch match;
    ASSERT_TRUE(xp::regex_match(text, match, expression)) << text;
    const ParsedUrl url(Utf8ToUtf16(text));
    const string16* fields[5] = {&url.scheme, &url.authority, &url.path, &url.query, &url.fragment};
    for (int i = 0; i < 5; ++i) {
      const auto& group = match[kGroups[i]];
      ASSERT_EQ((url.parts >> i) & 1, group.matched ? 1u : 0u) << text << " part " << i;
      ASSERT_EQ(*fields[i], Utf8ToUtf16(group.matched ? group.str() : "")) << text;
    }
    ASSERT_EQ(Utf16ToUtf8(url.ToString()), text);
  });
}

TEST(ParsedUrlAgainstExpression, SameSplitAsTheAuthorityExpression) {
  const xp::sregex expression = xp::sregex::compile("^(?:(.*)@)?([^@:]*)(?::(\\d*))?");
  // The alphabet leaves out "/", "?" and "#", which would end the authority early.
  ForEachText("a1:@.", 6, [&](const std::string& authority) {
    xp::smatch match;
    const bool matched = xp::regex_match(authority, match, expression);
    const ParsedUrl url(Utf8ToUtf16("http://" + authority));
    string16 user_info, host;
    // With "1" as the only digit, no text can spell 12345, so finding it means the port was left
    // alone. At most five digits follow a ":", so `stoul` cannot overflow.
    uint32_t port = 12345;
    ASSERT_EQ(url.ParseAuthority(&user_info, &host, &port), matched) << authority;
    if (!matched) return;
    ASSERT_EQ(user_info, Utf8ToUtf16(match[1].matched ? match[1].str() : "")) << authority;
    ASSERT_EQ(host, Utf8ToUtf16(match[2].str())) << authority;
    const bool has_port = match[3].matched && match[3].length() > 0;
    ASSERT_EQ(port, has_port ? static_cast<uint32_t>(std::stoul(match[3].str())) : 12345u)
        << authority;
  });
}

}  // namespace
}  // namespace tesselo
