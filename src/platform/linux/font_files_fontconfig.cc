#include "platform/linux/font_files_fontconfig.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/foundation/utf.h"

namespace tesselo {

namespace {

// fontconfig's configuration is process-wide; one lock keeps initialisation
// and matching in one thread at a time.
std::mutex& FontconfigLock() {
  static std::mutex lock;
  return lock;
}

// Families asked for the widget fonts: the interface font, and for id 1 a
// font with wide coverage before the serif one.
const char* const kInterfaceFamily = "Lucida Grande";
const char* const kFallbackFamilies[] = {"STFangsong", "Georgia", "AppleGothic"};

// At most this many families found through fontconfig follow the named
// ones: each may open a face the first time a character is missing.
constexpr size_t kMaxCoverageFamilies = 24;

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && lstat(path.c_str(), &st) == 0;
}

// The families of the installed outline faces that fontconfig sorts after
// the sans-serif face, each kept only when it covers characters the ones
// before it lack, in that order.
std::vector<std::string> CoverageFamilies() {
  std::vector<std::string> families;
  std::lock_guard<std::mutex> hold(FontconfigLock());
  if (!FcInit()) return families;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
  if (!pattern) return families;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
  if (sorted) {
    for (int i = 0; i < sorted->nfont && families.size() < kMaxCoverageFamilies; ++i) {
      FcBool outline = FcFalse;
      FcChar8* family = nullptr;
      if (FcPatternGetBool(sorted->fonts[i], FC_OUTLINE, 0, &outline) != FcResultMatch ||
          !outline ||
          FcPatternGetString(sorted->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family) {
        continue;
      }
      const std::string name = reinterpret_cast<const char*>(family);
      if (std::find(families.begin(), families.end(), name) == families.end())
        families.push_back(name);
    }
    FcFontSetDestroy(sorted);
  }
  FcPatternDestroy(pattern);
  return families;
}

}  // namespace

std::string MatchFontFile(const std::string& family, bool bold, bool italic) {
  std::lock_guard<std::mutex> hold(FontconfigLock());
  if (!FcInit()) return std::string();
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return std::string();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string path;
  if (match) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
      path = reinterpret_cast<const char*>(file);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return path;
}

void FontFilesFontconfig::SetSystemFontFile(int font_id, const std::string& path) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (path.empty()) {
    systemFontFiles_.erase(font_id);
  } else {
    systemFontFiles_[font_id] = path;
  }
}

std::string FontFilesFontconfig::GetDefaultFontName() { return "Geneva"; }

void FontFilesFontconfig::GetFallbackFontNames(std::vector<std::string>* names) {
  names->push_back("STKaiti");
  names->push_back("Arial Unicode MS");
  names->push_back("Apple Symbols");
  names->push_back("Zapf Dingbats");
  // Those four are seldom installed here, and fontconfig then gives each the
  // default face; the faces that cover the other scripts and the emoji come
  // after them.
  for (const std::string& family : CoverageFamilies()) {
    if (std::find(names->begin(), names->end(), family) == names->end()) names->push_back(family);
  }
}

void FontFilesFontconfig::GetFontFilePath(const FontSpec& spec, std::string* path,
                                          std::vector<uint8_t>* bytes) {
  std::string file = MatchFontFile(spec.family, spec.bold, spec.italic);
  if (FileExists(file)) *path = file;
}

string16 FontFilesFontconfig::GetSystemFontFile(int font_id) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = systemFontFiles_.find(font_id);
    if (it != systemFontFiles_.end()) return Utf8ToUtf16(it->second);
  }
  if (font_id == 1) {
    for (const char* family : kFallbackFamilies) {
      std::string file = MatchFontFile(family, false, false);
      if (FileExists(file)) return Utf8ToUtf16(file);
    }
  }
  std::string file = MatchFontFile(kInterfaceFamily, false, false);
  return FileExists(file) ? Utf8ToUtf16(file) : string16();
}

}  // namespace tesselo
