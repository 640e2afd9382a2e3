/*
 * Builds special font files by copying and patching the bytes of installed fonts, and installs a
 * fixed set of widget fonts for a test. The byte helpers read and write the big-endian numbers of
 * the sfnt format. The widget fonts are written once per process but installed again on each
 * request, because a test listener uninstalls them and drops the cached fonts after every test.
 */
#include "render/test_fonts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/render/ft_font.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace test_fonts {

namespace {

// Each byte goes through uint8_t first, since a signed char of 0x80 or more would spread its sign
// over the higher bits. The caller must make sure that four bytes exist at this position.
uint32_t Be32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3]));
}

uint16_t Be16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) << 8 | static_cast<uint8_t>(s[at + 1]));
}

void PutBe32(std::string* s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A file that cannot be opened gives an empty string, which the callers' size checks then reject.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// The output holds the collection header, then every font's table directory, then the table data.
// For two fonts of 10 tables each, the header takes 12 + 4 * 2 = 20 bytes and the directories 2 *
// (12 + 160) = 344, so the data starts at 364. The out file is opened only after every source has
// passed its checks.
bool WriteCollection(const std::vector<std::string>& sources, const std::string& out) {
  std::vector<std::string> fonts;
  size_t directories = 0;
  for (const std::string& path : sources) {
    fonts.push_back(ReadAll(path));
    const std::string& f = fonts.back();
    // The first test must come first: it guarantees the bytes that Be16 reads for the table count.
    if (f.size() < 12 || f.size() < 12 + 16u * Be16(f, 4)) return false;
    directories += 12 + 16u * Be16(f, 4);
  }
  const size_t header = 12 + 4 * fonts.size();
  std::string file(header + directories, '\0');
  file.replace(0, 4, "ttcf");
  PutBe32(&file, 4, 0x00010000);
  PutBe32(&file, 8, static_cast<uint32_t>(fonts.size()));
  size_t directory = header;
  for (size_t i = 0; i < fonts.size(); ++i) {
    const std::string& f = fonts[i];
    const uint16_t tables = Be16(f, 4);
    PutBe32(&file, 12 + 4 * i, static_cast<uint32_t>(directory));
    file.replace(directory, 12, f, 0, 12);
    for (uint16_t t = 0; t < tables; ++t) {
      const size_t record = 12 + 16u * t;
      const uint32_t offset = Be32(f, record + 8);
      const uint32_t length = Be32(f, record + 12);
      // Compared by subtraction because the sum of two 32-bit values can wrap: 0x10 + 0xFFFFFFF8
      // gives 8, which would pass.
      if (offset > f.size() || length > f.size() - offset) return false;
      file.replace(directory + record, 16, f, record, 16);
      // Table offsets in a collection count from the start of the whole file, so the copied one is
      // replaced by the current end, where the next line appends the table.
      PutBe32(&file, directory + record + 8, static_cast<uint32_t>(file.size()));
      file.append(f, offset, length);
      while (file.size() % 4) file.push_back('\0');
    }
    directory += 12 + 16u * tables;
  }
  std::ofstream o(out, std::ios::binary | std::ios::trunc);
  o.write(file.data(), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(o);
}

bool WriteFlatFont(const std::string& source, const std::string& out) {
  std::string f = ReadAll(source);
  if (f.size() < 12 || f.size() < 12 + 16u * Be16(f, 4)) return false;
  auto zero = [&f](size_t at) {
    if (at + 2 > f.size()) return false;
    f[at] = f[at + 1] = '\0';
    return true;
  };
  // Both stay false unless the table is found and all its fields lie inside the file, so a font
  // that is only partly flattened is never written.
  bool hhea = false, os2 = false;
  for (uint16_t t = 0; t < Be16(f, 4); ++t) {
    const size_t record = 12 + 16u * t;
    const std::string tag = f.substr(record, 4);
    const size_t offset = Be32(f, record + 8);
    if (tag == "hhea") hhea = zero(offset + 4) && zero(offset + 6) && zero(offset + 8);
    if (tag == "OS/2") {
      os2 = zero(offset + 68) && zero(offset + 70) && zero(offset + 72) && zero(offset + 74) &&
            zero(offset + 76);
    }
  }
  if (!hhea || !os2) return false;
  std::ofstream o(out, std::ios::binary | std::ios::trunc);
  o.write(f.data(), static_cast<std::streamsize>(f.size()));
  return static_cast<bool>(o);
}

namespace {

// Widget fonts are made from the files installed when first asked for and
// cached by id and size until exit, so a test would otherwise get the fonts
// an earlier one made (with the widget fonts, or with none), and the widget
// fonts an earlier one installed. After every test they are put back.
class WidgetFontsReset : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo&) override {
    // Font files that a test installed itself are left alone; only the widget set is removed.
    if (FontFiles::Get() == &WidgetFontFiles()) FontFiles::Install(nullptr);
    FtFont::DeleteAll();
  }
};

// Initialised before main runs, so linking this file is enough to add the listener. GoogleTest
// owns the listener from then on.
[[maybe_unused]] const bool kWidgetFontsResetAdded = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new WidgetFontsReset);
  return true;
}();

}  // namespace

FontFilesFontconfig& WidgetFontFiles() {
  static FontFilesFontconfig* const font_files = new FontFilesFontconfig;
  return *font_files;
}

// The install runs on every call, the lambda only on the first. A failure is remembered too: later
// calls return the same empty path without trying again, so callers should check for it.
const std::string& InstallWidgetFonts() {
  FontFiles::Install(&WidgetFontFiles());
  static const std::string path = [] {
    // Removed at exit; the faces keep the file open until then.
    static testing_support::ScopedTempDir dir("vistrama-fonts");
    if (!dir.ok()) return std::string();
    std::string file = dir.File("serif.ttc");
    // The order sets the face index: regular becomes face 0 and bold face 1.
    if (!WriteCollection({DejaVu("DejaVuSerif.ttf"), DejaVu("DejaVuSerif-Bold.ttf")}, file)) {
      return std::string();
    }
    WidgetFontFiles().SetSystemFontFile(0, file);
    WidgetFontFiles().SetSystemFontFile(1, DejaVu("DejaVuSans.ttf"));
    return file;
  }();
  return path;
}

}  // namespace test_fonts
}  // namespace tesselo
