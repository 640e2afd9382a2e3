// The render pass of a shown layout into element layers (reuse by id and
// kind, text compared glyph by glyph, the stacking of the old layout), and
// the actions a click runs on the main queue.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/foundation/dom_document.h"
#include "core/foundation/engine_globals.h"
#include "core/layout/layer/vs_layout_button.h"
#include "core/layout/layer/vs_layout_media_cell.h"
#include "core/layout/layer/vs_layout_text.h"
#include "core/layout/layout_parser.h"
#include "core/render/recording_stats_log.h"
#include "layout/layer/layout_layer_sheet_fixture.h"

namespace tesselo {
namespace {

using testing_support::LayoutLayerSheetTest;
using vistrama_layout::LayoutAction;

// Drives a layer with whole layouts written as XML. ShowLayout parses, hands over and drains the
// queue in one call, so a test can call it twice and compare the layer's elements before and
// after.
class RenderBridgeTest : public LayoutLayerSheetTest {
 protected:
  // The assertion macro returns from here when the base set-up failed fatally, so the lines below
  // do not touch a layer_ that may not have been made.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LayoutLayerSheetTest::SetUp());
    layer_->SetAutoCreate(false);
    layer_->SetLayoutSize(TSSize{300, 300});
  }

  // Parses the window's inner XML; the document stays alive with the test.
  std::shared_ptr<vistrama_layout::VsLayout> Parse(const std::string& inner) {
    // Declares both prefixes, xul and vs, so the tests can use them in their markup without
    // declaring them. The inner text is pasted in unescaped and has to be well-formed XML by
    // itself.
    const std::string xml =
        "<xul:window xmlns:xul='http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul' "
        "xmlns:vs='http://schemas.vistrama.com/layout/2008'>" +
        inner + "</xul:window>";
    DomDocumentPtr document = DomDocument::ParseXml(xml, u"http://base.test/page.xml", 0);
    // A null result passes through ShowLayout as false, so broken markup fails at the caller's
    // ASSERT_TRUE and not later on a missing element.
    if (!document) return nullptr;
    documents_.push_back(document);
    return vistrama_layout::ParseLayout(document->GetDocumentElement(),
                                        u"http://base.test/page.xml", u"file:///res/");
  }

  // Hands the layout over and runs until it is shown.
  bool ShowLayout(const std::string& inner) {
    // False means either that nothing could be parsed or that RunUntilIdle gave up; the layer gets
    // no layout in the first case and keeps what it showed before.
    std::shared_ptr<vistrama_layout::VsLayout> layout = Parse(inner);
    if (!layout) return false;
    layer_->SetLayout(layout);
    return RunUntilIdle();
  }

  // The ids in child order, which is the stacking order from the bottom up. A child that is no
  // layout element shows as "?" instead of being dropped, and a replaced element, whose id is
  // cleared, shows as an empty string, so either one upsets a comparison.
  std::vector<std::string> ChildIds() const {
    std::vector<std::string> ids;
    for (Layer* child : layer_->GetChildren()) {
      auto* element = dynamic_cast<VsLayoutElement*>(child);
      ids.push_back(element ? element->id_ : "?");
    }
    return ids;
  }

  // Grows with each Parse and is not cleared between layouts, so the document of the layout that
  // is fading out is still there while the next one shows.
  std::vector<DomDocumentPtr> documents_;
};

// A box with a background colour becomes an element named after the box plus "-BACKGROUND", which
// is the name the tests look up. The style sits between single quotes and so must not contain one.
std::string Box(const std::string& id, const std::string& style) {
  return "<xul:box id='" + id + "' style='" + style + "'/>";
}

// The two layouts differ only in the width, 40 against 60, so whatever changes on the element
// between them comes from that.
TEST_F(RenderBridgeTest, ShownAgainReusesEveryElementAndAnimatesFromWhereItIs) {
  ASSERT_TRUE(ShowLayout(Box("panel", "width:40px;height:30px;background-color:#ff0000")));
  // Brings the first showing to rest, so that the animation found running at the end can only have
  // been started by the second layout.
  layer_->FinishAnimations();
  VsLayoutElement* panel = layer_->FindElement("panel-BACKGROUND");
  ASSERT_NE(panel, nullptr);
  // Taken after the first layout. An equal count after the second one shows that no element was
  // made, not even one that was thrown away again.
  const int created = layer_->elements_created();

  ASSERT_TRUE(ShowLayout(Box("panel", "width:60px;height:30px;background-color:#ff0000")));
  EXPECT_EQ(layer_->elements_created(), created);
  EXPECT_EQ(layer_->FindElement("panel-BACKGROUND"), panel);
  EXPECT_TRUE(panel->reused_);
  // Reuse also moves the element into the new layout's group; had it stayed in the previous one,
  // it would fade out together with that layout.
  EXPECT_EQ(panel->group_, layer_->current_group());
  EXPECT_EQ(panel->frame().from, (TSRect{{0, 0}, {40, 30}})) << "from where it is seen";
  EXPECT_EQ(panel->frame().to, (TSRect{{0, 0}, {60, 30}}));
  EXPECT_TRUE(panel->frame().IsRunning());
}

// An id that comes back as another kind, or as text with another letter,
// gets a new element; the old one stays behind, without id, fading out with
// the previous layout. Unchanged text keeps its element.
TEST_F(RenderBridgeTest, ChangedKindOrTextMakesANewElement) {
  // Each case first shows the text and then second, which carries the same id x. The field reused
  // tells whether the element found under x must still be the same object.
  struct Case {
    const char* name;
    std::string second;
    bool reused;
  };
  const std::string text = "<xul:description id='x' style='font-size:12px'>Hello</xul:description>";
  const Case cases[] = {
      {"the same text", text, true},
      {"one letter changed",
       "<xul:description id='x' style='font-size:12px'>Hallo</xul:description>", false},
      {"an image with the id",
       "<xul:image id='x' src='http://base.test/a.png' "
       "style='-vs-image-width:20px;-vs-image-height:20px;"
       "-vs-load-mode:async'/>",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new layer for each case, so no element from the case before can be picked up again. The
    // settings that SetUp made on the first layer have to be repeated on it.
    MakeLayer();
    layer_->SetAutoCreate(false);
    layer_->SetLayoutSize(TSSize{300, 300});
    ASSERT_TRUE(ShowLayout(text));
    layer_->FinishAnimations();
    VsLayoutElement* first = layer_->FindElement("x");
    ASSERT_NE(first, nullptr);
    // Without a font neither text would have glyphs, and since texts are compared by their glyphs,
    // "Hello" and "Hallo" would then count as equal. Checking for batches here keeps that from
    // looking like a fault in the reuse.
    ASSERT_FALSE(static_cast<VsLayoutText*>(first)->glyphRun_->batches().empty())
        << "the font was found";

    ASSERT_TRUE(ShowLayout(c.second));
    VsLayoutElement* second = layer_->FindElement("x");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second == first, c.reused);
    if (!c.reused) {
      EXPECT_EQ(layer_->elements().count(first), 1u) << "the old one still fades";
      EXPECT_EQ(first->group_, layer_->previous_group());
      // The id is taken from the old element so that a lookup of x finds the new one while both
      // are still in the layer.
      EXPECT_TRUE(first->id_.empty());
      EXPECT_GT(layer_->transition_duration(), 0.0);
      // The fade's end removes it.
      layer_->FinishAnimations();
      // From here the old pointer serves only as a key to look up. It must not be followed any
      // more, since the removed element may have been destroyed.
      EXPECT_EQ(layer_->elements().count(first), 0u);
      EXPECT_EQ(layer_->FindElement("x"), second);
    }
  }
}

// Old elements keep their place next to the reused ones they stood by: a
// run before a reused element goes directly below it, what followed the last
// reused element directly above it.
TEST_F(RenderBridgeTest, OldElementsStayStackedBesideTheReusedOnes) {
  // One style for all the boxes, so the id alone decides which element of the first layout is
  // matched in the second.
  const std::string red = "width:10px;height:10px;background-color:#ff0000";
  ASSERT_TRUE(ShowLayout("<xul:vbox>" + Box("o1", red) + Box("r1", red) + Box("o2", red) +
                         Box("r2", red) + Box("o3", red) + "</xul:vbox>"));
  layer_->FinishAnimations();
  // The old order is o1 r1 o2 r2 o3 and the new one r1 n1 r2. o1 stood before r1 and goes directly
  // below it, o2 stood before r2 and goes directly below that, hence above n1, and o3 followed the
  // last reused element and goes above r2. The result is o1 r1 n1 o2 r2 o3.
  ASSERT_TRUE(
      ShowLayout("<xul:vbox>" + Box("r1", red) + Box("n1", red) + Box("r2", red) + "</xul:vbox>"));
  // Old elements lose their ids only when replaced; these were not.
  EXPECT_EQ(ChildIds(),
            (std::vector<std::string>{"o1-BACKGROUND", "r1-BACKGROUND", "n1-BACKGROUND",
                                      "o2-BACKGROUND", "r2-BACKGROUND", "o3-BACKGROUND"}));
}

TEST_F(RenderBridgeTest, ButtonWithOnlySrcShowsItInEveryState) {
  ASSERT_TRUE(ShowLayout("<vs:button id='go' src='" + ImageUrl("/img/btn") +
                         "' alt='Go on' style='width:30px;height:20px'/>"));
  // The cast gives null both for a missing element and for one of another kind, so the assertion
  // below covers the two together.
  auto* button = dynamic_cast<VsLayoutButton*>(layer_->FindElement("go"));
  ASSERT_NE(button, nullptr);
  // Goes through the whole range of states, so a state added to the button later is checked here
  // as well.
  for (int state = 0; state < VsLayoutButton::kStateCount; ++state) {
    SCOPED_TRACE(state);
    ASSERT_NE(button->image(state), nullptr);
    EXPECT_EQ(button->image(state)->url(), Utf8ToUtf16(ImageUrl("/img/btn")));
  }
  EXPECT_EQ(button->GetTooltip(), u"Go on");
}

TEST_F(RenderBridgeTest, SafeRectangleAndTooltip) {
  ASSERT_TRUE(
      ShowLayout("<xul:vbox style='padding:3px'><xul:box id='tip' alt='Hint' "
                 "style='width:20px;height:10px'/><xul:image src='urn:sys.safe-rect' "
                 "style='-vs-image-width:50px;-vs-image-height:40px'/></xul:vbox>"));
  // The padding puts the first child at (3, 3). The box is 10 high, so the image below it starts
  // at y = 3 + 10 = 13 and keeps its own size of 50 by 40.
  EXPECT_EQ(layer_->safe_rect(), (TSRect{{3, 13}, {50, 40}}));
  VsLayoutElement* tip = layer_->FindElement("tip-TOOLTIP");
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->GetTooltip(), u"Hint");
  // The image with the special source only reports its rectangle to the layer; no media cell may
  // be made for it.
  for (VsLayoutElement* element : layer_->elements())
    EXPECT_NE(element->GetKind(), VsLayoutElement::kElementMediaCell);
}

// Calls OnElementClicked directly, so neither a button nor the mouse takes part. The effects are
// read from the item, the feed, the preferences and the recording logs.
class ClickTest : public RenderBridgeTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RenderBridgeTest::SetUp());
    item_ = SheetItem("caption.xslt", "<xul:window/>");
    layer_->SetItem(item_);
    // Drops whatever was logged during set-up, so the tests see only the entries of their own
    // clicks.
    owner_.log->Clear();
  }

  // The click is only posted by the first call; Drain runs the queue, so the effects can be
  // checked as soon as this returns.
  void Click(VsLayoutElement::Type kind, const std::vector<LayoutAction>& actions,
             const std::string& id = "go") {
    layer_->OnElementClicked(id, kind, actions);
    Drain();
  }

  static LayoutAction Action(int kind, int scope, const string16& name,
                             const string16& value = string16()) {
    LayoutAction action;
    action.kind = kind;
    action.scope = scope;
    action.name = name;
    action.value = value;
    return action;
  }

  // A missing property reads as "(none)", which keeps it apart from one that is present with an
  // empty value.
  string16 Value(PropertyGroup* group, const string16& key) {
    string16 value;
    return group->Get(key, &value) ? value : u"(none)";
  }

  // Has to be declared before sharedInstalled_, which takes its address. Members are destroyed in
  // reverse order, so the installation ends while the log still exists.
  testing_support::RecordingSharedStatsLog shared_;
  SharedStatsLog::ScopedInstall sharedInstalled_{&shared_};
  ContentItemPtr item_;
};

TEST_F(ClickTest, ActionsRunInOrderUntilOneMayNotRun) {
  PropertyGroup* prefs = EngineGlobals::Instance()->preferences.get();
  ASSERT_NE(prefs, nullptr);
  // Put there beforehand, since removing a property that never existed would leave nothing to
  // observe.
  item_->Set(u"gone", u"1", PropertyGroup::kChangeExternal);
  Click(VsLayoutElement::kElementButton,
        {Action(LayoutAction::kSetProperty, LayoutAction::kScopeItem, u"a", u"1"),
         Action(LayoutAction::kRemoveProperty, LayoutAction::kScopeItem, u"gone"),
         Action(LayoutAction::kSetProperty, LayoutAction::kScopeFeed, u"f", u"2"),
         Action(LayoutAction::kSetProperty, LayoutAction::kScopeUser, u"com.example.u", u"3"),
         Action(LayoutAction::kCallMethod, LayoutAction::kScopeItem, u"noSuchMethod"),
         Action(LayoutAction::kSetProperty, LayoutAction::kScopeItem, u"sys.locale", u"xx"),
         Action(LayoutAction::kSetProperty, LayoutAction::kScopeItem, u"after", u"4")});
  // The four actions at the head of the list take effect, on the item, the feed and the
  // preferences. The sys.locale write is refused, and "after", which stands behind it and would be
  // allowed by itself, is not set.
  EXPECT_EQ(Value(item_.get(), u"a"), u"1");
  EXPECT_EQ(Value(item_.get(), u"gone"), u"(none)");
  EXPECT_EQ(Value(feed_.get(), u"f"), u"2");
  EXPECT_EQ(Value(prefs, u"com.example.u"), u"3");
  EXPECT_EQ(Value(item_.get(), u"sys.locale"), u"(none)");
  EXPECT_EQ(Value(item_.get(), u"after"), u"(none)") << "the sys. name ends the run";
  // The preferences belong to the engine's one instance and not to this fixture, so the value is
  // taken out again before it can reach another test.
  prefs->Remove(u"com.example.u", PropertyGroup::kChangeExternal);

  // An unknown scope ends it too.
  Click(VsLayoutElement::kElementButton,
        {Action(LayoutAction::kSetProperty, 7, u"b", u"1"),
         Action(LayoutAction::kSetProperty, LayoutAction::kScopeItem, u"c", u"1")});
  // The action for c is valid on its own, so only the one before it, with scope 7, can have kept
  // it from running.
  EXPECT_EQ(Value(item_.get(), u"c"), u"(none)");
}

TEST_F(ClickTest, ClickRunsOnALaterTurnAndNotAfterTheLayerIsGone) {
  const std::vector<LayoutAction> set = {
      Action(LayoutAction::kSetProperty, LayoutAction::kScopeItem, u"a", u"1")};
  layer_->OnElementClicked("go", VsLayoutElement::kElementButton, set);
  EXPECT_EQ(Value(item_.get(), u"a"), u"(none)") << "not inside the click";
  // The click is still in the queue when the layer goes, so Drain runs it without its layer. The
  // item is held by the test and can be read afterwards.
  layer_.reset();
  Drain();
  EXPECT_EQ(Value(item_.get(), u"a"), u"(none)");
}

// Links that leave the wall are logged before the owner opens them; the
// owner's rule decides what opens (only http and https reach a browser).
TEST_F(ClickTest, GotoUrlLogsTheLinkOutAndHandsTheUrlToTheOwner) {
  // The fields log and features hold what one click must record, in order and with values;
  // selection says whether the owner has a selected item at that moment.
  struct Case {
    const char* url;
    VsLayoutElement::Type kind;
    bool selection;
    std::vector<std::string> log;
    std::vector<int> features;
  };
  // What a text link leading out records when an item is selected. A button puts its own click
  // entry in front; without a selection the item event and the feature are missing. A feed: or
  // layout: address records no link out, and the upper-case FEED: shows that case does not matter.
  const std::vector<std::string> link_out = {"SetEndFeedMode 0", "SetCloseMode 3",
                                             "LogItemEvent 9"};
  const Case cases[] = {
      {"https://example.test/page",
       VsLayoutElement::kElementButton,
       true,
       {"LogNamedButtonClick 0", "SetEndFeedMode 0", "SetCloseMode 3", "LogItemEvent 9"},
       {8}},
      {"https://example.test/page", VsLayoutElement::kElementText, true, link_out, {8}},
      {"https://example.test/page",
       VsLayoutElement::kElementText,
       false,
       {"SetEndFeedMode 0", "SetCloseMode 3"},
       {}},
      {"FEED:http://feeds.example.test/other", VsLayoutElement::kElementText, true, {}, {}},
      {"layout:next", VsLayoutElement::kElementButton, true, {"LogNamedButtonClick 0"}, {}},
      {"javascript:alert(1)", VsLayoutElement::kElementText, true, link_out, {8}},
      {"file:///etc/passwd", VsLayoutElement::kElementText, true, link_out, {8}},
      {"data:text/html,<p>", VsLayoutElement::kElementText, true, link_out, {8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url) + (c.kind == VsLayoutElement::kElementButton ? " button" : ""));
    // The owner and the shared log live through the whole loop, so what the case before left in
    // them has to go first.
    owner_.log->Clear();
    owner_.opened.clear();
    shared_.features.clear();
    owner_.selected = c.selection ? item_ : nullptr;
    LayoutAction go = Action(LayoutAction::kGotoUrl, LayoutAction::kScopeItem, u"");
    go.value = Utf8ToUtf16(c.url);
    go.selectItem = u"guid-7";
    Click(c.kind, {go});
    EXPECT_EQ(owner_.log->OpsWithValues(), c.log);
    EXPECT_EQ(shared_.features, c.features);
    // Exactly one URL, handed over unchanged whatever its scheme. It is an ASSERT because back()
    // below needs a list that is not empty.
    ASSERT_EQ(owner_.opened, std::vector<string16>{Utf8ToUtf16(c.url)});
    EXPECT_EQ(owner_.selectItems.back(), u"guid-7");
    if (c.kind == VsLayoutElement::kElementButton) {
      EXPECT_EQ(owner_.log->entries()[0].host, u"go") << "the button's id";
    }
  }
}

}  // namespace
}  // namespace tesselo
