/*
 * Places, draws and times a single shared tooltip bubble. A hover change stamps the layer with a
 * start time; the per-frame update compares that stamp with the frame time and calls Show once the
 * rest is long enough. Show sets the text, which measures the bubble, then positions its art in
 * window pixels and starts the fade. The text bitmap is built only at the next draw. A start time
 * of 0 means that no rest is being counted, and the code relies on this throughout.
 */
#include "core/ui/tooltip_mgr.h"

#include <cmath>

#include "core/foundation/thread_check.h"
#include "core/render/ft_font.h"
#include "core/render/quad.h"
#include "core/render/text_drawing.h"
#include "core/render/window.h"
#include "core/ui/toolkit_owner.h"

namespace tesselo {

namespace {
constexpr int kFontSize = 10;
constexpr float kCapLength = 16.0f;
// Text is measured within this area: long texts wrap rather than run off.
constexpr float kMeasureArea = 1000.0f;
constexpr float kTinySize = 1.1920929e-7f;
// The text sits at x 3; the art reaches 12 beyond it on each side.
constexpr float kTextX = 3.0f;
constexpr float kTextY = 2.0f;
constexpr float kArtLeft = -9.0f;
constexpr float kArtExtraWidth = 24.0f;
// Bitmap::CreateBlank and FtFont::DrawString flags of the rendered text.
constexpr uint32_t kBlankFlags = 2;
constexpr int kDrawFlags = 4;
}  // namespace

Tooltip::Tooltip() : font_(FtFont::Get(0, kFontSize, 0, kFtEncodingUnicode)) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SetHidden(true);
}

Tooltip::~Tooltip() = default;

void Tooltip::SetText(const string16& text) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  text_ = text;
  Layout();
}

void Tooltip::Conceal() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (IsHidden()) return;
  SetHidden(true);
  fade_.duration = 0.0f;
  if (GetWindow() != nullptr) GetWindow()->SetNeedsRedraw();
}

void Tooltip::BeginShow(bool animate) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (animate) {
    // Puts the animated value at rest at 0 before the new target is set, so that nothing of an
    // earlier fade carries over.
    SetOpacity(0.0f);
    fade_.to = 0.0f;
    fade_.duration = 0.0f;
    fade_.SetTarget(1.0f, true, kFadeSeconds);
  } else {
    fade_.to = 1.0f;
    fade_.duration = 0.0f;
    SetOpacity(1.0f);
  }
  SetHidden(false);
}

// If the bubble could be hit, it would replace the layer under the mouse, and the resulting hover
// change would hide it.
Layer* Tooltip::HitTest(const TSPoint&, const Transform3D&) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return nullptr;
}

void Tooltip::Update(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!fade_.IsRunning()) return;
  SetOpacity(fade_.GetCurrent());
  window->SetNeedsRedraw();
}

void Tooltip::Layout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (text_.empty()) return;
  const char16* begin = text_.data();
  textSize_ = MeasureTextInRect(font_, begin, begin + text_.size(),
                                TSRect{{0.0f, 0.0f}, {kMeasureArea, kMeasureArea}}, 0);
  SetBounds(TSRect{{0.0f, 0.0f}, textSize_});
  // The art and the bitmap depend on the text size, so both are dropped here and Draw builds them
  // again.
  background_.reset();
  textBitmap_ = nullptr;
  if (GetWindow() != nullptr) GetWindow()->SetNeedsRedraw();
}

TSRect Tooltip::GetArtRect() const {
  if (text_.empty()) return TSRect{};
  // Show asks for this right after SetText, before any draw has made the background, hence the
  // fallback to the part's own height. The art is centred on the text vertically: art 30 high
  // around text 14 high starts at 2 - 8 = -6.
  const float art_height = background_ ? background_->minHeight : UIPart("tt.back").size.h;
  return TSRect{{kArtLeft, std::floor(kTextY - (art_height - textSize_.h) * 0.5f)},
                {GetBounds().size.w + kArtExtraWidth, art_height}};
}

void Tooltip::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!background_ && textSize_.w >= kTinySize && textSize_.h >= kTinySize) {
    background_.emplace(UIPart("tt.back"), false, kCapLength);
    textBitmap_ = Bitmap::CreateBlank(textSize_, kBlankFlags);
    const TSColor white{1.0f, 1.0f, 1.0f, 1.0f};
    FtFont::DrawString(font_, text_, textBitmap_.get(), TSRect{{0.0f, 0.0f}, textSize_}, &white,
                       kDrawFlags);
  }
  // The background and the bitmap are made and dropped together, so this check also guards the
  // dereference of the background below.
  if (textBitmap_ == nullptr) return;
  window->DrawThreePartImage(GetArtRect(), *background_);
  window->DrawBitmap(Quad::FromRect(TSRect{{kTextX, kTextY}, textSize_}), textBitmap_.get());
}

TooltipMgr* TooltipMgr::Create(ToolkitOwner* owner) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return new TooltipMgr(owner);
}

TooltipMgr::TooltipMgr(ToolkitOwner* owner) : owner_(owner) {
  owner_->WindowOpenedOrClosed().connect(this, &TooltipMgr::OnControllerChanged);
}

TooltipMgr::~TooltipMgr() = default;

void TooltipMgr::Hide() {
  if (bubble_ != nullptr) bubble_->Conceal();
  showing_ = false;
  current_ = nullptr;
}

void TooltipMgr::OnHoverChanged(Layer* previous, Layer* current, double time) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Moving straight between two tooltip layers skips both the rest and the fade. The start times
  // need no change, since Show clears that of each layer it shows.
  if (showing_ && previous != nullptr && current != nullptr && !previous->GetTooltip().empty() &&
      !current->GetTooltip().empty()) {
    Show(current, false);
    return;
  }
  if (previous != nullptr) {
    Hide();
    previous->SetHoverStartTime(0.0);
  }
  if (current != nullptr) current->SetHoverStartTime(time);
}

void TooltipMgr::Update(const WindowState& state, Layer* layer) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (layer != state.hit || state.active != nullptr || !enabled_) return;
  const double since = layer->GetHoverStartTime();
  // Zero after the bubble was shown, after a press or after the mouse left. Otherwise a layer
  // entered at 10.0 shows at the first frame from 10.7 on.
  if (since == 0.0) return;
  if (state.time - since >= kRestSeconds) Show(layer, true);
}

void TooltipMgr::ForgetLayer(Layer* layer) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  layer->SetHoverStartTime(0.0);
  if (showing_ && current_ == layer) Hide();
}

void TooltipMgr::OnControllerChanged() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The signal comes for opening as well as closing; only a closed window hides the bubble.
  if (owner_->IsWindowOpen()) return;
  Hide();
}

void TooltipMgr::Show(Layer* layer, bool animate) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!enabled_ || !owner_->IsWindowOpen() || bubble_ == nullptr) return;
  auto* layer_2d = dynamic_cast<Layer2D*>(layer);
  if (layer_2d == nullptr) return;
  Window* window = layer->GetWindow();
  if (window == nullptr) return;
  // Must come before GetArtRect, which works from the size measured here.
  bubble_->SetText(layer->GetTooltip());

  // Window pixels from here on. What is placed is the drawn bubble, its art
  // (the text's box lies inside it): its left edge at the mouse unless that
  // would take it past the window's right margin, and above or below the
  // layer, whichever keeps it within the window's top and bottom margins.
  const TSRect& bounds = layer_2d->GetBounds();
  const TSPoint corner = window->CameraToPixel(layer->LocalToWindow(bounds.origin));
  const float mx = window->CameraToPixel(window->GetState().mouseLoc).x;
  const TSRect& frame = window->GetViewport();
  const TSRect art = bubble_->GetArtRect();
  const TSSize tip = art.size;
  const float left = frame.origin.x + kEdgeMargin;
  const float right = frame.origin.x + frame.size.w - kEdgeMargin;
  float x = mx;
  // With a right limit of 789, the mouse at 700 and art 124 wide, 826 is too far, so x becomes
  // 663. The left limit is applied last and wins when the art is too wide for both.
  if (mx + tip.w + kGap > right) x = right - tip.w - kGap;
  if (x < left) x = left;
  const float top = frame.origin.y + kEdgeMargin;
  const float bottom = frame.origin.y + frame.size.h - kEdgeMargin;
  const float above = corner.y - kGap - tip.h;
  const float layer_height = window
                                 ->CameraToPixel(layer->LocalToWindow(
                                     TSPoint{bounds.origin.x, bounds.origin.y + bounds.size.h}))
                                 .y -
                             corner.y;
  const float below = corner.y + layer_height + kGap;
  float y;
  // A layer in the lower part prefers the bubble above it, others below; the opposite side is used
  // when the preferred one does not fit. With a bottom limit of 589, a layer at 400 and art 30
  // high, y is 368.
  if (corner.y >= bottom * 0.5f) {
    y = above <= top ? below : above;
  } else {
    y = below + tip.h >= bottom ? above : below;
  }

  // x and y place the art, but the position is that of the text's box, so the art's offset is
  // taken out: x 663 with an art origin of -9 gives 672.
  TSPoint local = window->PixelToCamera(TSPoint{x - art.origin.x, y - art.origin.y});
  if (Layer* holder = bubble_->GetParent(); holder != nullptr) local = holder->WindowToLocal(local);
  bubble_->SetPosition(TSPoint{std::round(local.x), std::round(local.y)});
  bubble_->BeginShow(animate);
  // Stops Update from calling Show again on the next frame, which would restart the fade.
  layer->SetHoverStartTime(0.0);
  showing_ = true;
  current_ = layer;
}

}  // namespace tesselo
