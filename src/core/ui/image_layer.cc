#include "core/ui/image_layer.h"

#include "core/foundation/thread_check.h"
#include "core/render/quad.h"
#include "core/render/window.h"

namespace tesselo {

ImageLayer::ImageLayer(const UIPart& part) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SetImage(part);
}

ImageLayer::~ImageLayer() = default;

void ImageLayer::SetImage(const UIPart& part) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  part_ = part;
  SetBounds(TSRect{{0.0f, 0.0f}, part_.size});
  if (Window* window = GetWindow()) window->SetNeedsRedraw();
}

bool ImageLayer::IgnoresMouse() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return true;
}

void ImageLayer::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!part_.bitmap) return;
  // The window's opacity already holds this layer's (DrawLayer multiplies it
  // in): full white here draws the part at exactly that opacity.
  window->SetAlpha(1.0f);
  window->DrawBitmap(Quad::FromRect(GetBounds()), part_.bitmap.get(), part_.tex);
}

}  // namespace tesselo
