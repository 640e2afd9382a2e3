/*
 * Checks the line break positions the ICU locator reports for short UTF-16 strings: a helper
 * drains a fresh iterator into a vector, which a table test compares with the expected offsets.
 */
#include "platform/linux/text_break_locator_icu.h"

#include <gtest/gtest.h>

#include <vector>

namespace tesselo {
namespace {

// Offset 0 is not reported but the end is: "Hello world" gives 6 and 11. The cap of 100 stops a
// runaway iterator.
std::vector<size_t> Breaks(const string16& text) {
  TextBreakLocatorIcu locator;
  std::unique_ptr<LineBreakIterator> breaks = locator.CreateLineBreaks(text);
  EXPECT_TRUE(breaks);
  std::vector<size_t> positions;
  size_t position = 0;
  while (breaks && positions.size() < 100 && breaks->Next(&position)) positions.push_back(position);
  return positions;
}

TEST(TextBreakLocatorIcuTest, LineBreakOpportunitiesInUnits) {
  const struct Case {
    const char* name;
    string16 text;
    std::vector<size_t> breaks;
  } cases[] = {
      {"after the space", u"Hello world", {6, 11}},
      {"hard breaks", u"a\n\nb", {2, 3, 4}},
      {"hyphen", u"well-known", {5, 10}},
      // A pair counts two units and is never split.
      {"astral", u"\U0001F600 x", {3, 4}},
      {"empty", u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Breaks(c.text), c.breaks);
  }
}

}  // namespace
}  // namespace tesselo
