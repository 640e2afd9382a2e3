#include "core/foundation/file_system.h"

#include <dirent.h>
#include <errno.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>

#include "core/foundation/path_util.h"
#include "core/foundation/utf.h"

namespace tesselo {
namespace {

bool StatPath(const string16& path, struct stat* st) {
  std::string native;
  return PathToNative(path, &native) && stat(native.c_str(), st) == 0;
}

std::string LowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The login name for the per-user mount roots; empty when unknown.
std::string UserName() {
  struct passwd pw;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &pw, buffer, sizeof(buffer), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return std::string();
}

std::mutex& VolumeRootsMutex() {
  static std::mutex mutex;
  return mutex;
}

// Set by tests; guarded by VolumeRootsMutex.
std::optional<std::vector<string16>>& VolumeRootsForTesting() {
  static std::optional<std::vector<string16>> roots;
  return roots;
}

// `count` letters and digits, each drawn evenly from the 62: bytes of 248
// and above are drawn again, so that no character comes up more often.
bool RandomName(size_t count, std::string* name) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  while (out.size() < count) {
    unsigned char bytes[32];
    const ssize_t n = getrandom(bytes, sizeof(bytes), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t i = 0; i < n && out.size() < count; ++i) {
      if (bytes[i] < 248) out += kAlphabet[bytes[i] % 62];
    }
  }
  *name = std::move(out);
  return true;
}

// $TMPDIR when it is an absolute path (trailing slashes dropped), else /tmp.
std::string TemporaryRoot() {
  const char* env = std::getenv("TMPDIR");
  std::string root = env != nullptr && env[0] == '/' ? env : "/tmp";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root == "/" ? std::string() : root;
}

}  // namespace

bool CreateTemporaryFolder(string16* path) {
  const std::string root = TemporaryRoot();
  // A taken name is drawn again; with 62^12 names a clash is only ever an
  // attack or a bug, so a few rounds settle it.
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string name;
    if (!RandomName(12, &name)) return false;
    const std::string native = root + "/VistramaTemp." + name;
    string16 wide;
    if (!ConvertUtf8ToUtf16(native, &wide)) return false;
    if (mkdir(native.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    // The umask may have taken bits away; the folder is the owner's alone.
    chmod(native.c_str(), 0700);
    *path = std::move(wide);
    return true;
  }
  return false;
}

bool ReadSymbolicLink(const string16& path, string16* target) {
  std::string native;
  if (!PathToNative(path, &native)) return false;
  // readlink cuts a long target silently: the buffer grows until the target
  // fits with room to spare.
  constexpr size_t kMostBytes = size_t{1} << 20;
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = readlink(native.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      break;
    }
    if (buffer.size() >= kMostBytes) return false;
    buffer.resize(buffer.size() * 2);
  }
  string16 wide;
  if (!ConvertUtf8ToUtf16(buffer, &wide)) return false;
  *target = std::move(wide);
  return true;
}

bool PathToNative(const string16& path, std::string* native) {
  if (path.find(u'\0') != string16::npos) return false;
  return tesselo::ConvertUtf16ToUtf8(path, native);
}

bool IsDirectory(const string16& path) {
  struct stat st;
  return StatPath(path, &st) && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const string16& path) {
  struct stat st;
  return StatPath(path, &st) && S_ISREG(st.st_mode);
}

bool CreateDirectories(const string16& path) {
  if (IsDirectory(path)) return true;
  std::vector<string16> components;
  SplitPath(path, &components);
  string16 running;
  for (const string16& component : components) {
    if (component.empty() || component == u"." || component == u"..") return false;
    running += u'/';
    running += component;
    std::string native;
    if (!PathToNative(running, &native)) return false;
    if (mkdir(native.c_str(), 0700) != 0) {
      if (errno != EEXIST || !IsDirectory(running)) return false;
    }
  }
  return true;
}

bool ListVolumesIn(const std::vector<string16>& roots, std::vector<string16>* volumes) {
  for (const string16& root : roots) {
    std::string native_root;
    if (!PathToNative(root, &native_root)) continue;
    DIR* dir = opendir(native_root.c_str());
    if (!dir) continue;
    // (lower-cased name, name) so that the order is case-insensitive and
    // still stable between names that differ only in case.
    std::vector<std::pair<std::string, std::string>> names;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat st;
      const std::string full = native_root + "/" + name;
      if (stat(full.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
      names.emplace_back(LowerAscii(name), name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      string16 name16;
      if (!tesselo::ConvertUtf8ToUtf16(name.second, &name16)) continue;
      volumes->push_back(root + u"/" + name16);
    }
  }
  return true;
}

bool ListVolumes(std::vector<string16>* volumes) {
  {
    std::lock_guard<std::mutex> lock(VolumeRootsMutex());
    if (VolumeRootsForTesting()) return ListVolumesIn(*VolumeRootsForTesting(), volumes);
  }
  std::vector<string16> roots;
  string16 user;
  if (tesselo::ConvertUtf8ToUtf16(UserName(), &user) && !user.empty() &&
      user.find(u'/') == string16::npos) {
    roots.push_back(u"/media/" + user);
    roots.push_back(u"/run/media/" + user);
  }
  roots.push_back(u"/mnt");
  return ListVolumesIn(roots, volumes);
}

void SetVolumeRootsForTesting(const std::vector<string16>& roots) {
  std::lock_guard<std::mutex> lock(VolumeRootsMutex());
  VolumeRootsForTesting() = roots;
}

void ResetVolumeRootsForTesting() {
  std::lock_guard<std::mutex> lock(VolumeRootsMutex());
  VolumeRootsForTesting().reset();
}

bool IsOnNetworkMount(const string16& path) { return IsOnNetworkMountAt(path, u"/net"); }

bool IsOnNetworkMountAt(const string16& path, const string16& mount_folder) {
  struct stat mount_st;
  if (!StatPath(mount_folder, &mount_st) || !S_ISDIR(mount_st.st_mode)) return false;
  // A folder that is no mount point shares its parent's device; comparing
  // with it would take in the whole file system it lies on.
  string16 parent;
  struct stat parent_st;
  if (!GetParentPath(mount_folder, &parent) || !StatPath(parent, &parent_st) ||
      parent_st.st_dev == mount_st.st_dev) {
    return false;
  }
  struct stat st;
  return StatPath(path, &st) && st.st_dev == mount_st.st_dev;
}

}  // namespace tesselo
