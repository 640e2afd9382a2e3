// The frames every thumbnail cell shares: a soft glow around a highlighted
// cell and a drop shadow under a plain one, nine-part images of the atlas.
#ifndef VISTRAMA_CORE_UI_CELL_FRAMES_H_
#define VISTRAMA_CORE_UI_CELL_FRAMES_H_

#include "core/render/geometry.h"
#include "core/render/ui_part.h"

namespace tesselo {

class Window;

// "cell.glow" with insets 15 and "cell.shadow" with insets 12, 11, 12, 13,
// made on the first call (from any thread) and kept until the atlas lookup
// changes (CachedAtlasImage). Made before the atlas is loaded they stay empty and
// draw nothing.
const NinePartImage& GetCellGlowImage();
const NinePartImage& GetCellShadowImage();

// The glow over the cell rectangle grown by 5 on every side. The caller sets
// the window's colour first. Units of the window's current matrix.
void DrawCellGlow(const NinePartImage& image, Window* window, const TSRect& cell);
// The shadow over (x - 5, y - 4, w + 10, h + 10), which is written back into
// `cell`.
void DrawCellShadow(const NinePartImage& image, Window* window, TSRect* cell);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_CELL_FRAMES_H_
