// Who frees a layout request, render requests' measurements, and many
// requests at once on the two pool threads.
#include "core/layout/layout_request.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/foundation/dom_document.h"
#include "core/foundation/worker_pool.h"
#include "core/layout/layout_parser.h"
#include "layout/layout_request_fixture.h"
#include "support/patience.h"

namespace vistrama_layout {
namespace {

using Strings = std::vector<std::string>;

// It carries no media, and the sheet it is paired with ignores the item's content, so the text
// only has to parse.
const char kTitleOnlyItemXml[] = "<item><title>T</title></item>";

// Wraps `body` in a window without an id and runs it straight through the layout parser, so a
// render test needs no item, style sheet or create request. Gives null when the text is not
// well-formed XML, which callers assert on before using the layout.
std::shared_ptr<VsLayout> ParseWindow(const std::string& body) {
  tesselo::DomDocumentPtr document = tesselo::DomDocument::ParseXml(
      "<xul:window xmlns:xul='http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul' "
      "xmlns:vs='http://schemas.vistrama.com/layout/2008'>" +
          body + "</xul:window>",
      string16(), 0);
  return document ? ParseLayout(document->GetDocumentElement(), string16(), string16()) : nullptr;
}

// Keeps both style-sheet pool threads busy until opened.
class PoolGate {
 public:
  // Posts one blocking job per pool thread and returns only when both are waiting. A job holds its
  // thread while it waits, so the two cannot share one; a count of 2 therefore means that whatever
  // is posted next stays queued until the gate opens. On a pool of fewer than two threads this
  // constructor would never return.
  PoolGate() {
    for (int i = 0; i < 2; ++i) {
      // Each job holds its own reference to the state, not a pointer to the gate: the jobs may
      // still be waking up on the mutex when the gate has already been destroyed.
      tesselo::GetXsltWorkerPool()->Post([state = state_] {
        std::unique_lock<std::mutex> lock(state->mutex);
        ++state->waiting;
        state->changed.notify_all();
        state->changed.wait(lock, [&] { return state->open; });
      });
    }
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->waiting == 2; });
  }
  // Leaving the gate's scope lets the queued work go, even when a failed assertion returns early.
  // It does not wait for the two jobs to finish.
  ~PoolGate() { Open(); }
  void Open() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->open = true;
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;
    bool open = false;
  };
  // Shared with the two posted jobs, so the last of the three owners to finish frees it.
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Where the owner's release falls relative to the completion callback; each point is tried with
// both request kinds.
enum class ReleaseAt { kBeforeCompletion, kInsideCallback, kLater };

// The second of release and completion frees the request, for both kinds.
TEST_F(LayoutRequestTest, SecondOfReleaseAndCompletionFreesTheRequest) {
  ServeSheet("/item.xslt", Sheet(Window("", "main")));
  const std::shared_ptr<VsLayout> layout = ParseWindow("<xul:box id='b'/>");
  ASSERT_TRUE(layout);
  struct Case {
    const char* name;
    bool render;
    ReleaseAt at;
  };
  const Case cases[] = {
      {"create, released before completion", false, ReleaseAt::kBeforeCompletion},
      {"create, released inside the callback", false, ReleaseAt::kInsideCallback},
      {"create, released later", false, ReleaseAt::kLater},
      {"render, released before completion", true, ReleaseAt::kBeforeCompletion},
      {"render, released inside the callback", true, ReleaseAt::kInsideCallback},
      {"render, released later", true, ReleaseAt::kLater},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag and the listener are on this iteration's stack while the request keeps pointers to
    // them, so every path below sees the request deleted before the iteration ends.
    bool deleted = false;
    RecordingListener listener;
    listener.releaseInside_ = c.at == ReleaseAt::kInsideCallback;
    // Held through the base type for both kinds. The destructors are protected, so Release is the
    // one way the test can end a request.
    LayoutRequest* request;
    if (c.render) {
      auto* render = new TrackedRenderRequest(&deleted);
      render->set_listener(&listener);
      render->set_layout(layout);
      render->set_available_size({100, 100});
      render->Start();
      request = render;
    } else {
      auto* create = new TrackedCreateRequest(&deleted);
      create->set_listener(&listener);
      create->Start(MakeItem(MakeFeed(), kTitleOnlyItemXml, ServerUrl("/item.xslt")), 2, false);
      request = create;
    }
    // The loop has not run since Start, so completion cannot have been handed over yet and this
    // release is the first of the two. The listener then stays uncalled, which is why the wait is
    // on the deletion and not on a call.
    if (c.at == ReleaseAt::kBeforeCompletion) {
      request->Release();
      EXPECT_FALSE(deleted) << "the job still runs";
      ASSERT_TRUE(
          loop_.RunUntil([&] { return deleted; }, tesselo::testing_support::kPatienceSeconds));
      EXPECT_EQ(0, listener.calls_);
      continue;
    }
    ASSERT_TRUE(loop_.RunUntil([&] { return listener.calls_ > 0; },
                               tesselo::testing_support::kPatienceSeconds));
    EXPECT_EQ(1, listener.calls_);
    // The listener has already released the request, so the pointer is dead here and must not be
    // used again.
    if (c.at == ReleaseAt::kInsideCallback) {
      EXPECT_TRUE(deleted) << "freed right after the callback";
      continue;
    }
    // One more turn of the loop gives a premature deletion the chance to happen before the check
    // that there was none.
    loop_.RunOnce(0.05);
    EXPECT_FALSE(deleted) << "waits for the owner";
    request->Release();
    EXPECT_TRUE(deleted);
  }
}

// A request released before it was started has no job to wait for: the
// release frees it at once, and no callback ever comes. (Kept alive, the
// request would also be a leak the sanitizer build reports.)
TEST_F(LayoutRequestTest, ReleasedBeforeStartIsFreedByTheRelease) {
  const std::shared_ptr<VsLayout> layout = ParseWindow("<xul:box id='b'/>");
  ASSERT_TRUE(layout);
  for (const bool render : {false, true}) {
    SCOPED_TRACE(render ? "render" : "create");
    bool deleted = false;
    RecordingListener listener;
    LayoutRequest* request;
    if (render) {
      auto* made = new TrackedRenderRequest(&deleted);
      made->set_layout(layout);
      request = made;
    } else {
      request = new TrackedCreateRequest(&deleted);
    }
    request->set_listener(&listener);
    request->Release();
    EXPECT_TRUE(deleted);
    // Turns the loop once so that a callback posted by mistake would arrive and be counted.
    loop_.RunOnce(0.05);
    EXPECT_EQ(0, listener.calls_);
  }
}

// Counts measurements across the request's deletion.
class CountingRenderRequest : public RenderLayoutRequest {
 public:
  // Both pointers refer to the test's own variables, so the count can still be read once the
  // request is gone. The count is atomic because measuring happens on a pool thread while the test
  // reads it on the main thread.
  CountingRenderRequest(std::atomic<int>* measured, bool* deleted)
      : measured_(measured), deleted_(deleted) {}
  tesselo::TSSize GetImageSize(const std::string& id, const Node* node) override {
    ++*measured_;
    // Passes on to the real lookup, so counting leaves the measured size unchanged.
    return RenderLayoutRequest::GetImageSize(id, node);
  }

 protected:
  ~CountingRenderRequest() override { *deleted_ = true; }

 private:
  std::atomic<int>* measured_;
  bool* deleted_;
};

// Released while queued behind busy workers, a render request measures
// nothing and is still freed by its job.
TEST_F(LayoutRequestTest, RenderRequestReleasedBeforeRunMeasuresNothing) {
  const std::shared_ptr<VsLayout> layout = ParseWindow("<xul:image id='i' src='a.png'/>");
  ASSERT_TRUE(layout);
  // The kept request is the control: its one image is measured exactly once, which shows that a
  // count of 0 in the released case comes from the release and not from a layout with nothing to
  // measure.
  for (const bool release_first : {true, false}) {
    SCOPED_TRACE(release_first ? "released first" : "kept");
    std::atomic<int> measured{0};
    bool deleted = false;
    RecordingListener listener;
    auto* request = new CountingRenderRequest(&measured, &deleted);
    request->set_listener(&listener);
    request->set_layout(layout);
    request->set_available_size({100, 100});
    {
      // The job cannot begin before the closing brace, so the release surely comes before the run
      // and not merely usually.
      PoolGate gate;
      request->Start();
      if (release_first) request->Release();
    }
    // The two cases end differently: a released request is deleted without a callback, while a
    // kept one calls back and then waits for its release.
    ASSERT_TRUE(loop_.RunUntil([&] { return deleted || listener.calls_ > 0; },
                               tesselo::testing_support::kPatienceSeconds));
    EXPECT_EQ(release_first ? 0 : 1, measured.load());
    EXPECT_EQ(release_first ? 0 : 1, listener.calls_);
    if (!release_first) request->Release();
    EXPECT_TRUE(deleted);
  }
}

// An image whose size the owner did not set counts as 4 by 3. In the mixed row the widths add up,
// 50 + 4 = 54, and the height is that of the taller image, 40 against 3, not the 300 available.
TEST_F(LayoutRequestTest, ImageSizesFromTheOwnerElseFourByThree) {
  struct Case {
    const char* name;
    std::string body;
    std::map<std::string, tesselo::TSSize> known;
    tesselo::TSSize want;
  };
  const Case cases[] = {
      {"unknown image", "<xul:image id='i' src='a.png'/>", {}, {4, 3}},
      {"known image", "<xul:image id='i' src='a.png'/>", {{"i", {50, 40}}}, {50, 40}},
      {"known next to unknown",
       "<xul:hbox id='row' align='start'><xul:image id='k' src='a.png'/>"
       "<xul:image id='u' src='b.png'/></xul:hbox>",
       {{"k", {50, 40}}},
       {54, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<VsLayout> layout = ParseWindow(c.body);
    ASSERT_TRUE(layout);
    RecordingListener listener;
    RunRender(layout, {400, 300}, c.known, &listener);
    EXPECT_FLOAT_EQ(c.want.w, listener.size_.w);
    EXPECT_FLOAT_EQ(c.want.h, listener.size_.h);
    ASSERT_TRUE(listener.context_);
    // The context handed over outlives the measuring, so it must no longer point to a render
    // context.
    EXPECT_EQ(nullptr, listener.context_->render_context());
  }
}

// Filter menus measure to the system properties as they were at Start, on
// the main thread; later changes do not reach the worker.
TEST_F(LayoutRequestTest, FilterMenuSizeIsTakenAtStart) {
  const std::shared_ptr<VsLayout> layout = ParseWindow("<vs:filterMenu id='menu'/>");
  ASSERT_TRUE(layout);
  SetSystemProperty(u"sys.filter-menu.width", u"120");
  SetSystemProperty(u"sys.filter-menu.height", u"30");
  bool deleted = false;
  RecordingListener listener;
  auto* request = new TrackedRenderRequest(&deleted);
  request->set_listener(&listener);
  request->set_layout(layout);
  request->set_available_size({400, 300});
  {
    // With both threads held, the width becomes 999 after Start but before the job can run. A
    // worker reading the properties itself would measure 999; the expected 120 shows that the
    // value was taken at Start.
    PoolGate gate;
    request->Start();
    SetSystemProperty(u"sys.filter-menu.width", u"999");
  }
  ASSERT_TRUE(loop_.RunUntil([&] { return listener.calls_ > 0; },
                             tesselo::testing_support::kPatienceSeconds));
  EXPECT_FLOAT_EQ(120, listener.size_.w);
  EXPECT_FLOAT_EQ(30, listener.size_.h);
  request->Release();
}

// End to end: a layout fixture, as item text, goes through a resource sheet
// that copies its window out; the render request measures the layout to the
// size the fixture states, with the fixture's image sizes.
TEST_F(LayoutRequestTest, FixtureItemsMeasureToTheirStatedSize) {
  // The root template copies out whatever elements stand under the fixture's layout element, so
  // one sheet serves all the fixtures.
  WriteResource("fixture.xslt", Sheet("<xsl:copy-of select='/fixture/layout/*'/>"));
  for (const char* name : {"auto_size_hbox_40.xml", "flex.xml", "insets.xml", "stack_auto_size.xml",
                           "priority_drops_both.xml"}) {
    SCOPED_TRACE(name);
    const std::string text = ReadWholeFile(std::string(VISTRAMA_LAYOUT_FIXTURE_DIR "/") + name);
    tesselo::DomDocumentPtr fixture = tesselo::DomDocument::ParseXml(text, string16(), 0);
    ASSERT_TRUE(fixture);
    const tesselo::DomNodePtr root = fixture->GetDocumentElement();
    // The leading zero makes a missing attribute read as 0, since std::stof throws on empty text,
    // and leaves other values alone: "40" becomes "040", still 40. It works for non-negative
    // numbers only; "-5" would become "0-5" and read as 0.
    auto number = [](const tesselo::DomNodePtr& element, const char16_t* attribute) {
      return std::stof("0" + U8(element->GetAttribute(attribute)));
    };
    std::map<std::string, tesselo::TSSize> images;
    tesselo::TSSize want;
    // The same text is read twice: here for the image sizes and the expected result, and below as
    // the item the sheet transforms. Children other than image and expect are passed over.
    for (tesselo::DomNodePtr child = root->GetFirstChildElement(); child;
         child = child->GetNextSiblingElement()) {
      if (child->GetLocalName() == u"image") {
        images[U8(child->GetAttribute(u"id"))] = {number(child, u"width"),
                                                  number(child, u"height")};
      } else if (child->GetLocalName() == u"expect") {
        want = {number(child, u"width"), number(child, u"height")};
      }
    }

    RecordingListener created;
    RunCreate(MakeItem(MakeFeed(), text, "resource:/fixture.xslt"), 2, false, &created);
    // Proves that the main layout, under the empty key, is there and is the only one, so the
    // lookup below finds it and does not insert a null entry.
    ASSERT_EQ(Strings{""}, created.Keys());
    RecordingListener measured;
    RunRender(created.layouts_[string16()], {number(root, u"width"), number(root, u"height")},
              images, &measured);
    EXPECT_NEAR(want.w, measured.size_.w, 0.01);
    EXPECT_NEAR(want.h, measured.size_.h, 0.01);
    EXPECT_TRUE(measured.context_);
  }
}

// Many requests of both kinds in flight on the two pool threads, released
// at every point; each create request's main layout is measured in turn.
TEST_F(LayoutRequestTest, ManyRequestsOnBothWorkers) {
  // The item's title becomes the box's id, so a layout delivered to the wrong request would show
  // in the ids.
  ServeSheet("/item.xslt", Sheet("<xul:window><xul:hbox id='row'><xul:image id='i' src='a.png'/>"
                                 "<xul:box id='{/item/title}'/></xul:hbox></xul:window>"));
  constexpr int kCount = 24;
  // Everything one create request and its render request point to. Slots are allocated one by one
  // so that their addresses stay put while the vector grows and the requests run.
  struct Slot {
    bool createDeleted = false;
    bool renderDeleted = false;
    bool renderStarted = false;
    RecordingListener created;
    RecordingListener measured;
    LayoutRequest* create = nullptr;
    LayoutRequest* render = nullptr;
  };
  std::vector<std::unique_ptr<Slot>> slots;
  ContentFeedPtr feed = MakeFeed();
  for (int i = 0; i < kCount; ++i) {
    auto slot = std::make_unique<Slot>();
    // The remainder by 3 picks the create request's release: 0 right after Start, 1 inside the
    // callback, 2 later from the loop's condition. The remainder by 2 picks the render request's:
    // even right after Start, odd once measured. Over 24 slots each pairing with a render request
    // occurs 4 times.
    slot->created.releaseInside_ = i % 3 == 1;
    auto* request = new TrackedCreateRequest(&slot->createDeleted);
    request->set_listener(&slot->created);
    request->Start(MakeItem(feed, "<item><title>t" + std::to_string(i) + "</title></item>",
                            ServerUrl("/item.xslt")),
                   i % kLayoutStateCount, false);
    slot->create = request;
    if (i % 3 == 0) request->Release();
    slots.push_back(std::move(slot));
  }
  // Not just a test but the driver: each call moves the slots on from wherever they stand and
  // gives up at the first unfinished one. It may be called any number of times, so each step is
  // guarded by a flag and happens once.
  auto all_done = [&] {
    for (int i = 0; i < kCount; ++i) {
      Slot& slot = *slots[i];
      if (i % 3 != 0 && slot.created.calls_ == 0) return false;
      if (i % 3 != 0 && !slot.renderStarted) {
        auto* render = new TrackedRenderRequest(&slot.renderDeleted);
        render->set_listener(&slot.measured);
        // The listener's map shares ownership of the layout, so it can be measured even when the
        // create request that made it is already deleted, as in the slots with remainder 1.
        render->set_layout(slot.created.layouts_[string16()]);
        render->set_available_size({200, 100});
        const std::shared_ptr<VsLayout>& main = slot.created.layouts_[string16()];
        // The lookup gives null when no main layout was recorded, and then there is no node to
        // size.
        if (main) render->SetImageSize(FindNode(main->root, "i"), {20, 10});
        render->Start();
        slot.render = render;
        slot.renderStarted = true;
        if (i % 2 == 0) render->Release();
      }
      // Completion has already happened by now, so the release deletes the request and sets the
      // flag at once; the flag then keeps a later call from releasing it twice.
      if (i % 3 == 2 && !slot.createDeleted) slot.create->Release();
      if (i % 3 != 0 && i % 2 == 1 && slot.measured.calls_ > 0 && !slot.renderDeleted) {
        slot.render->Release();
      }
      // Checked after the releases above, so a slot can finish in the same call that releases it.
      if (!slot.createDeleted) return false;
      if (slot.renderStarted && !slot.renderDeleted) return false;
    }
    return true;
  };
  ASSERT_TRUE(loop_.RunUntil(all_done, tesselo::testing_support::kPatienceSeconds));
  for (int i = 0; i < kCount; ++i) {
    SCOPED_TRACE(i);
    const Slot& slot = *slots[i];
    EXPECT_EQ(i % 3 == 0 ? 0 : 1, slot.created.calls_);
    if (i % 3 == 0) continue;
    // Depth-first ids, for slot 5 "row", "i", "t5". The window has no id and so is not listed.
    EXPECT_EQ((Strings{"row", "i", "t" + std::to_string(i)}), slot.created.Ids());
    // Even slots released their render request before it completed, so their listener has no size
    // to compare. In the odd ones the image takes 20 of the width and the empty box beside it the
    // remaining 1.
    if (i % 2 == 1) {
      EXPECT_FLOAT_EQ(21, slot.measured.size_.w);
      EXPECT_FLOAT_EQ(100, slot.measured.size_.h);  // the row fills the height
    }
  }
}

}  // namespace
}  // namespace vistrama_layout
