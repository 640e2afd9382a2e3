// Font lookup through fontconfig: family names resolve to the installed face
// that fontconfig substitutes for them.
#ifndef VISTRAMA_PLATFORM_LINUX_FONT_FILES_FONTCONFIG_H_
#define VISTRAMA_PLATFORM_LINUX_FONT_FILES_FONTCONFIG_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/render/font_files.h"

namespace tesselo {

// The file fontconfig matches for family with the given weight and slant, ""
// when it matches nothing. Any thread.
std::string MatchFontFile(const std::string& family, bool bold, bool italic);

// Any thread.
class FontFilesFontconfig : public FontFiles {
 public:
  // Makes GetSystemFontFile(font_id) answer `path` instead of asking
  // fontconfig; an empty path removes the override. Set it before the first
  // font of that id is made (fonts keep their file).
  void SetSystemFontFile(int font_id, const std::string& path);

  std::string GetDefaultFontName() override;
  // "STKaiti", "Arial Unicode MS", "Apple Symbols", "Zapf Dingbats", then
  // the installed outline families that fontconfig sorts after sans-serif,
  // each one that adds coverage (other scripts, emoji), at most 24.
  void GetFallbackFontNames(std::vector<std::string>* names) override;
  // Never fills *bytes.
  void GetFontFilePath(const FontSpec& spec, std::string* path,
                       std::vector<uint8_t>* bytes) override;
  string16 GetSystemFontFile(int font_id) override;

 private:
  std::mutex mutex_;
  std::map<int, std::string> systemFontFiles_;  // Guarded by mutex_.
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_FONT_FILES_FONTCONFIG_H_
