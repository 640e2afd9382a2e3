// The user's folders after the XDG base-directory and user-directory rules.
// Paths are UTF-8, absolute, without trailing '/'; empty when unknown. They
// are read from the environment at each call. Any thread, as long as no
// thread changes the environment meanwhile.
#ifndef VISTRAMA_PLATFORM_LINUX_XDG_FOLDERS_H_
#define VISTRAMA_PLATFORM_LINUX_XDG_FOLDERS_H_

#include <string>

namespace tesselo {

// $HOME when absolute, else the home folder of the user's account entry.
std::string GetHomeFolderPath();

// $XDG_CONFIG_HOME when absolute (relative values are ignored, as the rules
// say), else the home folder + "/.config".
std::string GetXdgConfigHome();

// $XDG_DATA_HOME when absolute, else the home folder + "/.local/share".
std::string GetXdgDataHome();

// The user folder named `key` ("PICTURES", "DESKTOP") in the config home's
// "user-dirs.dirs"; when that file does not name it, the home folder +
// "/" + `fallback_name`.
std::string GetXdgUserFolder(const std::string& key, const std::string& fallback_name);

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_XDG_FOLDERS_H_
