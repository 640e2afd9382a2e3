#include "platform/linux/font_files_fontconfig.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/foundation/utf.h"

namespace tesselo {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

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
    EXPECT_TRUE(bytes.empty());
  }
  // A family that is not installed gets the face fontconfig substitutes.
  FontSpec geneva;
  geneva.family = fonts.GetDefaultFontName();
  std::string path;
  fonts.GetFontFilePath(geneva, &path, nullptr);
  EXPECT_TRUE(Exists(path)) << path;
}

TEST(FontFilesFontconfigTest, FallbackNamesInOrder) {
  std::vector<std::string> names{"kept"};
  FontFilesFontconfig().GetFallbackFontNames(&names);
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "STKaiti", "Arial Unicode MS", "Apple Symbols",
                                             "Zapf Dingbats"}));
}

TEST(FontFilesFontconfigTest, SystemFontFilesExistAndCanBeOverridden) {
  FontFilesFontconfig fonts;
  for (int id : {0, 1, 5}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(Exists(Utf16ToUtf8(fonts.GetSystemFontFile(id))));
  }
  fonts.SetSystemFontFile(3, "/opt/fonts/some-font.ttf");
  EXPECT_EQ(Utf16ToUtf8(fonts.GetSystemFontFile(3)), "/opt/fonts/some-font.ttf");
  EXPECT_NE(Utf16ToUtf8(FontFilesFontconfig().GetSystemFontFile(3)), "/opt/fonts/some-font.ttf");
  fonts.SetSystemFontFile(3, "");
  EXPECT_NE(Utf16ToUtf8(fonts.GetSystemFontFile(3)), "/opt/fonts/some-font.ttf");
}

}  // namespace
}  // namespace tesselo
