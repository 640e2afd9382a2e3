/*
 * Drives keyboard focus through a small layer tree and checks where it lands. FocusScene wires a
 * focus manager, a recording window and two containers of controls; its Run method turns a string
 * of keys into manager calls and reads the window's focus after each one. Three pieces of state
 * have to be followed together: the window's focused layer, the manager's current container index
 * and each container's current child index. The later tests remove or destroy layers to see how
 * these react.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/render/focus_behavior.h"
#include "core/render/layer.h"
#include "render/fake_window.h"
#include "render/focus_layers.h"
#include "support/fake_window_owner.h"

namespace tesselo {
namespace {

using testing_support::ContainerLayer;
using testing_support::ControlLayer;
using testing_support::FakeWindowOwner;

// Containers A (a0 a1 a2) and B (b0 b1 b2) under one root; the controls join
// in the order they are added, the containers register in construction order.
class FocusScene {
 public:
  // Members are initialised in declaration order, so a_ registers before b_ and has index 0 in the
  // manager.
  FocusScene() : window_(&owner_), a_(&owner_.manager), b_(&owner_.manager) {
    owner_.manager.SetWindow(&window_);
    for (int i = 0; i < 3; ++i) {
      aControls_.push_back(std::make_unique<ControlLayer>("a" + std::to_string(i)));
      a_.AddChild(aControls_.back().get());
      bControls_.push_back(std::make_unique<ControlLayer>("b" + std::to_string(i)));
      b_.AddChild(bControls_.back().get());
    }
    root_.AddChild(&a_);
    root_.AddChild(&b_);
    window_.SetRootLayer(&root_);
  }
  // window_ is declared before root_ and so outlives it; the root is detached here while both
  // still exist.
  ~FocusScene() { window_.SetRootLayer(nullptr); }

  std::string Focused() {
    Layer* focus = window_.GetState().focus;
    // The cast is unchecked, so in this scene focus may rest only on a ControlLayer.
    return focus == nullptr ? "none" : static_cast<ControlLayer*>(focus)->name;
  }

  // Runs a sequence of Tab ('>') and Shift-Tab ('<') and lists where the
  // focus went after each.
  std::vector<std::string> Run(const std::string& keys) {
    std::vector<std::string> out;
    for (char key : keys) {
      if (key == '>') {
        owner_.manager.FocusNextContainer();
      } else {
        // Any character other than '>' counts as Shift-Tab.
        owner_.manager.FocusPreviousContainer();
      }
      out.push_back(Focused());
    }
    return out;
  }

  FakeWindowOwner owner_;
  RecordingWindow window_;
  Layer root_;
  ContainerLayer a_;
  ContainerLayer b_;
  std::vector<std::unique_ptr<ControlLayer>> aControls_;
  std::vector<std::unique_ptr<ControlLayer>> bControls_;
};

// Gives each TEST_F a fresh scene. The table test below builds its own scenes instead, and has
// another suite name because googletest does not allow TEST and TEST_F to share one.
class FocusTraversalTest : public testing::Test, public FocusScene {};

using Names = std::vector<std::string>;

TEST(FocusTraversal, Tables) {
  struct Case {
    const char* name;
    std::function<void(FocusScene*)> setup;
    std::string keys;
    Names expected;
  };
  // With A hidden, Tab from b2 passes over A and arrives back at B, where the search began, so
  // focus becomes none and the next Tab starts again at b0. The two directions are not mirror
  // images: Shift-Tab walks back through B control by control and on to a2, but from a1 in the
  // first container it goes to b2, not a0.
  const Case cases[] = {
      {"tab walks the containers in order and wraps to the first",
       [](FocusScene*) {},
       ">>>>>>>",
       {"a0", "a1", "a2", "b0", "b1", "b2", "a0"}},
      {"wrap-around stays in the container",
       [](FocusScene* s) { s->a_.container.SetWrapAround(true); },
       ">>>>",
       {"a0", "a1", "a2", "a0"}},
      {"reverse order walks the children backwards",
       [](FocusScene* s) { s->a_.container.SetReverseOrder(true); },
       ">>>>",
       {"a2", "a1", "a0", "b0"}},
      {"disabled control is skipped both ways",
       [](FocusScene* s) { s->bControls_[1]->control.SetDisabled(true); },
       ">>>>><",
       {"a0", "a1", "a2", "b0", "b2", "b0"}},
      {"control under a hidden layer is skipped",
       [](FocusScene* s) { s->aControls_[1]->SetHidden(true); },
       ">>",
       {"a0", "a2"}},
      // Back at the starting container the search ends, whatever it answers.
      {"hidden container is skipped",
       [](FocusScene* s) { s->a_.SetHidden(true); },
       ">>>>>",
       {"b0", "b1", "b2", "none", "b0"}},
      {"disabled container is skipped",
       [](FocusScene* s) { s->b_.container.SetDisabled(true); },
       ">>>>>",
       {"a0", "a1", "a2", "none", "a0"}},
      {"shift-tab from nothing starts at the last control",
       [](FocusScene*) {},
       "<<<<",
       {"b2", "b1", "b0", "a2"}},
      {"shift-tab in the first container starts at the last container",
       [](FocusScene*) {},
       ">><",
       {"a0", "a1", "b2"}},
      {"shift-tab with wrap-around stays in the last container",
       [](FocusScene* s) { s->b_.container.SetWrapAround(true); },
       "<<<<",
       {"b2", "b1", "b0", "b2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scene for each case keeps one case's hidden or disabled layers and focus out of the
    // next.
    FocusScene scene;
    c.setup(&scene);
    EXPECT_EQ(c.expected, scene.Run(c.keys));
  }
}

TEST_F(FocusTraversalTest, NothingFocusableClearsFocusAndAnswersFalse) {
  for (auto& control : aControls_) control->control.SetDisabled(true);
  for (auto& control : bControls_) control->control.SetDisabled(true);
  EXPECT_FALSE(owner_.manager.FocusNextContainer());
  EXPECT_FALSE(owner_.manager.FocusPreviousContainer());
  EXPECT_EQ("none", Focused());
}

TEST_F(FocusTraversalTest, SetFocusOnTheFocusedLayerChangesNothing) {
  ControlLayer* a1 = aControls_[1].get();
  ASSERT_TRUE(owner_.manager.SetFocus(a1));
  EXPECT_EQ(0, owner_.manager.current_container());
  EXPECT_EQ(1, a_.container.current());
  EXPECT_TRUE(a1->control.IsFocused());
  // The answer tells whether focus changed, not whether the layer has it: a repeated request gives
  // false while HasFocus stays true.
  EXPECT_FALSE(owner_.manager.SetFocus(a1));
  EXPECT_EQ(1, a_.container.current());
  EXPECT_TRUE(owner_.manager.HasFocus(a1));
  // A plain layer cannot take focus.
  EXPECT_FALSE(owner_.manager.SetFocus(&root_));
  EXPECT_EQ("a1", Focused());
}

TEST_F(FocusTraversalTest, RemovingTheCurrentChildClearsFocusUnlessDestroying) {
  owner_.manager.SetFocus(aControls_[1].get());
  aControls_[1]->RemoveFromParent();
  EXPECT_EQ("none", Focused());
  EXPECT_EQ(-1, a_.container.current());
  EXPECT_EQ(2u, a_.container.children().size());

  // With a1 gone, a2 has moved from index 2 to 1.
  owner_.manager.SetFocus(aControls_[2].get());
  EXPECT_EQ(1, a_.container.current());
  aControls_[2].reset();  // destroyed: leaves without asking the manager
  EXPECT_EQ(-1, a_.container.current());
  EXPECT_EQ(1u, a_.container.children().size());
}

TEST_F(FocusTraversalTest, RemovingAnEarlierChildShiftsWhatTheCurrentIndexNames) {
  owner_.manager.SetFocus(aControls_[1].get());
  aControls_[0]->RemoveFromParent();
  // The current position is a plain index that is not adjusted: once a0 leaves, the children are
  // a1 and a2, and 1 names a2 although focus was given to a1.
  EXPECT_EQ(1, a_.container.current());
  EXPECT_EQ(&aControls_[2]->control, a_.container.children()[1]);
}

TEST(FocusMgr, NoContainersMeansTabDoesNothing) {
  FakeWindowOwner owner;
  RecordingWindow window(&owner);
  owner.manager.SetWindow(&window);
  EXPECT_FALSE(owner.manager.FocusNextContainer());
  EXPECT_FALSE(owner.manager.FocusPreviousContainer());
  // A manager that was never given a window also answers false.
  FocusMgr detached;
  EXPECT_FALSE(detached.SetFocus(nullptr));
}

TEST(FocusMgr, DestroyedContainerLeavesTheManagerAndItsChildren) {
  FakeWindowOwner owner;
  RecordingWindow window(&owner);
  owner.manager.SetWindow(&window);
  Layer root;
  ControlLayer control("c");
  {
    // The inner block destroys the container while its parent, its child and the manager are still
    // alive, so each link to it has to be cleared from the container's side.
    ContainerLayer container(&owner.manager);
    container.AddChild(&control);
    root.AddChild(&container);
    window.SetRootLayer(&root);
    EXPECT_EQ(&container.container, control.control.container());
    owner.manager.SetFocus(&control);
    EXPECT_EQ(0, owner.manager.current_container());
  }
  EXPECT_TRUE(owner.manager.containers().empty());
  EXPECT_EQ(-1, owner.manager.current_container());
  EXPECT_EQ(nullptr, control.control.container());
  window.SetRootLayer(nullptr);
}

}  // namespace
}  // namespace tesselo
