#include "core/foundation/url_template.h"

#include <gtest/gtest.h>

#include <map>

#include "core/foundation/utf.h"

namespace tesselo {
namespace {

TEST(ExpandUrlTemplate, ReplacesEachKeyInKeyOrderWithEscapedValues) {
  struct Case {
    const char16_t* text;
    std::map<string16, string16> values;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"x={vsGuid}", {{u"{vsGuid}", u"a b"}}, u"x=a%20b"},
      // Every occurrence, not just the first.
      {u"{vsGuid}/{vsGuid}", {{u"{vsGuid}", u"id"}}, u"id/id"},
      // Values are escaped whole: a "$1" or "&" in a value is text, not format.
      {u"q={q}", {{u"{q}", u"$1&x=y"}}, u"q=%241%26x%3Dy"},
      // Key order is code-unit order: "{.*?}" sorts before "{vsGuid}", so
      // the catch-all runs first and leaves the placeholder nothing to match,
      // while "{zz}" runs after "{vsGuid}" and sees its replacement.
      {u"a={vsGuid}&b={unknown}", {{u"{vsGuid}", u"g"}, {u"{.*?}", u""}}, u"a=&b="},
      {u"a={vsGuid}", {{u"{vsGuid}", u"{zz}"}, {u"{zz}", u"z"}}, u"a=%7Bzz%7D"},
      // A key sorting after another sees that key's replacement in place.
      {u"a={vsGuid}", {{u"{vsGuid}", u"{x}"}, {u"{|%7B", u"("}}, u"a=%28x%7D"},
      // No entries, and a key that is not a valid expression: unchanged.
      {u"x={vsGuid}", {}, u"x={vsGuid}"},
      {u"x=(", {{u"(", u"y"}}, u"x=("},
      // Non-ASCII values are escaped as UTF-8 bytes.
      {u"n={n}", {{u"{n}", u"\u00e9"}}, u"n=%C3%A9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.text));
    EXPECT_EQ(ExpandUrlTemplate(c.text, c.values), c.expected);
  }
}

}  // namespace
}  // namespace tesselo
