// The upper bar's filter menu: filling from a filter, the default item's
// flow, the published size, the button and the list, and the layout's
// filter-menu element that shows it.
#include "core/ui/screen/filter_menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/channels/filter_menu_description.h"
#include "core/channels/layout.h"
#include "core/channels/layout_parser.h"
#include "core/foundation/dom_document.h"
#include "core/layout/control_nodes.h"
#include "core/layout/layer/vs_layout_filter_menu.h"
#include "core/layout/layer/vs_layout_layer.h"
#include "core/layout/layout_context.h"
#include "core/layout/system_properties.h"
#include "screen/search_box_test.h"

namespace tesselo {
namespace {

using testing_support::Narrow;
using testing_support::SearchBoxTest;
using testing_support::SystemProperty;

// Every change of a "sys.filter-menu." property, as "key=value mode".
class PropertyLog : public sigslot::has_slots<> {
 public:
  void OnChanged(PropertyGroup*, const string16& key, const string16* value,
                 PropertyGroup::ChangeMode mode) {
    if (key.rfind(u"sys.filter-menu.", 0) != 0) return;
    changes.push_back(Narrow(key.substr(16)) + "=" + (value ? Narrow(*value) : "") + " " +
                      std::to_string(mode));
  }
  std::vector<std::string> changes;
};

class FilterMenuPanelTest : public SearchBoxTest {
 protected:
  void SetUp() override {
    SearchBoxTest::SetUp();
    if (HasFatalFailure()) return;
    menu_ = main_->hud().GetUpperNav()->GetFilterMenu();
    system_ =
        static_cast<InMemoryPropertyGroup*>(EngineGlobals::Instance()->systemProperties.get());
    system_->propertyChanged_.connect(&properties_, &PropertyLog::OnChanged);
  }
  void TearDown() override {
    system_->propertyChanged_.disconnect(&properties_);
    if (menu_ != nullptr) menu_->RemoveFromParent();
    SearchBoxTest::TearDown();
  }

  // Items "First", "Second", ... whose actions count into runs_.
  FilterMenuSpec Filter(size_t count, int default_index = -1) {
    static const char16* const kTitles[] = {u"First", u"Second", u"Third", u"Fourth"};
    FilterMenuSpec spec;
    for (size_t i = 0; i < count; ++i) {
      FilterMenuItem item;
      item.title = kTitles[i % 4];
      item.value = u"v" + Utf8ToUtf16(std::to_string(i));
      item.tooltip = u"tip";
      item.colour = TSColor{1, 1, 0, 1};
      item.isDefault = static_cast<int>(i) == default_index;
      item.action = [this, i] { runs_.push_back(static_cast<int>(i)); };
      spec.items.push_back(item);
    }
    return spec;
  }
  // The menu in the window at (x, y), as the element would show it.
  void Place(float x, float y) {
    main_->hud().AddChild(menu_);
    menu_->SetPosition(TSPoint{x, y});
    Step(PanelLayer::kFadeSeconds);
  }
  TSPoint Centre(Layer2D* layer) {
    const TSRect r = layer->GetWindowRect();
    return TSPoint{r.origin.x + r.size.w / 2, r.origin.y + r.size.h / 2};
  }

  FilterMenu* menu_ = nullptr;
  InMemoryPropertyGroup* system_ = nullptr;
  PropertyLog properties_;
  std::vector<int> runs_;
};

TEST_F(FilterMenuPanelTest, ADefaultItemIsChosenAndTheListClosed) {
  menu_->SetFilter(Filter(3, 1));
  ASSERT_NE(menu_->button()->title(), nullptr);
  EXPECT_EQ(menu_->GetSelectedLabel(), u"Second");
  EXPECT_EQ(menu_->GetSelectedValue(), u"v1");
  EXPECT_TRUE(menu_->list()->item(1)->selected());
  EXPECT_FALSE(menu_->list()->IsShown());
  EXPECT_FALSE(menu_->button()->pressed());
  EXPECT_EQ(runs_, std::vector<int>{1});
  EXPECT_TRUE(menu_->IsShown());
  EXPECT_EQ(SystemProperty(u"sys.filter-menu.items"), "3");
  // The button: the art's minimum width (two caps of 15) plus the title.
  const TSSize button = menu_->button()->GetBounds().size;
  EXPECT_EQ(button, (TSSize{30 + menu_->button()->title()->size().w, 20}));
  // Width and height published from the bounds, in mode 1.
  const TSSize size = menu_->GetBounds().size;
  EXPECT_EQ(size, menu_->GetSize());
  ASSERT_EQ(properties_.changes.size(), 3u);
  EXPECT_EQ(properties_.changes[0], "items=3 1");
  EXPECT_EQ(SystemProperty(u"sys.filter-menu.width"), std::to_string(static_cast<int>(size.w)));
  EXPECT_EQ(menu_->GetHeight(), size.h);
}

TEST_F(FilterMenuPanelTest, WithoutADefaultRowZeroIsMarkedAndTheListOpen) {
  menu_->SetFilter(Filter(3));
  EXPECT_EQ(menu_->button()->title(), nullptr);
  EXPECT_TRUE(menu_->list()->item(0)->selected());
  EXPECT_EQ(menu_->GetSelectedLabel(), u"First");
  EXPECT_TRUE(menu_->list()->IsShown());
  EXPECT_TRUE(menu_->button()->pressed());
  EXPECT_TRUE(runs_.empty());
}

TEST_F(FilterMenuPanelTest, SizesAreWrittenWithoutTrailingZeros) {
  struct Case {
    float listWidth;
    const char* width;
  };
  // One item and no default: no title, so the list decides the width.
  const Case cases[] = {{143.0f, "150"}, {35.5f, "42.5"}, {0.1f, "7.0999999"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    menu_->list()->SetFixedWidth(c.listWidth);
    menu_->SetFilter(Filter(1));
    EXPECT_EQ(SystemProperty(u"sys.filter-menu.width"), c.width);
    const float height = 20 + menu_->list()->GetBounds().size.h + 10;
    EXPECT_EQ(SystemProperty(u"sys.filter-menu.height"), std::to_string(static_cast<int>(height)));
    EXPECT_EQ(SystemProperty(u"sys.filter-menu.items"), "1");
  }
}

TEST_F(FilterMenuPanelTest, ClearWritesZeroThreeTimes) {
  menu_->SetFilter(Filter(2, 0));
  properties_.changes.clear();
  const TSSize shown = menu_->GetBounds().size;
  menu_->Clear();
  EXPECT_EQ(properties_.changes,
            (std::vector<std::string>{"items=0 1", "width=0 1", "height=0 1"}));
  EXPECT_EQ(menu_->list()->item_count(), 0u);
  EXPECT_TRUE(menu_->GetSelectedValue().empty());
  // The menu stays shown and keeps its title.
  EXPECT_TRUE(menu_->IsShown());
  EXPECT_NE(menu_->button()->title(), nullptr);
  EXPECT_EQ(menu_->GetBounds().size, shown);
  // Through the bar too.
  menu_->SetFilter(Filter(2, 0));
  main_->hud().GetUpperNav()->ClearFilterMenu();
  EXPECT_EQ(SystemProperty(u"sys.filter-menu.items"), "0");
  EXPECT_EQ(menu_->list()->item_count(), 0u);
}

TEST_F(FilterMenuPanelTest, WidthFollowsTheWiderOfButtonAndListAndTheListSitsBelow) {
  menu_->SetFilter(Filter(3, 0));
  menu_->LayoutIfNeeded();
  const TSSize list = menu_->list()->GetBounds().size;
  const TSSize button = menu_->button()->GetBounds().size;
  EXPECT_EQ(menu_->GetSize(), (TSSize{std::max(list.w + 7, button.w), 20 + list.h + 10}));
  EXPECT_EQ(menu_->list()->GetFrame().origin, (TSPoint{7, 30}));
  // A wide title makes the button the wider.
  FilterMenuSpec wide = Filter(1, 0);
  wide.items[0].title = string16(60, u'W');
  menu_->SetFilter(wide);
  const TSSize size = menu_->GetSize();
  EXPECT_EQ(size.w, menu_->button()->GetBounds().size.w);
  menu_->LayoutIfNeeded();
  EXPECT_EQ(menu_->button()->GetFrame().origin,
            (TSPoint{size.w - menu_->button()->GetBounds().size.w, 0}));
}

TEST_F(FilterMenuPanelTest, TheButtonTogglesAndAPickClosesAndRunsAgain) {
  menu_->SetFilter(Filter(3, 2));
  Place(600, 200);
  const TSPoint button = Centre(menu_->button());
  window_->DispatchMouseButton(0, true, 1, Camera(button.x, button.y), 0);
  window_->DispatchMouseButton(0, false, 1, Camera(button.x, button.y), 0);
  Step(PanelLayer::kFadeSeconds);
  EXPECT_TRUE(menu_->list()->IsShown());
  EXPECT_TRUE(menu_->button()->pressed());

  // The selected row again: its action runs again and the list closes.
  const TSPoint row = Centre(menu_->list()->item(2));
  window_->DispatchMouseButton(0, true, 1, Camera(row.x, row.y), 0);
  Step(0.0);
  window_->DispatchMouseButton(0, false, 1, Camera(row.x, row.y), 0);
  Step(PanelLayer::kFadeSeconds);
  EXPECT_EQ(runs_, (std::vector<int>{2, 2}));
  EXPECT_FALSE(menu_->list()->IsShown());
  EXPECT_FALSE(menu_->button()->pressed());

  // Twice on the button: open, then closed.
  for (bool open : {true, false}) {
    window_->DispatchMouseButton(0, true, 1, Camera(button.x, button.y), 0);
    Step(0.0);
    window_->DispatchMouseButton(0, false, 1, Camera(button.x, button.y), 0);
    Step(PanelLayer::kFadeSeconds);
    EXPECT_EQ(menu_->list()->IsShown(), open);
    EXPECT_EQ(menu_->button()->pressed(), open);
  }

  // Open, then a press anywhere else closes it.
  menu_->OnButtonClick();
  Step(PanelLayer::kFadeSeconds);
  ASSERT_TRUE(menu_->list()->IsShown());
  window_->DispatchMouseButton(0, true, 1, Camera(50, 500), 0);
  Step(0.0);
  window_->DispatchMouseButton(0, false, 1, Camera(50, 500), 0);
  Step(PanelLayer::kFadeSeconds);
  EXPECT_FALSE(menu_->list()->IsShown());
  EXPECT_FALSE(menu_->button()->pressed());
  EXPECT_EQ(runs_, (std::vector<int>{2, 2}));
}

TEST_F(FilterMenuPanelTest, EmptyAndHugeFiltersStayBounded) {
  // Empty: the click opens an empty list; "0" items with the menu's size.
  menu_->SetFilter(FilterMenuSpec());
  EXPECT_TRUE(menu_->list()->IsShown());
  EXPECT_EQ(SystemProperty(u"sys.filter-menu.items"), "0");
  EXPECT_EQ(SystemProperty(u"sys.filter-menu.width"), "7");
  EXPECT_EQ(SystemProperty(u"sys.filter-menu.height"), "30");
  EXPECT_EQ(menu_->GetSelectedLabel(), u"");

  FilterMenuSpec many;
  many.items.resize(500);
  many.items[499].isDefault = true;
  menu_->SetFilter(many);
  EXPECT_EQ(SystemProperty(u"sys.filter-menu.items"), "500");
  EXPECT_EQ(menu_->list()->item_count(), 500u);
  EXPECT_EQ(menu_->list()->GetSelectedIndex(), 499u);
  EXPECT_EQ(menu_->button()->title(), nullptr);
  // Rows without a label are 8 high.
  EXPECT_EQ(menu_->GetSize().h, 20 + (1 + 500 * 8) + 10);
  Place(100, 100);
  window_->Render();
}

// A channel layout's filter, as the channels library describes it for the
// menu: values after the first ':', titles, tooltips, colours, the default.
TEST_F(FilterMenuPanelTest, AChannelLayoutsFilterFillsTheMenu) {
  const std::string xml =
      "<c:layout xmlns:c='" + Utf16ToUtf8(kCustomUiNamespaceUri) +
      "' version='1'><c:filter>"
      "<c:filterItem filter='sort:recent'><c:text title='Recent' tooltip='Newest first'/>"
      "</c:filterItem>"
      "<c:filterItem filter='sort:top' default=''><c:text title='Top'/>"
      "<c:action layout='http://l.example/top'/></c:filterItem>"
      "</c:filter></c:layout>";
  Layout layout;
  DomDocumentPtr document = DomDocument::ParseXml(xml, u"http://layouts.test/", 0);
  ASSERT_NE(document, nullptr);
  ParseLayout(layout, {u"Sec", u"http://layouts.test/sec"}, document->GetDocumentElement());
  const FilterMenuSpec spec = DescribeFilterMenu(layout.filter, nullptr);
  ASSERT_EQ(spec.items.size(), 2u);
  EXPECT_EQ(spec.items[0].value, u"recent");
  EXPECT_EQ(spec.items[0].tooltip, u"Newest first");
  EXPECT_FALSE(spec.items[0].isDefault);
  EXPECT_TRUE(spec.items[1].isDefault);

  main_->hud().GetUpperNav()->SetFilterMenu(spec);
  EXPECT_EQ(menu_->GetSelectedLabel(), u"Top");
  EXPECT_EQ(menu_->GetSelectedValue(), u"top");
  EXPECT_FALSE(menu_->list()->IsShown());
  EXPECT_EQ(menu_->list()->item(0)->GetTooltip(), u"Newest first");
  EXPECT_EQ(SystemProperty(u"sys.filter-menu.items"), "2");
}

// A layout's filter-menu element hosts the window's menu while it is in the
// window, sized by the node from the published properties.
TEST_F(FilterMenuPanelTest, TheLayoutElementShowsTheMenuWhileInTheWindow) {
  menu_->SetFilter(Filter(3, 1));
  // The node measures what the menu published.
  const vistrama_layout::LayoutSystemProperties published =
      vistrama_layout::ReadLayoutSystemProperties(system_);
  vistrama_layout::LayoutContext context(static_cast<vistrama_layout::RenderContext*>(nullptr));
  context.set_system_properties(published);
  vistrama_layout::FilterMenu node;
  vistrama_layout::LayoutMetrics metrics;
  vistrama_layout::LayoutBounds bounds;
  bounds.maximum.size = {500, 500};
  context.Measure(&node, bounds, metrics);
  EXPECT_EQ(metrics.size, menu_->GetBounds().size);

  VsLayoutLayer* layer = main_->hud().GetUpperNav()->GetLayoutLayer();
  ASSERT_NE(layer->GetWindow(), nullptr);
  menu_->Hide();
  ASSERT_FALSE(menu_->IsShown());
  layer->RenderFilterMenu("filter", TSRect{{10, 0}, metrics.size});
  auto* element = dynamic_cast<VsLayoutFilterMenu*>(layer->FindElement("filter"));
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->GetKind(), VsLayoutElement::kElementFilterMenu);
  EXPECT_EQ(element->GetClassName(), "VsLayoutFilterMenu");
  EXPECT_TRUE(element->IgnoresMouse());
  EXPECT_EQ(menu_->GetParent(), element);
  EXPECT_FALSE(menu_->IsHidden());
  EXPECT_TRUE(menu_->IsShown());
  EXPECT_EQ(menu_->GetFrame().origin, (TSPoint{0, 0}));
  // The same id again keeps the element and the menu.
  layer->RenderFilterMenu("filter", TSRect{{12, 0}, metrics.size});
  EXPECT_EQ(layer->FindElement("filter"), element);
  EXPECT_EQ(menu_->GetParent(), element);

  // Leaving the window gives the menu up.
  layer->RemoveFromParent();
  EXPECT_EQ(menu_->GetParent(), nullptr);
  main_->hud().GetUpperNav()->AddChild(layer);
  EXPECT_EQ(menu_->GetParent(), element);
}

}  // namespace
}  // namespace tesselo
