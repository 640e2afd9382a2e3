// Which font files the text renderers load: a service of the platform layer
// (InstalledService; fontconfig on Linux). Any thread.
#ifndef VISTRAMA_CORE_RENDER_FONT_FILES_H_
#define VISTRAMA_CORE_RENDER_FONT_FILES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/foundation/installed_service.h"
#include "core/foundation/string16.h"
#include "core/render/font_spec.h"

namespace tesselo {

class FontFiles : public InstalledService<FontFiles> {
 public:
  virtual ~FontFiles() = default;

  // The default family of the layout engine's text.
  virtual std::string GetDefaultFontName() = 0;

  // Appends the families tried, in order, for characters a family lacks.
  virtual void GetFallbackFontNames(std::vector<std::string>* names) = 0;

  // The file of the installed face that best matches the requested family,
  // bold and italic flags. *path is left untouched when no file is found;
  // *bytes (which may be null) is for faces held in memory.
  virtual void GetFontFilePath(const FontSpec& spec, std::string* path,
                               std::vector<uint8_t>* bytes) = 0;

  // The widget fonts' file for a font id (0 the interface font, 1 the
  // fallback font); empty when there is none.
  virtual string16 GetSystemFontFile(int font_id) = 0;

  // Used while none is installed: knows no font (empty names, no files).
  static FontFiles* Fallback();
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_FONT_FILES_H_
