/*
 * Checks how text nodes are broken into lines: where words are cut, how embedded nodes and
 * occluders shape a line, and what is left for a later box. A test builds a node tree, turns it
 * into text runs and lays them out through a cursor; the lines are then turned into short strings
 * and compared. Prepare has to come before Lay, which reads the runs it makes. Fixed character
 * widths make every position easy to work out by hand. The last tests call the helpers for
 * exclusions, font merging and the ellipsis directly.
 */
#include "core/layout/text_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/foundation/text_break_locator.h"
#include "core/layout/description.h"
#include "core/layout/layout_context.h"
#include "core/layout/text_box_rendering.h"
#include "core/layout/text_nodes.h"
#include "layout/recording_render_context.h"
#include "layout/text_node_maker.h"
#include "platform/linux/text_break_locator_icu.h"

namespace vistrama_layout {
namespace {

using tesselo::FontSpec;
using tesselo::TSRect;
using tesselo::TSSize;

using testing_support::NewText;

// Wraps a node in a bold span, so its text has another style than its neighbours and becomes a
// separate segment, even in the middle of a word.
Span* Bold(Node* child) {
  auto* span = new Span;
  span->SetStyle("font-weight", "bold");
  span->AddChild(child);
  return span;
}

// Reports a fixed preferred size, whatever it is offered.
class FixedNode : public Node {
 public:
  explicit FixedNode(TSSize size) : size_(size) {}
  void Layout(LayoutContext& context, const LayoutBounds& bounds,
              LayoutMetrics& metrics) const override {
    // The bounds are ignored on purpose, so that a node can be wider than the box it is offered.
    metrics.preferred = metrics.size = size_;
  }

 private:
  TSSize size_;
};

// A line as "x:text" per item, items separated by spaces.
std::string Describe(const LineRendering& line) {
  std::string out;
  for (const LineItem* item : line.items_) {
    if (!out.empty()) out += " ";
    // For "ab", "c" and "d" on one line this gives "0:ab 20:c 30:d". Embedded items are told apart
    // before the segment is read, as they show no text.
    out += FormatNumber(item->x) + ":";
    out += item->embedded ? "[embedded]"
                          : item->segment->text->substr(item->start, item->end - item->start);
  }
  return out;
}

std::vector<std::string> Describe(const TextBoxRendering& box) {
  std::vector<std::string> lines;
  // A line without items becomes an empty string, so blank lines still count in a comparison.
  for (const LineRendering* line : box.lines_) lines.push_back(Describe(*line));
  return lines;
}

// Lays text roots out with the fixed-advance context (10 a character, line
// height 12); the style node gives the box-wide styles.
class TextLayoutTest : public ::testing::Test {
 protected:
  void Prepare(std::initializer_list<Node*> children) {
    for (Node* child : children) root_.AddChild(child);
    // Building the runs comes last, when all children are in the tree. Lay depends on the runs
    // stored in root_.
    BuildTextRuns(root_);
  }

  std::vector<std::string> Lay(TSSize available, const std::vector<TSRect>* occluders = nullptr) {
    // Every call starts from the first run, so one test can lay out the same text in boxes of
    // several sizes.
    TextFlowCursor cursor(root_.runs_.get());
    box_ = std::make_unique<TextBoxRendering>();
    ComputeTextLayout(context_, available, occluders, &style_, cursor, used_, *box_);
    // Keeps the cursor as the layout left it, so a test can check what was not taken.
    cursor_ = std::make_unique<TextFlowCursor>(cursor);
    return Describe(*box_);
  }

  tesselo::TextBreakLocatorIcu icu_;
  // Installs icu_ for the life of the fixture. It must be declared after icu_, so that it is built
  // later and destroyed earlier than the locator it points to.
  tesselo::TextBreakLocator::ScopedInstall install_{&icu_};
  RecordingRenderContext recorder_;
  LayoutContext context_{&recorder_};
  Span root_;
  Span style_;
  TSSize used_;
  std::unique_ptr<TextBoxRendering> box_;
  std::unique_ptr<TextFlowCursor> cursor_;
};

TEST_F(TextLayoutTest, CursorYieldsSegmentsAndOneEndPerRunAndRereadsWhatIsHandedBack) {
  auto* paragraph = new Paragraph;
  paragraph->AddChild(NewText("ab cd"));
  Prepare({paragraph, NewText("e")});

  TextFlowCursor cursor(root_.runs_.get());
  std::vector<std::string> events;
  TextRun* run = nullptr;
  TextSegment* segment = nullptr;
  size_t start = 0;
  TextSegment* first = nullptr;
  while (cursor.Next(run, segment, start)) {
    // A null segment marks a boundary of a run rather than text.
    if (!segment) {
      events.push_back(run->paragraphStart_ ? "<p>" : run->breakAfter_ ? "</p>" : "end");
      continue;
    }
    events.push_back(segment->text->substr(start, segment->end - start));
    if (!first) {
      first = segment;
      // The rest of a cut word comes before what was handed back.
      cursor.PushBack(segment, 1);
      // Sets up both ways of rereading "ab". The pending part starts at 2, the segment's end, and
      // so reads as "". After it comes the part handed back from 1, "b", and then the rest of the
      // paragraph goes on with " " and "cd".
      cursor.pending = segment;
      cursor.pendingStart = 2;
    }
  }
  EXPECT_EQ(events,
            (std::vector<std::string>{"<p>", "ab", "", "b", " ", "cd", "end", "</p>", "e", "end"}));
  EXPECT_FALSE(cursor.HasMore());
}

TEST_F(TextLayoutTest, WordSplitAcrossStylesMovesWholeToTheNextLine) {
  // "abcd" with a bold "c": three pieces of one word.
  Prepare({NewText("xx ab"), Bold(NewText("c")), NewText("d")});
  // "xx ab" is exactly 50 wide, but "c" belongs to the same word and no longer fits, so all of
  // "abcd" moves down. The space at the break is not counted: the first line is 20 wide and has 30
  // to spare. In the 25 wide box below, the word is too long even for a line of its own. Two
  // characters fit, and the cut leaves an empty piece of "c" at 20.
  EXPECT_EQ(Lay({50, 100}), (std::vector<std::string>{"0:xx", "0:ab 20:c 30:d"}));
  EXPECT_FLOAT_EQ(box_->lines_[0]->width_, 20);
  EXPECT_FLOAT_EQ(box_->lines_[0]->slack_, 30);

  // Beginning the line, the word is cut inside instead.
  EXPECT_EQ(Lay({25, 100}), (std::vector<std::string>{"0:xx", "0:ab 20:", "0:c 10:d"}));
}

TEST_F(TextLayoutTest, ZeroHeightEmbeddedNodeWiderThanTheBoxEndsTheLayout) {
  // The node is 80 wide in a box of 50 and has no height, so lines holding it would never fill the
  // box. The limit of two lines below guards against a layout that goes on without end.
  Prepare({NewText("a "), new EmbeddedNode(new FixedNode({80, 0}))});
  const std::vector<std::string> lines = Lay({50, 100});
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "0:a");
  EXPECT_LE(lines.size(), 2u);
  EXPECT_TRUE(cursor_->HasMore());  // the node is left for whoever reads on
}

TEST_F(TextLayoutTest, LowBoxTakesNothingAndGivesTheCursorBack) {
  Prepare({NewText("aa bb")});
  // A line needs 12 and the box has 11, so nothing is placed, no size is used, and the cursor must
  // be back at the very start.
  EXPECT_TRUE(Lay({100, 11}).empty());
  EXPECT_EQ(used_.w, 0);
  EXPECT_EQ(used_.h, 0);
  EXPECT_EQ(cursor_->run, cursor_->runs->begin());
  EXPECT_FALSE(cursor_->inRun);

  // A rejected second line gives its text back (the space before the cut
  // went with the first line).
  EXPECT_EQ(Lay({20, 12}), (std::vector<std::string>{"0:aa"}));
  TextRun* run = nullptr;
  TextSegment* segment = nullptr;
  size_t start = 0;
  // The second line did not fit, so reading on from the cursor must give "bb" first, without the
  // space.
  ASSERT_TRUE(cursor_->Next(run, segment, start));
  ASSERT_TRUE(segment);
  EXPECT_EQ(segment->text->substr(start, segment->end - start), "bb");
}

TEST_F(TextLayoutTest, AlignmentStopsLeftOfAnExclusion) {
  struct Case {
    const char* align;
    TSRect occluder;
    const char* line;
  };
  // The text is first aligned in the full 100, then moved left if it meets an occluder. Right
  // alignment puts it at 80 to 100, which touches 70 to 90, so it ends at 69.998 and starts at
  // 49.998. Centred it would take 40 to 60, which meets 45, so it starts at 24.998. The gap of
  // 0.002 comes from the widened hit.
  const Case cases[] = {
      {"right", {{70, 0}, {20, 12}}, "49.998:aa"},
      {"center", {{45, 0}, {20, 12}}, "24.998:aa"},
      {"right", {{0, 20}, {20, 12}}, "80:aa"},  // below the line
  };
  Prepare({NewText("aa")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    style_.SetStyle("text-align", c.align);
    const std::vector<TSRect> occluders{c.occluder};
    EXPECT_EQ(Lay({100, 100}, &occluders), (std::vector<std::string>{c.line}));
  }
}

TEST_F(TextLayoutTest, FullyBlockedBandMovesTheNextAttemptDown) {
  Prepare({NewText("aa")});
  // Covers the full width down to 5. Each attempt in that band gives an empty line, and their
  // advances add up to 5; the text then takes 12 more, hence the used height of 17.
  const std::vector<TSRect> occluders{{{0, 0}, {100, 5}}};
  const std::vector<std::string> lines = Lay({100, 100}, &occluders);
  ASSERT_EQ(lines.size(), 6u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(lines[i], "") << i;
  EXPECT_EQ(lines[5], "0:aa");
  // The text is drawn below the occluder: line tops sum the advances.
  float top = 0;
  for (size_t i = 0; i < 5; ++i) top += box_->lines_[i]->advance_;
  EXPECT_FLOAT_EQ(top, 5);
  EXPECT_FLOAT_EQ(used_.h, 17);
}

TEST_F(TextLayoutTest, ShrinkWidthModeDoesNotAlign) {
  Prepare({NewText("aa")});
  style_.SetStyle("text-align", "right");
  // The box is being measured for its smallest width here, so the text stays at 0 instead of
  // moving to 80.
  context_.set_mode(kLayoutModeShrinkWidth);
  EXPECT_EQ(Lay({100, 100}), (std::vector<std::string>{"0:aa"}));
}

TEST(FindExclusionOverlapTest, MeetsWithinToleranceAndWidensTheHit) {
  struct Case {
    ExclusionInterval span;
    bool hit;
  };
  const std::vector<ExclusionInterval> intervals{{10, 20}};
  // Spans that come within 0.001 of the interval count as touching; 9.9 and 20.01 are too far
  // away. The hit is returned 0.002 wider on each side, more than the tolerance, so an item moved
  // to its edge no longer touches the interval.
  const Case cases[] = {
      {{0, 9.9f}, false},     {{0, 9.9995f}, true},  // right edge within 0.001
      {{12, 18}, true},                              // covered
      {{5, 25}, true},                               // covers
      {{20.0005f, 30}, true}, {{20.01f, 30}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.span.first << ".." << c.span.second);
    ExclusionInterval hit;
    EXPECT_EQ(FindExclusionOverlap(c.span, &intervals, hit), c.hit);
    if (c.hit) {
      EXPECT_FLOAT_EQ(hit.first, 9.998f);
      EXPECT_FLOAT_EQ(hit.second, 20.002f);
    }
  }
  ExclusionInterval hit;
  // A null list means no exclusions, so even the full width is free.
  EXPECT_FALSE(FindExclusionOverlap({0, 100}, nullptr, hit));
}

TEST(MergeFontSpecsTest, SetFieldsOfOverWinThenBase) {
  FontSpec base;
  base.hasFamily = true;
  base.family = "Base";
  base.hasSize = true;
  base.size = 20;
  base.hasWeight = true;
  base.bold = true;
  FontSpec over;
  over.hasSize = true;
  over.size = 30;
  over.hasColor = true;
  over.color = {1, 0, 0, 1};
  // The merge returns a new object that the caller must delete.
  std::unique_ptr<FontSpec> merged(MergeFontSpecs(base, over));
  EXPECT_TRUE(merged->hasFamily);
  EXPECT_EQ(merged->family, "Base");
  // Both specs set a size, and the one in "over" wins. Family and weight come from the base, which
  // alone sets them.
  EXPECT_EQ(merged->size, 30);
  EXPECT_TRUE(merged->hasWeight && merged->bold);
  EXPECT_TRUE(merged->hasColor);
  EXPECT_EQ(merged->color.g, 0);
  EXPECT_FALSE(merged->hasStyle || merged->hasUnderline || merged->hasHoverColor);
}

TEST(ComputeLineExclusionsTest, IntersectsEachOccluderWithTheBand) {
  // The band runs from 0 to 12. The first occluder is clipped at the left edge to 0..5 and the
  // last at the right edge to 90..100; the middle one starts at 20, below the band, and adds
  // nothing.
  const std::vector<TSRect> occluders{
      {{-5, 0}, {10, 10}}, {{50, 20}, {10, 10}}, {{90, 5}, {30, 2}}};
  std::vector<ExclusionInterval> out;
  ComputeLineExclusions({{0, 0}, {100, 12}}, occluders, out);
  EXPECT_EQ(out, (std::vector<ExclusionInterval>{{0, 5}, {90, 100}}));
}

TEST(SharedEllipsisTest, IsOneCharacterMadeOnce) {
  const SharedEllipsis& ellipsis = GetSharedEllipsis();
  EXPECT_EQ(ellipsis.text, "\xE2\x80\xA6");
  // The segment points at the text in the same object, and its end is a byte offset: 3 for this
  // single character.
  EXPECT_EQ(ellipsis.segment.text, &ellipsis.text);
  EXPECT_EQ(ellipsis.segment.end, 3u);
  EXPECT_FALSE(ellipsis.segment.isSpace || ellipsis.segment.joinsNext);
  // Two calls must return the same object, since line items may keep pointers to its segment.
  EXPECT_EQ(&GetSharedEllipsis(), &ellipsis);
}

}  // namespace
}  // namespace vistrama_layout
