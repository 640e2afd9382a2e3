/*
 * Creates the holder on first call and keeps it until exit.
 */
#include "common/proto/sidebar_config_entries.h"

namespace tesselo {

SidebarConfigEntries* SidebarConfigEntries::Instance() {
  static SidebarConfigEntries* const entries = new SidebarConfigEntries;
  return entries;
}

}  // namespace tesselo
