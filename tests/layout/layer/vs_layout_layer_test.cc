/*
 * Drives a VsLayoutLayer through the main queue and checks the phases it reports, the size it ends
 * with and the state it writes to its item. The fixture holds the loop, a recording listener, the
 * layer and a feed item; layouts come from a small document parsed in memory. A test sets the
 * layer's inputs, then runs the loop until a wanted phase is reached or until the tasks already
 * posted have run. A start caused by a size with an item is posted rather than run in the setter,
 * so a check made before the loop runs sees the stale phase.
 */
#include "core/layout/layer/vs_layout_layer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/utf.h"
#include "core/layout/layout_parser.h"
#include "core/layout/layout_request.h"
#include "core/layout/vs_layout.h"
#include "platform/linux/main_loop_linux.h"
#include "support/patience.h"

namespace tesselo {
namespace {

using Phase = VsLayoutLayer::Phase;

class RecordingLayoutListener : public VsLayoutLayer::LayoutListener {
 public:
  // The phase is read from the layer during the call, so the list holds the phase in force at each
  // notification, repeats included.
  void OnLayoutPhaseChanged(VsLayoutLayer* layer) override { phases.push_back(layer->phase()); }
  void OnLayoutProgress(VsLayoutLayer*, float progress) override { progresses.push_back(progress); }
  std::vector<int> phases;
  std::vector<float> progresses;
};

// A layout of one fixed-size box, parsed the way a creation parses one.
struct ParsedLayout {
  // Declared before the layout, so the layout's reference is released first and the document's
  // after it.
  DomDocumentPtr document;
  std::shared_ptr<vistrama_layout::VsLayout> layout;
};

// The style goes unescaped into a single-quoted attribute, so it must hold no single quote. If the
// XML does not parse, the layout stays null, which callers must check before they use it.
ParsedLayout ParseBox(const std::string& style) {
  ParsedLayout parsed;
  const std::string xml =
      "<xul:window xmlns:xul='http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul'>"
      "<xul:box id='root' style='" +
      style + "'/></xul:window>";
  parsed.document = DomDocument::ParseXml(xml, u"http://base.test/page.xml", 0);
  if (!parsed.document) return parsed;
  parsed.layout = vistrama_layout::ParseLayout(parsed.document->GetDocumentElement(),
                                               u"http://base.test/page.xml", u"file:///res/");
  return parsed;
}

class VsLayoutLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layer_ = std::make_unique<VsLayoutLayer>();
    // The listener is attached before the layer gets any input, so the first phase change is
    // recorded too.
    layer_->SetListener(&listener_);
    feed_ = std::make_shared<ContentFeed>(kContentSourceRss, u"http://feeds.example.test/f.xml");
    feed_->Initialize();
    item_ = std::make_shared<ContentItem>(feed_);
  }

  // Runs the main queue until the layer has nothing left to do.
  bool RunUntilPhase(Phase phase) {
    // Looks at the current phase alone, so it cannot tell a phase the layer was already in from
    // one it has just reached. False means the time ran out.
    return loop_.RunUntil([&] { return layer_->phase() == phase; },
                          testing_support::kPatienceSeconds);
  }

  // Lets every task already posted run.
  void DrainQueue() {
    bool ran = false;
    // The marker is posted last, so once it has run, the earlier tasks have run as well. Tasks
    // that those tasks post in turn may still be waiting.
    ThreadQueue::Main()->Post([&ran] { ran = true; });
    ASSERT_TRUE(loop_.RunUntil([&] { return ran; }, testing_support::kPatienceSeconds));
  }

  // Declared first and so destroyed last: the layer and its item go while the loop still exists.
  MainLoopLinux loop_;
  RecordingLayoutListener listener_;
  std::unique_ptr<VsLayoutLayer> layer_;
  std::shared_ptr<ContentFeed> feed_;
  std::shared_ptr<ContentItem> item_;
};

TEST_F(VsLayoutLayerTest, AHandedLayoutGoesThroughEveryPhaseToIdle) {
  const ParsedLayout parsed = ParseBox("width:40px;height:30px");
  ASSERT_TRUE(parsed.layout);
  layer_->SetAutoCreate(false);
  layer_->SetLayoutSize(TSSize{200.0f, 100.0f});
  layer_->SetScale(2.0f);
  layer_->SetLayout(parsed.layout);
  ASSERT_TRUE(RunUntilPhase(VsLayoutLayer::kPhaseIdle));
  // The whole list is compared, so a phase that is skipped, repeated or out of order fails the
  // test.
  const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(listener_.phases, expected);
  // The size is the measured one times the scale, at once on a first show.
  EXPECT_EQ(layer_->GetSize(), (TSSize{80.0f, 60.0f}));
  EXPECT_EQ(layer_->GetBounds().size, (TSSize{80.0f, 60.0f}));
  // Nothing loads: the progress stays complete and is never reported as
  // anything else.
  EXPECT_FLOAT_EQ(layer_->progress(), 1.0f);
  for (float progress : listener_.progresses) EXPECT_FLOAT_EQ(progress, 1.0f);
}

TEST_F(VsLayoutLayerTest, NoMainLayoutFailsAndKeepsWhatIsShown) {
  const ParsedLayout parsed = ParseBox("width:40px;height:30px");
  ASSERT_TRUE(parsed.layout);
  layer_->SetAutoCreate(false);
  layer_->SetLayoutSize(TSSize{200.0f, 100.0f});
  layer_->SetLayout(parsed.layout);
  ASSERT_TRUE(RunUntilPhase(VsLayoutLayer::kPhaseIdle));
  // Forgets the first, successful run, so that the last entry can only come from the null layout.
  listener_.phases.clear();
  layer_->SetLayout(nullptr);
  // No loop runs in between: the failure is set within the SetLayout call itself.
  EXPECT_EQ(layer_->phase(), VsLayoutLayer::kPhaseFailed);
  EXPECT_EQ(listener_.phases.back(), VsLayoutLayer::kPhaseFailed);
  EXPECT_EQ(layer_->GetSize(), (TSSize{40.0f, 30.0f}));
}

TEST_F(VsLayoutLayerTest, DisplayStateIsWrittenToTheItemFromState4) {
  layer_->SetItem(item_);
  const string16 key = u"com.vistrama.state";
  // The states climb through the written ones and then fall to 3 and 0, so the last two steps show
  // that a value already written is removed again.
  for (int state : {4, 5, 6, 3, 0}) {
    SCOPED_TRACE(state);
    layer_->SetDisplayState(state);
    string16 value;
    const bool present = item_->Get(key, &value);
    EXPECT_EQ(present, state >= 4);
    if (present) {
      EXPECT_EQ(value, string16(vistrama_layout::kLayoutStateNames[state]));
    }
  }
}

TEST_F(VsLayoutLayerTest, NothingStartsWithoutASize) {
  layer_->SetItem(item_);
  layer_->SetDisplayState(4);
  // An empty list means something only after the queue has run; before that, a posted start would
  // not have shown itself yet.
  DrainQueue();
  EXPECT_TRUE(listener_.phases.empty());
  EXPECT_EQ(layer_->phase(), VsLayoutLayer::kPhaseIdle);
}

TEST_F(VsLayoutLayerTest, StateZeroClearsWhenThePostedStartRuns) {
  layer_->SetItem(item_);
  layer_->SetLayoutSize(TSSize{200.0f, 100.0f});
  // The size with an item posts a start; in display state 0 it clears.
  EXPECT_EQ(layer_->phase(), VsLayoutLayer::kPhaseStale);
  DrainQueue();
  EXPECT_EQ(layer_->phase(), VsLayoutLayer::kPhaseIdle);
  // The inputs are back at their initial values: a later refresh does not
  // start without a new size.
  listener_.phases.clear();
  layer_->Refresh(false);
  DrainQueue();
  EXPECT_TRUE(listener_.phases.empty());
}

TEST_F(VsLayoutLayerTest, DestroyingWithAStartPostedIsClean) {
  layer_->SetItem(item_);
  layer_->SetDisplayState(4);
  layer_->SetLayoutSize(TSSize{200.0f, 100.0f});
  EXPECT_EQ(layer_->phase(), VsLayoutLayer::kPhaseStale);
  // The layer goes while its start is still queued. Draining then gives that task its chance to
  // run without the layer.
  layer_.reset();
  DrainQueue();
}

}  // namespace
}  // namespace tesselo
