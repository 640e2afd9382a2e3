// The filter menu element: it takes its window's filter menu from the
// layout layer's owner while it is in the window, shows it, and gives it up
// when it leaves.
#include "core/layout/layer/vs_layout_filter_menu.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/layout/layer/layout_layer_owner.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/ui/panel_layer.h"
#include "layout/layer/element_test_support.h"

namespace tesselo {
namespace {

using testing_support::ElementTest;

// A controller whose window has one filter menu panel.
class MenuOwner : public LayoutLayerOwner {
 public:
  void OpenUrl(const string16&, const string16&, bool, int) override {}
  StatsLog* GetStatsLog() const override { return nullptr; }
  std::shared_ptr<ContentItem> GetFirstSelectedItem() const override { return nullptr; }
  ToolkitOwner* GetMediaCellOwner() override { return nullptr; }
  PanelLayer* GetFilterMenu() override { return &menu; }

  PanelLayer menu;
};

TEST_F(ElementTest, FilterMenuElementHostsTheOwnersMenuWhileInTheWindow) {
  MenuOwner owner;
  owner.menu.SetBounds(TSRect{{0, 0}, {80, 30}});
  VsLayoutLayer layer(&owner, false);
  layer.SetBounds(TSRect{{0, 0}, {300, 100}});
  root_.AddChild(&layer);
  layer.RenderFilterMenu("filter", TSRect{{20, 10}, {80, 30}});
  auto* element = dynamic_cast<VsLayoutFilterMenu*>(layer.FindElement("filter"));
  ASSERT_NE(element, nullptr);
  EXPECT_TRUE(element->IgnoresMouse());
  EXPECT_EQ(owner.menu.GetParent(), element);
  EXPECT_EQ(owner.menu.GetFrame().origin, (TSPoint{0, 0}));
  // Shown the way a panel shows: at once, fading in.
  EXPECT_FALSE(owner.menu.IsHidden());
  EXPECT_TRUE(owner.menu.IsShown());
  Advance(PanelLayer::kFadeSeconds);
  EXPECT_EQ(owner.menu.GetOpacity(), 1.0f);
  // A press on the menu reaches it, not the element.
  const TSRect r = owner.menu.GetWindowRect();
  MoveTo(r.origin.x + 5, r.origin.y + 5);
  Advance(0.0);
  EXPECT_EQ(window_.GetState().hit, &owner.menu);

  // Out of the window the menu is given up; back in, taken again.
  layer.RemoveFromParent();
  EXPECT_EQ(owner.menu.GetParent(), nullptr);
  EXPECT_EQ(owner.menu.GetWindow(), nullptr);
  root_.AddChild(&layer);
  EXPECT_EQ(owner.menu.GetParent(), element);
  layer.RemoveFromParent();
}

TEST_F(ElementTest, FilterMenuElementWithoutAMenuIsEmpty) {
  // The fixture's layer has no owner: the element stays empty.
  layer_.RenderFilterMenu("filter", TSRect{{20, 10}, {80, 30}});
  VsLayoutElement* element = layer_.FindElement("filter");
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->GetKind(), VsLayoutElement::kElementFilterMenu);
  EXPECT_TRUE(element->GetChildren().empty());
}

}  // namespace
}  // namespace tesselo
