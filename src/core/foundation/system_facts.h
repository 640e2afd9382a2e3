// Facts about the user's system that the platform answers: locale, operating
// system version and the Flash plug-in.
#ifndef VISTRAMA_CORE_FOUNDATION_SYSTEM_FACTS_H_
#define VISTRAMA_CORE_FOUNDATION_SYSTEM_FACTS_H_

#include <string>

#include "core/foundation/installed_service.h"
#include "core/foundation/string16.h"

namespace tesselo {

// The platform's is installed at start-up (InstalledService). Any thread.
class SystemFacts : public InstalledService<SystemFacts> {
 public:
  // Used while none is installed: knows nothing (empty locale, "unknown"
  // system, no Flash plug-in). Made on first use, never freed.
  static SystemFacts* Fallback();

  virtual ~SystemFacts() = default;

  // The user's locale in language_REGION form ("en_US", "de"); empty when it
  // cannot be read.
  virtual string16 GetLocaleIdentifier() = 0;
  // The name and version of the operating system, computed once.
  virtual std::string GetOsVersionString() = 0;
  virtual bool IsFlashPluginAvailable() = 0;
  // The plug-in's version text, read at most once per process; false when
  // there is no plug-in version to report.
  virtual bool GetFlashPluginVersion(std::string* version) = 0;
};

// The answers of SystemFacts::Get().
string16 GetLocaleIdentifier();
std::string GetOsVersionString();
bool IsFlashPluginAvailable();
bool GetFlashPluginVersion(std::string* version);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_SYSTEM_FACTS_H_
