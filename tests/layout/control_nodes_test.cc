/*
 * Checks how leaf nodes turn style values, image sizes and system properties into layout metrics,
 * and what they hand to the render context when drawn. Most tests run a table of cases: build a
 * node, lay it out or render it in a context over a recording render context, then compare the
 * metrics or the recorded call. The filter menu differs in taking its size from a property copy
 * placed in the context beforehand. That copy is read from a property group, a step which can also
 * remove values from the group. The last test hands such copies through a locked queue to worker
 * threads while the group keeps changing.
 */
#include "core/layout/control_nodes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/property_group.h"
#include "core/foundation/utf.h"
#include "core/layout/system_properties.h"
#include "layout/recording_render_context.h"

namespace vistrama_layout {
namespace {

using tesselo::TSSize;

// Compares each axis on its own with a tolerance of 0.001, since scaled sizes are floats. A
// failure is reported at these lines and not at the caller, so what and the caller's SCOPED_TRACE
// are needed to tell which check of which case failed.
void ExpectSize(const TSSize& expected, const TSSize& got, const char* what) {
  EXPECT_NEAR(expected.w, got.w, 0.001) << what;
  EXPECT_NEAR(expected.h, got.h, 0.001) << what;
}

TEST(FitImageTest, ScalesAnImageByEachResizeRule) {
  const struct Case {
    const char* name;
    ImageResize resize;
    LayoutMode mode;
    // least and greatest are the inputs that bound the scaling; the three sizes after them are the
    // results expected from FitImage.
    TSSize least;
    TSSize greatest;
    // The minimum shows which axes may still shrink. With no least size, stretch-x gives up only
    // the width (0 x 100) and stretch-y only the height (200 x 0), while none and scale-up hold
    // the whole 200 x 100.
    TSSize minimum;
    TSSize preferred;
    TSSize size;
  } cases[] = {
      {"scale-both fits the image into the greatest size",
       kResizeScaleBoth,
       kLayoutModeFull,
       {0, 0},
       {100, 100},
       {0, 0},
       {100, 50},
       {100, 50}},
      {"scale-down never enlarges",
       kResizeScaleDown,
       kLayoutModeFull,
       {0, 0},
       {400, 400},
       {0, 0},
       {200, 100},
       {200, 100}},
      {"scale-up keeps its minimum at the intrinsic size",
       kResizeScaleUp,
       kLayoutModeFull,
       {0, 0},
       {400, 400},
       {200, 100},
       {200, 100},
       {400, 200}},
      {"stretch-both scales each axis",
       kResizeStretchBoth,
       kLayoutModeFull,
       {50, 50},
       {300, 300},
       {50, 50},
       {200, 100},
       {300, 300}},
      // A horizontal box asks for the natural width: the scale nearest 1.
      {"stretch-x shrinking width keeps the intrinsic width",
       kResizeStretchX,
       kLayoutModeShrinkWidth,
       {0, 0},
       {500, 500},
       {0, 100},
       {200, 100},
       {200, 100}},
      {"stretch-x in full mode takes the greatest width",
       kResizeStretchX,
       kLayoutModeFull,
       {0, 0},
       {500, 500},
       {0, 100},
       {200, 100},
       {500, 100}},
      {"stretch-y shrinking height keeps the intrinsic height",
       kResizeStretchY,
       kLayoutModeShrinkHeight,
       {0, 0},
       {500, 500},
       {200, 0},
       {200, 100},
       {200, 100}},
      {"none keeps the intrinsic size",
       kResizeNone,
       kLayoutModeFull,
       {0, 0},
       {50, 50},
       {200, 100},
       {200, 100},
       {200, 100}},
      // The uniform scale keeps within the tighter axis, not the least width.
      {"scale-both with a least width over the greatest",
       kResizeScaleBoth,
       kLayoutModeFull,
       {300, 0},
       {100, 100},
       {200, 100},
       {200, 100},
       {200, 100}},
      // Preferred and size never fall below the minimum.
      {"stretch-both with a least size over the greatest",
       kResizeStretchBoth,
       kLayoutModeFull,
       {300, 150},
       {100, 100},
       {300, 150},
       {300, 150},
       {300, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutMetrics metrics;
    metrics.wrapMinimum = {7, 7};
    // Each case fits the same 200 x 100 image. Scale-up into 400 x 400 could grow 2 times across
    // and 4 times down; the smaller factor wins and gives 400 x 200. Stretch-both into 300 x 300
    // scales the axes apart, by 1.5 and 3, and so fills the square.
    FitImage(c.resize, c.mode, {200, 100}, c.least, c.greatest, metrics);
    ExpectSize(c.minimum, metrics.minimum, "minimum");
    ExpectSize(c.preferred, metrics.preferred, "preferred");
    ExpectSize(c.size, metrics.size, "size");
    ExpectSize({7, 7}, metrics.wrapMinimum, "wrapMinimum is never touched");
  }
}

TEST(FitImageTest, AnImageOfOneByOneOrLessChangesNothing) {
  // One axis at 1 or less is enough to skip the image: 200 x 1 and 0 x 100 are left alone just as
  // 1 x 1 is.
  for (const TSSize image : {TSSize{1, 1}, TSSize{200, 1}, TSSize{0, 100}, TSSize{-5, -5}}) {
    LayoutMetrics metrics;
    // Six different values, so that a write to any field, or a swap between two of them, shows up
    // below.
    metrics.minimum = {3, 4};
    metrics.preferred = {5, 6};
    metrics.size = {7, 8};
    FitImage(kResizeStretchBoth, kLayoutModeFull, image, {0, 0}, {100, 100}, metrics);
    ExpectSize({3, 4}, metrics.minimum, "minimum");
    ExpectSize({5, 6}, metrics.preferred, "preferred");
    ExpectSize({7, 8}, metrics.size, "size");
  }
}

// Lays a node out directly in a context over recorder, bounds (0, 0) to max.
LayoutMetrics LayOut(const Node& node, RecordingRenderContext& recorder, const TSSize& max,
                     const LayoutSystemProperties& properties = {}) {
  // The context is new for each call, but the recorder belongs to the caller, so its query count
  // adds up over several calls.
  LayoutContext context(&recorder);
  context.set_system_properties(properties);
  LayoutBounds bounds;
  bounds.maximum.size = max;
  LayoutMetrics metrics;
  // Calls the node itself instead of going through context.Measure, so the metrics are the node's
  // own answer.
  node.Layout(context, bounds, metrics);
  return metrics;
}

TEST(ContentLayoutTest, SizesComeFromStyleElseFromTheRenderContext) {
  RecordingRenderContext recorder;
  // The recorder looks sizes up by node id, so this key has to match the id_ given to the node
  // below.
  recorder.imageSizes_["img"] = {40, 30};
  Content content;
  content.id_ = "img";
  ExpectSize({40, 30}, LayOut(content, recorder, {400, 400}).size, "asked size");
  EXPECT_EQ(1, recorder.imageSizeQueries_);

  // One length has a px suffix and the other has none; both must be read as plain numbers.
  content.SetStyle("-vs-image-width", "120px");
  content.SetStyle("-vs-image-height", "60");
  ExpectSize({120, 60}, LayOut(content, recorder, {400, 400}).size, "style size");
  EXPECT_EQ(1, recorder.imageSizeQueries_) << "a style size asks nothing";

  // Only one of the two: the render context is asked.
  content.properties_.erase("-vs-image-height");
  // With the height gone, the remaining width of 120 is ignored too: the answer is the context's
  // 40 x 30, not a mix such as 120 x 30.
  ExpectSize({40, 30}, LayOut(content, recorder, {400, 400}).size, "half a style size");
}

// "-vs-image-max-scale" limits how far an image is enlarged to fill its room;
// shrinking to fit and the least size asked for are untouched.
TEST(ContentLayoutTest, MaxScaleLimitsTheEnlargement) {
  const struct Case {
    const char* name;
    const char* resize;
    // Null leaves the property unset. That is a separate case from "0" and "big", which are set
    // but must give the same 800 x 600.
    const char* max_scale;
    TSSize room;
    TSSize least;
    TSSize size;
  } cases[] = {
      {"NoLimit", "scale-both", nullptr, {1000, 600}, {}, {800, 600}},
      {"TwiceAtMost", "scale-both", "2", {1000, 600}, {}, {400, 300}},
      {"LimitAboveTheFit", "scale-both", "4", {1000, 600}, {}, {800, 600}},
      {"ShrinkingUntouched", "scale-both", "2", {100, 100}, {}, {100, 75}},
      {"Fractional", "scale-both", "1.5", {1000, 600}, {}, {300, 225}},
      {"ZeroIsNoLimit", "scale-both", "0", {1000, 600}, {}, {800, 600}},
      {"NotANumberIsNoLimit", "scale-both", "big", {1000, 600}, {}, {800, 600}},
      {"LeastStillTaken", "scale-both", "1", {1000, 600}, {400, 300}, {400, 300}},
      {"ScaleDownNeverEnlarges", "scale-down", "2", {1000, 600}, {}, {200, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingRenderContext recorder;
    recorder.imageSizes_["img"] = {200, 150};
    Content content;
    content.id_ = "img";
    content.SetStyle("-vs-image-resize", c.resize);
    if (c.max_scale != nullptr) content.SetStyle("-vs-image-max-scale", c.max_scale);
    // Built by hand because LayOut sets no minimum bounds, and one case needs a least size.
    LayoutContext context(&recorder);
    LayoutBounds bounds;
    bounds.minimum.size = c.least;
    bounds.maximum.size = c.room;
    LayoutMetrics metrics;
    // The image is 200 x 150. A room of 1000 x 600 allows factors of 5 and 4, so the fit uses 4
    // and gives 800 x 600; a limit of 2 cuts that to 400 x 300. A room of 100 x 100 needs 0.5,
    // which is below the limit, and gives 100 x 75. With a limit of 1 and a least size of 400 x
    // 300, the least size wins.
    content.Layout(context, bounds, metrics);
    ExpectSize(c.size, metrics.size, "size");
  }
}

TEST(ContentLayoutTest, RepeatAndNineGridTakeTheOfferedMaximum) {
  const struct Case {
    const char* name;
    const char* property;
    const char* value;
  } cases[] = {{"repeat", "-vs-image-repeat", "true"}, {"nine-grid", "-vs-9-grid", "4 4 4 4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingRenderContext recorder;
    Content content;
    content.SetStyle("-vs-image-width", "20");
    content.SetStyle("-vs-image-height", "10");
    content.SetStyle(c.property, c.value);
    // The 20 x 10 style size plays no part in the result: a tiled or nine-grid image covers
    // whatever room it is offered.
    const LayoutMetrics metrics = LayOut(content, recorder, {300, 50});
    ExpectSize({300, 50}, metrics.preferred, "preferred");
    ExpectSize({300, 50}, metrics.size, "size");
  }
  // A repeat value other than "true" is an ordinary image.
  RecordingRenderContext recorder;
  Content content;
  // No size is registered for this node, so the recorder answers with its default of 4 x 3. Taking
  // the room instead would give 300 x 50.
  content.SetStyle("-vs-image-repeat", "yes");
  ExpectSize({4, 3}, LayOut(content, recorder, {300, 50}).size, "not repeated");
}

TEST(ContentRenderTest, PassesOpacityAndAMaxPixelSizeOnlyWhenBothSidesAreGiven) {
  const struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> style;
    // The last three fields are the argument texts as the recorder prints them. "0 0" stands for
    // no pixel limit, which is also what one side alone gives.
    std::string maxPixels;
    std::string opacity;
    std::string repeat;
  } cases[] = {
      {"defaults", {}, "0 0", "1", "false"},
      {"both sides",
       {{"-vs-max-pixel-width", "64"}, {"-vs-max-pixel-height", "32px"}},
       "64 32",
       "1",
       "false"},
      {"one side", {{"-vs-max-pixel-width", "64"}}, "0 0", "1", "false"},
      {"opacity and repeat",
       {{"opacity", "0.25"}, {"-vs-image-repeat", "true"}},
       "0 0",
       "0.25",
       "true"},
      {"unparsable opacity", {{"opacity", "half"}}, "0 0", "1", "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingRenderContext recorder;
    LayoutContext context(&recorder);
    Content content;
    content.id_ = "m";
    for (const auto& [name, value] : c.style) content.SetStyle(name, value);
    content.Render(context, {{1, 2}, {3, 4}});
    // Must be an ASSERT: the next line indexes the first call and would read past the end of an
    // empty list.
    ASSERT_EQ(1u, recorder.calls_.size());
    const RecordedCall& call = recorder.calls_[0];
    EXPECT_EQ("RenderMedia", call.op);
    EXPECT_EQ("m", call.args[0].second);
    EXPECT_EQ("1 2 3 4", call.args[1].second);
    // Arguments are checked by position, so reordering what the recorder stores for RenderMedia
    // breaks these lines even if the values are right.
    EXPECT_EQ(c.repeat, call.args[2].second);
    EXPECT_EQ("m", call.args[3].second) << "the node itself";
    EXPECT_EQ(c.maxPixels, call.args[4].second);
    EXPECT_EQ(c.opacity, call.args[5].second);
  }
}

TEST(ButtonLayoutTest, ScalesUniformlyByDefaultAndStretchBothFillsTheSpace) {
  RecordingRenderContext recorder;
  recorder.imageSizes_["b"] = {200, 100};
  Button button;
  button.id_ = "b";
  // Scale-both: fitted into 100 x 100 keeping the 2:1 shape.
  ExpectSize({100, 50}, LayOut(button, recorder, {100, 100}).size, "default");

  button.SetStyle("-vs-image-width", "10");  // a button always asks its context
  button.SetStyle("-vs-image-height", "10");
  button.SetStyle("-vs-image-resize", "stretch-both");
  const LayoutMetrics stretched = LayOut(button, recorder, {300, 40});
  ExpectSize({300, 40}, stretched.preferred, "stretched preferred");
  ExpectSize({300, 40}, stretched.size, "stretched size");

  // This is the step that proves the style size is ignored: unscaled, the button would be 10 x 10
  // if it used its style. It also shows that without scaling the size may exceed the room of 100 x
  // 100.
  button.SetStyle("-vs-image-resize", "none");
  ExpectSize({200, 100}, LayOut(button, recorder, {100, 100}).size, "none");
}

TEST(ControlRenderTest, ButtonTextFieldAndFilterMenuHandTheirFields) {
  RecordingRenderContext recorder;
  LayoutContext context(&recorder);
  Button button;
  button.id_ = "b";
  button.src_ = "http://x.test/b.png";
  // Two default actions are enough, since the recorded call carries only their number.
  button.actions_.resize(2);
  button.SetStyle("alt-text", "Open");
  button.Render(context, {{0, 0}, {10, 10}});
  TextField field;
  field.id_ = "t";
  field.text_ = "query";
  field.Render(context, {{1, 1}, {50, 12}});
  FilterMenu menu;
  menu.id_ = "f";
  menu.Render(context, {{2, 2}, {30, 20}});
  // The recorder keeps calls in the order they were made, so indexes 0, 1 and 2 are the button,
  // the text field and the menu.
  ASSERT_EQ(3u, recorder.calls_.size());
  EXPECT_EQ(
      "<RenderButton id=\"b\" rect=\"0 0 10 10\" src=\"http://x.test/b.png\" alt=\"Open\" "
      "actions=\"2\"/>",
      FormatCall(recorder.calls_[0]));
  EXPECT_EQ("RenderTextField", recorder.calls_[1].op);
  EXPECT_EQ("query", recorder.calls_[1].args[2].second);
  EXPECT_EQ("RenderFilterMenu", recorder.calls_[2].op);
  EXPECT_EQ("2 2 30 20", recorder.calls_[2].args[1].second);
}

TEST(TextFieldLayoutTest, TakesAllTheSpaceOffered) {
  RecordingRenderContext recorder;
  TextField field;
  const LayoutMetrics metrics = LayOut(field, recorder, {250, 18});
  // The minimum equals the offered maximum as well, so the field reports no smaller size it could
  // shrink to.
  ExpectSize({250, 18}, metrics.minimum, "minimum");
  ExpectSize({250, 18}, metrics.size, "size");
}

// The whole text has to be the number: spaces on either side or trailing letters fail it. "nan"
// and "inf" fail too, although the C library's strtof would accept both.
TEST(ParseFloat16Test, ReadsOnlyAWholeNumber) {
  const struct Case {
    std::u16string text;
    bool ok;
    float value;
  } cases[] = {
      {u"120", true, 120}, {u"-2.5", true, -2.5f}, {u"1e2", true, 100}, {u"", false, 0},
      {u"12a", false, 0},  {u" 12", false, 0},     {u"12 ", false, 0},  {u"nan", false, 0},
      {u"inf", false, 0},  {u"px", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(tesselo::Utf16ToUtf8(tesselo::string16(c.text.begin(), c.text.end())));
    // No case expects -7, so finding it afterwards proves that a failed parse leaves the output
    // untouched.
    float out = -7;
    EXPECT_EQ(c.ok, ParseFloat16(tesselo::string16(c.text.begin(), c.text.end()), &out));
    EXPECT_EQ(c.ok ? c.value : -7, out);
  }
}

// Records every change signal of a group.
class ChangeLog : public sigslot::has_slots<> {
 public:
  // A null value means the key was removed; the entry then has no "=" part, as in
  // "sys.filter-menu.width mode 2".
  void OnChanged(tesselo::PropertyGroup*, const tesselo::string16& key,
                 const tesselo::string16* value, tesselo::PropertyGroup::ChangeMode mode) {
    changes_.push_back(tesselo::Utf16ToUtf8(key) +
                       (value ? "=" + tesselo::Utf16ToUtf8(*value) : "") + " mode " +
                       std::to_string(mode));
  }
  std::vector<std::string> changes_;
};

TEST(FilterMenuTest, MeasuresTheSystemPropertiesCopiedOnTheMainThread) {
  tesselo::InMemoryPropertyGroup group;
  // Declared after the group and so destroyed before it; the has_slots base then drops the
  // connection while the signal still exists.
  ChangeLog log;
  group.propertyChanged_.connect(&log, &ChangeLog::OnChanged);
  group.Set(u"sys.filter-menu.width", u"120", tesselo::PropertyGroup::kChangeExternal);
  // Discards what Set itself signalled, so that the log shows only changes caused by the read that
  // follows.
  log.changes_.clear();

  LayoutSystemProperties properties = ReadLayoutSystemProperties(&group);
  // The height was never set: a missing value reads as 0 and, unlike an unparsable one, causes no
  // change to the group.
  ExpectSize({120, 0}, properties.filterMenuSize, "width only");
  EXPECT_TRUE(log.changes_.empty());
  RecordingRenderContext recorder;
  FilterMenu menu;
  const LayoutMetrics metrics = LayOut(menu, recorder, {10, 10}, properties);
  ExpectSize({120, 0}, metrics.minimum, "minimum, whatever the bounds");
  ExpectSize({120, 0}, metrics.preferred, "preferred");
  ExpectSize({120, 0}, metrics.size, "size");

  // An unparsable value is removed (mode 2) when the copy is taken.
  group.Set(u"sys.filter-menu.width", u"12a", tesselo::PropertyGroup::kChangeExternal);
  group.Set(u"sys.filter-menu.height", u"30", tesselo::PropertyGroup::kChangeExternal);
  log.changes_.clear();
  properties = ReadLayoutSystemProperties(&group);
  ExpectSize({0, 30}, properties.filterMenuSize, "12a reads as 0");
  EXPECT_EQ(std::vector<std::string>{"sys.filter-menu.width mode 2"}, log.changes_);
  tesselo::string16 value;
  EXPECT_FALSE(group.Get(u"sys.filter-menu.width", &value));

  ExpectSize({0, 0}, ReadLayoutSystemProperties(nullptr).filterMenuSize, "no group");
}

// A group that puts a default back when a value is removed, as a corrected
// store would: the reader takes the value read after the removal.
class RestoringGroup : public tesselo::InMemoryPropertyGroup {
 public:
  void Remove(const tesselo::string16& key, ChangeMode mode) override {
    // Removal has to come first. In the other order the base class would erase the 44 that was
    // just stored.
    InMemoryPropertyGroup::Remove(key, mode);
    Set(key, u"44", mode);
  }
};

TEST(GetFloatPropertyTest, ReadsAgainAfterRemovingAnUnparsableValue) {
  RestoringGroup group;
  group.Set(u"n", u"x", tesselo::PropertyGroup::kChangeExternal);
  float out = 0;
  // "x" does not parse, so it is removed; the group stores 44 in its place, and the second read
  // succeeds with that.
  EXPECT_TRUE(GetFloatProperty(&group, u"n", &out));
  EXPECT_EQ(44, out);
  // An absent key must not go through Remove, because this group would then store 44 under it and
  // the second read would find a value.
  EXPECT_FALSE(GetFloatProperty(&group, u"missing", &out));
}

// Workers measure filter menus from copies while the main thread keeps
// writing the properties: no worker touches the group (ThreadSanitizer would
// report the race), and each measures exactly the copy it was handed.
TEST(FilterMenuTest, WorkersMeasureCopiesWhileTheMainThreadWrites) {
  tesselo::InMemoryPropertyGroup group;
  FilterMenu menu;
  RecordingRenderContext recorder;  // images and text only; nothing recorded
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<LayoutSystemProperties> work;
  bool done = false;
  std::atomic<int> measured{0};
  std::atomic<int> wrong{0};

  // Captures the locals by reference, so the threads must be joined before this test's scope ends.
  auto worker = [&] {
    for (;;) {
      LayoutSystemProperties properties;
      {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition is checked under the lock before sleeping, so work queued before a worker
        // gets here is not missed, and a spurious wakeup just waits again.
        ready.wait(lock, [&] { return done || !work.empty(); });
        // An empty queue at this point means done is set. Testing the queue rather than done makes
        // the workers finish all remaining copies before they leave.
        if (work.empty()) return;
        // Copied out under the lock but measured after it is released, so that several workers can
        // measure the one shared menu at the same time.
        properties = work.front();
        work.pop_front();
      }
      LayoutContext context(static_cast<RenderContext*>(nullptr));
      context.set_system_properties(properties);
      LayoutMetrics metrics;
      LayoutBounds bounds;
      bounds.maximum.size = {500, 500};
      context.Measure(&menu, bounds, metrics);
      // Exact comparison is right here, because the size should be the copied floats unchanged.
      if (metrics.size.w != properties.filterMenuSize.w ||
          metrics.size.h != properties.filterMenuSize.h) {
        ++wrong;
      }
      ++measured;
    }
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i) workers.emplace_back(worker);
  constexpr int kRounds = 300;
  for (int round = 0; round < kRounds; ++round) {
    // Widths run from 100 to 399, a new one each round, so a size taken from another round's state
    // would not match the worker's copy.
    const tesselo::string16 width = tesselo::Utf8ToUtf16(std::to_string(100 + round));
    group.Set(u"sys.filter-menu.width", width, tesselo::PropertyGroup::kChangeExternal);
    // Rounds 0, 3, 6 and so on store an unparsable height. Reading it removes the value, so the
    // group is changed by the read as well as by Set, and the copy has height 0.
    group.Set(u"sys.filter-menu.height", round % 3 ? u"20" : u"bad",
              tesselo::PropertyGroup::kChangeExternal);
    // Has to stay on this thread and outside the workers, since it reads the group and may remove
    // values from it.
    const LayoutSystemProperties properties = ReadLayoutSystemProperties(&group);
    {
      // The inner scope releases the mutex before the notify, so the woken worker does not have to
      // wait for it.
      std::lock_guard<std::mutex> lock(mutex);
      work.push_back(properties);
    }
    ready.notify_one();
  }
  {
    // Set under the mutex so that it cannot fall between a worker's check and its sleep. That
    // worker would miss the notify, and join would wait forever.
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  // All the workers have to wake to see done; notify_one would leave the others asleep.
  ready.notify_all();
  for (std::thread& thread : workers) thread.join();
  // Equal counts show that no queued copy was dropped at shutdown. The counters are read after the
  // joins, so they are final.
  EXPECT_EQ(kRounds, measured.load());
  EXPECT_EQ(0, wrong.load());
}

}  // namespace
}  // namespace vistrama_layout
