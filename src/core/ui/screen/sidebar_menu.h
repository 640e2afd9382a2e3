// The column of channels at the left edge of the main screen: a fixed
// "CHANNELS" header, then one header per configured channel, each followed
// by its section. Collapsed it is a strip of icons; it widens while the
// mouse is over it and collapses 0.3 s after the mouse left, unless pinned
// open ("com.vistrama.sidebar.pinned"). Its width is published as
// "sys.sidebar-width".
#ifndef VISTRAMA_CORE_UI_SCREEN_SIDEBAR_MENU_H_
#define VISTRAMA_CORE_UI_SCREEN_SIDEBAR_MENU_H_

#include <cstddef>
#include <memory>
#include <vector>

#include "core/foundation/async_timer.h"
#include "core/foundation/string16.h"
#include "core/render/animated_value.h"
#include "core/render/layer_2d.h"
#include "core/render/ui_part.h"
#include "core/ui/button.h"
#include "core/ui/screen/sidebar_list.h"

namespace tesselo {

class FadeLayer;
class HudLayer;
class Layout;
class SidebarMenuHeader;
class SidebarMenuSection;
class UIController;

// A member of the HUD, which places it, fades it with the toolbars and
// writes the room it may fill before each layout. Window pixels, origin the
// sidebar's top-left corner. Main thread only; the collapse timer calls
// back on the main thread.
class SidebarMenu : public Layer2D {
 public:
  // The pin button at the right end of the "CHANNELS" header.
  class Pin : public Button {
   public:
    Pin(SidebarMenu* menu, bool pinned);
    // Stores the state, shows it and writes the preference; unpinning lets
    // the sidebar collapse.
    void SetPinned(bool pinned);
    // The click: logged, then the other state.
    void Toggle();
    void UpdateImages();
    bool pinned() const { return pinned_; }
    void OnMouseEnter() override { UpdateImages(); }
    void OnMouseLeave() override { UpdateImages(); }

   private:
    SidebarMenu* menu_;
    bool pinned_;
  };

  static constexpr char16 kPinnedKey[] = u"com.vistrama.sidebar.pinned";
  static constexpr float kAnimationSeconds = 0.3f;
  static constexpr double kCollapseSeconds = 0.3;
  static constexpr float kMaxCategoryMenuWidth = 300.0f;
  static constexpr float kCategoryMenuShare = 0.27f;

  // `controller` (not owned) outlives the sidebar.
  explicit SidebarMenu(UIController* controller);
  ~SidebarMenu() override;

  // The HUD's room for the sidebar: beyond maxWidth it overflows, maxHeight
  // is the height below its top.
  void set_max_size(float width, float height) {
    maxWidth_ = width;
    maxHeight_ = height;
  }
  float max_width() const { return maxWidth_; }
  float max_height() const { return maxHeight_; }

  // Takes ownership of the header and makes its section.
  void AddSection(SidebarMenuHeader* header);
  // Only the "CHANNELS" header stays, under the pin.
  void RemoveAllSections();
  // The header of the configured entry `name` becomes current and opens.
  void SelectSection(const string16& name);
  // The layout's list in its entry's section (described by the layout
  // manager); nothing when the entry is not configured.
  void ShowLayoutList(const tesselo::Layout& layout);
  void ShowLayoutList(const SidebarListSpec& list);
  // For configured entry `entry_index` (header entry_index + 1); other
  // indices are ignored.
  void ToggleSection(size_t entry_index);
  void DeselectHeader(size_t entry_index);
  // Every header closed, unhighlighted and emptied; open only when pinned.
  void CollapseAll();
  // 300 without a window, else min(300, floor(0.27 x window width)).
  float GetMaxCategoryMenuWidth() const;
  // 1 when pinned, else how far the sidebar has opened.
  float GetShownFraction() const;

  void Expand();
  void Collapse();
  void SetHeaderExpanded(size_t index, bool expand);
  void StartCollapseTimer();

  bool ClipsChildHits() override { return true; }
  bool ContainsPoint(const TSPoint& local) override;
  void Update(Window* window) override;
  void Layout() override;
  void Draw(Window* window) override;
  void DidMoveToWindow(Window* window) override;

  UIController* controller() const { return controller_; }
  bool IsExpanded() const { return expanded_; }
  size_t header_count() const { return headerCount_; }
  size_t current_index() const { return currentIndex_; }
  SidebarMenuHeader* GetHeader(size_t index) const;
  SidebarMenuSection* GetSection(size_t index) const;
  float GetSectionHeight(size_t index) const;
  bool IsAnimating() const;
  Pin* pin() const { return pin_.get(); }
  AsyncTimer* collapse_timer() const { return collapseTimer_.get(); }
  const AnimatedValue<float>& width_animation() const { return width_; }

 private:
  void AddChannelsHeader();
  // The wall's dimming overlay; looked up until found.
  FadeLayer* FindDimmer();
  HudLayer* GetHud() const;
  void RequestLayout();

  UIController* controller_;
  size_t headerCount_ = 0;
  NinePartImage background_;
  size_t currentIndex_ = 0;
  std::vector<std::unique_ptr<SidebarMenuHeader>> headers_;
  std::vector<std::unique_ptr<SidebarMenuSection>> sections_;
  std::vector<AnimatedValue<float>> sectionHeights_;
  AnimatedValue<float> width_;
  bool firstLayout_ = true;
  float maxWidth_ = 0.0f;
  float maxHeight_ = 0.0f;
  bool expanded_ = true;
  FadeLayer* dimmer_ = nullptr;
  bool hovered_ = true;
  std::unique_ptr<Pin> pin_;
  std::unique_ptr<AsyncTimer> collapseTimer_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_SIDEBAR_MENU_H_
