/*
 * Checks how text is cut at line breaks into word and space segments with byte offsets. The first
 * tests run the real ICU locator, installed by the fixture. The later one installs a scripted
 * locator, whose walker hands out chosen positions, to drive the failure paths. In both cases the
 * splitter takes no locator argument: it uses whichever one is installed when it is called.
 */
#include "core/layout/line_breaks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/foundation/text_break_locator.h"
#include "platform/linux/text_break_locator_icu.h"

namespace vistrama_layout {
namespace {

struct Piece {
  size_t start;
  size_t end;
  bool isSpace;
  // Memberwise, so two pieces with equal offsets still differ when only one is a space.
  bool operator==(const Piece&) const = default;
};

// Lets a failed comparison print readable pieces: {5, 6, true} appears as [5,6 space].
std::ostream& operator<<(std::ostream& out, const Piece& p) {
  return out << "[" << p.start << "," << p.end << (p.isSpace ? " space]" : "]");
}

// Keeps only the fields the tables spell out; the text pointer, joinsNext and run are checked
// separately in the loop.
std::vector<Piece> Pieces(const std::vector<TextSegment>& segments) {
  std::vector<Piece> pieces;
  for (const TextSegment& s : segments) pieces.push_back({s.start, s.end, s.isSpace});
  return pieces;
}

class LineBreaksTest : public ::testing::Test {
 protected:
  tesselo::TextBreakLocatorIcu icu_;
  // Must stay declared after icu_: members are destroyed in reverse order, so the installation
  // ends before the locator it points to goes away.
  tesselo::TextBreakLocator::ScopedInstall install_{&icu_};
};

TEST_F(LineBreaksTest, SplitsIntoWordsAndSpacesAtByteOffsets) {
  // Offsets count UTF-8 bytes although the locator is given UTF-16 text. In the two-byte case the
  // second word starts at UTF-16 index 3 but at byte 5.
  const struct Case {
    const char* name;
    std::string text;
    std::vector<Piece> pieces;
  } cases[] = {
      {"two words", "Hello world", {{0, 5, false}, {5, 6, true}, {6, 11, false}}},
      // "äö üß": two bytes a letter.
      {"two-byte letters",
       "\xC3\xA4\xC3\xB6 \xC3\xBC\xC3\x9F",
       {{0, 4, false}, {4, 5, true}, {5, 9, false}}},
      {"a run of spaces is one segment", "a   b", {{0, 1, false}, {1, 4, true}, {4, 5, false}}},
      {"only spaces", "   ", {{0, 3, true}}},
      // Each line feed is a break of its own: the second, right after a space
      // segment, adds none, yet "b" starts at its true byte.
      {"white space after white space", "a\n\nb", {{0, 1, false}, {1, 2, true}, {3, 4, false}}},
      {"hyphen is an opportunity", "well-known", {{0, 5, false}, {5, 10, false}}},
      {"empty", "", {}},
      // Invalid bytes still count one each.
      {"invalid UTF-8", "a\xFF b", {{0, 2, false}, {2, 3, true}, {3, 4, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TextSegment> segments;
    ASSERT_TRUE(SplitAtLineBreaks(c.text, &segments));
    EXPECT_EQ(Pieces(segments), c.pieces);
    for (const TextSegment& s : segments) {
      // A segment points at the caller's own string instead of holding a copy, so that string must
      // outlive its segments and stay in place.
      EXPECT_EQ(s.text, &c.text);
      EXPECT_FALSE(s.joinsNext);
      EXPECT_EQ(s.run, nullptr);
    }
  }
}

TEST_F(LineBreaksTest, AppendsToWhatIsThere) {
  // One default segment is already there; "a b" adds a word, a space and a word, which makes four.
  std::vector<TextSegment> segments(1);
  const std::string text = "a b";
  ASSERT_TRUE(SplitAtLineBreaks(text, &segments));
  EXPECT_EQ(segments.size(), 4u);
}

// A locator whose walker gives the scripted positions, then fails.
class ScriptedLocator : public tesselo::TextBreakLocator {
 public:
  explicit ScriptedLocator(std::vector<size_t> positions, bool can_create = true)
      : positions_(std::move(positions)), canCreate_(can_create) {}
  // Ignores the text, and gives each walker its own copy of the script, so every walk starts at
  // the first position.
  std::unique_ptr<tesselo::LineBreakIterator> CreateLineBreaks(const tesselo::string16&) override {
    if (!canCreate_) return nullptr;
    return std::make_unique<Walker>(positions_);
  }

 private:
  class Walker : public tesselo::LineBreakIterator {
   public:
    explicit Walker(std::vector<size_t> positions) : positions_(std::move(positions)) {}
    bool Next(size_t* position) override {
      // Running out of positions reports failure and leaves *position unwritten.
      if (next_ == positions_.size()) return false;
      *position = positions_[next_++];
      return true;
    }

   private:
    std::vector<size_t> positions_;
    size_t next_ = 0;
  };
  std::vector<size_t> positions_;
  bool canCreate_;
};

TEST(LineBreaksFailureTest, FalseWithoutLocatorOrWhenASearchFails) {
  const std::string text = "ab cd ef";
  {
    // Installing null stands for having no locator at all; the call must fail and add nothing.
    tesselo::TextBreakLocator::ScopedInstall none(nullptr);
    std::vector<TextSegment> segments;
    EXPECT_FALSE(SplitAtLineBreaks(text, &segments));
    EXPECT_TRUE(segments.empty());
  }
  {
    ScriptedLocator refuses({}, false);
    tesselo::TextBreakLocator::ScopedInstall install(&refuses);
    std::vector<TextSegment> segments;
    EXPECT_FALSE(SplitAtLineBreaks(text, &segments));
  }
  {
    // The search fails after one break: what came before stays.
    ScriptedLocator fails_later({3});
    tesselo::TextBreakLocator::ScopedInstall install(&fails_later);
    std::vector<TextSegment> segments;
    EXPECT_FALSE(SplitAtLineBreaks(text, &segments));
    // The break at 3 closes "ab " as a word [0,2) and a space [2,3). The next search fails before
    // the end at 8, so "cd ef" is missing.
    EXPECT_EQ(Pieces(segments), (std::vector<Piece>{{0, 2, false}, {2, 3, true}}));
  }
  {
    // A walker that does not move forwards (or runs past the end) is a
    // failure, not an endless walk.
    for (const std::vector<size_t>& positions :
         {std::vector<size_t>{3, 3}, std::vector<size_t>{3, 2}, std::vector<size_t>{9}}) {
      // The text is 8 long: {3, 3} repeats a position, {3, 2} goes back, and {9} lies past the
      // end.
      ScriptedLocator stuck(positions);
      tesselo::TextBreakLocator::ScopedInstall install(&stuck);
      std::vector<TextSegment> segments;
      EXPECT_FALSE(SplitAtLineBreaks(text, &segments));
    }
  }
}

}  // namespace
}  // namespace vistrama_layout
