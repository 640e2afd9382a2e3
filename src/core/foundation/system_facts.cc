#include "core/foundation/system_facts.h"

#include <atomic>

namespace tesselo {
namespace {

// Used until the host installs the platform's facts.
class UnknownSystemFacts : public SystemFacts {
 public:
  string16 GetLocaleIdentifier() override { return string16(); }
  std::string GetOsVersionString() override { return "unknown"; }
  bool IsFlashPluginAvailable() override { return false; }
  bool GetFlashPluginVersion(std::string*) override { return false; }
};

std::atomic<SystemFacts*> g_installed{nullptr};

SystemFacts* UnknownInstance() {
  static SystemFacts* const facts = new UnknownSystemFacts;
  return facts;
}

}  // namespace

SystemFacts* SystemFacts::Instance() {
  SystemFacts* facts = g_installed.load(std::memory_order_acquire);
  return facts ? facts : UnknownInstance();
}

void SystemFacts::SetInstance(SystemFacts* facts) {
  g_installed.store(facts, std::memory_order_release);
}

string16 GetLocaleIdentifier() { return SystemFacts::Instance()->GetLocaleIdentifier(); }

std::string GetOsVersionString() { return SystemFacts::Instance()->GetOsVersionString(); }

bool IsFlashPluginAvailable() { return SystemFacts::Instance()->IsFlashPluginAvailable(); }

bool GetFlashPluginVersion(std::string* version) {
  return SystemFacts::Instance()->GetFlashPluginVersion(version);
}

}  // namespace tesselo
