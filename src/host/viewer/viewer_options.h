// The viewer's command line and what it shows:
//
//   vistrama-viewer [--png FILE] [--size WxH] [--full-screen] [--timeout SECONDS]
//                   [--pref KEY=VALUE]... [SOURCE]
//
// SOURCE is an http or https feed URL, or a folder as a path or a file: URL;
// without one the viewer shows its demo folder.
#ifndef VISTRAMA_HOST_VIEWER_VIEWER_OPTIONS_H_
#define VISTRAMA_HOST_VIEWER_VIEWER_OPTIONS_H_

#include <string>
#include <vector>

#include "core/foundation/string16.h"

namespace tesselo {

// The exit codes of the viewer.
enum ViewerExit : int {
  kViewerDone = 0,
  // The source cannot be shown: a missing or unreadable folder, another
  // scheme, a feed that settles with no items.
  kViewerSourceFailed = 1,
  kViewerUsage = 2,
  // The engine, the window or the picture failed.
  kViewerEngineFailed = 3,
  // The timeout passed before the wall settled (the picture is still written).
  kViewerTimedOut = 4,
};

// One "--pref KEY=VALUE": a preference stored before the window opens.
struct ViewerPreference {
  std::string key;    // "com.vistrama." and more: letters, digits, '.', '_', '-'
  std::string value;  // UTF-8, may be empty
};

struct ViewerOptions {
  std::string png;  // Empty: none asked for.
  int width = 1280;
  int height = 800;
  bool size_given = false;
  bool full_screen = false;
  double timeout_seconds = 60;
  std::vector<ViewerPreference> prefs;  // In command-line order.
  std::string source;                   // Empty: the demo folder.
  bool help = false;
};

// The largest window or picture side the viewer makes, in pixels.
inline constexpr int kViewerMaxSide = 16384;

// The usage text, ending in a line feed.
const char* ViewerUsage();

// Reads argv[1..argc). False with `error` (one line, no program name) for an
// unknown option, a missing or bad value, or a second source.
bool ParseViewerOptions(int argc, const char* const* argv, ViewerOptions* options,
                        std::string* error);

// Reads "KEY=VALUE" of --pref. False with `error` (one line) when there is
// no '=', the key is not under com.vistrama or the value is not UTF-8.
bool ParseViewerPreference(const std::string& text, ViewerPreference* preference,
                           std::string* error);

// Reads "WxH" with both sides in [1, kViewerMaxSide].
bool ParseViewerSize(const std::string& text, int* width, int* height);

// What the viewer opens for a source.
struct ViewerSource {
  // The feed query handed to the feed controller ("cs=11&url=…" or
  // "cs=21&url=file://…").
  string16 feed_spec;
  // The folder shown, for a folder source; empty for a feed URL.
  std::string folder;
};

// Resolves `source` (empty: `demo_folder`). A folder must exist, be a folder
// and be readable; it is made absolute. False with `error` (one line) when
// it cannot be shown.
bool ResolveViewerSource(const std::string& source, const std::string& demo_folder,
                         ViewerSource* resolved, std::string* error);

// The window's title: the feed's title (white space trimmed) when it has one,
// else the feed's URL for a feed source, else the folder's name.
string16 ViewerWindowTitle(const string16& feed_title, const std::string& source_url,
                           const ViewerSource& source);

}  // namespace tesselo

#endif  // VISTRAMA_HOST_VIEWER_VIEWER_OPTIONS_H_
