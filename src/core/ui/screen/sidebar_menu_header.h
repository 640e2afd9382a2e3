// One row of the sidebar: a channel's icon, its title, an optional badge
// and an arrow that turns down while the channel's section is open, over a
// band shown while hovered, pressed or current. The header of the
// favourites channel ("Places") takes content items dropped from the wall.
#ifndef VISTRAMA_CORE_UI_SCREEN_SIDEBAR_MENU_HEADER_H_
#define VISTRAMA_CORE_UI_SCREEN_SIDEBAR_MENU_HEADER_H_

#include <functional>

#include "core/render/animated_value.h"
#include "core/render/bitmap.h"
#include "core/render/layer_2d.h"
#include "core/render/ui_part.h"
#include "core/ui/drag_destination.h"

namespace tesselo {

class ClientConfig_SidebarConfig;
class SidebarMenu;
class SidebarMenuSection;

// Window pixels, origin the header's top-left corner. Made by the sidebar
// controller (or the sidebar, for its fixed first header) and owned by the
// sidebar. Main thread only.
class SidebarMenuHeader : public Layer2D, public DragDestination {
 public:
  // Place in the group of headers.
  enum GroupPosition { kTop = 0, kMiddle = 1, kBottom = 2 };

  static constexpr float kIconSize = 20.0f;
  static constexpr int kTitlePixels = 12;
  static constexpr int kTitleMaxWidth = 200;
  static constexpr int kBadgeMaxWidth = 90;
  static constexpr float kHighlightFadeSeconds = 0.15f;
  static constexpr float kExpandSeconds = 0.3f;
  static constexpr float kBadgeFadeSeconds = 0.3f;

  SidebarMenuHeader();
  ~SidebarMenuHeader() override;

  // From a configured sidebar entry: tooltip, a 20 by 20 icon ("uiparts:"
  // names an atlas part, any other URL is fetched), the plain title, and
  // drops taken when its kind is "Places".
  void Configure(const ClientConfig_SidebarConfig& entry);
  // An empty title keeps the previous title.
  void SetContents(const UIPart& icon, const string16& title, bool bold);
  // Empty text: no badge. A new badge fades in from nothing.
  void SetBadge(const string16& text);
  void SetClickHandler(std::function<void()> on_click) { onClick_ = std::move(on_click); }
  // On shows the band at once (only on an interactive header); off fades it
  // out.
  void SetHighlighted(bool on);
  // Opens or closes the section's arrow over 0.3 s.
  void SetExpanded(bool open);
  bool IsExpanded() const { return expanded_; }
  using Layer2D::SetPosition;
  // kTop, kMiddle or kBottom choose the band; other values are only kept.
  void SetPosition(int position);
  void FinishAnimations();

  // Set by the sidebar.
  void set_section(SidebarMenuSection* section) { section_ = section; }
  void set_menu(SidebarMenu* menu) { menu_ = menu; }
  void set_keep_icon_when_open(bool keep) { keepIconWhenOpen_ = keep; }
  void set_interactive(bool interactive) { interactive_ = interactive; }

  bool highlighted() const { return highlighted_; }
  bool interactive() const { return interactive_; }
  bool accepts_drops() const { return acceptsDrops_; }
  bool drop_hover() const { return dropHover_; }
  int group_position() const { return position_; }
  const UIPart& icon() const { return icon_; }
  const BitmapPtr& title_image() const { return titleImage_; }
  const BitmapPtr& badge_image() const { return badgeImage_; }
  float GetHighlightAlpha() { return highlightAlpha_.GetCurrent(); }
  float GetBadgeAlpha() { return badgeAlpha_.GetCurrent(); }
  float GetExpandProgress() { return expandProgress_.GetCurrent(); }
  // The band's alpha as the next draw uses it.
  float GetBandAlpha();

  TSSize GetSize() override;
  void Update(Window* window) override;
  void Draw(Window* window) override;
  void DrawAfterChildren(Window* window) override;
  bool OnMouseDown(const WindowEvent& event) override;
  void OnMouseDrag(const WindowEvent& event) override;
  void OnMouseUp(const WindowEvent& event) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;

  int OnDragOver(const DragInfo& info) override;
  void OnDragLeave(const DragInfo& info) override;
  int OnDrop(const DragInfo& info) override;

 private:
  // The drag carries a content item this header may take.
  bool Accepts(const DragInfo& info) const;
  bool SectionHasContent() const;
  float GetShownFraction() const;
  void Redraw();

  bool keepIconWhenOpen_ = true;
  bool interactive_ = true;
  UIPart icon_;
  BitmapPtr titleImage_;
  UIPart arrow_;
  int position_ = kMiddle;
  ThreePartImage topBand_;
  ThreePartImage highlightTop_;
  ThreePartImage highlightMiddle_;
  ThreePartImage highlightBottom_;
  ThreePartImage* highlightImage_;
  ThreePartImage badgeBackground_;
  BitmapPtr badgeImage_;
  bool highlighted_ = false;
  bool expanded_ = false;
  bool acceptsDrops_ = false;
  bool dropHover_ = false;
  AnimatedValue<float> highlightAlpha_;
  AnimatedValue<float> expandProgress_;
  AnimatedValue<float> badgeAlpha_;
  SidebarMenuSection* section_ = nullptr;
  SidebarMenu* menu_ = nullptr;
  std::function<void()> onClick_;
  bool clipPushed_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_SIDEBAR_MENU_HEADER_H_
