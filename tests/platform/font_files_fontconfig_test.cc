/*
 * Checks how font requests turn into files on a system with fontconfig. Family names with a bold
 * flag resolve to paths, the fallback list is extended with further families, and numbered system
 * fonts map to files that can be overridden. The expected file names and glyph coverage make the
 * tests depend on the installed fonts: the DejaVu faces, plus others that cover Japanese and
 * emoji. FreeType is used directly to ask a resolved face whether it holds a character.
 */
#include "platform/linux/font_files_fontconfig.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/foundation/utf.h"

namespace tesselo {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is returned.
std::string FileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

TEST(FontFilesFontconfigTest, FamiliesResolveToInstalledFaces) {
  FontFilesFontconfig fonts;
  struct Case {
    const char* family;
    bool bold;
    const char* file;
  } cases[] = {
      {"DejaVu Sans", false, "DejaVuSans.ttf"},
      {"DejaVu Sans", true, "DejaVuSans-Bold.ttf"},
      {"DejaVu Sans Mono", false, "DejaVuSansMono.ttf"},
      {"DejaVu Serif", true, "DejaVuSerif-Bold.ttf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    FontSpec spec;
    spec.family = c.family;
    spec.bold = c.bold;
    std::string path;
    std::vector<uint8_t> bytes;
    fonts.GetFontFilePath(spec, &path, &bytes);
    EXPECT_EQ(FileName(path), c.file);
    // An installed font is handed back as a path; the byte buffer for in-memory font data stays
    // untouched.
    EXPECT_TRUE(bytes.empty());
  }
  // A family that is not installed gets the face fontconfig substitutes.
  FontSpec geneva;
  geneva.family = fonts.GetDefaultFontName();
  std::string path;
  // The byte buffer is optional: null is accepted when the caller wants the path alone.
  fonts.GetFontFilePath(geneva, &path, nullptr);
  EXPECT_TRUE(Exists(path)) << path;
}

// Whether the face fontconfig gives `family` has a glyph for `code_point`.
bool FamilyHasCharacter(const std::string& family, uint32_t code_point) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Face face = nullptr;
  bool has = false;
  if (FT_New_Face(library, MatchFontFile(family, false, false).c_str(), 0, &face) == 0) {
    // FreeType returns glyph index 0 for a character the face does not map. Failing to start the
    // library or open the face also gives false.
    has = FT_Get_Char_Index(face, code_point) != 0;
    FT_Done_Face(face);
  }
  // The face belongs to the library, so it is released first.
  FT_Done_FreeType(library);
  return has;
}

// The four named families first, then the installed ones that cover what
// the faces before them lack: with the test's fonts, the Japanese and the
// emoji that the DejaVu faces do not have.
TEST(FontFilesFontconfigTest, FallbackNamesInOrder) {
  // The entry already in the list shows that names are appended and not replaced.
  std::vector<std::string> names{"kept"};
  FontFilesFontconfig().GetFallbackFontNames(&names);
  // Must be an ASSERT: the iterators at begin() + 5 and found.front() below need more than five
  // names.
  ASSERT_GT(names.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
            (std::vector<std::string>{"kept", "STKaiti", "Arial Unicode MS", "Apple Symbols",
                                      "Zapf Dingbats"}));
  // Five names are skipped: "kept" and the four fixed families. The rest were picked from the
  // installed fonts.
  const std::vector<std::string> found(names.begin() + 5, names.end());
  EXPECT_EQ(found.front(), "DejaVu Sans") << "sans-serif comes first";
  EXPECT_LE(found.size(), 24u);
  for (const std::string& family : found) {
    SCOPED_TRACE(family);
    // Counted over the full list, so a picked family may not repeat one of the first five either.
    EXPECT_EQ(std::count(names.begin(), names.end(), family), 1);
    EXPECT_TRUE(Exists(MatchFontFile(family, false, false)));
  }
  // One family per character is enough; the three characters may be covered by different families.
  for (const uint32_t code_point : {0x5199u /* 写 */, 0x30C6u /* テ */, 0x1F418u /* 🐘 */}) {
    SCOPED_TRACE(code_point);
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [code_point](const std::string& family) {
      return FamilyHasCharacter(family, code_point);
    }));
  }
}

TEST(FontFilesFontconfigTest, SystemFontFilesExistAndCanBeOverridden) {
  FontFilesFontconfig fonts;
  for (int id : {0, 1, 5}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(Exists(Utf16ToUtf8(fonts.GetSystemFontFile(id))));
  }
  // The path is returned as given, without needing to exist. The override belongs to this object:
  // the fresh one below does not see it.
  fonts.SetSystemFontFile(3, "/opt/fonts/some-font.ttf");
  EXPECT_EQ(Utf16ToUtf8(fonts.GetSystemFontFile(3)), "/opt/fonts/some-font.ttf");
  EXPECT_NE(Utf16ToUtf8(FontFilesFontconfig().GetSystemFontFile(3)), "/opt/fonts/some-font.ttf");
  fonts.SetSystemFontFile(3, "");
  EXPECT_NE(Utf16ToUtf8(fonts.GetSystemFontFile(3)), "/opt/fonts/some-font.ttf");
}

}  // namespace
}  // namespace tesselo
