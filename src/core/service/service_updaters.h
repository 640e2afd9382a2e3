// The service client's process-wide updaters as engine start-up and
// shut-down drive them. The updaters themselves (configuration download,
// welcome and uninstall notices, leftover-log upload) are not built yet: each
// here does nothing.
#ifndef VISTRAMA_CORE_SERVICE_SERVICE_UPDATERS_H_
#define VISTRAMA_CORE_SERVICE_SERVICE_UPDATERS_H_

#include <cstdint>

namespace tesselo {

// Base of the periodic and one-off service jobs. Main thread only.
class BaseUpdater {
 public:
  virtual ~BaseUpdater() = default;
  // Does the job now.
  virtual void Update() {}
  // Stops the periodic timer; a later start makes a new one.
  virtual void StopTimer() {}
};

// Keeps the service configuration fresh. Made on first use, never freed.
class FargroveConfigUpdater : public BaseUpdater {
 public:
  static FargroveConfigUpdater* Instance();
  // Deletes the cached configuration, so the next Update fetches a fresh one.
  void DeleteCachedConfig() {}
};

// Reports a new installation or an update once. Made on first use, never
// freed.
class FargroveWelcomeUpdater : public BaseUpdater {
 public:
  static FargroveWelcomeUpdater* Instance();
  // VersionCheck::kNewInstall or kUpdate.
  void set_install_mode(int32_t mode) { installMode_ = mode; }
  int32_t install_mode() const { return installMode_; }

 private:
  int32_t installMode_ = 0;
};

// Reports a disable or an uninstall. Made on first use, never freed.
class FargroveUninstallUpdater : public BaseUpdater {
 public:
  static FargroveUninstallUpdater* Instance();
  // Writes the notices the host sends when the user disables or removes the
  // extension.
  void PrepareLogFiles() {}
};

// Uploads usage logs left behind by earlier runs. Made on first use, never
// freed.
class OrphanedLogUpdater : public BaseUpdater {
 public:
  static OrphanedLogUpdater* Instance();
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_SERVICE_SERVICE_UPDATERS_H_
