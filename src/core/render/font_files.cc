/*
 * Provides the font service used while none is installed: returned names are empty, and output
 * arguments stay as the caller set them.
 */
#include "core/render/font_files.h"

namespace tesselo {
namespace {

class NoFontFiles : public FontFiles {
 public:
  std::string GetDefaultFontName() override { return std::string(); }
  void GetFallbackFontNames(std::vector<std::string>*) override {}
  void GetFontFilePath(const FontSpec&, std::string*, std::vector<uint8_t>*) override {}
  string16 GetSystemFontFile(int) override { return string16(); }
};

}  // namespace

FontFiles* FontFiles::Fallback() {
  static FontFiles* const none = new NoFontFiles;
  return none;
}

}  // namespace tesselo
