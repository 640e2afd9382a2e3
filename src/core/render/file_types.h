// Type identifiers of image files, from their names: the hint the engine
// passes to the image decoder.
#ifndef VISTRAMA_CORE_RENDER_FILE_TYPES_H_
#define VISTRAMA_CORE_RENDER_FILE_TYPES_H_

#include <string>

#include "core/foundation/string16.h"

namespace tesselo {

// The type identifier of the lower-cased extension after the last '.'
// ("public.jpeg" for "a.JPG"); "dyn." and the extension for unknown ones;
// empty without an extension. Any thread.
std::string GetUtiForFileName(const string16& file_name);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_FILE_TYPES_H_
