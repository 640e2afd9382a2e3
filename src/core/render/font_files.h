// Which font files the text renderers load: a platform service (fontconfig on
// Linux, in src/platform/linux). Any thread.
#ifndef VISTRAMA_CORE_RENDER_FONT_FILES_H_
#define VISTRAMA_CORE_RENDER_FONT_FILES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/foundation/string16.h"
#include "core/render/font_spec.h"

namespace tesselo {

// The default family of the layout engine's text.
std::string GetDefaultFontName();

// Appends the families tried, in order, for characters a family lacks.
void GetFallbackFontNames(std::vector<std::string>* names);

// The file of the installed face that best matches the requested family, bold and
// italic flags. *path is left untouched when no file is found; *bytes is never
// filled on this platform (it is for faces held in memory).
void GetFontFilePath(const FontSpec& spec, std::string* path, std::vector<uint8_t>* bytes);

// The widget fonts' file for a font id (0 the interface font, 1 the fallback
// font); empty when there is none.
string16 GetSystemFontFile(int font_id);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_FONT_FILES_H_
