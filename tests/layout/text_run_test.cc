/*
 * Turns small trees of layout nodes into text runs and checks which runs exist, what font and node
 * each carries, and how the root's flow text is cut into word and space segments shared out among
 * them. A test fills a root span, calls BuildTextRuns, or the deferring variant followed by
 * GetPreparedRuns, and then reads flowText_, runs_ and segments_ from the root. Cutting depends on
 * the installed text break locator, which the fixture puts in place before a test body runs. The
 * last test is separate and covers what a rendered text box and its lines own.
 */
#include "core/layout/text_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/foundation/text_break_locator.h"
#include "core/layout/control_nodes.h"
#include "core/layout/description.h"
#include "core/layout/style.h"
#include "core/layout/text_box_rendering.h"
#include "core/layout/text_nodes.h"
#include "layout/text_node_maker.h"
#include "platform/linux/text_break_locator_icu.h"

namespace vistrama_layout {
namespace {

using testing_support::NewText;

// Returns the parent it was given, so that calls nest: an inner With attaches its own children
// before the outer one attaches it. The list order is the order of the text.
template <class T>
T* With(T* parent, std::initializer_list<Node*> children) {
  for (Node* child : children) parent->AddChild(child);
  return parent;
}

struct Seg {
  std::string text;
  bool isSpace;
  bool joinsNext;
  bool operator==(const Seg&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seg& s) {
  return out << "'" << s.text << "'" << (s.isSpace ? " space" : "")
             << (s.joinsNext ? " joins" : "");
}

std::vector<Seg> SegmentsOf(const TextRun& run) {
  std::vector<Seg> out;
  for (const TextSegment& s : run.segments_) {
    EXPECT_EQ(s.run, &run);
    out.push_back({s.text->substr(s.start, s.end - s.start), s.isSpace, s.joinsNext});
  }
  return out;
}

class TextRunTest : public ::testing::Test {
 protected:
  tesselo::TextBreakLocatorIcu icu_;
  // Declared after icu_ so that the locator exists when it is installed and outlives the
  // installation, since members are destroyed in reverse order.
  tesselo::TextBreakLocator::ScopedInstall install_{&icu_};
  Span root_;
};

// The word breaks come from the joined flow text, not from one node at a time, so the bold o does
// not split the word. The pieces w and o carry joinsNext because the word goes on in the next run;
// rd does not, because a space follows it.
TEST_F(TextRunTest, BoldMiddleLetterGivesOneWordOfThreeJoinedPieces) {
  Span* bold = With(new Span, {NewText("o")});
  bold->SetStyle("font-weight", "bold");
  With(&root_, {NewText("w"), bold, NewText("rd go")});
  BuildTextRuns(root_);

  EXPECT_EQ(root_.flowText_, "word go");
  ASSERT_EQ(root_.runs_->size(), 3u);
  const std::vector<TextRun*>& runs = *root_.runs_;
  EXPECT_EQ(SegmentsOf(*runs[0]), (std::vector<Seg>{{"w", false, true}}));
  EXPECT_EQ(SegmentsOf(*runs[1]), (std::vector<Seg>{{"o", false, true}}));
  EXPECT_EQ(SegmentsOf(*runs[2]),
            (std::vector<Seg>{{"rd", false, false}, {" ", true, false}, {"go", false, false}}));
  EXPECT_TRUE(runs[1]->fontSpec_->hasWeight && runs[1]->fontSpec_->bold);
  EXPECT_FALSE(runs[0]->fontSpec_->hasWeight);
  EXPECT_EQ(runs[1]->node_, bold->children_[0]);
  EXPECT_EQ(runs[1]->flowText_, &root_.flowText_);
  EXPECT_EQ(runs[1]->start_, 1u);
  EXPECT_EQ(runs[1]->end_, 2u);
}

// Every run's font is what its node reads, whether the node has properties
// of its own, an owner to ask, or only its parents.
TEST_F(TextRunTest, EachRunHasItsNodesFont) {
  Description owner;
  owner.SetStyle("font-size", "14");
  owner.SetStyle("color", "#f00");
  root_.owner_ = &owner;
  Span* underlined = With(new Span, {NewText("a ")});
  underlined->SetStyle("text-decoration", "underline");
  Span* struck = With(new Span, {NewText("b ")});
  struck->SetStyle("text-decoration", "line-through");
  Text* own = NewText("c ");
  own->SetStyle("font-weight", "bold");
  Description inner_owner;
  inner_owner.SetStyle("font-family", "Inner");
  Span* owned = With(new Span, {NewText("d ")});
  owned->owner_ = &inner_owner;
  auto* paragraph = With(new Paragraph, {NewText("e")});
  paragraph->SetStyle("font-style", "italic");
  With(&root_, {NewText("x "), With(underlined, {struck, own, owned}), paragraph});
  BuildTextRuns(root_);

  auto font = [](const tesselo::FontSpec& f) {
    return std::make_tuple(f.hasFamily, f.family, f.hasWeight, f.bold, f.hasStyle, f.italic,
                           f.hasUnderline, f.hasLineThrough, f.hasSize, f.size, f.hasColor,
                           f.color.r, f.color.g);
  };
  // One run each for x, a, b, c and d, then the paragraph's start marker, its e and its end
  // marker: 5 + 3 = 8.
  ASSERT_EQ(root_.runs_->size(), 8u);
  for (const TextRun* run : *root_.runs_) {
    SCOPED_TRACE(run->flowText_ ? run->flowText_->substr(run->start_, run->end_ - run->start_)
                                : std::string("marker"));
    tesselo::FontSpec expected;
    // Asking the node directly gives the reference value, so a run's font is checked against what
    // its node reads, markers included.
    GetFontSpec(*run->node_, &expected);
    EXPECT_EQ(font(*run->fontSpec_), font(expected));
  }
  const std::vector<TextRun*>& runs = *root_.runs_;
  EXPECT_TRUE(runs[0]->fontSpec_->hasSize && runs[0]->fontSpec_->size == 14.0f);
  EXPECT_FALSE(runs[2]->fontSpec_->hasUnderline);  // the nearer line-through wins
  EXPECT_EQ(runs[4]->fontSpec_->family, "Inner");
  EXPECT_TRUE(runs[6]->fontSpec_->italic);
}

TEST_F(TextRunTest, MarkersEmptyTextAndLineBreaks) {
  // An empty text adds no run; an empty paragraph still adds both markers; a
  // line break adds one, and no character: the line layout breaks there, the
  // segments do not.
  auto* paragraph = new Paragraph;
  // Counted in runs this gives 0 for the empty text, 2 for the paragraph, then a, the break and b,
  // so 5.
  With(&root_, {NewText(""), paragraph, NewText("a"), new LineBreak, NewText("b")});
  BuildTextRuns(root_);

  const std::vector<TextRun*>& runs = *root_.runs_;
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_TRUE(runs[0]->paragraphStart_);
  EXPECT_TRUE(runs[1]->breakAfter_);
  EXPECT_EQ(runs[0]->node_, paragraph);
  EXPECT_EQ(runs[0]->flowText_, nullptr);
  EXPECT_TRUE(runs[0]->segments_.empty() && runs[1]->segments_.empty());
  // The break put no character between a and b, so the flow text has them side by side as one
  // word, and a joins b across the marker run.
  EXPECT_EQ(SegmentsOf(*runs[2]), (std::vector<Seg>{{"a", false, true}}));
  EXPECT_TRUE(runs[3]->breakAfter_);
  EXPECT_EQ(SegmentsOf(*runs[4]), (std::vector<Seg>{{"b", false, false}}));
}

TEST_F(TextRunTest, ImageRightAfterAWordIsPartOfTheWord) {
  auto* image = new EmbeddedNode(new Content);
  With(&root_, {NewText("see"), image, NewText(" now")});
  BuildTextRuns(root_);

  // The embedded node stands in the flow text as one Z, so it takes up an offset like any letter,
  // and the segments are [0,4), [4,5) and [5,8).
  EXPECT_EQ(root_.flowText_, "seeZ now");
  ASSERT_EQ(root_.segments_.size(), 3u);
  EXPECT_EQ(root_.segments_[0].end, 4u);  // word and image: one segment
  const std::vector<TextRun*>& runs = *root_.runs_;
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1]->node_, image);
  EXPECT_EQ(SegmentsOf(*runs[0]), (std::vector<Seg>{{"see", false, true}}));
  EXPECT_EQ(SegmentsOf(*runs[1]), (std::vector<Seg>{{"Z", false, false}}));
}

TEST_F(TextRunTest, LinkActionsReachTextRunsBelowTheLink) {
  auto* link = new Link;
  link->actions_.resize(1);
  auto* inner = new Link;  // the nearest link wins
  inner->actions_.resize(2);
  With(&root_, {NewText("x "), With(link, {NewText("y "), new EmbeddedNode(new Content),
                                           With(inner, {NewText("z")})})});
  BuildTextRuns(root_);

  const std::vector<TextRun*>& runs = *root_.runs_;
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0]->linkActions_, nullptr);
  // Addresses are compared, so the run must point at the link's own list and not at a copy; the
  // link has to outlive the run's use of it.
  EXPECT_EQ(runs[1]->linkActions_, &link->actions_);
  EXPECT_EQ(runs[2]->linkActions_, nullptr);  // embedded runs carry none
  EXPECT_EQ(runs[3]->linkActions_, &inner->actions_);
}

TEST_F(TextRunTest, FailedSegmentationLeavesRunsWithoutSegments) {
  // Puts no locator in place of the fixture's, so no breaks can be found. The runs are still
  // built, just without segments.
  tesselo::TextBreakLocator::ScopedInstall none(nullptr);
  With(&root_, {NewText("two words")});
  BuildTextRuns(root_);
  ASSERT_EQ(root_.runs_->size(), 1u);
  EXPECT_TRUE((*root_.runs_)[0]->segments_.empty());
  EXPECT_TRUE(root_.segments_.empty());
}

TEST_F(TextRunTest, PreparingAgainReplacesTheRuns) {
  With(&root_, {NewText("a b")});
  BuildTextRuns(root_);
  BuildTextRuns(root_);  // the first runs are deleted (the leak checker watches)
  // Had the second call appended, the text would read "a ba b" and there would be two runs.
  EXPECT_EQ(root_.flowText_, "a b");
  EXPECT_EQ(root_.runs_->size(), 1u);
  EXPECT_EQ(root_.segments_.size(), 3u);
}

// The parser defers the segments to the first reader: what it gets is what
// BuildTextRuns gives, cut once, also when two threads ask first together.
TEST_F(TextRunTest, DeferredSegmentsAreCutOnceOnFirstUse) {
  const auto fill = [](Span& root) {
    Span* bold = With(new Span, {NewText("o")});
    bold->SetStyle("font-weight", "bold");
    With(&root, {NewText("w"), bold, NewText("rd go on")});
  };
  fill(root_);
  Span eager;
  fill(eager);
  BuildTextRuns(eager);

  BuildTextRunsDeferringSegments(root_);
  ASSERT_EQ(root_.runs_->size(), 3u);
  EXPECT_TRUE(root_.segments_.empty());
  EXPECT_TRUE((*root_.runs_)[0]->segments_.empty());

  const std::vector<TextRun*>* seen[2] = {};
  // Each thread writes its own slot, and the join comes before either is read, so the test itself
  // adds no race.
  std::thread other([&] { seen[1] = GetPreparedRuns(&root_); });
  seen[0] = GetPreparedRuns(&root_);
  other.join();
  EXPECT_EQ(seen[0], root_.runs_.get());
  EXPECT_EQ(seen[1], root_.runs_.get());
  EXPECT_EQ(GetPreparedRuns(&root_), root_.runs_.get());  // not cut again
  ASSERT_EQ(root_.segments_.size(), eager.segments_.size());
  for (size_t i = 0; i < root_.runs_->size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(SegmentsOf(*(*root_.runs_)[i]), SegmentsOf(*(*eager.runs_)[i]));
  }

  // A root never prepared, or none, reads as no text.
  Span unprepared;
  // Both calls return a pointer to an empty list rather than null, so a caller can walk the result
  // without checking it first.
  EXPECT_TRUE(GetPreparedRuns(&unprepared)->empty());
  EXPECT_TRUE(GetPreparedRuns(nullptr)->empty());
}

TEST_F(TextRunTest, CursorCopiesAreIndependent) {
  With(&root_, {NewText("a b")});
  BuildTextRuns(root_);
  // A new cursor stands at the first run but not inside it; the test enters the run by hand below,
  // setting inRun and both segment iterators.
  TextFlowCursor cursor(root_.runs_.get());
  EXPECT_EQ(cursor.runs, root_.runs_.get());
  EXPECT_TRUE(cursor.run == root_.runs_->cbegin());
  EXPECT_TRUE(cursor.runEnd == root_.runs_->cend());
  EXPECT_FALSE(cursor.inRun);
  EXPECT_EQ(cursor.pending, nullptr);
  EXPECT_TRUE(cursor.pushedBack.empty());

  TextRun* run = (*root_.runs_)[0];
  cursor.inRun = true;
  cursor.segment = run->segments_.begin();
  cursor.segmentEnd = run->segments_.end();
  TextFlowCursor copy = cursor;
  // Moving and pushing on the copy must leave the original at its first segment with nothing
  // pushed back, so a caller can read ahead on a copy and drop it.
  ++copy.segment;
  copy.pushedBack.push_back({&run->segments_[0], 0});
  EXPECT_TRUE(cursor.segment == run->segments_.begin());
  EXPECT_TRUE(cursor.pushedBack.empty());
  copy = cursor;
  EXPECT_TRUE(copy.segment == run->segments_.begin());
  EXPECT_TRUE(copy.pushedBack.empty());
}

TEST(TextBoxRenderingTest, PopsDeleteWhatTheyRemove) {
  TextBoxRendering box;
  box.PopLine();  // nothing to pop
  for (int i = 0; i < 2; ++i) {
    auto* line = new LineRendering;
    EXPECT_EQ(line->LastItem(), nullptr);
    line->PopItem();
    line->fontSpecs_.push_back(new tesselo::FontSpec);
    line->items_.push_back(new LineItem);
    line->items_.push_back(new LineItem);
    line->items_.back()->x = 7.0f;
    box.lines_.push_back(line);
  }
  LineRendering* first = box.lines_[0];
  EXPECT_EQ(first->LastItem()->x, 7.0f);
  first->PopItem();
  EXPECT_EQ(first->items_.size(), 1u);
  // The item with x 7 is gone, and the untouched one before it is now last, with its default x of
  // 0.
  EXPECT_EQ(first->LastItem()->x, 0.0f);
  box.PopLine();
  ASSERT_EQ(box.lines_.size(), 1u);
  // Popping takes the last line, so first still points at a live line.
  EXPECT_EQ(box.lines_[0], first);
  EXPECT_FALSE(box.truncated_);
  // The rest goes with the box.
}

}  // namespace
}  // namespace vistrama_layout
