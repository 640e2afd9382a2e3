#include "platform/linux/system_facts_linux.h"

#include <stdlib.h>
#include <sys/utsname.h>

#include "core/foundation/utf.h"

namespace tesselo {
namespace {

// The platform reads the identifier into a buffer of this many bytes.
constexpr size_t kMaxLocaleIdentifierBytes = 256;

}  // namespace

string16 LocaleIdentifierFromPosixName(const std::string& name) {
  if (name.empty() || name.size() >= kMaxLocaleIdentifierBytes) return string16();
  std::string identifier = name.substr(0, name.find_first_of(".@"));
  if (identifier == "POSIX") identifier = "C";
  string16 text;
  if (!ConvertUtf8ToUtf16(identifier, &text)) text.clear();
  return text;
}

std::string GetPosixMessagesLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(variable);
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

bool SystemFactsLinux::GetFlashPluginVersion(std::string* version) {
  *version = "unknown";
  return true;
}

}  // namespace tesselo
