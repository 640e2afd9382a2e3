/*
 * Drives a JavaScriptContentFeed against a script object built from in-memory variants. The
 * fixture's loadRange and addEventListener functions record what the feed asks for, and Answer
 * plays the script's part by calling the listener the feed registered. A test therefore attaches
 * first and answers afterwards. Object answers take effect during the call, while text answers and
 * the dispose call need the main queue to be pumped.
 */
#include "core/feeds/javascript_content_feed.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/foundation/decimal_text.h"
#include "core/foundation/in_memory_variant.h"
#include "feeds/script_values.h"
#include "foundation/main_queue_pump.h"

namespace tesselo {
namespace {

using testing_support::Int;
using testing_support::Str;

VariantPtr RangeObject(int begin, int end) {
  auto range = InMemoryVariant::Object();
  range->SetProperty(u"begin", Int(begin));
  range->SetProperty(u"end", Int(end));
  return range;
}

// The guid travels inside the XML text, so a test that finds it in guid_ also shows that the text
// was parsed.
VariantPtr ItemObject(const string16& guid) {
  auto item = InMemoryVariant::Object();
  item->SetProperty(u"xml", Str(u"<item><guid>" + guid + u"</guid><title>t</title></item>"));
  return item;
}

// A site script's feed object that records what the engine asks of it.
class ScriptFeed : public testing::Test, public sigslot::has_slots<> {
 protected:
  ScriptFeed() : page(u"https://example.org/gallery"), object(InMemoryVariant::Object()) {
    object->SetProperty(u"title", Str(u"Gallery"));
    object->SetProperty(
        u"loadRange",
        InMemoryVariant::MakeFunction([this](const VariantPtr&, const VariantList& args) {
          VariantPtr range = args.at(0);
          // The feed passes its range as a two-element array, begin then end, unlike the answers,
          // which name the two as properties.
          requests.push_back({range->GetElement(0)->GetInt32(), range->GetElement(1)->GetInt32()});
          return VariantPtr();
        }));
    object->SetProperty(
        u"addEventListener",
        InMemoryVariant::MakeFunction([this](const VariantPtr&, const VariantList& args) {
          events.push_back(args.at(0)->GetString());
          // The feed registers for two events and the last registration stays here, which is the
          // one for "rangeLoaded".
          listener = args.at(1);
          return VariantPtr();
        }));
  }

  void Attach() {
    feed->AttachScriptFeed(object, page.page_id());
    // Connected after attaching, so notices given while the feed attaches are not counted in
    // updates.
    feed->feedUpdated_.connect(this, &ScriptFeed::OnUpdated);
  }

  // The script answers through its listener.
  void Answer(const VariantPtr& answer) {
    ASSERT_NE(listener, nullptr);
    listener->Call(nullptr, Variant::CreateArray({answer}), &page);
  }

  // The end is exclusive: 0 to 20 gives twenty items, and -10 to 0 with prefix "a" gives guids
  // a-10 up to a-1.
  VariantPtr RangeAnswer(int begin, int end, const string16& prefix) {
    auto answer = InMemoryVariant::Object();
    answer->SetProperty(u"range", RangeObject(begin, end));
    VariantList items;
    for (int i = begin; i < end; ++i) items.push_back(ItemObject(prefix + IntToString16(i)));
    answer->SetProperty(u"items", Variant::CreateArray(items));
    return answer;
  }

  std::vector<string16> Guids() const {
    std::vector<string16> guids;
    for (const auto& item : feed->items()) guids.push_back(item->guid_);
    return guids;
  }

  void OnUpdated(const ContentFeedPtr&) { ++updates; }

  // Declared first and so destroyed last: the queue is still there when the feed and the script
  // objects go.
  MainQueuePump pump;
  InMemoryScriptPage page;
  InMemoryVariantPtr object;
  std::shared_ptr<JavaScriptContentFeed> feed = std::static_pointer_cast<JavaScriptContentFeed>(
      JavaScriptContentFeed::Create(u"https://example.org/gallery"));
  std::vector<IndexRange> requests;
  std::vector<string16> events;
  VariantPtr listener;
  int updates = 0;
};

TEST_F(ScriptFeed, RangeRequestsBeforeAndAfterAttach) {
  // No script is attached yet, so the range is only remembered; attaching sends it.
  feed->LoadRange({0, 20});
  EXPECT_EQ(feed->requestedRange(), (IndexRange{0, 20}));
  EXPECT_TRUE(requests.empty());
  Attach();
  EXPECT_EQ(events, (std::vector<string16>{u"rangeLoaded2", u"rangeLoaded"}));
  EXPECT_EQ(feed->title_, u"Gallery");
  EXPECT_EQ(requests, (std::vector<IndexRange>{{0, 20}}));

  Answer(RangeAnswer(0, 20, u"a"));
  requests.clear();
  struct Case {
    IndexRange asked;
    std::vector<IndexRange> sent;
  };
  // The rows build on each other, so their order matters. With 0 to 20 loaded, 10 to 20 needs
  // nothing. 10 to 30 reaches past that and is sent as asked, not cut down to 20 to 30. 15 to 25
  // then lies within what was already requested, and 5 to 35 goes beyond it again.
  const Case cases[] = {
      {{10, 20}, {}},
      {{10, 30}, {{10, 30}}},
      {{15, 25}, {}},
      {{5, 35}, {{5, 35}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.asked.begin << "," << c.asked.end);
    requests.clear();
    feed->LoadRange(c.asked);
    EXPECT_EQ(requests, c.sent);
  }

  // Bounds {0, 50} clip what is asked.
  auto bounds_only = InMemoryVariant::Object();
  bounds_only->SetProperty(u"range", RangeObject(0, 0));
  bounds_only->SetProperty(u"bounds", RangeObject(0, 50));
  const int before = updates;
  Answer(bounds_only);
  EXPECT_EQ(updates, before + 1);
  EXPECT_EQ(feed->bounds(), (IndexRange{0, 50}));
  requests.clear();
  feed->LoadRange({40, 60});
  // 40 to 60 is cut at the upper bound 50; 60 to 70 below lies wholly outside and sends nothing.
  EXPECT_EQ(requests, (std::vector<IndexRange>{{40, 50}}));
  requests.clear();
  feed->LoadRange({60, 70});
  EXPECT_TRUE(requests.empty());
}

TEST_F(ScriptFeed, AnswersArePlacedByRangeWithoutDuplicates) {
  Attach();
  Answer(RangeAnswer(0, 20, u"a"));
  EXPECT_EQ(feed->loadedRange(), (IndexRange{0, 20}));
  EXPECT_EQ(updates, 1);

  Answer(RangeAnswer(20, 40, u"a"));  // appended
  EXPECT_EQ(feed->loadedRange(), (IndexRange{0, 40}));
  EXPECT_EQ(updates, 2);
  Answer(RangeAnswer(20, 40, u"a"));  // repeated: nothing
  EXPECT_EQ(feed->items().size(), 40u);
  EXPECT_EQ(updates, 2);

  Answer(RangeAnswer(-10, 0, u"a"));  // prepended in order
  EXPECT_EQ(feed->loadedRange(), (IndexRange{-10, 40}));
  EXPECT_EQ(Guids().front(), u"a-10");
  EXPECT_EQ(Guids()[9], u"a-1");
  EXPECT_EQ(Guids()[10], u"a0");

  Answer(RangeAnswer(30, 50, u"a"));  // overlapping: only 40..50 are new
  EXPECT_EQ(feed->loadedRange(), (IndexRange{-10, 50}));
  ASSERT_EQ(feed->items().size(), 60u);
  // The items start at -10, so guid number n sits at index n + 10: a39 at 49 and a40 at 50. The
  // repeated 30 to 39 left no second copies between them.
  EXPECT_EQ(Guids()[49], u"a39");
  EXPECT_EQ(Guids()[50], u"a40");

  // An item count that does not match the range, or a gap, is refused.
  auto short_answer = InMemoryVariant::Object();
  // The range claims ten places but only one item comes with it.
  short_answer->SetProperty(u"range", RangeObject(50, 60));
  short_answer->SetProperty(u"items", Variant::CreateArray({ItemObject(u"x")}));
  Answer(short_answer);
  // Loading ends at 50, so a range starting at 70 would leave 50 to 69 without items.
  Answer(RangeAnswer(70, 80, u"a"));
  EXPECT_EQ(feed->loadedRange(), (IndexRange{-10, 50}));
  EXPECT_EQ(feed->items().size(), 60u);
}

TEST_F(ScriptFeed, TextAnswerIsParsedOnThePool) {
  Attach();
  Answer(
      Str(u"<answer><range><begin>0</begin><end>2</end></range>"
          u"<item><guid>x1</guid></item><item><guid>x2</guid></item>"
          u"<feedUrl>https://example.org/page</feedUrl></answer>"));
  EXPECT_EQ(updates, 0);  // not before the trip through the worker
  ASSERT_TRUE(pump.RunUntil([&] { return updates == 1; }));
  EXPECT_EQ(feed->loadedRange(), (IndexRange{0, 2}));
  EXPECT_EQ(Guids(), (std::vector<string16>{u"x1", u"x2"}));
  EXPECT_EQ(feed->items()[0]->pageUrl_, u"https://example.org/page");

  // A range end that is not a number: the range stays empty and nothing is added.
  Answer(Str(u"<a><range><begin>2</begin><end>x</end></range><item/></a>"));
  Answer(Str(u"not xml"));
  Answer(Str(u"<a><rangeBounds><begin>0</begin><end>9</end></rangeBounds></a>"));
  // The first two of these answers bring no notice; the second update comes from the bounds alone.
  ASSERT_TRUE(pump.RunUntil([&] { return updates == 2; }));
  EXPECT_EQ(feed->bounds(), (IndexRange{0, 9}));
  EXPECT_EQ(feed->loadedRange(), (IndexRange{0, 2}));
}

TEST_F(ScriptFeed, BadItemXmlGivesAnItemWithoutContent) {
  // Four entries give three items: the number is skipped, while the object without "xml" and the
  // one with broken XML each keep a place. The broken one is therefore at index 2.
  VariantList items = {ItemObject(u"g1"), Int(3), InMemoryVariant::Object()};
  auto broken = InMemoryVariant::Object();
  broken->SetProperty(u"xml", Str(u"<item><title>unclosed"));
  items.push_back(broken);
  // Items already present on the script object are taken in when the feed attaches, placed from
  // index 0.
  object->SetProperty(u"contentItems", Variant::CreateArray(items));
  Attach();
  EXPECT_EQ(feed->loadedRange(), (IndexRange{0, 3}));
  ASSERT_EQ(feed->items().size(), 3u);
  EXPECT_EQ(feed->items()[2]->mediaRssXml_, u"<item />");
  EXPECT_EQ(feed->items()[2]->title_, u"");
}

TEST_F(ScriptFeed, DisposeRunsAfterTheFeedIsGone) {
  int disposed = 0;
  object->SetProperty(
      u"dispose", InMemoryVariant::MakeFunction([&](const VariantPtr& self, const VariantList&) {
        EXPECT_EQ(self, object);
        ++disposed;
        return VariantPtr();
      }));
  Attach();
  VariantPtr kept_listener = listener;
  feed.reset();
  // Dropping the feed only queues the script's "dispose"; it runs once the main queue is drained.
  EXPECT_EQ(disposed, 0);
  pump.Drain();
  EXPECT_EQ(disposed, 1);
  // A late answer reaches no feed.
  kept_listener->Call(nullptr, Variant::CreateArray({RangeAnswer(0, 1, u"z")}), &page);
}

}  // namespace
}  // namespace tesselo
