#include "platform/linux/font_files_fontconfig.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/foundation/utf.h"
#include "core/render/font_files.h"

namespace tesselo {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string FileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

TEST(FontFilesFontconfigTest, FamiliesResolveToInstalledFaces) {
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
    spec.set_bold(c.bold);
    std::string path;
    std::vector<uint8_t> bytes;
    GetFontFilePath(spec, &path, &bytes);
    EXPECT_EQ(FileName(path), c.file);
    EXPECT_TRUE(bytes.empty());
  }
  // A family that is not installed gets the face fontconfig substitutes.
  FontSpec geneva;
  geneva.family = GetDefaultFontName();
  std::string path;
  GetFontFilePath(geneva, &path, nullptr);
  EXPECT_TRUE(Exists(path)) << path;
}

TEST(FontFilesFontconfigTest, FallbackNamesInOrder) {
  std::vector<std::string> names{"kept"};
  GetFallbackFontNames(&names);
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "STKaiti", "Arial Unicode MS", "Apple Symbols",
                                             "Zapf Dingbats"}));
}

TEST(FontFilesFontconfigTest, SystemFontFilesExistAndCanBeOverridden) {
  for (int id : {0, 1, 5}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(Exists(Utf16ToUtf8(GetSystemFontFile(id))));
  }
  SetSystemFontFileForTesting(3, "/tmp/some-font.ttf");
  EXPECT_EQ(Utf16ToUtf8(GetSystemFontFile(3)), "/tmp/some-font.ttf");
  SetSystemFontFileForTesting(3, "");
  EXPECT_NE(Utf16ToUtf8(GetSystemFontFile(3)), "/tmp/some-font.ttf");
}

}  // namespace
}  // namespace tesselo
