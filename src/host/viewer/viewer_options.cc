/*
 * Turns the viewer's command line into settings and its source into a query for the feed
 * controller. ParseViewerOptions walks argv once, passes --size and --pref values to their own
 * parsers and keeps the source as plain text. ResolveViewerSource sorts that text into a web feed
 * or a folder, and ResolveFolder checks the folder on disk before filling the result.
 * ViewerWindowTitle relies on that result's folder being empty for a web feed.
 */
#include "host/viewer/viewer_options.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "core/feeds/content_feed.h"
#include "core/feeds/local_file_content_feed.h"
#include "core/foundation/file_url.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/url_escape.h"
#include "core/foundation/utf.h"
#include "core/foundation/utf_lossy.h"

namespace tesselo {

namespace {

// A day: longer waits are a typing slip.
constexpr double kMaxTimeoutSeconds = 86400;

// The number must fill the whole range: from_chars skips no white space, and `at == end` refuses a
// tail such as "800px". `*side` is written before the range check, so 20000 stays there although
// the result is false.
bool ParseSide(const char* begin, const char* end, int* side) {
  if (begin == end) return false;
  const auto [at, error] = std::from_chars(begin, end, *side);
  return error == std::errc() && at == end && *side >= 1 && *side <= kViewerMaxSide;
}

bool ParseTimeout(const std::string& text, double* seconds) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // NaN needs the isfinite test, since both comparisons are false for it. The end pointer must
  // reach the end of the text, so "60s" fails while "1e3" gives 1000.
  if (end != text.c_str() + text.size() || !std::isfinite(value) || value <= 0 ||
      value > kMaxTimeoutSeconds) {
    return false;
  }
  *seconds = value;
  return true;
}

// The preferences the engine reads all begin so.
constexpr char kPreferencePrefix[] = "com.vistrama.";

bool IsPreferenceKeyByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

std::string FeedSpec(int kind, const string16& url) {
  return "cs=" + std::to_string(kind) + "&url=" + Utf16ToUtf8(UrlEscape(url));
}

// `path` is what gets opened and `named` is what the messages quote; they differ for a file: URL.
// `resolved` is written only after the checks have passed.
bool ResolveFolder(const std::string& path, const std::string& named, ViewerSource* resolved,
                   std::string* error) {
  // realpath allocates the buffer with malloc when given null, hence free as the deleter. It also
  // resolves symbolic links and relative parts, so the feed URL does not depend on the working
  // directory.
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
  struct stat st;
  if (real == nullptr || stat(real.get(), &st) != 0) {
    *error = "no such folder: " + named;
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *error = "not a folder: " + named;
    return false;
  }
  // stat succeeds without read permission on the folder itself, so opening it is the test of
  // whether it can be listed.
  DIR* dir = opendir(real.get());
  if (dir == nullptr) {
    *error = "cannot read the folder " + named;
    return false;
  }
  closedir(dir);
  string16 path16;
  // Folder feeds name their folder by a file URL, which holds UTF-8 only.
  if (!ConvertUtf8ToUtf16(real.get(), std::strlen(real.get()), &path16)) {
    *error = "the folder's path is not UTF-8: " + named;
    return false;
  }
  resolved->folder = real.get();
  resolved->feed_spec = Utf8ToUtf16(FeedSpec(kContentSourceLocalFolder, FilePathToUrl(path16)));
  return true;
}

}  // namespace

// The defaults 1280x800 and 60 are repeated by hand from the initializers in ViewerOptions, so
// change both together.
const char* ViewerUsage() {
  return "usage: vistrama-viewer [--png FILE] [--size WxH] [--full-screen] [--timeout SECONDS]\n"
         "                       [--pref KEY=VALUE]... [SOURCE]\n"
         "  SOURCE         an http or https feed URL, or a folder (a path or a file: URL);\n"
         "                 the demo folder when none is given\n"
         "  --png FILE     draw the wall offscreen into FILE (PNG) instead of a window\n"
         "  --size WxH     window or picture size in pixels (default 1280x800)\n"
         "  --full-screen  show the window full screen\n"
         "  --timeout S    picture mode: seconds to wait for the wall to settle (default 60)\n"
         "  --pref KEY=VALUE  store the preference KEY (under com.vistrama) for this run\n"
         "                 and later ones; may be repeated\n";
}

// Splits at the first '=', so the value may hold more of them: "com.vistrama.a=b=c" gives the key
// "com.vistrama.a" and the value "b=c". `preference` is untouched on failure.
bool ParseViewerPreference(const std::string& text, ViewerPreference* preference,
                           std::string* error) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos) {
    *error = "--pref needs KEY=VALUE, not \"" + text + "\"";
    return false;
  }
  std::string key = text.substr(0, equals);
  const size_t prefix = std::strlen(kPreferencePrefix);
  bool good_key = key.size() > prefix && key.compare(0, prefix, kPreferencePrefix) == 0;
  for (const char c : key) good_key = good_key && IsPreferenceKeyByte(c);
  if (!good_key) {
    *error = "--pref: \"" + key + "\" is not a preference under com.vistrama";
    return false;
  }
  std::string value = text.substr(equals + 1);
  // Converted only to check the encoding; the value is stored as its UTF-8 bytes.
  string16 unused;
  if (!ConvertUtf8ToUtf16(value, &unused)) {
    *error = "--pref: the value of " + key + " is not UTF-8";
    return false;
  }
  preference->key = std::move(key);
  preference->value = std::move(value);
  return true;
}

// For "1280x800" the 'x' is at 4, so ParseSide gets bytes 0 to 3 and 5 to 7. A second 'x' lands in
// the height and fails there. `*width` may already be set when the height is refused.
bool ParseViewerSize(const std::string& text, int* width, int* height) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  const char* begin = text.data();
  return ParseSide(begin, begin + x, width) &&
         ParseSide(begin + x + 1, begin + text.size(), height);
}

// Settings not named in argv keep what the caller put in `options`, which may be partly filled
// after a failure. A repeated --pref adds an entry, while other repeated values overwrite. --help
// does not stop the loop, so a later bad argument still fails.
bool ParseViewerOptions(int argc, const char* const* argv, ViewerOptions* options,
                        std::string* error) {
  bool options_ended = false;
  // Tracked apart from `options->source`, as an empty argument is a source too and a second one
  // after it must still be refused.
  bool have_source = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (options_ended || arg.empty() || arg[0] != '-' || arg == "-") {
      if (have_source) {
        *error = "more than one source: " + options->source + " and " + arg;
        return false;
      }
      options->source = arg;
      have_source = true;
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      options->help = true;
      continue;
    }
    if (arg == "--full-screen") {
      options->full_screen = true;
      continue;
    }
    // Options with a value: "--name value" or "--name=value".
    std::string name = arg;
    std::string value;
    bool has_value = false;
    if (const size_t equals = arg.find('='); equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      has_value = true;
    }
    // Checked before a value is fetched, so an unknown last option is not reported as lacking one.
    // The final branch below relies on this check: only --timeout can be left there.
    if (name != "--png" && name != "--size" && name != "--timeout" && name != "--pref") {
      *error = "unknown option " + name;
      return false;
    }
    if (!has_value) {
      if (i + 1 >= argc) {
        *error = name + " needs a value";
        return false;
      }
      value = argv[++i];
    }
    if (name == "--png") {
      if (value.empty()) {
        *error = "--png needs a file name";
        return false;
      }
      options->png = value;
    } else if (name == "--size") {
      if (!ParseViewerSize(value, &options->width, &options->height)) {
        *error = "bad size \"" + value + "\" (WxH, each side 1 to " +
                 std::to_string(kViewerMaxSide) + ")";
        return false;
      }
      options->size_given = true;
    } else if (name == "--pref") {
      ViewerPreference preference;
      if (!ParseViewerPreference(value, &preference, error)) return false;
      options->prefs.push_back(std::move(preference));
    } else if (!ParseTimeout(value, &options->timeout_seconds)) {
      *error = "bad timeout \"" + value + "\" (seconds, more than 0, at most a day)";
      return false;
    }
  }
  return true;
}

bool ResolveViewerSource(const std::string& source, const std::string& demo_folder,
                         ViewerSource* resolved, std::string* error) {
  *resolved = ViewerSource();
  if (source.empty()) return ResolveFolder(demo_folder, demo_folder, resolved, error);
  string16 text;
  if (!ConvertUtf8ToUtf16(source, &text)) {
    // Not UTF-8: it can only be a path, which a folder feed cannot name.
    return ResolveFolder(source, source, resolved, error);
  }
  if (StartsWithIgnoreCase(text, u"http://") || StartsWithIgnoreCase(text, u"https://")) {
    const size_t host = text.find(u"//") + 2;
    if (host >= text.size() || text[host] == u'/') {
      *error = "no host in " + source;
      return false;
    }
    resolved->feed_spec = Utf8ToUtf16(FeedSpec(kContentSourceRss, text));
    return true;
  }
  if (StartsWithIgnoreCase(text, u"file:")) {
    const string16 path = FileUrlToPath(text);
    if (path.empty()) {
      *error = "not a local file URL: " + source;
      return false;
    }
    return ResolveFolder(Utf16ToUtf8(path), source, resolved, error);
  }
  // "javascript:…", "ftp:…": a scheme the viewer does not open, unless a
  // folder of that name is there.
  struct stat st;
  if (UrlSchemeLength(text) > 0 && stat(source.c_str(), &st) != 0) {
    *error = "cannot show " + source + ": only http and https feeds and folders can be shown";
    return false;
  }
  return ResolveFolder(source, source, resolved, error);
}

// The title is trimmed before the test, so one of white space alone falls through to the URL or
// the folder name.
string16 ViewerWindowTitle(const string16& feed_title, const std::string& source_url,
                           const ViewerSource& source) {
  const string16 title = Trim(feed_title);
  if (!title.empty()) return title;
  if (source.folder.empty()) return Utf8ToUtf16Lossy(source_url);
  return GetDisplayName(Utf8ToUtf16Lossy(source.folder));
}

}  // namespace tesselo
