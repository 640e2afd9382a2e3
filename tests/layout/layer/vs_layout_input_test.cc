// Mouse input of the element layers: buttons, text links and tooltips, driven
// through the window's dispatch, with the clicks they post run on the main
// queue.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/layout/layer/vs_layout_button.h"
#include "core/layout/layer/vs_layout_text.h"
#include "core/layout/layer/vs_layout_tooltip.h"
#include "core/layout/layout_action.h"
#include "layout/layer/element_test_support.h"

namespace tesselo {
namespace {

using testing_support::ElementTest;
using vistrama_layout::LayoutAction;

// Two actions that differ in kind, name and value, so a lost, swapped or doubled one shows up in a
// comparison.
std::vector<LayoutAction> TwoActions() {
  std::vector<LayoutAction> actions(2);
  actions[0].name = u"com.vistrama.state";
  actions[0].value = u"open";
  actions[1].kind = LayoutAction::kGotoUrl;
  actions[1].value = u"http://example.test/next";
  return actions;
}

void ExpectSameActions(const std::vector<LayoutAction>& actual,
                       const std::vector<LayoutAction>& expected) {
  // An ASSERT, because the loop below indexes both lists by the size of the first. It ends only
  // this helper; the calling test goes on.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(actual[i].kind, expected[i].kind);
    EXPECT_EQ(actual[i].name, expected[i].name);
    EXPECT_EQ(actual[i].value, expected[i].value);
  }
}

// The button gets only a pointer to actions_, so the list is a member of the fixture and outlives
// the button that a test holds as a local.
class ButtonTest : public ElementTest {
 protected:
  // A 40 by 30 button at (100, 100) with loaded images for normal, hover and
  // pressed.
  std::unique_ptr<VsLayoutButton> MakeButton() {
    auto button = Make<VsLayoutButton>(TSRect{{100, 100}, {40, 30}});
    button->id_ = "next";
    button->actions_ = &actions_;
    // The three addresses differ in their query, so each state has a picture of its own and the
    // tests can tell them apart by comparing bitmaps.
    button->SetImage(Url("/status/200?normal"));
    button->SetHoverImage(Url("/status/200?hover"));
    button->SetPressedImage(Url("/status/200?pressed"));
    // Covers the three states that were given an image above; clicked has none. Waiting here keeps
    // the drawing tests from depending on how fast the pictures load.
    for (int state = 0; state < 3; ++state) {
      EXPECT_TRUE(WaitDone(BitmapPtr(button->image(state))));
    }
    Advance(0.0);
    return button;
  }

  std::vector<LayoutAction> actions_ = TwoActions();
};

TEST_F(ButtonTest, PressDragAndReleaseFollowTheMouse) {
  auto button = MakeButton();
  EXPECT_EQ(button->current_image(), button->image(VsLayoutButton::kNormal));

  // The button covers x from 100 to 140 and y from 100 to 130, so (120, 115) is its centre, and
  // (300, 250), used below, is well outside.
  MoveTo(120, 115);
  EXPECT_EQ(button->state(), VsLayoutButton::kHover);
  EXPECT_EQ(button->current_image(), button->image(VsLayoutButton::kHover));
  EXPECT_EQ(window_.cursors.back(), 2);

  Press(120, 115);
  EXPECT_EQ(button->state(), VsLayoutButton::kPressed);
  // Being the window's active layer is what lets the button follow the mouse after it has left its
  // frame, as the next moves need.
  EXPECT_EQ(window_.GetState().active, button.get());

  // Dragged out the normal picture shows, dragged back in the pressed one.
  MoveTo(300, 250);
  EXPECT_EQ(button->state(), VsLayoutButton::kNormal);
  EXPECT_EQ(button->current_image(), button->image(VsLayoutButton::kNormal));
  MoveTo(121, 116);
  EXPECT_EQ(button->state(), VsLayoutButton::kPressed);
  EXPECT_EQ(button->current_image(), button->image(VsLayoutButton::kPressed));

  // Released outside: nothing runs.
  MoveTo(300, 250);
  Release(300, 250);
  RunPosted();
  // The queue was run first, so an empty list means that no click was posted, not that one is
  // still waiting.
  EXPECT_TRUE(layer_.clicks.empty());
  EXPECT_EQ(button->state(), VsLayoutButton::kNormal);

  // Released inside: one click, posted rather than run in the event.
  MoveTo(120, 115);
  Press(120, 115);
  Release(120, 115);
  EXPECT_TRUE(layer_.clicks.empty());
  // The state goes back to normal on release, not to hover, although the mouse is still over the
  // button.
  EXPECT_EQ(button->state(), VsLayoutButton::kNormal);
  RunPosted();
  ASSERT_EQ(layer_.clicks.size(), 1u);
  const VsLayoutLayer::ClickTask& click = layer_.clicks[0];
  EXPECT_EQ(click.kind, VsLayoutElement::kElementButton);
  EXPECT_EQ(click.elementId, "next");
  EXPECT_EQ(click.layer, &layer_);
  ExpectSameActions(click.actions, actions_);
  // The task has its own copy of the list, so it can run after the element or its actions have
  // changed or gone.
  EXPECT_NE(&click.actions, &actions_);
}

TEST_F(ButtonTest, ClickedButtonTakesNoPress) {
  auto button = MakeButton();
  // Clicked is set by hand here. It holds against the mouse: moving over the button does not turn
  // it into hover, and a press is refused.
  button->SetState(VsLayoutButton::kClicked);
  MoveTo(120, 115);
  EXPECT_EQ(button->state(), VsLayoutButton::kClicked) << "hover leaves clicked alone";
  Press(120, 115);
  // The button did not take the press, so nothing is active and the release below has no press to
  // complete.
  EXPECT_EQ(window_.GetState().active, nullptr);
  Release(120, 115);
  RunPosted();
  EXPECT_TRUE(layer_.clicks.empty());
}

TEST_F(ButtonTest, MouseOutCrossFadesOnlyWithAnimateMouseOut) {
  for (bool animate : {false, true}) {
    SCOPED_TRACE(animate);
    auto button = MakeButton();
    // Set before the mouse comes near, so both rounds go through the same moves and differ only in
    // this flag.
    button->animateMouseOut_ = animate;
    MoveTo(120, 115);
    ASSERT_EQ(button->state(), VsLayoutButton::kHover);
    MoveTo(300, 250);
    ASSERT_EQ(button->state(), VsLayoutButton::kNormal);
    EXPECT_EQ(button->current_image(), button->image(VsLayoutButton::kNormal));

    // A quarter of the way through 0.25 seconds.
    window_.Render();
    Advance(0.0625);
    EXPECT_EQ(window_.NeedsRedraw(), animate) << "frames only while the fade runs";
    std::vector<float> alphas;
    for (const auto& call : Draw()) {
      // Only picture calls count. Their alphas, in drawing order, tell which pictures show and how
      // strongly.
      if (call.op == "bitmap") alphas.push_back(call.color.a);
    }
    if (!animate) {
      EXPECT_EQ(button->previous_image(), nullptr);
      EXPECT_EQ(alphas, std::vector<float>{1.0f});
      continue;
    }
    EXPECT_EQ(button->previous_image(), button->image(VsLayoutButton::kHover));
    ASSERT_EQ(alphas.size(), 2u);
    // At a quarter of the time the eased value is 0.5 - 0.5 x cos(45 degrees), about 0.146. The
    // current picture is drawn first with that alpha and the previous one after it with about
    // 0.854, so the two add up to 1.
    const float eased = 0.5f - 0.5f * std::cos(3.14159265f * 0.25f);
    EXPECT_NEAR(alphas[0], eased, 2e-3f);
    EXPECT_NEAR(alphas[1], 1.0f - eased, 2e-3f);

    // 0.0625 + 0.1875 = 0.25 seconds is the full length of the fade, after which only the current
    // picture is drawn, at full alpha.
    Advance(0.1875);
    alphas.clear();
    for (const auto& call : Draw()) {
      if (call.op == "bitmap") alphas.push_back(call.color.a);
    }
    EXPECT_EQ(alphas, std::vector<float>{1.0f}) << "the fade has ended";
  }
}

TEST_F(ElementTest, ButtonStateWithoutImageKeepsThePicture) {
  auto button = Make<VsLayoutButton>(TSRect{{100, 100}, {40, 30}});
  button->SetImage(Url("/status/200?only"));
  Bitmap* normal = button->image(VsLayoutButton::kNormal);
  ASSERT_NE(normal, nullptr);
  EXPECT_EQ(button->current_image(), normal);
  // None of these states has an image here. The state is still recorded, but the picture on show
  // stays, so the button never goes blank.
  for (int state : {VsLayoutButton::kHover, VsLayoutButton::kPressed, VsLayoutButton::kClicked}) {
    SCOPED_TRACE(state);
    button->SetState(state);
    EXPECT_EQ(button->state(), state);
    EXPECT_EQ(button->current_image(), normal);
  }
  // An image set for the state the button is in shows at once.
  button->SetState(VsLayoutButton::kPressed);
  button->SetPressedImage(Url("/status/200?pressed"));
  EXPECT_EQ(button->current_image(), button->image(VsLayoutButton::kPressed));
  EXPECT_NE(button->current_image(), normal);
  // Out of range: only recorded.
  button->SetState(7);
  // The number is kept as given while the pressed picture stays, so code that reads state() cannot
  // take it as a valid image index.
  EXPECT_EQ(button->state(), 7);
  EXPECT_EQ(button->current_image(), button->image(VsLayoutButton::kPressed));
}

// Records the ids of the clicks that reach it in a list that outlives it.
class OutsideRecordingLayer : public VsLayoutLayer {
 public:
  // The list belongs to the test and must outlive the layer, since it is read after one of the
  // layers has been destroyed.
  explicit OutsideRecordingLayer(std::vector<std::string>* ran) : ran_(ran) {}

 protected:
  // Takes the place of running the actions, so the test needs no item or owner and sees only which
  // clicks got this far.
  void RunActions(const ClickTask& task) override { ran_->push_back(task.elementId); }

 private:
  std::vector<std::string>* ran_;
};

TEST_F(ElementTest, ClickOfADestroyedLayerDoesNothing) {
  std::vector<std::string> ran;
  auto gone = std::make_unique<OutsideRecordingLayer>(&ran);
  auto kept = std::make_unique<OutsideRecordingLayer>(&ran);
  const std::vector<LayoutAction> actions = TwoActions();
  // The click of the layer that will go is posted first. That order matters: when the second click
  // has run, the first must have had its turn.
  gone->OnElementClicked("gone", VsLayoutElement::kElementButton, actions);
  kept->OnElementClicked("kept", VsLayoutElement::kElementButton, actions);
  gone.reset();
  RunPosted();
  // The click posted after the gone layer's ran, so the queue reached that
  // one too: it did nothing.
  EXPECT_EQ(ran, std::vector<std::string>{"kept"});
}

// A text element at (50, 50), 200 by 40, taking the mouse over its whole
// frame, with two links of one piece each. Piece decorations stand for the
// underline; a glyph cell of no page stands for the glyphs (never drawn).
class TextLinkTest : public ElementTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ElementTest::SetUp());
    text_ = Make<VsLayoutText>(TSRect{{50, 50}, {200, 40}});
    text_->id_ = "caption";
    // In the element's own units, so (0, 0) here is (50, 50) for the mouse positions used by the
    // tests.
    text_->hitRects_ = {TSRect{{0, 0}, {200, 40}}};
    VsLayoutTextLinks links;
    // The first link covers x from 60 to 110 and y from 60 to 72 in mouse positions, the second x
    // from 150 to 200. So (70, 65) is on the first, (160, 65) on the second, and (130, 85) is on
    // the text but below both.
    links.push_back(MakeLink(TSRect{{10, 10}, {50, 12}}, &first_));
    links.push_back(MakeLink(TSRect{{100, 10}, {50, 12}}, &second_));
    // Exchanges the lists: the text takes the new links and the vector receives the ones it had,
    // none on this first call.
    text_->SetLinks(&links);
    EXPECT_TRUE(links.empty()) << "no old links to hand back";
    Advance(0.0);
  }

  std::unique_ptr<VsLayoutTextLink> MakeLink(const TSRect& rect,
                                             const std::vector<LayoutAction>* actions) {
    auto link = std::make_unique<VsLayoutTextLink>();
    link->actions_ = actions;
    // The two arrays hold one entry for each state, in the order normal, hovered, pressed.
    GlyphRun* run = link->AddPiece(rect, kColours, kUnderlines);
    // The glyph is placed at the rectangle's origin, so a link made with a shifted rectangle also
    // has a shifted glyph. The equality test relies on that.
    run->AddGlyph(&cell_, rect.origin, kColours[0]);
    // A line one unit high in the last row of the 12 high piece: for a rectangle starting at y =
    // 10 it runs from 21 to 22.
    run->AddDecoration(TSRect{{rect.origin.x, rect.origin.y + 11}, {rect.size.w, 1}}, kColours[0]);
    return link;
  }

  // A plain pointer into the text's list, good only while the text keeps that link; SetLinks hands
  // the old ones back to its caller.
  VsLayoutTextLink* Link(size_t i) const { return text_->links()[i].get(); }
  // The colours the link's piece shows now.
  TSColor GlyphColour(size_t i) const { return Link(i)->pieces[0]->run.batches()[0]->colour(); }
  TSColor UnderlineColour(size_t i) const {
    return Link(i)->pieces[0]->run.coloured_decorations()[0].colour;
  }

  // Three different colours, so the colour read from a piece tells which state was applied to it.
  static constexpr TSColor kColours[3] = {{0, 0, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  // Not underlined when normal. The decoration stays in the run even then and is made fully
  // transparent.
  static constexpr bool kUnderlines[3] = {false, true, true};
  // A member, because the glyph runs are given its address and the links in text_ hold those runs
  // for the whole test.
  GlyphCell cell_;
  std::vector<LayoutAction> first_ = TwoActions();
  std::vector<LayoutAction> second_ = std::vector<LayoutAction>(1);
  // Declared last and so destroyed first, while the cell and the action lists its links point to
  // still exist.
  std::unique_ptr<VsLayoutText> text_;
};

TEST_F(TextLinkTest, HoverAndPressColourAndUnderlineTheLink) {
  EXPECT_EQ(GlyphColour(0), kColours[0]) << "normal at once";
  EXPECT_EQ(UnderlineColour(0), (TSColor{0, 0, 0, 0}));

  MoveTo(70, 65);
  Advance(0.0);
  EXPECT_EQ(text_->hovered_link(), Link(0));
  EXPECT_EQ(Link(0)->state_, VsLayoutTextLink::kHovered);
  EXPECT_EQ(GlyphColour(0), kColours[1]);
  EXPECT_EQ(UnderlineColour(0), kColours[1]);
  EXPECT_EQ(window_.cursors.back(), 2);

  // Sent to the element itself and not through the window's Press, so that the return value, which
  // says the press was taken, can be checked. The lambda only builds the event in place.
  EXPECT_TRUE(text_->OnMouseDown([&] {
    WindowEvent event;
    event.location = Camera(70, 65);
    return event;
  }()));
  EXPECT_EQ(text_->pressed_link(), Link(0));
  EXPECT_EQ(GlyphColour(0), kColours[2]);

  // The other link under the mouse while the first is pressed: hovered only.
  MoveTo(160, 65);
  Advance(0.0);
  // Leaving the pressed link changes its look but does not end the press: it is still remembered,
  // which is why coming back below shows it pressed and not merely hovered.
  EXPECT_EQ(Link(0)->state_, VsLayoutTextLink::kNormal);
  EXPECT_EQ(Link(1)->state_, VsLayoutTextLink::kHovered);
  // Back on the pressed one: pressed again.
  MoveTo(70, 65);
  Advance(0.0);
  EXPECT_EQ(Link(0)->state_, VsLayoutTextLink::kPressed);
  EXPECT_EQ(Link(1)->state_, VsLayoutTextLink::kNormal);

  // Off the links, still over the text: the arrow.
  MoveTo(130, 85);
  Advance(0.0);
  EXPECT_EQ(text_->hovered_link(), nullptr);
  EXPECT_EQ(window_.cursors.back(), 0);
}

TEST_F(TextLinkTest, LinkReleasedElsewhereRunsNothing) {
  MoveTo(70, 65);
  Advance(0.0);
  Press(70, 65);
  // The text as a whole becomes active, not the link, so it hears of the release even far outside
  // its frame.
  EXPECT_EQ(window_.GetState().active, text_.get());
  MoveTo(300, 250);
  Advance(0.0);
  Release(300, 250);
  RunPosted();
  EXPECT_TRUE(layer_.clicks.empty());
  // The release ends the press wherever it happens; a link still remembered here could run on a
  // later release.
  EXPECT_EQ(text_->pressed_link(), nullptr);
  EXPECT_EQ(Link(0)->state_, VsLayoutTextLink::kNormal);
}

TEST_F(TextLinkTest, LinkReleasedOnItselfPostsItsActions) {
  MoveTo(70, 65);
  Advance(0.0);
  Press(70, 65);
  Release(70, 65);
  // Nothing runs inside the event; the click waits in the queue until RunPosted.
  EXPECT_TRUE(layer_.clicks.empty());
  RunPosted();
  ASSERT_EQ(layer_.clicks.size(), 1u);
  EXPECT_EQ(layer_.clicks[0].kind, VsLayoutElement::kElementText);
  // Links have no id of their own, so the click carries the id of the text element around them.
  EXPECT_EQ(layer_.clicks[0].elementId, "caption");
  ExpectSameActions(layer_.clicks[0].actions, first_);
  // Link and cursor go back to normal on release, before the mouse has moved again.
  EXPECT_EQ(Link(0)->state_, VsLayoutTextLink::kNormal);
  EXPECT_EQ(window_.cursors.back(), 0);
}

TEST_F(TextLinkTest, PressOutsideLinksIsNotTaken) {
  MoveTo(130, 85);
  Press(130, 85);
  // The text is hit, as the point lies in its hit rectangle, but it refuses the press, since no
  // link is there. Being hit and being active are separate things.
  EXPECT_EQ(window_.GetState().hit, text_.get());
  EXPECT_EQ(window_.GetState().active, nullptr);
  // Outside the hit rectangles the text is not hit at all.
  text_->hitRects_ = {TSRect{{0, 0}, {20, 20}}};
  Release(130, 85);
  // (130, 85) is (80, 35) in the text's units, outside the new 20 by 20 rectangle.
  MoveTo(130, 85);
  EXPECT_EQ(window_.GetState().hit, nullptr);
}

TEST_F(TextLinkTest, NewLinksReplaceTheHoveredOnes) {
  MoveTo(70, 65);
  Advance(0.0);
  ASSERT_NE(text_->hovered_link(), nullptr);
  VsLayoutTextLinks links;
  links.push_back(MakeLink(TSRect{{10, 10}, {50, 12}}, &first_));
  // Set before the link is handed over: SetLinks has to colour the pieces by the state a link
  // arrives with, not start it as normal.
  links.back()->state_ = VsLayoutTextLink::kHovered;
  // Taken before the call, because the vector holds the old links afterwards. The link itself
  // stays alive, now owned by the text.
  VsLayoutTextLink* fresh = links.back().get();
  text_->SetLinks(&links);
  EXPECT_EQ(links.size(), 2u) << "the old links come back";
  // The hovered link is now owned by the local vector, so the text must forget it or be left with
  // a pointer to something it does not keep alive.
  EXPECT_EQ(text_->hovered_link(), nullptr);
  EXPECT_EQ(text_->pressed_link(), nullptr);
  EXPECT_EQ(window_.cursors.back(), 0);
  EXPECT_EQ(fresh->pieces[0]->run.batches()[0]->colour(), kColours[1]) << "its state applied";
}

TEST_F(TextLinkTest, LinksEqualByColoursUnderlinesAndGlyphsNotRects) {
  const std::vector<LayoutAction>* none = nullptr;
  auto base = MakeLink(TSRect{{10, 10}, {50, 12}}, none);
  auto moved = MakeLink(TSRect{{10, 10}, {50, 12}}, none);
  // Changed after the glyph was placed, so only the piece's rectangle differs and the links still
  // count as equal.
  moved->pieces[0]->rect = TSRect{{0, 0}, {1, 1}};
  auto recoloured = MakeLink(TSRect{{10, 10}, {50, 12}}, none);
  recoloured->pieces[0]->colours[1] = TSColor{1, 1, 0, 1};
  auto underlined = MakeLink(TSRect{{10, 10}, {50, 12}}, none);
  underlined->pieces[0]->underlines[0] = true;
  // Here the rectangle is shifted before MakeLink places the glyph, so the glyph itself stands one
  // unit further right, and that does make the links differ.
  auto shifted = MakeLink(TSRect{{11, 10}, {50, 12}}, none);
  auto two_pieces = MakeLink(TSRect{{10, 10}, {50, 12}}, none);
  // The first piece matches the one in base, so the number of pieces has to be compared as well.
  two_pieces->AddPiece(TSRect{{10, 30}, {50, 12}}, kColours, kUnderlines);
  struct Case {
    const char* name;
    const VsLayoutTextLink* other;
    bool equal;
  };
  const Case cases[] = {
      {"same pieces at another rect", moved.get(), true},
      {"another colour", recoloured.get(), false},
      {"another underline flag", underlined.get(), false},
      {"glyphs placed elsewhere", shifted.get(), false},
      {"another piece count", two_pieces.get(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(base->Equals(*c.other), c.equal);
  }
}

// The tooltip element is the hit layer, so its text shows, but a press goes
// on past the layout layer to its parents.
TEST_F(ElementTest, TooltipIsHitButPressesGoToTheOwnersParents) {
  class PressCounter : public Layer2D {
   public:
    // Returning true takes the press, which is what makes this layer the active one.
    bool OnMouseDown(const WindowEvent&) override {
      ++presses;
      return true;
    }
    int presses = 0;
  };
  PressCounter cell;
  cell.SetBounds(TSRect{{0, 0}, {kWidth, kHeight}});
  root_.AddChild(&cell);
  // Puts the cell between the root and the layout layer, so a press that goes up from the tooltip
  // passes layer_ and then reaches the cell.
  cell.AddChild(&layer_);

  auto tooltip = Make<VsLayoutTooltip>(TSRect{{200, 200}, {50, 40}});
  tooltip->SetTooltip(u"alt text");
  Advance(0.0);
  MoveTo(220, 220);
  EXPECT_EQ(window_.GetState().hit, tooltip.get());
  Press(220, 220);
  // Exactly one: the tooltip was hit but let the press go, and the cell received it once.
  EXPECT_EQ(cell.presses, 1);
  EXPECT_EQ(window_.GetState().active, &cell);
  Release(220, 220);
  EXPECT_TRUE(layer_.IgnoresMouse());

  // Gives the layer back to the root before the local cell is destroyed, so the fixture's layer is
  // not left under a parent that no longer exists.
  root_.AddChild(&layer_);
}

}  // namespace
}  // namespace tesselo
