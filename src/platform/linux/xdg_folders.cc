/*
 * Finds the user's folders by trying sources in order and falling through to the next when one
 * gives no usable path. A base folder comes from its variable, else from a fixed name below the
 * home folder. GetXdgUserFolder builds on both: it reads a bounded piece of the settings file in
 * the config folder, lets FindUserDir search the text, and otherwise appends the fallback name to
 * the home folder. Nothing is cached, and an empty string means "not found" between all these
 * functions.
 */
#include "platform/linux/xdg_folders.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace tesselo {
namespace {

// Bytes past this bound are not read, so an entry further into the file counts as absent.
constexpr size_t kMaxUserDirsBytes = 64 * 1024;

// The size test keeps the root: "/srv/me//" becomes "/srv/me", while "/" stays "/".
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The variable's value when it is an absolute path; empty otherwise.
std::string AbsoluteFromEnvironment(const char* name) {
  const char* value = getenv(name);
  if (!value || value[0] != '/') return std::string();
  return WithoutTrailingSlashes(value);
}

std::string BaseFolder(const char* variable, const char* default_below_home) {
  std::string folder = AbsoluteFromEnvironment(variable);
  if (!folder.empty()) return folder;
  const std::string home = GetHomeFolderPath();
  if (home.empty()) return std::string();
  // A home of "/" is dropped before joining, else the result would be "//.config".
  return (home == "/" ? std::string() : home) + "/" + default_below_home;
}

// The value of `XDG_<key>_DIR="..."` in a user-dirs.dirs text: "$HOME/..." or
// an absolute path, with backslash escapes. Empty when absent or malformed.
std::string FindUserDir(const std::string& text, const std::string& key, const std::string& home) {
  const std::string prefix = "XDG_" + key + "_DIR=\"";
  size_t line_start = 0;
  while (line_start < text.size()) {
    size_t line_end = text.find('\n', line_start);
    if (line_end == std::string::npos) line_end = text.size();
    const std::string line = text.substr(line_start, line_end - line_start);
    line_start = line_end + 1;
    // The prefix must start the line, so indented or commented-out entries never match.
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    std::string value;
    size_t i = prefix.size();
    bool closed = false;
    for (; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        value.push_back(line[++i]);
      } else if (line[i] == '"') {
        closed = true;
        break;
      } else {
        value.push_back(line[i]);
      }
    }
    // An unusable line does not end the search; the first usable one wins.
    if (!closed) continue;
    // "$HOME" must end the value or be followed by '/', so "$HOMEDIR/x" is not expanded. With home
    // "/srv/me", "$HOME/Pics" becomes "/srv/me/Pics".
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
      if (home.empty()) continue;
      value = (home == "/" ? std::string() : home) + value.substr(5);
      if (value.empty()) value = "/";
    }
    if (value.empty() || value[0] != '/') continue;
    return WithoutTrailingSlashes(value);
  }
  return std::string();
}

}  // namespace

std::string GetHomeFolderPath() {
  std::string home = AbsoluteFromEnvironment("HOME");
  if (!home.empty()) return home;
  struct passwd pw;
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  // A zero return alone is not enough: getpwuid_r also returns 0 when there is no entry and then
  // leaves `found` null.
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/') {
    return WithoutTrailingSlashes(found->pw_dir);
  }
  return std::string();
}

std::string GetXdgConfigHome() { return BaseFolder("XDG_CONFIG_HOME", ".config"); }

std::string GetXdgDataHome() { return BaseFolder("XDG_DATA_HOME", ".local/share"); }

std::string GetXdgUserFolder(const std::string& key, const std::string& fallback_name) {
  const std::string home = GetHomeFolderPath();
  const std::string config = GetXdgConfigHome();
  if (!config.empty()) {
    std::ifstream in(config + "/user-dirs.dirs", std::ios::binary);
    std::string text(kMaxUserDirsBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file that cannot be opened gives a count of 0, hence an empty text and the fallback.
    text.resize(static_cast<size_t>(in.gcount()));
    const std::string found = FindUserDir(text, key, home);
    if (!found.empty()) return found;
  }
  if (home.empty()) return std::string();
  return (home == "/" ? std::string() : home) + "/" + fallback_name;
}

}  // namespace tesselo
