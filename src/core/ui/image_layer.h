// A layer that shows one interface part at the part's natural size.
#ifndef VISTRAMA_CORE_UI_IMAGE_LAYER_H_
#define VISTRAMA_CORE_UI_IMAGE_LAYER_H_

#include "core/render/layer_2d.h"
#include "core/render/ui_part.h"

namespace tesselo {

// Takes no mouse input: clicks reach whatever lies beneath. Main thread only.
class ImageLayer : public Layer2D {
 public:
  explicit ImageLayer(const UIPart& part);
  ~ImageLayer() override;

  // Shows `part` (keeping a reference to its bitmap): the bounds become
  // {0, 0, part width, part height} and the window, when attached, is asked
  // to redraw. An empty part gives a 0 by 0 layer.
  void SetImage(const UIPart& part);
  const UIPart& image() const { return part_; }

  bool IgnoresMouse() override;
  // The part's texels onto the bounds (own units) at the opacity the window
  // holds for this layer; nothing without a bitmap.
  void Draw(Window* window) override;

 protected:
  UIPart part_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_IMAGE_LAYER_H_
