/*
 * Answers questions about the locale, the system version and the plug-in from environment
 * variables, uname and files. The answers age differently: the locale and the plug-in setting are
 * looked up at each call, while the system version and the default plug-in path are computed once
 * per process. The plug-in version is also kept, behind a mutex shared by all instances, so a
 * later change of the setting moves FlashPluginPath but not a version already read.
 */
#include "platform/linux/system_facts_linux.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <mutex>

#include "core/foundation/config_settings.h"
#include "core/foundation/utf.h"

namespace tesselo {
namespace {

// The platform reads the identifier into a buffer of this many bytes.
constexpr size_t kMaxLocaleIdentifierBytes = 256;

// A version is kept in a buffer of 64 bytes, its terminator included.
constexpr size_t kMaxFlashVersionBytes = 63;

// The version, read once per process.
struct FlashVersionCache {
  std::mutex mutex;
  bool read = false;  // Guarded by mutex.
  std::string text;   // Guarded by mutex.
};

// Never freed, so the mutex and text stay usable for threads still running while statics are
// destroyed.
FlashVersionCache& TheFlashVersionCache() {
  static FlashVersionCache* const cache = new FlashVersionCache();
  return *cache;
}

// The folder of the object holding this function.
std::string FolderOfThisCode() {
  Dl_info info;
  if (dladdr(reinterpret_cast<const void*>(&FolderOfThisCode), &info) == 0 ||
      info.dli_fname == nullptr)
    return std::string();
  std::string file = info.dli_fname;
  // The program itself may be named as it was started, relative to a folder
  // left since.
  if (file.empty() || file[0] != '/') {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) return std::string();
    file.assign(self, static_cast<size_t>(length));
  }
  // A file directly under the root gives an empty folder, which still makes a correct path once
  // "/" and a file name are appended.
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

}  // namespace

string16 LocaleIdentifierFromPosixName(const std::string& name) {
  if (name.empty() || name.size() >= kMaxLocaleIdentifierBytes) return string16();
  // With neither mark present find_first_of gives npos, and substr then keeps the whole name.
  std::string identifier = name.substr(0, name.find_first_of(".@"));
  if (identifier == "POSIX") identifier = "C";
  string16 text;
  if (!ConvertUtf8ToUtf16(identifier, &text)) text.clear();
  return text;
}

std::string GetPosixMessagesLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(variable);
    // A variable that is set but empty counts as unset, so the next one is tried.
    if (value && *value) return value;
  }
  return std::string();
}

std::string OsVersionFromUname() {
  struct utsname names;
  if (uname(&names) != 0 || names.release[0] == '\0') return "Linux unknown";
  return std::string("Linux ") + names.release;
}

string16 SystemFactsLinux::GetLocaleIdentifier() {
  return LocaleIdentifierFromPosixName(GetPosixMessagesLocaleName());
}

std::string SystemFactsLinux::GetOsVersionString() {
  static const std::string* const version = new std::string(OsVersionFromUname());
  return *version;
}

std::string FlashPluginPath() {
  static const std::string* const default_path =
      new std::string(FolderOfThisCode() + "/libnptestmovie.so");
  std::string path;
  const string16 setting =
      ConfigSettings::Instance()->Get(u"Flash", u"PluginPath", Utf8ToUtf16(*default_path));
  if (!ConvertUtf16ToUtf8(setting, &path)) return *default_path;
  return path;
}

std::string ReadFlashPluginVersion(const std::string& plugin_path) {
  std::ifstream file(plugin_path + ".version", std::ios::binary);
  if (!file) return "unknown";
  // One byte more than a version may have tells a longer line.
  std::string line(kMaxFlashVersionBytes + 1, '\0');
  file.read(line.data(), static_cast<std::streamsize>(line.size()));
  // A short file sets the stream's fail state, yet gcount still tells how many bytes arrived.
  line.resize(static_cast<size_t>(file.gcount()));
  // 63 bytes followed by a newline pass, since the newline is the 64th byte read; 64 bytes without
  // one are refused.
  const size_t end = line.find('\n');
  if (end != std::string::npos) {
    line.resize(end);
  } else if (line.size() > kMaxFlashVersionBytes) {
    return "unknown";
  }
  string16 checked;
  if (line.empty() || line.find('\0') != std::string::npos || !ConvertUtf8ToUtf16(line, &checked))
    return "unknown";
  return line;
}

bool SystemFactsLinux::IsFlashPluginAvailable() {
  struct stat info;
  // stat follows symbolic links, so a link to a regular file counts too.
  return stat(FlashPluginPath().c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool SystemFactsLinux::GetFlashPluginVersion(std::string* version) {
  FlashVersionCache& cache = TheFlashVersionCache();
  // Held during the file read as well, so that simultaneous first callers wait for one read; an
  // "unknown" result is kept like any other.
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (!cache.read) {
    cache.text = ReadFlashPluginVersion(FlashPluginPath());
    cache.read = true;
  }
  *version = cache.text;
  return true;
}

void SystemFactsLinux::ForgetFlashPluginVersionForTesting() {
  FlashVersionCache& cache = TheFlashVersionCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.read = false;
  cache.text.clear();
}

}  // namespace tesselo
