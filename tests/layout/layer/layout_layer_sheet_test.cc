// The layout layer driven through a real creation: an item whose sheet is a
// resource, images from a loopback server, the measurement on its worker and
// the render pass into element layers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/layout/layer/vs_layout_button.h"
#include "core/layout/layer/vs_layout_media_cell.h"
#include "core/layout/layer/vs_layout_text.h"
#include "layout/layer/layout_layer_sheet_fixture.h"
#include "support/patience.h"

namespace tesselo {
namespace {

using testing_support::LayoutLayerSheetTest;

// A caption: a dark panel with the loopback picture (40 x 30 declared), the
// item's title and a bordered button leading to a web page.
const char kCaption[] =
    "<xul:window><xul:vbox id='cell' style='background-color:#203040;padding:4px'>"
    "<xul:image id='picture' src='{/*/pic}' style='-vs-image-width:40px;-vs-image-height:30px'/>"
    "<xul:description id='title' style='font-size:13px;color:#ffffff'>"
    "<xsl:value-of select='/*/title'/></xul:description>"
    "<vs:button id='go' src='{/*/btn}' href='https://example.test/page' "
    "style='width:30px;height:20px;border:2px solid #ffff00'/>"
    "</xul:vbox></xul:window>";

template <class T>
T* Element(VsLayoutLayer* layer, const std::string& id) {
  return dynamic_cast<T*>(layer->FindElement(id));
}

TEST_F(LayoutLayerSheetTest, CaptionGoesThroughEveryPhaseAndShowsItsElements) {
  ASSERT_TRUE(Show(SheetItem("caption.xslt", kCaption)));
  EXPECT_EQ(recorder_.phases, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(recorder_.mediaLoaded, 1) << "the picture; the button loads its own images";
  EXPECT_FLOAT_EQ(recorder_.progresses.back(), 1.0f);

  auto* picture = Element<VsLayoutMediaCell>(layer_.get(), "picture");
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(picture->cell(), nullptr);
  EXPECT_EQ(picture->cell()->GetLoadState(), MediaCell::kLoaded);
  EXPECT_EQ(picture->frame().to.size, (TSSize{40, 30}));
  EXPECT_NE(Element<VsLayoutText>(layer_.get(), "title"), nullptr);
  EXPECT_NE(Element<VsLayoutButton>(layer_.get(), "go"), nullptr);
  EXPECT_NE(layer_->FindElement("cell-BACKGROUND"), nullptr);
  EXPECT_NE(layer_->FindElement("go-BORDER"), nullptr);
  EXPECT_FALSE(layer_->IsLoadingMedia());
  EXPECT_FALSE(layer_->HasFailedMedia());
  EXPECT_FALSE(layer_->HasInteractiveMedia());
  // The layer's size is where it heads, the measured size at scale 1.
  EXPECT_GT(layer_->GetSize().w, 40.0f);
}

// The duration is chosen from the state on screen and the new one.
TEST_F(LayoutLayerSheetTest, TransitionFollowsTheShownAndTheNewState) {
  ContentItemPtr item = SheetItem("caption.xslt", kCaption);
  ASSERT_TRUE(Show(item, 2));
  struct Step {
    int state;
    bool again;  // the same state, recomputed through the override
    double seconds;
  };
  const Step steps[] = {{3, false, 0.165}, {2, false, 0.165}, {6, false, 1.0},
                        {6, true, 0.5},    {4, false, 1.0},   {5, false, 0.5}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.state);
    recorder_.transitions.clear();
    if (step.again) {
      item->Set(kItemXmlOverrideKey, item->mediaRssXml_, PropertyGroup::kChangeExternal);
    } else {
      layer_->SetDisplayState(step.state);
    }
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_EQ(recorder_.transitions.size(), 1u);
    EXPECT_DOUBLE_EQ(recorder_.transitions[0], step.seconds);
  }
}

// Stale, then a start that clears the whole layer: elements, media, inputs.
TEST_F(LayoutLayerSheetTest, StateZeroClearsEverythingWhenTheStartRuns) {
  ASSERT_TRUE(Show(SheetItem("caption.xslt", kCaption)));
  ASSERT_FALSE(layer_->elements().empty());
  layer_->SetDisplayState(0);
  EXPECT_EQ(layer_->phase(), VsLayoutLayer::kPhaseStale);
  EXPECT_FALSE(layer_->elements().empty()) << "nothing goes before the posted start";
  Drain();
  EXPECT_EQ(layer_->phase(), VsLayoutLayer::kPhaseIdle);
  EXPECT_TRUE(layer_->elements().empty());
  EXPECT_EQ(layer_->FindElement("picture"), nullptr);
  EXPECT_FALSE(layer_->IsLoadingMedia());
  // The size went back to nothing: a new state alone starts nothing.
  layer_->SetDisplayState(2);
  Drain();
  EXPECT_EQ(layer_->phase(), VsLayoutLayer::kPhaseIdle);
  EXPECT_TRUE(layer_->elements().empty());
}

TEST_F(LayoutLayerSheetTest, RefreshRestartsOnlyForWhatTheWorkCannotTakeIn) {
  ContentItemPtr item = SheetItem("caption.xslt", kCaption);
  layer_->SetItem(item);
  layer_->SetDisplayState(2);
  layer_->SetLayoutSize(TSSize{200, 200});
  ASSERT_TRUE(RunUntilPhase(VsLayoutLayer::kPhaseCreating));
  // Size and scale during the creation: measured with anyway.
  layer_->SetLayoutSize(TSSize{180, 200});
  layer_->SetScale(2.0f);
  EXPECT_EQ(layer_->phase(), VsLayoutLayer::kPhaseCreating);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(recorder_.Count(VsLayoutLayer::kPhaseCreating), 1);
  EXPECT_FLOAT_EQ(layer_->current_group()->scale, 2.0f);

  // A state change during the creation starts again.
  layer_->SetDisplayState(3);
  ASSERT_TRUE(RunUntilPhase(VsLayoutLayer::kPhaseCreating));
  layer_->SetDisplayState(4);
  EXPECT_EQ(layer_->phase(), VsLayoutLayer::kPhaseStale);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(recorder_.Count(VsLayoutLayer::kPhaseCreating), 3);

  // A property the layout never read changes nothing; the override always
  // recomputes.
  item->Set(u"com.example.unread", u"1", PropertyGroup::kChangeExternal);
  EXPECT_EQ(layer_->phase(), VsLayoutLayer::kPhaseIdle);
  Drain();
  EXPECT_EQ(recorder_.Count(VsLayoutLayer::kPhaseCreating), 3);
  item->Set(kItemXmlOverrideKey, item->mediaRssXml_, PropertyGroup::kChangeExternal);
  EXPECT_EQ(layer_->phase(), VsLayoutLayer::kPhaseStale);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(recorder_.Count(VsLayoutLayer::kPhaseCreating), 4);
}

TEST_F(LayoutLayerSheetTest, NothingStartsUntilTheSizeHasArea) {
  layer_->SetItem(SheetItem("caption.xslt", kCaption));
  layer_->SetDisplayState(2);
  layer_->SetLayoutSize(TSSize{200, 0});
  Drain();
  EXPECT_TRUE(recorder_.phases.empty());
  layer_->SetLayoutSize(TSSize{200, 100});
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(recorder_.Count(VsLayoutLayer::kPhaseCreating), 1);
}

// The same computation twice: every element and cell with an id is reused,
// nothing is created or loaded again.
TEST_F(LayoutLayerSheetTest, IdenticalComputationReusesElementsAndCells) {
  ASSERT_TRUE(Show(SheetItem("caption.xslt", kCaption)));
  layer_->FinishAnimations();
  const int created = layer_->elements_created();
  const std::unordered_set<VsLayoutElement*> before = layer_->elements();
  auto* picture = Element<VsLayoutMediaCell>(layer_.get(), "picture");
  ASSERT_NE(picture, nullptr);
  const std::shared_ptr<MediaCell> cell = picture->cell();
  ASSERT_EQ(ImageRequests("/img/pic"), 1);

  layer_->SetActive(false);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(recorder_.Count(VsLayoutLayer::kPhaseCreating), 2);
  EXPECT_EQ(layer_->elements_created(), created) << "no element made";
  layer_->FinishAnimations();
  EXPECT_EQ(layer_->elements(), before) << "the old ones are all in the new layout";
  EXPECT_EQ(Element<VsLayoutMediaCell>(layer_.get(), "picture"), picture);
  EXPECT_EQ(picture->cell(), cell);
  EXPECT_EQ(ImageRequests("/img/pic"), 1);
  EXPECT_TRUE(layer_->previous_group()->members.empty());
}

// Asynchronous images do not hold the measurement back; they start when
// drawn. One without a declared size is measured again once it loads, also
// when its load ends while a measured layout waits to be shown (its element
// then belongs to no record).
TEST_F(LayoutLayerSheetTest, AsyncImagesMeasureAtOnceAndAgainWhenSizeArrives) {
  const char body[] =
      "<xul:window><xul:vbox id='cell'>"
      "<xul:image id='later' src='{/*/slow}' style='-vs-load-mode:async'/>"
      "<xul:image id='waiting' src='{/*/slow2}' style='-vs-load-mode:async'/>"
      "<xul:image id='sized' src='{/*/pic}' "
      "style='-vs-load-mode:async;-vs-image-width:40px;-vs-image-height:30px'/>"
      "</xul:vbox></xul:window>";
  auto measured = [&] { return recorder_.Count(VsLayoutLayer::kPhaseMeasuring); };
  ASSERT_TRUE(Show(SheetItem("async.xslt", body)));
  EXPECT_EQ(measured(), 1);
  EXPECT_TRUE(layer_->IsLoadingMedia()) << "measured before the slow images loaded";
  EXPECT_NE(Element<VsLayoutMediaCell>(layer_.get(), "later")->frame().to.size, (TSSize{20, 20}));

  // Loaded while shown: measured again with its size.
  OpenGate("first");
  ASSERT_TRUE(loop_.RunUntil(
      [&] { return measured() == 2 && layer_->phase() == VsLayoutLayer::kPhaseIdle; },
      testing_support::kPatienceSeconds));
  layer_->FinishAnimations();
  EXPECT_EQ(Element<VsLayoutMediaCell>(layer_.get(), "later")->frame().to.size, (TSSize{20, 20}));

  // Loaded while a new computation waits frozen.
  layer_->SetFrozen(true);
  layer_->SetActive(false);
  ASSERT_TRUE(RunUntilPhase(VsLayoutLayer::kPhaseReady));
  ASSERT_EQ(measured(), 3);
  OpenGate("second");
  ASSERT_TRUE(loop_.RunUntil(
      [&] { return measured() == 4 && layer_->phase() == VsLayoutLayer::kPhaseReady; },
      testing_support::kPatienceSeconds));
  layer_->SetFrozen(false);
  ASSERT_TRUE(RunUntilIdle());
  layer_->FinishAnimations();
  EXPECT_EQ(Element<VsLayoutMediaCell>(layer_.get(), "waiting")->frame().to.size, (TSSize{20, 20}));
  // The sized picture may still be queued behind the slow ones; its load
  // needs no measurement.
  ASSERT_TRUE(
      loop_.RunUntil([&] { return !layer_->IsLoadingMedia(); }, testing_support::kPatienceSeconds));
  Drain();
  EXPECT_EQ(measured(), 4) << "nothing more to measure";
  EXPECT_EQ(ImageRequests("/slow/first"), 1);
}

TEST_F(LayoutLayerSheetTest, UnfreezingShowsOnTheNextTurn) {
  layer_->SetFrozen(true);
  layer_->SetItem(SheetItem("caption.xslt", kCaption));
  layer_->SetDisplayState(2);
  layer_->SetLayoutSize(TSSize{200, 200});
  ASSERT_TRUE(RunUntilPhase(VsLayoutLayer::kPhaseReady));
  Drain();
  EXPECT_EQ(layer_->phase(), VsLayoutLayer::kPhaseReady) << "a frozen layer waits";
  layer_->SetFrozen(false);
  EXPECT_EQ(layer_->phase(), VsLayoutLayer::kPhaseReady) << "not inside the call";
  Drain();
  EXPECT_EQ(layer_->phase(), VsLayoutLayer::kPhaseIdle);
  EXPECT_NE(layer_->FindElement("picture"), nullptr);
}

// A start, a show and a finished-load delivery posted, then the layer goes:
// the posted work must find it gone (AddressSanitizer reports otherwise).
TEST_F(LayoutLayerSheetTest, DestroyingWithWorkPostedIsClean) {
  ContentItemPtr item = SheetItem("caption.xslt", kCaption);
  // A start.
  layer_->SetItem(item);
  layer_->SetDisplayState(2);
  layer_->SetLayoutSize(TSSize{200, 200});
  ASSERT_EQ(layer_->phase(), VsLayoutLayer::kPhaseStale);
  layer_.reset();
  Drain();

  // A show.
  MakeLayer();
  layer_->SetFrozen(true);
  layer_->SetItem(item);
  layer_->SetDisplayState(2);
  layer_->SetLayoutSize(TSSize{200, 200});
  ASSERT_TRUE(RunUntilPhase(VsLayoutLayer::kPhaseReady));
  layer_->SetFrozen(false);
  layer_.reset();
  Drain();

  // A delivery: the picture is cached now, so its cell is finished at once
  // and its load is posted when the layout is applied.
  MakeLayer();
  layer_->SetItem(item);
  layer_->SetDisplayState(2);
  layer_->SetLayoutSize(TSSize{200, 200});
  ASSERT_TRUE(RunUntilPhase(VsLayoutLayer::kPhaseLoadingMedia));
  layer_.reset();
  Drain();
}

TEST_F(LayoutLayerSheetTest, SafeRectangleIsRecordedAndDrawsNothing) {
  const char body[] =
      "<xul:window><xul:vbox id='cell' style='padding:5px'>"
      "<xul:box style='height:10px'/>"
      "<xul:image id='safe' src='urn:sys.safe-rect' "
      "style='-vs-image-width:60px;-vs-image-height:40px'/>"
      "</xul:vbox></xul:window>";
  ASSERT_TRUE(Show(SheetItem("safe.xslt", body)));
  EXPECT_EQ(layer_->safe_rect(), (TSRect{{5, 15}, {60, 40}}));
  EXPECT_EQ(layer_->FindElement("safe"), nullptr);
  EXPECT_FALSE(layer_->IsLoadingMedia()) << "nothing loads for it";
}

TEST_F(LayoutLayerSheetTest, MissingMainLayoutFailsAndKeepsTheShownElements) {
  ContentItemPtr item = SheetItem("caption.xslt", kCaption);
  ASSERT_TRUE(Show(item));
  const std::unordered_set<VsLayoutElement*> shown = layer_->elements();
  // Only a named window: no main layout, from the item's sheet or the
  // default ones.
  const std::string chrome_only = vistrama_layout::Sheet(
      vistrama_layout::LayoutSet(vistrama_layout::Window("background", "backdrop")));
  WriteResource("caption.xslt", chrome_only);
  WriteResource("default.xslt", chrome_only);
  ServeSheet("/layout/default.xslt", chrome_only);
  tesselo::XsltLoader::ForgetAllForTesting();
  item->Set(kItemXmlOverrideKey, item->mediaRssXml_, PropertyGroup::kChangeExternal);
  ASSERT_TRUE(RunUntilPhase(VsLayoutLayer::kPhaseFailed));
  EXPECT_EQ(layer_->elements(), shown);
}

}  // namespace
}  // namespace tesselo
