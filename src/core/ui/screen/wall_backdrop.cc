/*
 * Draws a shader background behind the wall's cells and, while a held button and enough remaining
 * travel call for it, sends the cells into an off-screen buffer that is then drawn back through a
 * blur shader. DrawBeforeCells must run first in a frame and DrawAfterCells once the cells are
 * drawn; blurPending_ tells the second half whether the first opened the buffer. The background is
 * drawn before the buffer opens, so the blur smears the cells and leaves the background sharp.
 */
#include "core/ui/screen/wall_backdrop.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/preferences.h"
#include "core/render/gpu_effect.h"
#include "core/render/layer_2d.h"
#include "core/render/quad.h"
#include "core/render/render_buffer.h"
#include "core/render/transform3d.h"
#include "core/render/window.h"

namespace tesselo {

namespace {

// The background spans this far around the scroll, wall units.
constexpr float kBackgroundHalfWidth = 20000.0f;
constexpr float kBackgroundHalfHeight = 3500.0f;
// The blur pass smears at most this many pixels' worth of travel.
constexpr float kMaxTravel = 8.0f;

bool BackgroundComesFromElsewhere() {
  string16 value;
  Preferences* preferences = Preferences::Instance();
  // A failed read and an empty value both leave the background to the wall. DrawBackground asks on
  // each draw, so a changed preference takes effect without remaking the effects.
  return preferences->Get(WallBackdrop::kBackgroundKey, &value) && !value.empty();
}

}  // namespace

WallBackdrop::WallBackdrop() = default;
WallBackdrop::~WallBackdrop() = default;

void WallBackdrop::OnLeavingWindow() {
  background_.reset();
  motionBlur_.reset();
  blurBuffer_.reset();
  backgroundLevel_ = 0;
  // Clearing the flag means that a join followed by a leave before any draw makes no effects.
  resourcesPending_ = false;
  blurPending_ = false;
}

void WallBackdrop::MakeEffects(Window* window) {
  resourcesPending_ = false;
  const int level = window->GetEffectsLevel();
  if (level == 3) {
    background_.reset(GpuEffect::Create(window, "WallBg"));
    const TSSize pixels = window->GetViewport().size;
    blurBuffer_.reset(
        window->CreateRenderBuffer(static_cast<int>(pixels.w), static_cast<int>(pixels.h), false));
    // The blur effect is made only when the buffer exists, which is why DrawBeforeCells tests
    // motionBlur_ alone before it uses blurBuffer_.
    if (blurBuffer_ != nullptr) motionBlur_.reset(GpuEffect::Create(window, "WallMotionBlur"));
  } else if (level == 2) {
    background_.reset(GpuEffect::Create(window, "VerticalGradient"));
  }
  backgroundLevel_ = background_ != nullptr ? level : 0;
}

void WallBackdrop::DrawBackground(Window* window, const View& view) {
  if (background_ == nullptr || BackgroundComesFromElsewhere()) return;
  background_->SetParameter("gAlpha", window->GetOpacity());
  if (backgroundLevel_ == 3) {
    background_->SetParameter("gRotateAngle", view.tilt);
    const Transform3D view_inverse = window->GetTopTransform().Inverse().Transposed();
    background_->SetMatrix("gViewInverse", view_inverse.m);
    const Transform3D projected =
        Transform3D::Multiply(window->GetTopTransform(), window->GetProjection()).Transposed();
    background_->SetMatrix("gWorldViewProjection", projected.m);
    window->SetBlendMode(Window::kBlendAlpha);
    background_->BeginPass(0);
    // The rectangle is centred on the scroll, so it travels with the camera: at scroll x 1000 it
    // spans -19000 to 21000.
    window->DrawTexturedRect(
        view.scroll.x - kBackgroundHalfWidth, view.scroll.y - kBackgroundHalfHeight,
        view.scroll.x + kBackgroundHalfWidth, view.scroll.y + kBackgroundHalfHeight);
    background_->EndPass();
    window->SetBlendMode(Window::kBlendPremultiplied);
  } else {
    background_->BeginPass(0);
    window->DrawTexturedRect(-1, -1, 1, 1);
    background_->EndPass();
  }
}

void WallBackdrop::DrawBeforeCells(Window* window, const View& view, Layer2D* fade_layer) {
  if (resourcesPending_) MakeEffects(window);
  if (fade_layer != nullptr) fade_layer->SetBounds(window->GetState().cameraBounds);
  window->FlushTransform();
  DrawBackground(window, view);

  const WindowState& state = window->GetState();
  const float rate = std::min(1.0f, 0.25f * state.dt);
  ApproachValue(&blurStrength_, rate, state.mouseButton[0] ? 1.0f : 0.0f, 0.0001f);
  const float travel = view.pixelsPerUnit > 0.0f
                           ? std::fabs(view.scrollTarget.x - view.scroll.x) / view.pixelsPerUnit
                           : 0.0f;
  // With travel capped at 8, the strength must pass 0.00625 before the product can exceed
  // kBlurSpeed. A short press therefore starts no blur, however far the wall has to go.
  wallSpeed_ = blurStrength_ * std::min(travel, kMaxTravel);
  if (motionBlur_ != nullptr && wallSpeed_ > kBlurSpeed) {
    blurBuffer_->Begin();
    window->Clear(0, 0, 0, 0);
    blurPending_ = true;
  }
}

void WallBackdrop::DrawAfterCells(Window* window) {
  if (!blurPending_) return;
  // The buffer must stop being the render target before it is read as the picture to blur.
  blurBuffer_->End();
  blurPending_ = false;
  const TSSize pixels = window->GetViewport().size;
  motionBlur_->SetParameter("gViewportSize", pixels.w, pixels.h);
  motionBlur_->SetParameter("gWallSpeed", wallSpeed_);
  motionBlur_->BeginPass(0);
  window->DrawRenderBuffer(Quad::FromCorners(-1, -1, 1, 1), blurBuffer_.get());
  motionBlur_->EndPass();
}

}  // namespace tesselo
