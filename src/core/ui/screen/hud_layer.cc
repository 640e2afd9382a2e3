// Toolbars.
//
// States: shown (fraction 1), hidden (fraction 0) and sliding between them
// over 0.5 s; each with or without the lock. Without the lock, mouse
// activity and every display change show them, and the detail view hides
// them after 2.5 s without activity unless the pointer rests on a toolbar.
// With the lock only another locked request changes them.
//
// Invariants: the cursor is hidden only while the toolbars are hidden
// without the lock; "sys.toolbars-visible" is "false" exactly while they are
// hidden (or hiding).
#include "core/ui/screen/hud_layer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/foundation/engine_globals.h"
#include "core/foundation/post_reply.h"
#include "core/foundation/thread_check.h"
#include "core/render/window.h"
#include "core/ui/screen/content_layer.h"
#include "core/ui/screen/main_layer.h"
#include "core/ui/screen/ui_controller.h"

namespace tesselo {

namespace {

// A layout wall rectangle with a side smaller than this counts as not set.
constexpr float kEpsilon = std::numeric_limits<float>::epsilon();
// Pixels between the sidebar and the upper toolbar, the search box and the
// lower toolbar.
constexpr float kSidebarGap = 8.0f;
constexpr float kSidebarRoomGap = 10.0f;
// The wall's margin: this share of the free height, within these limits.
constexpr float kMarginShare = 0.025f;
// The limits take over below 160 and above 1800 pixels of free height: 100 would give 2.5 and
// becomes 4, 2400 would give 60 and becomes 45.
constexpr float kMinMargin = 4.0f;
constexpr float kMaxMargin = 45.0f;
// A layout's wall area is used only when the overlap is larger than this on
// both sides.
constexpr float kMinLayoutOverlap = 300.0f;

void SetToolbarsVisible(bool visible, PropertyGroup::ChangeMode mode) {
  if (PropertyGroup* system = EngineGlobals::Instance()->systemProperties.get()) {
    system->Set(u"sys.toolbars-visible", visible ? u"true" : u"false", mode);
  }
}

}  // namespace

HudLayer::HudLayer(UIController* controller)
    : uiController_(controller),
      sidebar_(controller),
      upperNav_(controller),
      lowerNav_(controller),
      panels_(controller, controller->GetFocusMgr()),
      statusPanel_(controller),
      aboutPanel_(controller),
      focus_(controller->GetFocusMgr(), this) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Starts in the shown state without a slide.
  toolbarAnimation_.SetTarget(1.0f, false, 0.0f);
  AddChild(&lowerNav_);
  AddChild(&sidebar_);
  AddChild(&upperNav_);
  AddChild(&layoutButton_);
  AddChild(&statusPanel_);
  AddChild(&panels_);
  AddChild(&aboutPanel_);
  AddChild(&tooltip_);
  layoutButton_.SetHidden(true);
  panels_.Initialize();
  // The anchor is the panel's middle, so the position set in Layout is where its centre goes.
  statusPanel_.SetAnchorPoint(TSPoint{0.5f, 0.5f});
  // The main layer is looked up when the posted task runs, not during construction. The task holds
  // a weak pointer because this layer may be destroyed first; if there is no main layer by then,
  // the signal stays unconnected.
  PostToMain(weakFactory_.GetWeakPtr(), [](HudLayer& self) {
    if (MainLayer* main = self.uiController_->GetMainLayer()) {
      main->content().displayChanged.connect(&self, &HudLayer::OnDisplayChanged);
    }
  });
  if (TooltipMgr* tooltips = uiController_->GetTooltipMgr()) tooltips->SetBubble(&tooltip_);
  SetToolbarsVisible(true, PropertyGroup::kChangeInitialize);
}

HudLayer::~HudLayer() {
  // The manager was given the address of a member, so it has to let go before that member is
  // destroyed.
  if (TooltipMgr* tooltips = uiController_->GetTooltipMgr()) tooltips->SetBubble(nullptr);
}

// Changes the state at once and leaves the movement to Update, which follows the animation started
// here. A locked request sets the lock to `hidden`, so a locked hide takes the lock and a locked
// show releases it. An unlocked request is dropped while the lock is held.
void HudLayer::SetToolbarsHidden(bool hidden, bool lock) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (lock) {
    toolbarsLocked_ = hidden;
  } else if (toolbarsLocked_) {
    return;
  }
  // ShowToolbars comes here on every frame with mouse activity; without this return each call
  // would start the slide again.
  if (toolbarsHidden_ == hidden) return;
  toolbarsHidden_ = hidden;
  toolbarAnimation_.SetTarget(hidden ? 0.0f : 1.0f, true, kSlideSeconds);
  SetNeedsLayout();
  // Has to follow the change of toolbarsHidden_, which GetWallRect reads to decide how much room
  // the toolbars take.
  RefreshWallView();
  if (Window* window = GetWindow()) window->SetCursorHidden(hidden && !toolbarsLocked_);
  SetToolbarsVisible(!hidden, PropertyGroup::kChangeInternal);
}

void HudLayer::ShowToolbars() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SetToolbarsHidden(false, false);
  // The auto-hide wait starts again even when the lock made the show request do nothing.
  lastActivityTime_ = Window::GetFrameTime();
}

void HudLayer::RefreshWallView() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (MainLayer* main = uiController_->GetMainLayer())
    main->content().GetWallLayer()->RefreshView();
}

void HudLayer::SetLayoutWallRect(const TSRect& rect) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // An unchanged rectangle does not cost a refresh of the wall.
  if (rect == layoutWallRect_) return;
  layoutWallRect_ = rect;
  RefreshWallView();
}

// Takes the toolbars' room and a margin off the window. In a window of 1200 by 900 with the
// sidebar ending at 200, an upper toolbar of 60 and a lower one of 40, the free height is 800 and
// the margin 20, so the wall starts at (220, 80) and measures 960 by 760.
TSRect HudLayer::GetWallRect(bool use_layout_rect) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  float left = 0.0f;
  float top = 0.0f;
  float bottom = 0.0f;
  // The flag decides, not the slide: the wall gets the whole window as soon as a hide begins.
  if (!toolbarsHidden_) {
    const TSRect sidebar = sidebar_.GetFrame();
    left = sidebar.origin.x + sidebar.size.w;
    top = upperNav_.GetHeight();
    bottom = LowerNavLayer::GetHeight(false);
  }
  const float width = size_.w;
  const float height = size_.h;
  const float margin =
      std::max(std::min((height - bottom - top) * kMarginShare, kMaxMargin), kMinMargin);
  TSRect rect{{left + margin, top + margin},
              {width - margin - (left + margin), height - bottom - margin - (top + margin)}};
  if (use_layout_rect && layoutWallRect_.size.w >= kEpsilon && layoutWallRect_.size.h >= kEpsilon) {
    // The overlap lets a layout narrow the wall area but not extend it under the toolbars. An
    // overlap of 500 by 250 is ignored, since 250 is not above 300.
    const TSRect overlap = IntersectRects(rect, layoutWallRect_);
    if (overlap.size.w > kMinLayoutOverlap && overlap.size.h > kMinLayoutOverlap) rect = overlap;
  }
  // In a window smaller than its toolbars and margins the subtraction goes negative; the result
  // still has sides of at least 1.
  rect.size.w = std::max(rect.size.w, 1.0f);
  rect.size.h = std::max(rect.size.h, 1.0f);
  return rect;
}

bool HudLayer::IsOverToolbar(const TSPoint& mouse) {
  for (Layer2D* bar : {static_cast<Layer2D*>(&upperNav_), static_cast<Layer2D*>(&lowerNav_)}) {
    // The qualified call uses the plain layer test, bypassing any override a toolbar has. The
    // sidebar is not asked, so a pointer resting there does not keep the toolbars shown.
    if (bar->Layer2D::ContainsPoint(bar->WindowToLocal(mouse))) return true;
  }
  return false;
}

void HudLayer::Update(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const WindowState& state = window->GetState();
  const bool pressed = state.mouseButton[0] || state.mouseButton[1] || state.mouseButton[2];
  // Absolute values keep opposite movements from cancelling: deltas of 3 and -3 count as 6, not 0.
  const float movement = std::fabs(state.mouseDelta.x) + std::fabs(state.mouseDelta.y) +
                         std::fabs(state.scrollDelta.x) + std::fabs(state.scrollDelta.y);
  // Runs before the auto-hide test, so activity in this frame renews the time that test reads. A
  // button held still counts as activity too.
  if (pressed || movement > 0.0f) ShowToolbars();
  if (!toolbarsHidden_ && Window::GetFrameTime() - lastActivityTime_ >= kAutoHideSeconds &&
      uiController_->IsDetailShown() && !IsOverToolbar(state.mouseLoc)) {
    SetToolbarsHidden(true, false);
  }
  if (toolbarAnimation_.IsRunning()) {
    const float from = toolbarAnimation_.from;
    const float to = toolbarAnimation_.to;
    // Sliding out from 1 to 0, a progress of 0.25 gives 1 - 0.25 = 0.75.
    shownFraction_ = from + (to - from) * toolbarAnimation_.GetProgress();
    LayoutToolbars();
  }
  // Runs on every update, after any LayoutToolbars call, so the button also follows opacity
  // changes the sidebar gets elsewhere.
  layoutButton_.SetOpacity(sidebar_.GetOpacity());
}

// Places everything that slides from one fraction, using the size_ that Layout stored. The order
// matters: the sidebar reads the upper toolbar's new frame and the layout button the lower
// toolbar's.
void HudLayer::LayoutToolbars() {
  const float f = static_cast<float>(shownFraction_);
  const float width = size_.w;
  const float height = size_.h;
  const float upper_height = upperNav_.GetHeight();
  // At a fraction of 0.25 a toolbar 60 high sits at -45, leaving 15 pixels in view. The lower one
  // mirrors this at the bottom edge.
  upperNav_.SetFrame(TSRect{{0, (f - 1.0f) * upper_height}, {width, upper_height}});
  upperNav_.SetOpacity(f);
  const float lower_height = lowerNav_.current_height();
  lowerNav_.SetFrame(TSRect{{0, height - lower_height * f}, {width, lower_height}});
  lowerNav_.SetOpacity(f);
  // With the navigation buttons hidden the sidebar moves up to 8 pixels from the top; otherwise it
  // stays below the upper toolbar and moves with it, at 60 + 8 = 68 when fully shown.
  const float top = upperNav_.AreNavButtonsHidden()
                        ? kSidebarGap
                        : upperNav_.GetFrame().origin.y + upper_height + kSidebarGap;
  sidebar_.SetPosition(TSPoint{-kSidebarSlide * (1.0f - f), top});
  sidebar_.SetOpacity(f);
  const float search_width = upperNav_.GetSearchLayer()->GetBounds().size.w;
  // The width limit is the room beside a centred search box: a window of 1200 and a box of 300
  // give 450 - 10 = 440. The height limit ends 10 pixels above the lower toolbar's fully shown
  // position.
  sidebar_.set_max_size(std::round((width - search_width) / 2.0f) - kSidebarRoomGap,
                        height - lower_height - top - kSidebarRoomGap);
  const TSRect lower = lowerNav_.GetFrame();
  layoutButton_.SetPosition(
      TSPoint{lower.origin.x, lower.origin.y - layoutButton_.GetBounds().size.h});
  layoutButton_.SetOpacity(f);
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

void HudLayer::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Window* window = GetWindow();
  if (window == nullptr) return;
  // Stored before LayoutToolbars, which works from it, as do GetWallRect and the later slide
  // frames from Update. Without a window the previous size stays.
  size_ = window->GetViewport().size;
  LayoutToolbars();
  statusPanel_.SetPosition(TSPoint{std::round(size_.w * 0.5f), std::round(size_.h * 0.4f)});
  const TSRect whole{{0, 0}, size_};
  panels_.SetFrame(whole);
  aboutPanel_.SetFrame(whole);
  window->SetNeedsRedraw();
}

void ApplyWindowPixelSpace(Window* window, Transform3D& m) {
  if (window == nullptr) return;
  const WindowState& state = window->GetState();
  // Written as a negated comparison so that NaN is turned away along with zero and negative
  // ratios; the division below needs a positive value.
  if (!(state.devicePixelRatio > 0.0f)) return;
  m.Translate(state.cameraBounds.origin.x, state.cameraBounds.origin.y, -1.0f);
  // With a ratio of 2 the scale is 0.5, so 100 window pixels cover 50 camera units.
  const float scale = 1.0f / state.devicePixelRatio;
  m.Scale(scale, scale, 1.0f);
}

void HudLayer::ApplyTransform(Transform3D& m) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ApplyWindowPixelSpace(GetWindow(), m);
}

void HudLayer::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Drawn as this layer's own content, separately from lowerNav_ as a child.
  lowerNav_.DrawBackground(window);
}

}  // namespace tesselo
