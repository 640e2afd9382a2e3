// What the sidebar's tests share: a host whose layout manager describes
// parsed channel layouts and records category choices, and whose sidebar
// controller builds one header per configured entry and records clicks and
// drops; a made-up atlas of the sidebar's parts; and an open controller on a
// recording window with the stepped clock.
#ifndef VISTRAMA_TESTS_SCREEN_SIDEBAR_TEST_SUPPORT_H_
#define VISTRAMA_TESTS_SCREEN_SIDEBAR_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/channels/layout.h"
#include "core/channels/layout_parser.h"
#include "core/channels/sidebar_list_description.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/utf.h"
#include "core/ui/screen/sidebar_menu.h"
#include "core/ui/screen/sidebar_menu_header.h"
#include "core/ui/screen/sidebar_menu_section.h"
#include "render/test_fonts.h"
#include "screen/recording_screen_fixture.h"
#include "ui/toolkit_fixture.h"

namespace tesselo {
namespace testing_support {

// Configured entries: a name (also the kind) and an icon URL.
struct SidebarEntry {
  std::string name;
  std::string icon;
};

class SidebarHost : public RecordingHost {
 public:
  class Layouts : public LayoutManager {
   public:
    explicit Layouts(SidebarHost* host) : host_(host) {}
    ~Layouts() override { host_->layouts_ = nullptr; }
    SidebarListSpec DescribeSidebarList(const Layout& layout) override {
      // No channels manager here: the buttons get no click actions.
      return tesselo::DescribeSidebarList(layout, nullptr);
    }
    void SelectItem(int index, bool quiet) override {
      host_->selected.push_back(std::to_string(index) + (quiet ? " quiet" : ""));
    }

   private:
    SidebarHost* host_;
  };

  class Sidebar : public SidebarMenuController {
   public:
    Sidebar(SidebarHost* host, UIController* controller) : host_(host), controller_(controller) {}
    void Refresh() override {
      SidebarMenu* menu = controller_->GetSidebarMenu();
      menu->RemoveAllSections();
      for (size_t i = 0; i < host_->entries.size(); ++i) {
        auto* header = new SidebarMenuHeader;
        header->Configure(host_->entries[i]);
        header->SetClickHandler([this, i] { host_->clicks.push_back(i); });
        menu->AddSection(header);
      }
    }
    size_t FindEntryIndex(const string16& key) override {
      for (size_t i = 0; i < host_->entries.size(); ++i) {
        if (EqualsIgnoreCase(Utf8ToUtf16(host_->entries[i].layout_type()), key)) return i;
      }
      return host_->entries.size();
    }
    bool OnContentItemDropped(const DragInfo& info) override {
      ++host_->drops;
      return host_->dropTaken;
    }

   private:
    SidebarHost* host_;
    UIController* controller_;
  };

  LayoutManager* CreateLayoutManager(UIController* controller) override {
    layouts_ = new Layouts(this);
    return layouts_;
  }
  SidebarMenuController* CreateSidebarMenuController(UIController* controller) override {
    return new Sidebar(this, controller);
  }

  void SetEntries(const std::vector<SidebarEntry>& list) {
    entries.clear();
    for (const SidebarEntry& e : list) {
      ClientConfig_SidebarConfig entry;
      entry.set_name(e.name);
      entry.set_layout_type(e.name);
      entry.set_tooltip(e.name + " tooltip");
      entry.set_icon_url(e.icon);
      entries.push_back(entry);
    }
  }

  std::vector<ClientConfig_SidebarConfig> entries;
  std::vector<size_t> clicks;
  std::vector<std::string> selected;
  int drops = 0;
  bool dropTaken = true;
  Layouts* layouts_ = nullptr;
};

// Part sizes the geometry of the tests follows.
constexpr float kBandHeight = 30.0f;
constexpr float kRowHeight = 20.0f;
constexpr float kArrowSize = 12.0f;
constexpr float kPinSize = 16.0f;
constexpr float kCapsuleCap = 8.0f;

// A controller opened on a 1200 by 600 recording window with three entries
// ("Discover", "Places", "Local"), the sidebar built and laid out once.
// The pinned preference is the fixture's.
class SidebarTest : public RecordingScreenTest {
 protected:
  SidebarTest() {
    // Font id 0 is a serif collection with a bold face.
    test_fonts::InstallWidgetFonts();
    for (const char* name :
         {"sidebar.sel.top", "sidebar.sel.mid", "sidebar.sel.bottom", "sidebar.top"}) {
      atlas_.Add(name, {32, kBandHeight});
    }
    atlas_.Add("sidebar.submenu.sel", {16, kRowHeight});
    atlas_.Add("sidebar.arrow.down", {kArrowSize, kArrowSize});
    atlas_.Add("sidebar.capsule.bg", {20, 16});
    atlas_.Add("sidebar.bg", {40, 40});
    atlas_.Add("sidebar.icon.expand", {16, 16});
    for (const char* name : {"sidebar.pin", "sidebar.unpin", "sidebar.pin.hover"}) {
      atlas_.Add(name, {kPinSize, kPinSize});
    }
    atlas_.Add("icon.a", {20, 20});
    atlas_.Add("button.a", {40, 20});
    atlas_.Add("button.b", {30, 24});
    atlas_.Add("icon.left", {12, 12});
    atlas_.Add("icon.right", {14, 14});
    sidebarHost_.SetEntries({{"Discover", "uiparts:icon.a"},
                             {"Places", "uiparts:icon.a"},
                             {"Local", "uiparts:icon.a"}});
  }

  // The stored pinned value before the controller opens; null: absent.
  virtual const char16* Pinned() const { return u"1"; }

  void SetUp() override {
    ASSERT_FALSE(test_fonts::InstallWidgetFonts().empty());
    if (Pinned() != nullptr) {
      SetPreference(SidebarMenu::kPinnedKey, Pinned());
    } else {
      RemovePreference(SidebarMenu::kPinnedKey);
    }
    RecordingScreenTest::SetUp();
    hud_ = &main_->hud();
    sidebar_ = hud_->GetSidebarMenu();
    // The mouse rests on the wall, away from the sidebar.
    MoveTo(800, 300);
  }
  void TearDown() override {
    RecordingScreenTest::TearDown();
    RemovePreference(SidebarMenu::kPinnedKey);
  }

  // The window finds the layer under the mouse after its update pass: the
  // second frame's update sees it.
  void MoveTo(float x, float y) {
    window_->DispatchMouseMove(Camera(x, y), 0);
    Step(0.0);
    Step(0.0);
  }
  // Frames until the sidebar's 0.3 s animations, started by the next
  // layout, have ended.
  void Settle() {
    Step(0.0);
    Step(0.35);
    Step(0.0);
  }
  void Press(float x, float y) { window_->DispatchMouseButton(0, true, 1, Camera(x, y), 0); }
  void Release(float x, float y) { window_->DispatchMouseButton(0, false, 1, Camera(x, y), 0); }
  // A point of a layer in window pixels.
  TSPoint PixelOf(Layer* layer, const TSPoint& local) {
    return window_->CameraToPixel(layer->LocalToWindow(local));
  }
  // Draws a frame; its calls.
  std::vector<RecordingWindow::DrawCall> Draw() {
    window_->calls.clear();
    window_->clip_events.clear();
    window_->Render();
    return window_->calls;
  }

  // The document `body` in a layout root of the custom-UI namespace.
  static Layout ReadLayout(const string16& name, const std::string& body) {
    const std::string xml = "<c:layout xmlns:c='" + Utf16ToUtf8(kCustomUiNamespaceUri) +
                            "' version='1'>" + body + "</c:layout>";
    Layout layout;
    DomDocumentPtr document = DomDocument::ParseXml(xml, u"http://layouts.test/", 0);
    ParseLayout(layout, {name, u"http://layouts.test/" + name},
                document ? document->GetDocumentElement() : nullptr);
    return layout;
  }

  FakeAtlas atlas_;
  SidebarHost sidebarHost_;
  UIControllerHost::ScopedInstall installSidebarHost_{&sidebarHost_};
  HudLayer* hud_ = nullptr;
  SidebarMenu* sidebar_ = nullptr;
};

// Pieces of layout documents.
inline std::string ButtonXml(const std::string& part, const std::string& extra = "") {
  return "<c:button id='" + part + "'><c:resource reg='" + part + "'/>" + extra + "</c:button>";
}
inline std::string OwnButtonsXml(const std::vector<std::string>& parts) {
  std::string xml = "<c:buttons location='sb'>";
  for (const std::string& part : parts) xml += ButtonXml(part);
  return xml + "</c:buttons>";
}
// A row; `count` below 0 gives none; `attributes` go on the item element.
inline std::string ItemXml(const std::string& title, int count = -1,
                           const std::string& attributes = "", const std::string& inner = "") {
  std::string text = "<c:text title='" + title + "'";
  if (count >= 0) text += " count='" + std::to_string(count) + "'";
  return "<c:item id='" + title + "'" + attributes + ">" + text + "/>" + inner + "</c:item>";
}
inline std::string ListXml(const std::string& header, const std::string& groups) {
  std::string xml = "<c:list>";
  if (!header.empty()) xml += "<c:header><c:text title='" + header + "'/></c:header>";
  return xml + groups + "</c:list>";
}

class UnpinnedSidebarTest : public SidebarTest {
 protected:
  const char16* Pinned() const override { return u"0"; }
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SCREEN_SIDEBAR_TEST_SUPPORT_H_
