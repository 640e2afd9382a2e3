/*
 * Checks the layout elements one at a time: their kinds, how their frames, colours, widths, angles
 * and opacity run over time, what they draw, when they count as opaque and how an ElementGroup
 * places and tracks them. The timed tests set a transition duration on the layer, set a target on
 * an element, move the clock with Advance and then read the current value or the calls recorded by
 * Draw. The first value given to a property jumps and later ones animate, so the order of the
 * setter calls matters throughout. The group membership tests need neither window nor layer.
 */
#include "core/layout/layer/vs_layout_element.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "core/layout/layer/element_group.h"
#include "core/layout/layer/vs_layout_button.h"
#include "core/layout/layer/vs_layout_filter_menu.h"
#include "core/layout/layer/vs_layout_media_cell.h"
#include "core/layout/layer/vs_layout_rects.h"
#include "core/layout/layer/vs_layout_text.h"
#include "core/layout/layer/vs_layout_text_field.h"
#include "core/layout/layer/vs_layout_tooltip.h"
#include "layout/layer/element_test_support.h"

namespace tesselo {
namespace {

using testing_support::ElementTest;
using testing_support::QuadRect;

// Compares channel by channel, so a failure names the channel that is off. The gradient test
// passes a wider tolerance than the default.
void ExpectColour(const TSColor& actual, const TSColor& expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.r, expected.r, tolerance);
  EXPECT_NEAR(actual.g, expected.g, tolerance);
  EXPECT_NEAR(actual.b, expected.b, tolerance);
  EXPECT_NEAR(actual.a, expected.a, tolerance);
}

// Tolerates 1e-3 in each number, for rectangles that come out of interpolation or quads and need
// not match to the last bit.
void ExpectRect(const TSRect& actual, const TSRect& expected) {
  EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-3f);
  EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-3f);
  EXPECT_NEAR(actual.size.w, expected.size.w, 1e-3f);
  EXPECT_NEAR(actual.size.h, expected.size.h, 1e-3f);
}

TEST(VsLayoutElementKindsTest, KindsAndClassNames) {
  // The kinds are written as plain numbers and not as enum constants, so renumbering the enum
  // fails here. The maker is a function, so each case looks at an element nothing has touched.
  struct Case {
    std::function<std::unique_ptr<VsLayoutElement>()> make;
    int kind;
    std::string className;
  };
  const Case cases[] = {
      {[] { return std::make_unique<VsLayoutFillRect>(); }, 1, "VsLayoutFillRect"},
      {[] { return std::make_unique<VsLayoutOutlineRect>(); }, 2, "VsLayoutOutlineRect"},
      {[] { return std::make_unique<VsLayoutGradientRect>(); }, 3, "VsLayoutGradientRect"},
      {[] { return std::make_unique<VsLayoutMediaCell>(); }, 4, "VsLayoutMediaCell: (no cell)"},
      {[] { return std::make_unique<VsLayoutText>(); }, 5, "VsLayoutText"},
      {[] { return std::make_unique<VsLayoutTooltip>(); }, 7, "VsLayoutTooltip"},
      {[] { return std::make_unique<VsLayoutButton>(); }, 8, "VsLayoutButton"},
      {[] { return std::make_unique<VsLayoutTextField>(); }, 9, "VsLayoutTextField"},
      {[] { return std::make_unique<VsLayoutFilterMenu>(); }, 10, "VsLayoutFilterMenu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    std::unique_ptr<VsLayoutElement> element = c.make();
    EXPECT_EQ(element->GetKind(), c.kind);
    EXPECT_EQ(element->GetClassName(), c.className);
    // A fresh element: no id, not reused, no owner or group, opacity target 0.
    EXPECT_TRUE(element->id_.empty());
    EXPECT_FALSE(element->reused_);
    EXPECT_EQ(element->group_, nullptr);
    EXPECT_EQ(element->opacity().to, 0.0f);
  }
}

TEST_F(ElementTest, NewElementFadesInOverTheTransition) {
  layer_.SetTransitionDuration(0.4);
  auto fill = Make<VsLayoutFillRect>(TSRect{{10, 10}, {50, 50}});
  // Render clears the pending redraw. The request seen after Advance therefore comes from the
  // running fade and not from adding the element.
  window_.Render();
  Advance(0.0);
  EXPECT_NEAR(fill->GetOpacity(), 0.0f, 1e-6f);
  EXPECT_TRUE(window_.NeedsRedraw());
  Advance(0.2);
  // Half-way along the eased curve.
  EXPECT_NEAR(fill->GetOpacity(), 0.5f, 1e-3f);
  // 0.2 + 0.25 = 0.45 seconds is past the 0.4 of the transition, so the value has to be exactly 1,
  // with no rounding left from the curve.
  Advance(0.25);
  EXPECT_EQ(fill->GetOpacity(), 1.0f);
  window_.Render();
  Advance(0.1);
  EXPECT_FALSE(window_.NeedsRedraw()) << "nothing animates any more";

  // The group's opacity multiplies in.
  layer_.current_group()->opacity = 0.5f;
  // A step of zero time is enough: the element's own opacity stays 1 and the result is 1 x 0.5.
  Advance(0.0);
  EXPECT_EQ(fill->GetOpacity(), 0.5f);
}

TEST_F(ElementTest, NewElementShowsAtOnceWithoutTransition) {
  layer_.SetTransitionDuration(0.0);
  auto fill = Make<VsLayoutFillRect>(TSRect{{10, 10}, {50, 50}});
  // No time passes here, yet the element is fully visible; a duration of zero must not leave it at
  // 0 for a first frame.
  Advance(0.0);
  EXPECT_EQ(fill->GetOpacity(), 1.0f);
}

TEST_F(ElementTest, SetFrameJumpsWhileTheBoundsAreEmpty) {
  layer_.SetTransitionDuration(1.0);
  // Built by hand and not with Make, which would give it a frame at once, while the test needs
  // bounds that are still empty. The owner is set by hand too, as the transition length comes from
  // there.
  VsLayoutFillRect fill;
  fill.owner_ = &layer_;
  layer_.AddChild(&fill);
  const TSRect first{{10, 20}, {100, 50}};
  fill.SetFrame(first, true);
  EXPECT_EQ(fill.GetFrame(), first) << "empty bounds: no animation";
  EXPECT_FALSE(fill.frame().IsRunning());

  // The bounds are no longer empty, so the same call now animates. Half-way, the rectangle lies
  // between (10, 20, 100, 50) and (30, 40, 200, 150), which is (20, 30, 150, 100).
  const TSRect second{{30, 40}, {200, 150}};
  fill.SetFrame(second, true);
  EXPECT_EQ(fill.GetFrame(), first);
  Advance(0.5);
  ExpectRect(fill.GetFrame(), LerpRect(first, second, 0.5f));
  Advance(0.5);
  EXPECT_EQ(fill.GetFrame(), second);

  // Without animate it jumps also over non-empty bounds.
  fill.SetFrame(first, false);
  EXPECT_EQ(fill.GetFrame(), first);
}

TEST_F(ElementTest, FinishAnimationShowsTheTargets) {
  layer_.SetTransitionDuration(1.0);
  auto fill = Make<VsLayoutFillRect>(TSRect{{0, 0}, {10, 10}});
  // The first colour jumps to red and the second starts an animation towards blue, so there is a
  // running colour for FinishAnimation to end along with the frame and the opacity.
  fill->SetColor(TSColor{1, 0, 0, 1});
  fill->SetColor(TSColor{0, 0, 1, 1});
  const TSRect target{{50, 60}, {70, 80}};
  fill->SetFrame(target, true);
  Advance(0.25);
  fill->FinishAnimation();
  EXPECT_EQ(fill->GetFrame(), target);
  EXPECT_EQ(fill->GetOpacity(), 1.0f);
  Draw();
  ExpectColour(window_.calls.at(0).color, TSColor{0, 0, 1, 1});
  // A later frame must not bring back a value from the animation that was cut short.
  Advance(0.0);
  EXPECT_EQ(fill->GetFrame(), target);
}

// Every colour, width and angle setter: the first call jumps, the second
// animates over the owner's transition.
TEST_F(ElementTest, FirstSetterCallJumpsAndLaterOnesAnimate) {
  layer_.SetTransitionDuration(1.0);
  auto fill = Make<VsLayoutFillRect>(TSRect{{0, 0}, {10, 10}});
  auto outline = Make<VsLayoutOutlineRect>(TSRect{{0, 0}, {10, 10}});
  auto gradient = Make<VsLayoutGradientRect>(TSRect{{0, 0}, {10, 10}});
  // The three channels are equal, so reading r alone is enough to follow the whole colour.
  auto grey = [](float v) { return TSColor{v, v, v, 1}; };
  struct Case {
    const char* name;
    std::function<void(float)> set;
    std::function<float()> current;
  };
  const Case cases[] = {
      {"fill colour", [&](float v) { fill->SetColor(grey(v)); },
       [&] { return fill->colour().GetCurrent().r; }},
      {"outline colour", [&](float v) { outline->SetColor(grey(v)); },
       [&] { return outline->colour().GetCurrent().r; }},
      {"outline width", [&](float v) { outline->SetWidth(v); },
       [&] { return outline->line_width().GetCurrent(); }},
      {"gradient colour 1", [&](float v) { gradient->SetColor1(grey(v)); },
       [&] { return gradient->colour1().GetCurrent().r; }},
      {"gradient colour 2", [&](float v) { gradient->SetColor2(grey(v)); },
       [&] { return gradient->colour2().GetCurrent().r; }},
      {"gradient angle", [&](float v) { gradient->SetAngle(v); },
       [&] { return gradient->angle().GetCurrent(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the clock back to the start, because each case moves it on by one second.
    SetTime(kStart);
    c.set(0.2f);
    EXPECT_EQ(c.current(), 0.2f);
    // The second call leaves the shown value at 0.2. After half of the one second it stands at 0.2
    // + 0.5 x 0.6 = 0.5, and at the end exactly at 0.8.
    c.set(0.8f);
    EXPECT_NEAR(c.current(), 0.2f, 1e-6f);
    // Clears the redraw request made by the setters, so that the one checked below comes from the
    // value still running.
    window_.Render();
    Advance(0.5);
    EXPECT_NEAR(c.current(), 0.5f, 1e-3f);
    EXPECT_TRUE(window_.NeedsRedraw()) << "a running value asks for frames";
    Advance(0.5);
    EXPECT_EQ(c.current(), 0.8f);
  }
}

TEST_F(ElementTest, OutlineDrawsFourQuadsInsideTheBounds) {
  auto outline = Make<VsLayoutOutlineRect>(TSRect{{20, 30}, {100, 60}});
  // Moves the origin of the bounds away from zero. The quads are expected from (2, 3) on, in the
  // element's own units, and not from the frame's (20, 30).
  outline->SetBounds(TSRect{{2, 3}, {100, 60}});
  outline->SetWidth(4);
  outline->SetColor(TSColor{1, 0, 0, 1});
  Advance(0.0);
  auto calls = Draw();
  ASSERT_EQ(calls.size(), 4u);
  // With width 4 the right side starts at 2 + 100 - 4 = 98, the bottom at 3 + 60 - 4 = 59, and top
  // and bottom are 100 - 2 x 4 = 92 long. The sides take the full height and the others fit
  // between them, so no corner is covered twice, which would show with a translucent colour.
  const TSRect expected[4] = {
      {{2, 3}, {4, 60}},   // left
      {{98, 3}, {4, 60}},  // right: x + W - w
      {{6, 3}, {92, 4}},   // top, between the sides
      {{6, 59}, {92, 4}},  // bottom: y + H - w
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i].op, "fill");
    ExpectRect(QuadRect(calls[i].quad), expected[i]);
    ExpectColour(calls[i].color, TSColor{1, 0, 0, 1});
  }
  EXPECT_FALSE(outline->IsOpaque());

  // A reused outline moving to a layout shown at twice the scale.
  outline->Rescale(2.0f);
  // The target doubles from 4 to 8, and the next draw uses it with no time passing, so rescaling
  // does not animate. The bounds stay as they were.
  EXPECT_EQ(outline->line_width().to, 8.0f);
  calls = Draw();
  ExpectRect(QuadRect(calls.at(0).quad), TSRect{{2, 3}, {8, 60}});
}

TEST(FastSinCosTest, CloseToTheLibraryOverSeveralTurns) {
  // 7 and -12.5 lie more than one full turn from zero, so the angle has to be brought back into
  // range before the approximation applies. The tolerance of 3e-3 is the accuracy callers may
  // count on here.
  for (float angle : {0.0f, 0.5f, 1.5707964f, 3.0f, -3.0f, -1.0f, 3.14159f, 7.0f, -12.5f}) {
    SCOPED_TRACE(angle);
    float s = 0, c = 0;
    FastSinCos(angle, &s, &c);
    EXPECT_NEAR(s, std::sin(angle), 3e-3f);
    EXPECT_NEAR(c, std::cos(angle), 3e-3f);
  }
}

// Corners in the order of Quad::FromRect: bottom-left, bottom-right,
// top-right, top-left.
TEST_F(ElementTest, GradientCornersFollowTheAngle) {
  const TSColor c1{1, 0, 0, 1};
  const TSColor c2{0, 0, 1, 1};
  struct Case {
    const char* name;
    float angle;
    TSSize size;
    TSColor corners[4];
  };
  // At angle 0 the first two corners, at the bottom, get colour 2 and the two at the top colour 1.
  // An empty rectangle has no extent to spread the colours over, so even a slanted angle gives
  // colour 1 at each corner.
  const Case cases[] = {
      {"0: colour 1 along the top", 0.0f, {80, 40}, {c2, c2, c1, c1}},
      {"pi/2: colour 1 on the left", 1.5707964f, {80, 40}, {c1, c2, c2, c1}},
      {"empty rectangle: colour 1 everywhere", 0.7f, {0, 0}, {c1, c1, c1, c1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new gradient for each case, so its setters are first calls and jump; a reused one would
    // still be animating when drawn.
    auto gradient = Make<VsLayoutGradientRect>(TSRect{{10, 10}, c.size});
    gradient->SetColor1(c1);
    gradient->SetColor2(c2);
    gradient->SetAngle(c.angle);
    Advance(0.0);
    auto calls = Draw();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].op, "colors");
    for (int i = 0; i < 4; ++i) ExpectColour(window_.last_colors[i], c.corners[i], 2e-3f);
  }
}

TEST_F(ElementTest, GradientRecomputesCornersOnlyWhenAnInputChanges) {
  auto gradient = Make<VsLayoutGradientRect>(TSRect{{10, 10}, {80, 40}});
  gradient->SetColor1(TSColor{1, 0, 0, 1});
  gradient->SetColor2(TSColor{0, 0, 1, 1});
  Advance(0.0);
  Draw();
  Draw();
  // Two draws with unchanged inputs cost one computation, which the second draw reuses.
  EXPECT_EQ(gradient->corner_updates(), 1);
  // The first angle the gradient gets, so it jumps and costs a single update.
  gradient->SetAngle(0.3f);
  Draw();
  EXPECT_EQ(gradient->corner_updates(), 2);
  gradient->SetFrame(TSRect{{10, 10}, {90, 40}}, false);
  Draw();
  EXPECT_EQ(gradient->corner_updates(), 3);
  gradient->SetColor2(TSColor{0, 1, 0, 1});
  // A running colour is a new input at each frame. Ending the animation makes the two draws below
  // see the same colour, so they add one update and not more.
  gradient->FinishAnimation();
  Draw();
  Draw();
  EXPECT_EQ(gradient->corner_updates(), 4);
}

TEST_F(ElementTest, OpaqueOnlyWithColoursSetAndOpaque) {
  auto fill = Make<VsLayoutFillRect>(TSRect{{0, 0}, {10, 10}});
  EXPECT_FALSE(fill->IsOpaque()) << "white by default, but not set";
  fill->SetColor(TSColor{0, 1, 0, 1});
  EXPECT_TRUE(fill->IsOpaque());
  fill->SetColor(TSColor{0, 1, 0, 0.5f});
  // The alpha is still on its way from 1 to 0.5 after the setter; it has to arrive before the
  // element is asked again.
  fill->FinishAnimation();
  EXPECT_FALSE(fill->IsOpaque());

  auto gradient = Make<VsLayoutGradientRect>(TSRect{{0, 0}, {10, 10}});
  gradient->SetColor1(TSColor{1, 0, 0, 1});
  EXPECT_FALSE(gradient->IsOpaque()) << "one colour set";
  gradient->SetColor2(TSColor{0, 0, 1, 1});
  EXPECT_TRUE(gradient->IsOpaque());
  gradient->SetColor2(TSColor{0, 0, 1, 0.9f});
  gradient->FinishAnimation();
  EXPECT_FALSE(gradient->IsOpaque());

  VsLayoutMediaCell media;
  // A media cell has no colour to judge by and goes by its transparent_ flag alone.
  EXPECT_TRUE(media.IsOpaque());
  media.transparent_ = true;
  EXPECT_FALSE(media.IsOpaque());
}

// Where the element's local point (1, 1) lands in the owner's units.
TSPoint Place(VsLayoutElement* element) {
  Transform3D m = Transform3D::Identity;
  // Sets the plane at depth 1 before the element adds its own transform, so the projection leaves
  // x and y as they are and the tests can compare with plain products and sums.
  m.Translate(0, 0, 1);
  element->ApplyTransform(m);
  const float p[3] = {1, 1, 0};
  return Transform3D::ProjectPoint(m, p);
}

TEST_F(ElementTest, ReusedElementIgnoresTheGroupStretch) {
  ElementGroup* group = layer_.current_group();
  group->scale = 2.0f;
  group->stretchX = 1.5f;
  group->stretchY = 0.5f;
  // The offsets are added after the scaling: they enter both results below as plain 10 and 20.
  group->offsetX = 10.0f;
  group->offsetY = 20.0f;
  auto fill = Make<VsLayoutFillRect>(TSRect{{4, 6}, {10, 10}});
  // fx = 2 x 1.5, fy = 2 x 0.5: (3 x 4 + 10 + 3, 1 x 6 + 20 + 1).
  TSPoint p = Place(fill.get());
  EXPECT_NEAR(p.x, 25.0f, 1e-4f);
  EXPECT_NEAR(p.y, 27.0f, 1e-4f);
  fill->reused_ = true;
  // Scale alone: (2 x 4 + 10 + 2, 2 x 6 + 20 + 2).
  p = Place(fill.get());
  EXPECT_NEAR(p.x, 20.0f, 1e-4f);
  EXPECT_NEAR(p.y, 34.0f, 1e-4f);
}

TEST(ElementGroupTest, MembershipFollowsAddAndRemove) {
  ElementGroup first;
  ElementGroup second;
  VsLayoutFillRect a, b, c;
  first.Add(&a);
  first.Add(&b);
  first.Add(&c);
  // Adding a member again changes neither the count nor its place; a stays in front.
  first.Add(&a);
  EXPECT_EQ(first.members, (std::vector<VsLayoutElement*>{&a, &b, &c})) << "added twice";
  EXPECT_EQ(a.group_, &first);

  // An element belongs to one group at a time, so joining second takes b out of first, and the
  // others keep their order.
  second.Add(&b);
  EXPECT_EQ(first.members, (std::vector<VsLayoutElement*>{&a, &c}));
  EXPECT_EQ(second.members, (std::vector<VsLayoutElement*>{&b}));
  EXPECT_EQ(b.group_, &second);

  first.Remove(&a);
  EXPECT_EQ(a.group_, nullptr);
  EXPECT_EQ(first.members, (std::vector<VsLayoutElement*>{&c}));

  {
    // Destroyed at the end of the block while still a member; its destructor has to leave the
    // group, or members would keep a pointer to it.
    VsLayoutFillRect leaving;
    second.Add(&leaving);
  }
  EXPECT_EQ(second.members, (std::vector<VsLayoutElement*>{&b})) << "destroyed element left";
}

TEST(ElementGroupTest, DestroyedGroupLeavesNoDanglingLink) {
  VsLayoutFillRect element;
  {
    // The opposite order to the test above: here the group goes first and has to clear the link in
    // the element that outlives it.
    ElementGroup group;
    group.Add(&element);
  }
  EXPECT_EQ(element.group_, nullptr);
}

}  // namespace
}  // namespace tesselo
