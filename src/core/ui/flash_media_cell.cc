/*
 * Shows a movie's current frame in a layer and passes the layer's mouse, focus and key input on
 * through SendEvent. The movie has a pixel size of its own, apart from the layer's bounds, so
 * ToMoviePoint and ContainsPoint scale positions from one to the other. Hit testing reads the
 * pixels of frame_, which ties what can be clicked to what is drawn.
 */
#include "core/ui/flash_media_cell.h"

#include <cfloat>
#include <cmath>

#include "core/foundation/thread_check.h"
#include "core/render/bitmap_buffer.h"
#include "core/render/quad.h"
#include "core/render/window.h"
#include "core/render/window_owner.h"
#include "core/ui/interactive_mode_mgr.h"
#include "core/ui/toolkit_owner.h"

namespace tesselo {

namespace {

constexpr int kSecondaryButton = 1;

// The window's interactive mode, through the controller that owns it.
InteractiveModeMgr* ModeOf(Window* window) {
  if (window == nullptr) return nullptr;
  // Gives null when the window belongs to some other kind of owner; PassKey then acts as if
  // interactive mode were off.
  auto* owner = dynamic_cast<ToolkitOwner*>(window->GetOwner());
  return owner != nullptr ? owner->GetInteractiveModeMgr() : nullptr;
}

}  // namespace

FlashMediaCell::FlashMediaCell(const string16& url, int width, int height, bool transparent)
    : url_(url),
      movieWidth_(width > 0 ? width : kDefaultWidth),
      movieHeight_(height > 0 ? height : kDefaultHeight),
      transparent_(transparent),
      focus_(std::make_unique<ControlFocusBehavior>(this)) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The pixels are kept because ContainsPoint reads them back from the bitmap.
  frame_ =
      Bitmap::CreateBlank(TSSize{static_cast<float>(movieWidth_), static_cast<float>(movieHeight_)},
                          Bitmap::kBitmapKeepPixels);
}

FlashMediaCell::~FlashMediaCell() {
  // Cleared first, so that nothing during the teardown can report to the listener.
  listener_ = nullptr;
  focus_.reset();
  frame_.reset();
}

TSSize FlashMediaCell::GetMediaSize() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return TSSize{static_cast<float>(movieWidth_), static_cast<float>(movieHeight_)};
}

void FlashMediaCell::SetLoadState(LoadState state) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The state leaves kLoading once and then stays, so the listener is told at most once, whatever
  // the outcome.
  if (loadState_ != kLoading || state == kLoading) return;
  loadState_ = state;
  if (listener_ != nullptr) listener_->OnMediaCellLoaded(this);
}

TSPoint FlashMediaCell::ToMoviePoint(const TSPoint& window_point) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSPoint local = WindowToLocal(window_point);
  const TSSize size = GetBounds().size;
  // Avoids dividing by zero in a layer without a size. Otherwise a 400 by 300 movie in a 200 by
  // 150 layer maps local 50, 30 to 100, 60; points outside are not clamped.
  if (size.w == 0.0f || size.h == 0.0f) return local;
  return TSPoint{static_cast<float>(static_cast<double>(movieWidth_) * local.x / size.w),
                 static_cast<float>(static_cast<double>(movieHeight_) * local.y / size.h)};
}

bool FlashMediaCell::ContainsPoint(const TSPoint& local) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const TSRect bounds = GetBounds();
  // NaN makes every comparison below false and would pass as inside, so it has to be caught here.
  if (!std::isfinite(local.x) || !std::isfinite(local.y)) return false;
  if (local.x < bounds.origin.x || local.x >= bounds.origin.x + bounds.size.w ||
      local.y < bounds.origin.y || local.y >= bounds.origin.y + bounds.size.h) {
    return false;
  }
  double x = local.x;
  double y = local.y;
  if (bounds.size.w >= FLT_EPSILON && bounds.size.h >= FLT_EPSILON) {
    // Scaling by the width minus one keeps the right edge on the last column: with 400 columns
    // over 200 units, x = 199.9 gives about 398.8, which rounds to 399.
    x = x * (movieWidth_ - 1) / bounds.size.w;
    y = y * (movieHeight_ - 1) / bounds.size.h;
  }
  const double column = std::trunc(x + 0.5);
  const double row = std::trunc(y + 0.5);
  // Checked as doubles, before the casts below, since converting an out-of-range double to an
  // integer is undefined.
  if (column < 0.0 || row < 0.0 || column >= movieWidth_ || row >= movieHeight_) return false;
  if (frame_ == nullptr) return false;
  const BitmapBufferPtr buffer = frame_->GetLevelBuffer(0);
  // The frames come from another process: the buffer may be smaller than
  // the movie, and a point past its own size is no hit.
  if (buffer == nullptr || buffer->pixels() == nullptr || column >= buffer->width() ||
      row >= buffer->height()) {
    return false;
  }
  const uint32_t pixel =
      static_cast<uint32_t>(buffer->row(static_cast<uint32_t>(row))[static_cast<size_t>(column)]);
  // The top byte is the alpha: even a faint pixel is a hit, while a fully clear one is not.
  return (pixel >> 24) != 0;
}

void FlashMediaCell::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (frame_ == nullptr) return;
  window->DrawBitmap(Quad::FromRect(GetBounds()), frame_.get());
}

WindowEvent FlashMediaCell::MakeEvent(int type) {
  WindowEvent event;
  event.type = type;
  return event;
}

bool FlashMediaCell::OnMouseDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SetFocused(true);
  // The secondary button takes the focus and counts as handled, but the movie does not see the
  // press.
  if (event.button != kSecondaryButton) SendEvent(event);
  return true;
}

void FlashMediaCell::OnMouseDrag(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SendEvent(event);
}

void FlashMediaCell::OnMouseMove(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SendEvent(event);
}

void FlashMediaCell::OnMouseUp(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Leaves out the same button as OnMouseDown, so the movie gets no release without its press.
  if (event.button != kSecondaryButton) SendEvent(event);
}

void FlashMediaCell::OnMouseLeave() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  WindowEvent event = MakeEvent(WindowEvent::kMouseMove);
  // The leave is passed on as a move to a place off the movie, so that nothing in it need stay
  // hovered.
  event.location = TSPoint{-1.0f, -1.0f};
  if (Window* window = GetWindow()) event.nativeEvent = window->MakeIdleNativeEvent();
  SendEvent(event);
}

bool FlashMediaCell::AcceptFocus() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  WindowEvent event = MakeEvent(WindowEvent::kFocusGained);
  if (Window* window = GetWindow()) event.nativeEvent = window->MakeFocusNativeEvent();
  SendEvent(event);
  return true;
}

bool FlashMediaCell::ResignFocus() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  WindowEvent event = MakeEvent(WindowEvent::kFocusLost);
  if (Window* window = GetWindow()) event.nativeEvent = window->MakeBlurNativeEvent();
  SendEvent(event);
  return true;
}

// The movie gets each key first, whatever is returned. In interactive mode the cell claims all
// keys; otherwise it returns false for navigation keys, so that they stay available for moving
// around outside the movie.
bool FlashMediaCell::PassKey(const WindowEvent& event) {
  SendEvent(event);
  InteractiveModeMgr* mode = ModeOf(GetWindow());
  if (mode != nullptr && mode->IsInteractive()) return true;
  return !IsNavigationKey(event.character);
}

bool FlashMediaCell::OnKeyDown(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return PassKey(event);
}

bool FlashMediaCell::OnKeyUp(const WindowEvent& event) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return PassKey(event);
}

}  // namespace tesselo
