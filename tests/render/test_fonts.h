// Font files for the text tests: the installed DejaVu faces, and a two-face
// collection built from them so that a style search inside one file can be
// tested.
#ifndef VISTRAMA_TESTS_RENDER_TEST_FONTS_H_
#define VISTRAMA_TESTS_RENDER_TEST_FONTS_H_

#include <string>
#include <vector>

#include "platform/linux/font_files_fontconfig.h"

namespace tesselo {
namespace test_fonts {

constexpr const char kDejaVuDir[] = "/usr/share/fonts/truetype/dejavu/";

inline std::string DejaVu(const char* file) { return std::string(kDejaVuDir) + file; }

// Writes a TrueType collection holding the given single-face files, in order,
// to out. False when a source cannot be read or is not a plain sfnt.
bool WriteCollection(const std::vector<std::string>& sources, const std::string& out);

// Writes a copy of a single-face font whose vertical metrics (hhea and OS/2
// ascender, descender and line gap) are all zero, so that its lines have no
// height. False when the source cannot be read or lacks either table.
bool WriteFlatFont(const std::string& source, const std::string& out);

// The font files of the text tests: fontconfig, with the widget fonts below.
// Made once, never freed.
FontFilesFontconfig& WidgetFontFiles();

// Installs WidgetFontFiles() as the process's FontFiles for the test: at
// the end of every test of a program that links these helpers they are
// uninstalled again and the widget fonts made so far (FtFont) are deleted.
// Font id 0 is a collection, written once per process, of DejaVu Serif
// (face 0, regular) and DejaVu Serif Bold (face 1); font id 1 is DejaVu Sans,
// a single regular face with a wider character set. Returns the collection's
// path.
const std::string& InstallWidgetFonts();

}  // namespace test_fonts
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_RENDER_TEST_FONTS_H_
