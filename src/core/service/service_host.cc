/*
 * Provides a do-nothing host whose single instance is built once by a function-local static and
 * stays valid through process exit.
 */
#include "core/service/service_host.h"

namespace tesselo {
namespace {

class NoServiceHost final : public ServiceHost {
 public:
  void OnVersionUpdateAvailable(const string16&, const string16&, const string16&) override {}
  string16 GetBrowserVersion() override { return string16(); }
};

}  // namespace

ServiceHost* ServiceHost::Fallback() {
  static ServiceHost* const host = new NoServiceHost;
  return host;
}

}  // namespace tesselo
