/*
 * Draws one row of the sidebar, with its icon, title, badge and turning arrow, and handles clicks
 * and drops on it. The setters give new targets to three animated values; Update advances those
 * and asks for redraws while they run, and Draw reads them. The row reports the width it wants
 * through GetSize, and the menu then sets its frame and tells it how far the sidebar has opened.
 * Draw pushes a clip that DrawAfterChildren has to pop, so the two belong together.
 */
#include "core/ui/screen/sidebar_menu_header.h"

#include <cfloat>
#include <cmath>

#include "common/proto/FargroveInterface.pb.h"
#include "core/feeds/content_item.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "core/render/draw_helpers.h"
#include "core/render/ft_font.h"
#include "core/render/text_drawing.h"
#include "core/render/window.h"
#include "core/ui/part_drawing.h"
#include "core/ui/screen/sidebar_menu.h"
#include "core/ui/screen/sidebar_menu_section.h"
#include "core/ui/screen/ui_controller.h"
#include "core/ui/screen/ui_controller_host.h"

namespace tesselo {
namespace {

constexpr TSColor kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kIconLeft = 4.0f;
constexpr float kHoverAlpha = 0.4f;
constexpr float kLineAlpha = 0.1f;
constexpr float kBadgeCapsuleAlpha = 0.17f;
// The arrow's centre lies this far from the right edge (plus its width)
// and from the top.
constexpr float kArrowRight = 4.0f;
constexpr float kArrowCentreY = 15.0f;

BitmapPtr RenderLabel(const string16& text, bool bold, int max_width) {
  if (text.empty()) return nullptr;
  FtFont* font =
      FtFont::Get(0, SidebarMenuHeader::kTitlePixels, bold ? kFtStyleBold : 0, kFtEncodingUnicode);
  return RenderTextLineBitmap(font, text, max_width, &kWhite, 0);
}

}  // namespace

// highlightImage_ points into this object and is set from the start, because GetSize and Draw use
// it without a null test.
SidebarMenuHeader::SidebarMenuHeader()
    : arrow_("sidebar.arrow.down"),
      topBand_(UIPart("sidebar.top"), false, 15.0f),
      highlightTop_(UIPart("sidebar.sel.top"), false, 15.0f),
      highlightMiddle_(UIPart("sidebar.sel.mid"), false, 1.0f),
      highlightBottom_(UIPart("sidebar.sel.bottom"), false, 15.0f),
      highlightImage_(&highlightMiddle_),
      badgeBackground_(UIPart("sidebar.capsule.bg"), false, 8.0f) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

SidebarMenuHeader::~SidebarMenuHeader() = default;

void SidebarMenuHeader::Configure(const ClientConfig_SidebarConfig& entry) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  acceptsDrops_ = entry.layout_type() == "Places";
  SetTooltip(Utf8ToUtf16(entry.tooltip()));
  const UIPart icon = UIPart::Load(Utf8ToUtf16(entry.icon_url()), TSSize{kIconSize, kIconSize});
  SetContents(icon, Utf8ToUtf16(entry.name()), false);
}

void SidebarMenuHeader::SetContents(const UIPart& icon, const string16& title, bool bold) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  icon_ = icon;
  // An empty title keeps the one rendered before, whereas an empty text in SetBadge removes the
  // badge.
  if (!title.empty()) titleImage_ = RenderLabel(title, bold, kTitleMaxWidth);
  SetNeedsLayout();
  Redraw();
}

void SidebarMenuHeader::SetBadge(const string16& text) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  badgeImage_ = RenderLabel(text, false, kBadgeMaxWidth);
  badgeAlpha_.SetTarget(0.0f, false, 0.0f);
  // The parent measures this header through GetSize, which the badge widens when the sidebar is
  // open.
  if (Layer* parent = GetParent()) parent->SetNeedsLayout();
  SetNeedsLayout();
  Redraw();
}

// The highlight comes at once but fades out. highlighted_ is set even for a non-interactive
// header, which shows no band but still runs its click action.
void SidebarMenuHeader::SetHighlighted(bool on) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  highlighted_ = on;
  if (on && interactive_) {
    highlightAlpha_.SetTarget(1.0f, false, 0.0f);
    Redraw();
  } else {
    highlightAlpha_.SetTarget(0.0f, true, kHighlightFadeSeconds);
  }
}

void SidebarMenuHeader::SetExpanded(bool open) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  expanded_ = open;
  expandProgress_.SetTarget(open ? 1.0f : 0.0f, true, kExpandSeconds);
  Redraw();
}

void SidebarMenuHeader::SetPosition(int position) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  position_ = position;
  switch (position) {
    case kTop:
      highlightImage_ = &highlightTop_;
      break;
    case kMiddle:
      highlightImage_ = &highlightMiddle_;
      break;
    case kBottom:
      highlightImage_ = &highlightBottom_;
      break;
    default:
      break;
  }
}

void SidebarMenuHeader::FinishAnimations() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  highlightAlpha_.SetTarget(highlightAlpha_.to, false, 0.0f);
  expandProgress_.SetTarget(expandProgress_.to, false, 0.0f);
  badgeAlpha_.SetTarget(badgeAlpha_.to, false, 0.0f);
}

float SidebarMenuHeader::GetShownFraction() const {
  return menu_ != nullptr ? menu_->GetShownFraction() : 1.0f;
}

bool SidebarMenuHeader::SectionHasContent() const {
  return section_ != nullptr && !section_->IsEmpty();
}

void SidebarMenuHeader::Redraw() {
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

// Uses the menu's open state, not the animated fraction, so the menu gets the final width to
// animate towards. With an icon 24 wide a closed row is 32; a title of 80, a badge of 20 in a
// capsule of minimum 16 and an arrow of 10 add 85, 54 and 25, giving 196.
TSSize SidebarMenuHeader::GetSize() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  float width = 8.0f + icon_.size.w;
  if (menu_ != nullptr && menu_->IsExpanded()) {
    if (titleImage_ != nullptr) width += titleImage_->size().w + 5.0f;
    if (badgeImage_ != nullptr) width += badgeImage_->size().w + badgeBackground_.minWidth + 18.0f;
    width += arrow_.size.w + 15.0f;
  }
  return TSSize{width, highlightImage_->minHeight};
}

void SidebarMenuHeader::Update(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  bool running = false;
  for (AnimatedValue<float>* value : {&highlightAlpha_, &expandProgress_, &badgeAlpha_}) {
    if (!value->IsRunning()) continue;
    value->GetProgress();
    running = true;
  }
  if (running) window->SetNeedsRedraw();
}

// A drop target outranks the mouse, and the mouse outranks a highlight that is still fading.
float SidebarMenuHeader::GetBandAlpha() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (dropHover_) return 1.0f;
  if (interactive_ && !highlighted_ && IsHovered()) return kHoverAlpha;
  return highlightAlpha_.GetCurrent();
}

void SidebarMenuHeader::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSSize size = GetBounds().size;
  const float w = size.w;
  const float h = size.h;
  const TSPoint origin = window->CameraToPixel(LocalToWindow(TSPoint{0.0f, 0.0f}));
  // Cuts off what does not fit while the row is narrower than its contents, as during the opening
  // animation.
  window->PushClipRect(TSRect{{origin.x, origin.y - 2.0f}, {w, h + 1.0f}});
  clipPushed_ = true;
  const TSRect bounds{{0, 0}, size};

  const float a = GetBandAlpha();
  window->SetAlpha(a);
  if (dropHover_ || a > FLT_EPSILON) window->DrawThreePartImage(bounds, *highlightImage_);
  if (position_ == kTop) window->DrawThreePartImage(bounds, topBand_);
  // The line parts a header from what is below it; the last header with an empty section has
  // nothing below and gets none.
  if (expanded_ && (SectionHasContent() || position_ != kBottom)) {
    window->SetAlpha(kLineAlpha);
    window->FillQuad(Quad::FromRect(TSRect{{0.0f, h - 1.0f}, {w, 1.0f}}));
  }

  const float f = GetShownFraction();
  window->SetAlpha(1.0f);
  float x = kIconLeft;
  // Without the icon the title starts at the left margin as soon as the sidebar begins to open.
  if (!keepIconWhenOpen_ && f >= FLT_EPSILON) {
    x = kIconLeft;
  } else {
    DrawUIPartAt(window, TSPoint{kIconLeft, std::round((h - icon_.size.h) / 2.0f)}, icon_);
    x = kIconLeft + icon_.size.w;
  }
  const bool title_drawn = titleImage_ != nullptr && f > FLT_EPSILON;
  if (title_drawn) {
    const float title_y =
        std::round((h - titleImage_->size().h) / 2.0f) + 1.0f - (position_ == kTop ? 1.0f : 0.0f);
    DrawBitmapAt(window, TSPoint{x + 5.0f, title_y}, titleImage_.get());
  }
  if (badgeImage_ != nullptr) {
    // Placed from the right: with w 200, an arrow of 10 and a text of 20, b is 30 and bx is 148.
    const float b = badgeImage_->size().w + 10.0f;
    const float bx = w - 12.0f - arrow_.size.w - b;
    // The badge fades out while the row is too narrow for its capsule. The target changes here
    // rather than in a setter, so Draw itself asks for the next frame.
    badgeAlpha_.SetTarget(w > b ? 1.0f : 0.0f, true, kBadgeFadeSeconds);
    const float v = badgeAlpha_.GetCurrent();
    window->SetAlpha(kBadgeCapsuleAlpha * v);
    window->DrawThreePartImage(TSRect{{bx, 6.0f}, {b, badgeBackground_.minHeight}},
                               badgeBackground_);
    window->SetAlpha(v);
    DrawBitmapAt(window, TSPoint{bx + 5.0f, 7.0f}, badgeImage_.get());
    if (badgeAlpha_.IsRunning()) window->SetNeedsRedraw();
  }
  if (SectionHasContent() && title_drawn) {
    const float e = expandProgress_.GetCurrent();
    Transform3D m = window->GetTopTransform();
    // The origin moves to the arrow's centre so that it turns in place: -90 degrees when closed,
    // -45 halfway, 0 when open.
    m.Translate(w - arrow_.size.w - kArrowRight, kArrowCentreY, 0.0f);
    m.Rotate((1.0f - e) * -90.0f * kPiFloat / 180.0f, 0.0f, 0.0f, 1.0f);
    window->PushTransform(m);
    // Both factors count, so the arrow shows only with the band: half open and hovered gives 0.5 x
    // 0.4 = 0.2.
    window->SetAlpha(f * a);
    DrawUIPartAt(window,
                 TSPoint{-std::floor(arrow_.size.w / 2.0f), -std::floor(arrow_.size.h / 2.0f)},
                 arrow_);
    window->PopTransform();
  }
  window->SetAlpha(1.0f);
}

void SidebarMenuHeader::DrawAfterChildren(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!clipPushed_) return;
  window->PopClipRect();
  clipPushed_ = false;
}

bool SidebarMenuHeader::OnMouseDown(const WindowEvent&) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SetHighlighted(true);
  return true;
}

void SidebarMenuHeader::OnMouseDrag(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // While open the header keeps its highlight wherever the mouse goes; while closed, leaving it
  // drops the highlight and OnMouseUp then does nothing.
  if (expanded_) return;
  SetHighlighted(Layer2D::ContainsPoint(WindowToLocal(event.location)));
}

void SidebarMenuHeader::OnMouseUp(const WindowEvent&) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!highlighted_) return;
  if (onClick_) {
    // A copy: the action may rebuild the sidebar and delete this header.
    const std::function<void()> on_click = onClick_;
    on_click();
  } else {
    SetHighlighted(false);
  }
}

void SidebarMenuHeader::OnMouseEnter() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Redraw();
}

void SidebarMenuHeader::OnMouseLeave() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Redraw();
}

// Needs both a Places entry and an item that can be a favorite; a drag without an item is refused.
bool SidebarMenuHeader::Accepts(const DragInfo& info) const {
  if (!acceptsDrops_) return false;
  const ContentItemPtr item = info.GetContentItem();
  return item != nullptr && item->canFavorite_;
}

int SidebarMenuHeader::OnDragOver(const DragInfo& info) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!Accepts(info)) return 0;
  if (!dropHover_) Redraw();
  dropHover_ = true;
  return 3;
}

void SidebarMenuHeader::OnDragLeave(const DragInfo&) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  dropHover_ = false;
  Redraw();
}

int SidebarMenuHeader::OnDrop(const DragInfo& info) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Cleared before any return, so the drop band goes even when the item is refused.
  dropHover_ = false;
  Redraw();
  if (!Accepts(info) || menu_ == nullptr) return 0;
  UIController* controller = menu_->controller();
  SidebarMenuController* sidebar =
      controller != nullptr ? controller->GetSidebarMenuController() : nullptr;
  if (sidebar == nullptr) return 0;
  return sidebar->OnContentItemDropped(info) ? 1 : 0;
}

}  // namespace tesselo
