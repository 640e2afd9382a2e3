/*
 * Holds the two frame images that cells share and draws them around a cell's rectangle, the caller
 * passing the image from the getter to the matching draw function.
 */
#include "core/ui/cell_frames.h"

#include <string>

#include "core/render/window.h"

namespace tesselo {

// The holder is allocated once and never deleted, so no destructor runs for it at exit.
const NinePartImage& GetCellGlowImage() {
  static auto* const image = new CachedAtlasImage<NinePartImage>(
      [] { return NinePartImage(UIPart(std::string("cell.glow")), 15, 15, 15, 15); });
  return image->Get();
}

const NinePartImage& GetCellShadowImage() {
  static auto* const image = new CachedAtlasImage<NinePartImage>(
      [] { return NinePartImage(UIPart(std::string("cell.shadow")), 12, 11, 12, 13); });
  return image->Get();
}

void DrawCellGlow(const NinePartImage& image, Window* window, const TSRect& cell) {
  window->DrawNinePartImage(
      TSRect{{cell.origin.x - 5, cell.origin.y - 5}, {cell.size.w + 10, cell.size.h + 10}}, image);
}

// A cell at (100, 100) of 200 by 150 becomes (95, 96) of 210 by 160: 5 more at each side, 4 above
// and 6 below.
void DrawCellShadow(const NinePartImage& image, Window* window, TSRect* cell) {
  *cell = TSRect{{cell->origin.x - 5, cell->origin.y - 4}, {cell->size.w + 10, cell->size.h + 10}};
  window->DrawNinePartImage(*cell, image);
}

}  // namespace tesselo
