/*
 * Forwards the free functions to whichever SystemFacts object Get returns at the time of each
 * call, keeping no answer here, and supplies the stand-by object that knows nothing.
 */
#include "core/foundation/system_facts.h"

namespace tesselo {
namespace {

// Used until the host installs the platform's facts.
class UnknownSystemFacts : public SystemFacts {
 public:
  string16 GetLocaleIdentifier() override { return string16(); }
  std::string GetOsVersionString() override { return "unknown"; }
  bool IsFlashPluginAvailable() override { return false; }
  // Leaves the output string untouched, so a caller must look at the result before reading it.
  bool GetFlashPluginVersion(std::string*) override { return false; }
};

}  // namespace

SystemFacts* SystemFacts::Fallback() {
  static SystemFacts* const facts = new UnknownSystemFacts;
  return facts;
}

string16 GetLocaleIdentifier() { return SystemFacts::Get()->GetLocaleIdentifier(); }

std::string GetOsVersionString() { return SystemFacts::Get()->GetOsVersionString(); }

bool IsFlashPluginAvailable() { return SystemFacts::Get()->IsFlashPluginAvailable(); }

bool GetFlashPluginVersion(std::string* version) {
  return SystemFacts::Get()->GetFlashPluginVersion(version);
}

}  // namespace tesselo
