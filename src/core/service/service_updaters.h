// The service client's process-wide updaters as engine start-up and
// shut-down drive them. Their jobs (welcome and uninstall notices,
// leftover-log upload) are not built yet: each does nothing when updated or
// when its timer ticks. The configuration download lives in the usage
// library (core/service/usage).
#ifndef VISTRAMA_CORE_SERVICE_SERVICE_UPDATERS_H_
#define VISTRAMA_CORE_SERVICE_SERVICE_UPDATERS_H_

#include <cstdint>
#include <vector>

#include "core/service/base_updater.h"

namespace tesselo {

// An updater whose job is not built yet: no request, no reaction.
class IdleUpdater : public BaseUpdater {
 public:
  using BaseUpdater::BaseUpdater;
  void Update() override {}

 protected:
  void OnTimer() override {}
  void OnSuccess(const DomNodePtr&, const string16&, const std::vector<char>&) override {}
  void OnFailure(const string16&, int) override {}
};

// Reports a new installation or an update once. Made on first use, never
// freed.
class FargroveWelcomeUpdater : public IdleUpdater {
 public:
  static FargroveWelcomeUpdater* Instance();
  // VersionCheck::kNewInstall or kUpdate.
  void set_install_mode(int32_t mode) { installMode_ = mode; }
  int32_t install_mode() const { return installMode_; }

 private:
  FargroveWelcomeUpdater() : IdleUpdater(kResponseBytes, 1, 0.0f) {}

  int32_t installMode_ = 0;
};

// Reports a disable or an uninstall. Made on first use, never freed.
class FargroveUninstallUpdater : public IdleUpdater {
 public:
  static FargroveUninstallUpdater* Instance();
  // 3 (disabled) or 4 (uninstalled), as the host says.
  void set_install_mode(int32_t mode) { installMode_ = mode; }
  int32_t install_mode() const { return installMode_; }
  // Writes the notices the host sends when the user disables or removes the
  // extension.
  void PrepareLogFiles() {}

 private:
  FargroveUninstallUpdater() : IdleUpdater(kResponseBytes, 0, 0.0f) {}

  int32_t installMode_ = 0;
};

// Uploads usage logs left behind by earlier runs. Made on first use, never
// freed.
class OrphanedLogUpdater : public IdleUpdater {
 public:
  static OrphanedLogUpdater* Instance();

 private:
  OrphanedLogUpdater() : IdleUpdater(kResponseBytes, 0, 60.0f) {}
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_SERVICE_SERVICE_UPDATERS_H_
