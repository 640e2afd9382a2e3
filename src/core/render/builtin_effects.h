// The older engine build's built-in effect table: the wall's background
// ("WallBg"), its plain gradient ("VerticalGradient"), its motion blur
// ("WallMotionBlur") and the selection glow ("WallSelection"), each with a
// Direct3D, an NVIDIA OpenGL (where it differs) and a plain OpenGL technique,
// in that order of preference.
//
// Parameters (program locals):
//   VerticalGradient  fragment: gAlpha 0
//   WallBg            vertex: gViewInverse 0-3, gWorldViewProjection 4-7,
//                     gRotateAngle 8; fragment: gAlpha 0
//   WallMotionBlur    vertex: gViewportSize 0 (pixels); fragment: gWallSpeed 0
//   WallSelection     vertex: gCenterPoint 0; fragment: gCenterPoint 0,
//                     gAlpha 1
// Positions are taken as they come (clip space) except by "WallBg", which
// projects them with gWorldViewProjection. The blur and the selection sample
// texture unit 0 as a 2D texture.
#ifndef VISTRAMA_CORE_RENDER_BUILTIN_EFFECTS_H_
#define VISTRAMA_CORE_RENDER_BUILTIN_EFFECTS_H_

#include "core/render/gpu_effect.h"

namespace tesselo {

// Stores the four effects in table, each replacing an entry of its name; the
// rest of the table stays. The program texts live for the process. A
// GpuEffectTableFiller; main thread only.
void RegisterBuiltInEffects(GpuEffectTable* table);

// The blur's weights, outermost pair to innermost, and the centre's; they
// add up to 1.
inline constexpr float kMotionBlurWeights[4] = {0.022421524f, 0.040358745f, 0.12331839f,
                                                0.20179372f};
inline constexpr float kMotionBlurCentreWeight = 0.22421524f;

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_BUILTIN_EFFECTS_H_
