// Font lookup through fontconfig: family names resolve to the installed face
// that fontconfig substitutes for them.
#ifndef VISTRAMA_PLATFORM_LINUX_FONT_FILES_FONTCONFIG_H_
#define VISTRAMA_PLATFORM_LINUX_FONT_FILES_FONTCONFIG_H_

#include <string>

namespace tesselo {

// The file fontconfig matches for family with the given weight and slant, ""
// when it matches nothing. Any thread.
std::string MatchFontFile(const std::string& family, bool bold, bool italic);

// Makes GetSystemFontFile (font_id) answer path instead of asking fontconfig;
// an empty path removes the override. Tests set it before the first font of
// that id is made.
void SetSystemFontFileForTesting(int font_id, const std::string& path);

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_FONT_FILES_FONTCONFIG_H_
