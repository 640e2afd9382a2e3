/*
 * Takes paths apart as plain text, without resolving "." or "..", and answers a few questions
 * about the files they name. GetParentPath builds on GetFileName: it cuts off as many characters
 * as the returned name has, then the separators before it. The image tests look at the extension
 * alone and never open the file; only the volume test and the size text ask the file system.
 */
#include "core/foundation/path_util.h"

#include <charconv>
#include <cstdint>
#include <string_view>

#include "core/foundation/file.h"
#include "core/foundation/file_system.h"

namespace tesselo {
namespace {

// Entries must be lower case and without the dot, since they are compared with lower-cased text.
constexpr std::u16string_view kImageExtensions[] = {
    u"jpg", u"tif", u"tiff", u"jpeg", u"png", u"bmp", u"gif", u"crw", u"cr2", u"nef",
    u"pef", u"dng", u"orw",  u"mrw",  u"orf", u"sr2", u"x3f", u"raf", u"erf", u"jps",
    u"pns", u"srf", u"arw",  u"mef",  u"raw", u"dcr", u"kdc", u"rw2", u"jp2"};

// Both also stand in kImageExtensions, so a stereo image counts as an image too.
constexpr std::u16string_view kStereoExtensions[] = {u"jps", u"pns"};

// The lower-cased text after the last '.'; false when there is no '.'.
bool GetLowerExtension(const string16& path, std::u16string* extension) {
  // The search covers the whole path: "/a.b/c" gives "b/c", which matches no entry.
  const size_t dot = path.rfind(u'.');
  if (dot == string16::npos) return false;
  extension->clear();
  for (size_t i = dot + 1; i < path.size(); ++i) {
    char16_t c = path[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    extension->push_back(c);
  }
  return true;
}

template <size_t N>
bool HasExtensionIn(const string16& path, const std::u16string_view (&list)[N]) {
  std::u16string extension;
  if (!GetLowerExtension(path, &extension)) return false;
  for (const auto& candidate : list) {
    if (extension == candidate) return true;
  }
  return false;
}

size_t LengthWithoutTrailingSlashes(const string16& path, size_t length) {
  while (length > 0 && path[length - 1] == u'/') --length;
  return length;
}

}  // namespace

bool GetFileName(const string16& path, string16* name) {
  if (path.size() < 2) {
    *name = path;
    return true;
  }
  const size_t end = LengthWithoutTrailingSlashes(path, path.size());
  // For "/a/b/" `end` is 4, the slash found is at 2 and the name is "b". For "//" `end` is 0, so
  // the slash found is not before it and the name comes out empty, which becomes "/" below.
  const size_t slash = path.rfind(u'/', end == 0 ? 0 : end - 1);
  const size_t start = (slash == string16::npos || slash >= end) ? 0 : slash + 1;
  *name = path.substr(start, end - start);
  if (name->empty()) *name = u"/";
  return true;
}

bool GetParentPath(const string16& path, string16* parent) {
  if (path.empty()) return false;
  // Trailing separators are dropped first, unless the path is only those.
  size_t length = LengthWithoutTrailingSlashes(path, path.size());
  const string16 trimmed = length == 0 ? path : path.substr(0, length);
  string16 name;
  GetFileName(trimmed, &name);
  // Something must remain besides the name: "a" and "/" stop here, while "//" passes with the name
  // "/" and gives "/".
  if (trimmed.size() < name.size() + 1) return false;
  length = trimmed.size() - name.size();
  length = LengthWithoutTrailingSlashes(trimmed, length);
  // The separators just dropped were the root itself, as for "/a", so one is kept.
  if (length == 0) length = 1;
  *parent = trimmed.substr(0, length);
  return true;
}

void SplitPath(const string16& path, std::vector<string16>* components) {
  components->clear();
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find(u'/', start);
    if (end == string16::npos) end = path.size();
    if (end > start) components->push_back(path.substr(start, end - start));
    // This may step past the end of the path, which simply ends the loop.
    start = end + 1;
  }
}

bool IsMountedVolume(const string16& path) {
  std::vector<string16> volumes;
  if (!ListVolumes(&volumes)) return false;
  for (const string16& volume : volumes) {
    // The comparison is exact, so a trailing '/' on one side only makes it fail.
    if (volume == path) return true;
  }
  return false;
}

string16 FormatFileSize(const string16& path) {
  const int64_t size = File::GetFileSize(path);
  if (size < 0) return string16();
  constexpr double kKiB = 1024.0;
  constexpr double kMiB = 1048576.0;
  // The switch lies at 943718.4 bytes: 943718 gives "922 KB", 943719 gives "0.9 MB".
  const bool in_mib = static_cast<double>(size) >= 0.9 * kMiB;
  const double value = static_cast<double>(size) / (in_mib ? kMiB : kKiB);
  // Three significant digits in general format, independent of the locale.
  char digits[32];
  const auto result =
      std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::general, 3);
  // to_chars writes no terminating null; `result.ptr` marks the end of the digits.
  string16 text(digits, result.ptr);
  text += in_mib ? u" MB" : u" KB";
  return text;
}

bool IsImageFile(const string16& path) { return HasExtensionIn(path, kImageExtensions); }

bool IsStereoImageFile(const string16& path) { return HasExtensionIn(path, kStereoExtensions); }

}  // namespace tesselo
