// Path and file-name helpers shared by the engine. Paths are string16 with '/'
// as separator. Any thread.
#ifndef VISTRAMA_CORE_FOUNDATION_PATH_UTIL_H_
#define VISTRAMA_CORE_FOUNDATION_PATH_UTIL_H_

#include <vector>

#include "core/foundation/string16.h"

namespace tesselo {


// The last component, trailing '/' ignored: "/a/b/" gives "b", "/" and "//"
// give "/". A path of fewer than two characters is returned whole. Always
// true.
bool GetFileName(const string16& path, string16* name);

// The path without its last component and without trailing '/', but never
// shorter than one character: "/a/b" gives "/a", "/a" gives "/". Trailing '/'
// of `path` are dropped first, so "/a/b/" gives "/a". False, `parent`
// untouched, when nothing is left ("", "a", "/").
bool GetParentPath(const string16& path, string16* parent);

// Every non-empty run between '/' separators, in order; `components` is
// cleared first.
void SplitPath(const string16& path, std::vector<string16>* components);

// True when `path` is exactly one of the folders ListVolumes gives.
bool IsMountedVolume(const string16& path);

// The file's size with three significant digits: below 0.9 MiB in KiB with
// " KB", from there in MiB with " MB" ("0.5 KB", "922 KB", "4.77 MB"). Empty
// when the file cannot be opened.
string16 FormatFileSize(const string16& path);

// Whether the lower-cased text after the last '.' of `path` names an image
// type (common formats, camera raw, stereo, JPEG 2000). False without a '.'.
bool IsImageFile(const string16& path);

// The same for the stereo types jps and pns only.
bool IsStereoImageFile(const string16& path);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_PATH_UTIL_H_
