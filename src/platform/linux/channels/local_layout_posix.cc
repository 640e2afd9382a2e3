#include "platform/linux/channels/local_layout_posix.h"

#include <string>

#include "core/channels/layout_generators.h"
#include "core/foundation/app_data.h"
#include "core/foundation/file_system.h"
#include "core/foundation/localized_strings.h"
#include "core/render/ui_part.h"

namespace tesselo {
namespace {

UIPart Part(const char* name) { return UIPart(std::string(name)); }

// A folder place when the folder exists.
void AddFolderPlace(LocalLayout* local, const string16& folder, const char* tooltip_key,
                    const char* image, const char* pressed_image) {
  if (folder.empty() || !IsDirectory(folder)) return;
  local->AddGenerator(std::make_unique<PathLayoutGenerator>(folder, Localize(tooltip_key),
                                                            Part(image), Part(pressed_image)));
}

}  // namespace

void LocalLayoutPosix::Generate() {
  AppData* folders = AppData::Get();
  const string16 home = folders->GetHomeFolder();
  const string16 desktop = folders->GetDesktopFolder();
  // A desktop set to the home folder means "no desktop" to the XDG user
  // folders; the home place shows it once.
  if (desktop != home) {
    AddFolderPlace(this, desktop, "tooltip.view-desktop", "sidebar.subheader.desktop.mac",
                   "sidebar.subheader.desktop.mac.dn");
  }
  AddFolderPlace(this, home, "tooltip.view-home-folder", "sidebar.subheader.home.mac",
                 "sidebar.subheader.home.mac.dn");
  AddGenerator(std::make_unique<VolumeLayoutGenerator>(
      Localize("sidebar.disks"), Localize("tooltip.view-devices"),
      Part("sidebar.subheader.mycomp.mac"), Part("sidebar.subheader.mycomp.mac.dn"),
      Part("sidebar.item.drive.mac")));
}

std::shared_ptr<LocalLayout> LocalLayoutPosixFactory::Make() {
  return std::make_shared<LocalLayoutPosix>();
}

void InstallLinuxLocalPlaces() {
  static LocalLayoutPosixFactory* const factory = new LocalLayoutPosixFactory;
  LocalLayoutFactory::Install(factory);
}

}  // namespace tesselo
