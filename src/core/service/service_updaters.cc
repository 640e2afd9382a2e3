#include "core/service/service_updaters.h"

namespace tesselo {

FargroveConfigUpdater* FargroveConfigUpdater::Instance() {
  static FargroveConfigUpdater* const updater = new FargroveConfigUpdater;
  return updater;
}

FargroveWelcomeUpdater* FargroveWelcomeUpdater::Instance() {
  static FargroveWelcomeUpdater* const updater = new FargroveWelcomeUpdater;
  return updater;
}

FargroveUninstallUpdater* FargroveUninstallUpdater::Instance() {
  static FargroveUninstallUpdater* const updater = new FargroveUninstallUpdater;
  return updater;
}

OrphanedLogUpdater* OrphanedLogUpdater::Instance() {
  static OrphanedLogUpdater* const updater = new OrphanedLogUpdater;
  return updater;
}

}  // namespace tesselo
