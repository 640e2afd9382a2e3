// How large images are decoded and thumbnailed: the fit rule, the screen and
// texture limits, and the thumbnail edge.
#ifndef VISTRAMA_CORE_RENDER_IMAGE_SIZE_H_
#define VISTRAMA_CORE_RENDER_IMAGE_SIZE_H_

#include <cstddef>

#include "core/foundation/string16.h"
#include "core/render/geometry.h"

namespace tesselo {

// `size` times one factor: the smaller of box.w / size.w and box.h / size.h
// (the larger with `fill`), never more than `max_scale`.
TSSize ScaleToFit(const TSSize& size, const TSSize& box, bool fill, float max_scale);

// The longest edge a texture may have (default 2048). The window sets it when
// it learns its renderer's limit. Any thread.
void SetMaxTextureSize(size_t size);
size_t GetMaxTextureSize();

// The main screen's size in pixels, each side reduced to the maximum texture
// size (that size on both sides when there is no main screen).
TSSize GetMaxDecodeSize();

// The square thumbnail edge: the preference "com.vistrama.gfx.maxthumbnailsize"
// when it is a number above 1; otherwise ("auto", missing, unparsable) 128 on
// a main screen at most 768 pixels high or with known physical memory below
// 1 GB or known graphics memory below 64 MB, else 256. Main thread.
TSSize GetMaxThumbnailSize();

// Reads one text preference: true with the value when stored or defaulted.
using ImagePreferenceReader = bool (*)(const string16& key, string16* value);
// The reader GetMaxThumbnailSize uses (null: no preference is ever found).
// The host wires the preference store in at start-up; tests set their own.
void SetImagePreferenceReader(ImagePreferenceReader reader);

// True and *out set when the whole text (as UTF-8) is a decimal int; false and
// *out untouched otherwise.
bool StringToInt(const string16& text, int* out);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_IMAGE_SIZE_H_
