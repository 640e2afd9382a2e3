/*
 * Checks the layer tree: its links, child order, layout marks and attachment to a window. Layers
 * log the hooks the tree calls on them, and the tests compare that log or read the flags and links
 * directly. Marks travel up from a layer to its ancestors, a layout pass follows them down again,
 * and attaching or detaching visits a whole subtree. The tree does not own its layers, so several
 * tests destroy them in awkward orders. Many tests run a first layout or clear the log so that
 * later checks see only the step under test.
 */
#include "core/render/layer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/fake_window.h"
#include "render/focus_layers.h"

namespace tesselo {
namespace {

using Log = std::vector<std::string>;
using testing_support::ContainerLayer;
using testing_support::ControlLayer;

// Records the hooks the tree calls, by name.
class RecordingLayer : public Layer {
 public:
  // The log is borrowed and shared by all layers of a test, which is what makes the order of calls
  // between layers visible. It must outlive them.
  RecordingLayer(std::string name, Log* log) : name_(std::move(name)), log_(log) {}

  void Layout() override {
    log_->push_back(name_ + ".Layout");
    ++layouts;
    if (relayouts_wanted > 0) {
      // Lowered before marking, so the repeats come to an end: with 1 wanted, Layout runs twice
      // and only the first run marks the layer again.
      --relayouts_wanted;
      SetNeedsLayout();
    }
    if (on_layout) on_layout();
  }
  void OnNeedsLayout() override { log_->push_back(name_ + ".OnNeedsLayout"); }
  void DidMoveToWindow(Window* w) override {
    // A null window adds None, so the log tells attaching from detaching.
    log_->push_back(name_ + ".Did" + (w ? "" : "None"));
    in_layout_during_layout = IsInLayout();
  }
  void WillMoveToWindow(Window* w) override {
    log_->push_back(name_ + ".Will" + (w ? "" : "None"));
  }

  int layouts = 0;
  int relayouts_wanted = 0;
  bool in_layout_during_layout = false;
  std::function<void()> on_layout;

 private:
  std::string name_;
  Log* log_;
};

class LayerTreeTest : public testing::Test {
 protected:
  RecordingLayer* Make(const std::string& name) {
    // Each layer has its own allocation, so the pointers handed out stay valid when the vector
    // grows.
    layers_.push_back(std::make_unique<RecordingLayer>(name, &log_));
    return layers_.back().get();
  }
  // Declared first so that it outlives the layers, which may still be
  // attached when they are destroyed (in any order: the tree owns nothing).
  FakeWindow window_;
  // Declared before layers_ and so destroyed after it: destroying a parent detaches its children,
  // whose hooks still write here.
  Log log_;
  std::vector<std::unique_ptr<RecordingLayer>> layers_;
};

// Turns a braced list, which may hold pointers to derived layers, into the vector type that
// GetChildren is compared with.
std::vector<Layer*> Order(std::initializer_list<Layer*> layers) { return layers; }

TEST_F(LayerTreeTest, AddChildAppendsAndIgnoresMembersOfTheSubtree) {
  RecordingLayer* root = Make("root");
  RecordingLayer* a = Make("a");
  RecordingLayer* b = Make("b");
  RecordingLayer* grandchild = Make("g");
  root->AddChild(a);
  root->AddChild(b);
  a->AddChild(grandchild);
  EXPECT_EQ(Order({a, b}), root->GetChildren());
  EXPECT_EQ(root, a->GetParent());

  root->AddChild(a);  // already a child: keeps its index
  EXPECT_EQ(Order({a, b}), root->GetChildren());
  root->AddChild(grandchild);  // already below: stays with its parent
  EXPECT_EQ(a, grandchild->GetParent());
  EXPECT_EQ(Order({a, b}), root->GetChildren());
  root->AddChild(nullptr);
  EXPECT_EQ(2u, root->GetChildren().size());
}

TEST_F(LayerTreeTest, AddingSelfOrAncestorIsIgnored) {
  RecordingLayer* root = Make("root");
  RecordingLayer* a = Make("a");
  RecordingLayer* g = Make("g");
  root->AddChild(a);
  a->AddChild(g);
  a->AddChild(a);
  // Accepting this call would close a loop, root to a to g and back to root, and walks up or down
  // the tree would not end.
  g->AddChild(root);
  g->AddChild(a);
  EXPECT_EQ(nullptr, root->GetParent());
  EXPECT_EQ(root, a->GetParent());
  EXPECT_TRUE(g->GetChildren().empty());
  EXPECT_FALSE(a->HasAncestor(a));
}

TEST_F(LayerTreeTest, AddChildMovesFromOldParentAndMarksIt) {
  RecordingLayer* p1 = Make("p1");
  RecordingLayer* p2 = Make("p2");
  RecordingLayer* c = Make("c");
  p1->AddChild(c);
  // Clears the mark left by adding c, so the one checked below can only come from losing it.
  p1->LayoutIfNeeded();
  ASSERT_FALSE(p1->NeedsLayout());
  p2->AddChild(c);
  EXPECT_TRUE(p1->GetChildren().empty());
  EXPECT_TRUE(p1->NeedsLayout());
  EXPECT_EQ(p2, c->GetParent());
  EXPECT_EQ(Order({c}), p2->GetChildren());
}

TEST_F(LayerTreeTest, AddChildCarriesLayoutFlagsUpward) {
  RecordingLayer* root = Make("root");
  RecordingLayer* mid = Make("mid");
  RecordingLayer* c = Make("c");
  root->AddChild(mid);
  root->LayoutIfNeeded();
  ASSERT_FALSE(root->ChildNeedsLayout());
  // c is marked while it has no parent, so the mark has nowhere to go yet. AddChild must pass it
  // on to mid and then to root, or a pass from root would never reach c.
  c->SetNeedsLayout();
  mid->AddChild(c);
  EXPECT_TRUE(mid->ChildNeedsLayout());
  // mid is marked in its own right because its children changed; root above it only learns that
  // something below needs layout.
  EXPECT_TRUE(mid->NeedsLayout());
  EXPECT_TRUE(root->ChildNeedsLayout());
}

TEST_F(LayerTreeTest, RemoveFromParentDetachesAndMarksParent) {
  RecordingLayer* root = Make("root");
  RecordingLayer* a = Make("a");
  RecordingLayer* g = Make("g");
  root->AddChild(a);
  a->AddChild(g);
  root->SetWindow(&window_);
  // Clears the marks from building and attaching the tree, so that the mark on root below comes
  // from the removal.
  root->LayoutIfNeeded();
  log_.clear();

  a->RemoveFromParent();
  EXPECT_TRUE(root->GetChildren().empty());
  EXPECT_EQ(nullptr, a->GetParent());
  EXPECT_TRUE(root->NeedsLayout());
  EXPECT_EQ(nullptr, a->GetWindow());
  EXPECT_EQ(nullptr, g->GetWindow());
  EXPECT_EQ(a, g->GetParent());  // the subtree stays together
  EXPECT_FALSE(a->NeedsLayout());
  a->RemoveFromParent();  // no parent: nothing
}

struct ReorderCase {
  const char* name;
  int mover;    // index into a, b, c, d
  int op;       // 0 BringToFront, 1 MoveBefore, 2 MoveAbove
  int sibling;  // -1: a layer that is not a sibling
  const char* expected;
};

TEST_F(LayerTreeTest, ReorderingTable) {
  // Moving a before c in abcd gives bacd: once a is taken out, c has slid from index 2 to 1, and
  // that is where a goes in. Moving a above c gives bcad. The two moves treat a stranger
  // differently: MoveBefore sends the layer to the end, MoveAbove leaves the order alone.
  const ReorderCase cases[] = {
      {"front from start", 0, 0, 0, "bcda"},
      {"front when already last", 3, 0, 0, "abcd"},
      {"before later sibling", 0, 1, 2, "bacd"},
      {"before earlier sibling", 3, 1, 1, "adbc"},
      {"before first", 2, 1, 0, "cabd"},
      {"before itself", 1, 1, 1, "abcd"},
      {"before own successor", 1, 1, 2, "abcd"},
      {"before stranger goes to end", 0, 1, -1, "bcda"},
      {"above last is front", 0, 2, 3, "bcda"},
      {"above earlier sibling", 3, 2, 0, "adbc"},
      {"above later sibling", 0, 2, 2, "bcad"},
      {"above own predecessor", 1, 2, 0, "abcd"},
      {"above stranger does nothing", 0, 2, -1, "abcd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Layer parent;
    Layer stranger;
    Layer kids[4];
    for (Layer& k : kids) parent.AddChild(&k);
    Layer* sibling = c.sibling < 0 ? &stranger : &kids[c.sibling];
    Layer* mover = &kids[c.mover];
    if (c.op == 0) mover->BringToFront();
    if (c.op == 1) mover->MoveBefore(sibling);
    if (c.op == 2) mover->MoveAbove(sibling);
    std::string order;
    // The children all live in the array kids, so subtracting its start gives a layer's index and
    // from that its letter.
    for (Layer* l : parent.GetChildren()) order += static_cast<char>('a' + (l - kids));
    EXPECT_EQ(c.expected, order);
    // Destroy children first so the array's order of destruction does not
    // matter for the parent.
    for (Layer& k : kids) k.RemoveFromParent();
  }
}

TEST_F(LayerTreeTest, ReorderingWithoutParentIsHarmless) {
  Layer a, b;
  // With no parent there is no list to reorder, and none of the three calls may create a link to
  // b.
  a.BringToFront();
  a.MoveBefore(&b);
  a.MoveAbove(&b);
  EXPECT_EQ(nullptr, a.GetParent());
}

TEST_F(LayerTreeTest, AncestryHiddenAndHover) {
  RecordingLayer* root = Make("root");
  RecordingLayer* a = Make("a");
  RecordingLayer* g = Make("g");
  RecordingLayer* b = Make("b");
  root->AddChild(a);
  root->AddChild(b);
  a->AddChild(g);
  EXPECT_TRUE(g->HasAncestor(root));
  EXPECT_FALSE(root->HasAncestor(g));
  EXPECT_FALSE(g->HasAncestor(b));
  EXPECT_FALSE(g->HasAncestor(nullptr));

  EXPECT_FALSE(g->IsHiddenInTree());
  root->SetHidden(true);
  // g's own flag is not set here; the answer comes from looking up through its ancestors. Hiding g
  // further down does not affect a, since nothing is passed upward.
  EXPECT_TRUE(g->IsHiddenInTree());
  root->SetHidden(false);
  g->SetHidden(true);
  EXPECT_TRUE(g->IsHiddenInTree());
  EXPECT_FALSE(a->IsHiddenInTree());

  window_.GetState().hit = g;
  // The window already names g as hit, but a has no window to ask until root is attached.
  EXPECT_FALSE(a->IsHovered());  // not attached yet
  root->SetWindow(&window_);
  window_.GetState().hit = g;
  EXPECT_TRUE(g->IsHovered());
  // A layer counts as hovered when the hit layer is itself or lies below it, so a and root qualify
  // and the sibling b does not.
  EXPECT_TRUE(a->IsHovered());
  EXPECT_TRUE(root->IsHovered());
  EXPECT_FALSE(b->IsHovered());
  root->SetWindow(nullptr);
}

TEST_F(LayerTreeTest, MarkingStopsAtFirstAncestorAlreadyMarked) {
  RecordingLayer* root = Make("root");
  RecordingLayer* mid = Make("mid");
  RecordingLayer* a = Make("a");
  RecordingLayer* b = Make("b");
  root->AddChild(mid);
  mid->AddChild(a);
  mid->AddChild(b);
  root->LayoutIfNeeded();
  log_.clear();

  a->SetNeedsLayout();
  EXPECT_EQ((Log{"a.OnNeedsLayout", "mid.OnNeedsLayout", "root.OnNeedsLayout"}), log_);
  log_.clear();
  a->SetNeedsLayout();  // already marked
  b->SetNeedsLayout();  // mid already has child-needs-layout
  // The walk up from b ends at mid, which already carries the child mark. That is sound only while
  // every layer above a marked one is marked too, so any code that links or marks layers has to
  // keep this true.
  EXPECT_EQ((Log{"b.OnNeedsLayout"}), log_);
  EXPECT_TRUE(root->ChildNeedsLayout());
  EXPECT_FALSE(root->NeedsLayout());
}

TEST_F(LayerTreeTest, LayoutPassFollowsOnlyFlaggedPaths) {
  RecordingLayer* root = Make("root");
  RecordingLayer* a = Make("a");
  RecordingLayer* a1 = Make("a1");
  RecordingLayer* b = Make("b");
  RecordingLayer* b1 = Make("b1");
  root->AddChild(a);
  root->AddChild(b);
  a->AddChild(a1);
  b->AddChild(b1);
  root->LayoutIfNeeded();
  EXPECT_FALSE(root->NeedsLayout() || root->ChildNeedsLayout());
  log_.clear();

  b1->SetNeedsLayout();
  // Marking b1 logged its own entries; they are dropped so that only the pass is left.
  log_.clear();
  root->LayoutIfNeeded();
  // root and b carry only the child mark, so the pass goes through them without calling their
  // Layout, and the branch under a is not entered.
  EXPECT_EQ((Log{"b1.Layout"}), log_);
  for (Layer* l : std::initializer_list<Layer*>{root, a, a1, b, b1}) {
    EXPECT_FALSE(l->NeedsLayout());
    EXPECT_FALSE(l->ChildNeedsLayout());
    EXPECT_FALSE(l->IsInLayout());
  }
  log_.clear();
  root->LayoutIfNeeded();  // nothing flagged
  EXPECT_TRUE(log_.empty());
}

TEST_F(LayerTreeTest, LayoutThatMarksItselfRunsAgainAndChildrenFollow) {
  RecordingLayer* root = Make("root");
  RecordingLayer* c = Make("c");
  root->AddChild(c);
  root->LayoutIfNeeded();
  // Only root's count needs a reset: adding c marked the parent and not c, so the first pass did
  // not lay c out.
  root->layouts = 0;

  root->relayouts_wanted = 1;
  bool root_in_layout = false;
  root->on_layout = [&] {
    root_in_layout = root->IsInLayout();
    c->SetNeedsLayout();  // a parent's layout resizing a child
  };
  root->SetNeedsLayout();
  log_.clear();
  root->LayoutIfNeeded();
  Log layouts;
  for (const std::string& e : log_) {
    // The dot matters: c.OnNeedsLayout also ends in Layout, but not in .Layout.
    if (e.ends_with(".Layout")) layouts.push_back(e);
  }
  // root marks itself again during its first Layout. The pass still finishes the children before
  // it repeats root, and the second run marks c once more, which gives two full rounds.
  EXPECT_EQ((Log{"root.Layout", "c.Layout", "root.Layout", "c.Layout"}), layouts);
  EXPECT_TRUE(root_in_layout);
  EXPECT_FALSE(root->IsInLayout());
  EXPECT_EQ(2, root->layouts);
  EXPECT_EQ(2, c->layouts);  // each root layout marked it again
  EXPECT_FALSE(root->NeedsLayout());
  EXPECT_FALSE(root->ChildNeedsLayout());
}

TEST_F(LayerTreeTest, LayoutMayRemoveSiblings) {
  RecordingLayer* root = Make("root");
  RecordingLayer* a = Make("a");
  RecordingLayer* b = Make("b");
  root->AddChild(a);
  root->AddChild(b);
  root->LayoutIfNeeded();
  // Shortens root's child list while root's pass is walking it, so the walk must cope with a list
  // that changes under it.
  a->on_layout = [&] { b->RemoveFromParent(); };
  a->SetNeedsLayout();
  b->SetNeedsLayout();
  root->LayoutIfNeeded();
  EXPECT_EQ(Order({a}), root->GetChildren());
  // b was marked, but it left the tree before its turn, and the pass must not lay it out from an
  // old copy of the list.
  EXPECT_EQ(0, b->layouts);
}

TEST_F(LayerTreeTest, AttachAndDetachPropagateToChildrenInOrder) {
  RecordingLayer* root = Make("root");
  RecordingLayer* a = Make("a");
  RecordingLayer* g = Make("g");
  RecordingLayer* b = Make("b");
  root->AddChild(a);
  a->AddChild(g);
  root->AddChild(b);
  log_.clear();

  root->SetWindow(&window_);
  Log attached;
  for (const std::string& e : log_) {
    // Attaching also logs OnNeedsLayout entries; only the window hooks are kept for the
    // comparison.
    if (e.find("Did") != std::string::npos || e.find("Will") != std::string::npos) {
      attached.push_back(e);
    }
  }
  // Parents come before their children and siblings follow list order, so g is reached before b.
  // Attaching calls only the Did hook here, and detaching below calls only the Will hook.
  EXPECT_EQ((Log{"root.Did", "a.Did", "g.Did", "b.Did"}), attached);
  for (Layer* l : std::initializer_list<Layer*>{root, a, g, b}) EXPECT_EQ(&window_, l->GetWindow());
  EXPECT_TRUE(g->NeedsLayout());

  root->SetWindow(&window_);  // same window: nothing
  log_.clear();
  root->SetWindow(&window_);
  EXPECT_TRUE(log_.empty());

  // A child added to an attached parent is attached; one removed is detached.
  RecordingLayer* late = Make("late");
  g->AddChild(late);
  EXPECT_EQ(&window_, late->GetWindow());

  // The three links point at layers on different levels, so clearing them only for the root that
  // is being detached would not be enough.
  window_.GetState().hit = g;
  window_.GetState().active = a;
  window_.GetState().focus = late;
  log_.clear();
  root->SetWindow(nullptr);
  attached.clear();
  for (const std::string& e : log_) {
    if (e.find("Will") != std::string::npos || e.find("Did") != std::string::npos) {
      attached.push_back(e);
    }
  }
  EXPECT_EQ((Log{"root.WillNone", "a.WillNone", "g.WillNone", "late.WillNone", "b.WillNone"}),
            attached);
  EXPECT_EQ(nullptr, window_.GetState().hit);
  EXPECT_EQ(nullptr, window_.GetState().active);
  EXPECT_EQ(nullptr, window_.GetState().focus);
  for (Layer* l : std::initializer_list<Layer*>{root, a, g, late, b}) {
    EXPECT_EQ(nullptr, l->GetWindow());
    // No layout ran after attaching, when g was seen to be marked, so it is detaching that clears
    // the mark.
    EXPECT_FALSE(l->NeedsLayout());
  }
}

TEST_F(LayerTreeTest, DetachKeepsOtherLayersInWindowState) {
  RecordingLayer* root = Make("root");
  RecordingLayer* a = Make("a");
  RecordingLayer* b = Make("b");
  root->AddChild(a);
  root->AddChild(b);
  root->SetWindow(&window_);
  window_.GetState().hit = b;
  window_.GetState().focus = b;
  a->RemoveFromParent();
  // A leaving layer may clear only links that point into its own subtree; b is still in the
  // window.
  EXPECT_EQ(b, window_.GetState().hit);
  EXPECT_EQ(b, window_.GetState().focus);
  root->SetWindow(nullptr);
}

TEST_F(LayerTreeTest, DestroyingParentLeavesChildrenAlive) {
  auto root = std::make_unique<Layer>();
  auto parent = std::make_unique<Layer>();
  Layer* raw_parent = parent.get();
  auto c1 = std::make_unique<Layer>();
  auto c2 = std::make_unique<Layer>();
  root->AddChild(raw_parent);
  parent->AddChild(c1.get());
  parent->AddChild(c2.get());
  root->SetWindow(&window_);
  // Leaves root unmarked, so that the mark found after the reset comes from the parent's
  // destruction.
  root->LayoutIfNeeded();

  // The destructor works in both directions: it takes the layer out of root's list and lets go of
  // c1 and c2, which would otherwise keep a pointer to freed memory.
  parent.reset();
  EXPECT_TRUE(root->GetChildren().empty());
  EXPECT_TRUE(root->NeedsLayout());
  EXPECT_EQ(nullptr, c1->GetParent());
  EXPECT_EQ(nullptr, c2->GetParent());
  EXPECT_EQ(nullptr, c1->GetWindow());  // detached with their parent

  root->AddChild(c1.get());
  root->AddChild(c2.get());
  EXPECT_EQ(Order({c1.get(), c2.get()}), root->GetChildren());
  // The orphans can be used again at once: adding them to an attached root gives them its window.
  EXPECT_EQ(&window_, c2->GetWindow());

  c1.reset();  // a destroyed child leaves its parent
  EXPECT_EQ(Order({c2.get()}), root->GetChildren());
  root->SetWindow(nullptr);
}

TEST_F(LayerTreeTest, DestroyedRootLeavesTheWindowWithNoDanglingLinks) {
  auto root = std::make_unique<Layer>();
  auto child = std::make_unique<Layer>();
  root->AddChild(child.get());
  window_.SetRootLayer(root.get());
  ASSERT_EQ(&window_, child->GetWindow());
  WindowState& state = window_.GetState();
  state.hit = child.get();
  state.active = child.get();
  state.focus = root.get();

  // The window holds four raw pointers into this tree, its root and the three in the state. All
  // must be null afterwards, including the two that name the surviving child.
  root.reset();
  EXPECT_EQ(nullptr, window_.GetRootLayer());
  EXPECT_EQ(nullptr, state.hit);
  EXPECT_EQ(nullptr, state.active);
  EXPECT_EQ(nullptr, state.focus);
  EXPECT_EQ(nullptr, child->GetWindow());
  EXPECT_EQ(nullptr, child->GetParent());
  // The window goes on without the destroyed tree.
  window_.Tick();
  window_.Render();
  window_.DispatchMouseMove(TSPoint{0, 0}, 0);
}

TEST_F(LayerTreeTest, SetFocusedAsksWindowAndGivesUpOnlyOwnFocus) {
  RecordingLayer* root = Make("root");
  RecordingLayer* a = Make("a");
  RecordingLayer* b = Make("b");
  root->AddChild(a);
  root->AddChild(b);
  a->SetFocused(true);  // detached: nothing
  EXPECT_TRUE(window_.focus_requests.empty());

  root->SetWindow(&window_);
  a->SetFocused(true);
  EXPECT_EQ(a, window_.GetState().focus);
  b->SetFocused(false);  // b does not hold focus
  EXPECT_EQ(a, window_.GetState().focus);
  // Giving up focus that b does not hold makes no request, so the only one so far is a's.
  EXPECT_EQ(1u, window_.focus_requests.size());
  a->SetFocused(false);
  EXPECT_EQ(nullptr, window_.GetState().focus);
  // Giving up focus is itself a request to the window, recorded as null.
  EXPECT_EQ((std::vector<Layer*>{a, nullptr}), window_.focus_requests);
  root->SetWindow(nullptr);
}

TEST_F(LayerTreeTest, ControlJoinsNearestContainerWhileAttached) {
  ContainerLayer outer;
  ContainerLayer inner;
  Layer plain;
  ControlLayer control;
  outer.AddChild(&inner);
  inner.AddChild(&plain);
  plain.AddChild(&control);
  // inner is already above the control, but joining waits until the tree is attached to a window.
  EXPECT_EQ(nullptr, control.control.container());

  outer.SetWindow(&window_);
  // The search goes up past plain, which is no container, and ends at inner without going on to
  // outer.
  EXPECT_EQ(&inner.container, control.control.container());
  control.RemoveFromParent();
  EXPECT_EQ(nullptr, control.control.container());

  // Attached without a container above it: no container.
  Layer lone_root;
  lone_root.AddChild(&control);
  lone_root.SetWindow(&window_);
  EXPECT_EQ(nullptr, control.control.container());
  lone_root.SetWindow(nullptr);
  outer.SetWindow(nullptr);
}

TEST_F(LayerTreeTest, HeapLayersAreAligned) {
  // A single allocation could land on a 16-byte boundary by chance, so several are tried.
  for (int i = 0; i < 16; ++i) {
    auto layer = std::make_unique<RecordingLayer>("x", &log_);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(layer.get()) % 16);
  }
}

}  // namespace
}  // namespace tesselo
