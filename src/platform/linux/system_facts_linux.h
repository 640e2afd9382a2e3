// The system facts on Linux: the locale from the POSIX locale variables, the
// kernel's name and release from uname, and the Flash plug-in stand-in.
#ifndef VISTRAMA_PLATFORM_LINUX_SYSTEM_FACTS_LINUX_H_
#define VISTRAMA_PLATFORM_LINUX_SYSTEM_FACTS_LINUX_H_

#include <string>

#include "core/foundation/system_facts.h"

namespace tesselo {

// A POSIX locale name ("pt_BR.UTF-8", "de_DE@euro", "C.UTF-8", "POSIX") in
// the identifier form the engine expects: without codeset and modifier, and
// "C" for the C and POSIX locales. Empty for empty names, names of 256 bytes
// or more and names that are not UTF-8.
string16 LocaleIdentifierFromPosixName(const std::string& name);

// The locale name that governs messages: the first non-empty of LC_ALL,
// LC_MESSAGES and LANG; empty when all are unset or empty. Any thread, as long
// as no thread changes the environment meanwhile.
std::string GetPosixMessagesLocaleName();

// "Linux " and the kernel release of uname; "Linux unknown" when uname fails.
std::string OsVersionFromUname();

class SystemFactsLinux : public SystemFacts {
 public:
  // Read from the environment at each call.
  string16 GetLocaleIdentifier() override;
  // Computed on the first call, of any instance, and kept.
  std::string GetOsVersionString() override;
  // While the plug-in file exists (FlashPluginPath); nothing of it is
  // loaded or read.
  bool IsFlashPluginAvailable() override;
  // The version from the plug-in's information file, read once per process
  // (ReadFlashPluginVersion), "unknown" without one; true.
  bool GetFlashPluginVersion(std::string* version) override;
  // Tests only: the next GetFlashPluginVersion reads the file again.
  static void ForgetFlashPluginVersionForTesting();
};

// The plug-in's path: the setting "Flash"/"PluginPath", by default
// libnptestmovie.so in the folder of the object that holds this code (the
// extension's libs folder in the browser; the program's folder otherwise).
std::string FlashPluginPath();
// The first line of "<plugin_path>.version" when it is valid UTF-8 of 1 to 63
// bytes; "unknown" otherwise (no file, no line, too long, not UTF-8).
std::string ReadFlashPluginVersion(const std::string& plugin_path);

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_SYSTEM_FACTS_LINUX_H_
