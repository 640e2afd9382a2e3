// The local places of the sidebar on Linux: the desktop folder, the home
// folder and the mounted disks (the folders inside /media/$USER,
// /run/media/$USER and /mnt).
#ifndef VISTRAMA_PLATFORM_LINUX_CHANNELS_LOCAL_LAYOUT_POSIX_H_
#define VISTRAMA_PLATFORM_LINUX_CHANNELS_LOCAL_LAYOUT_POSIX_H_

#include <memory>

#include "core/channels/local_layout.h"

namespace tesselo {

// The folders come from the installed AppData and are read once, when the
// generators are made (Start); a missing folder is not offered, the disks
// always are.
class LocalLayoutPosix : public LocalLayout {
 protected:
  void Generate() override;
};

class LocalLayoutPosixFactory : public LocalLayoutFactory {
 public:
  std::shared_ptr<LocalLayout> Make() override;
};

// Installs the process's one LocalLayoutPosixFactory, made on first use and
// never freed. Call at start-up, before other threads run.
void InstallLinuxLocalPlaces();

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_CHANNELS_LOCAL_LAYOUT_POSIX_H_
