/*
 * Hands out one process-wide welcome, uninstall and orphaned-log updater through function-local
 * static pointers, each built at the first main-thread call and never destroyed, so a caller may
 * keep the pointer even during process exit.
 */
#include "core/service/service_updaters.h"

#include "core/foundation/thread_check.h"

namespace tesselo {

FargroveWelcomeUpdater* FargroveWelcomeUpdater::Instance() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  static FargroveWelcomeUpdater* const updater = new FargroveWelcomeUpdater;
  return updater;
}

FargroveUninstallUpdater* FargroveUninstallUpdater::Instance() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  static FargroveUninstallUpdater* const updater = new FargroveUninstallUpdater;
  return updater;
}

OrphanedLogUpdater* OrphanedLogUpdater::Instance() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  static OrphanedLogUpdater* const updater = new OrphanedLogUpdater;
  return updater;
}

}  // namespace tesselo
