/*
 * Assembles the local places of the sidebar and installs the process-wide objects behind them.
 * After InstallLinuxLocalPlaces the factory makes layouts that share one album manager, and
 * Generate gives each its generators in order: photo library, desktop, home, disks. The base owns
 * the generators; the layout keeps only a plain pointer to the photo one, through which Cancel
 * releases a build that waits for the library.
 */
#include "platform/linux/channels/local_layout_posix.h"

#include <string>

#include "core/channels/layout_generators.h"
#include "core/feeds/photo_library_feeds.h"
#include "core/foundation/app_data.h"
#include "core/foundation/file_system.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/thread_check.h"
#include "core/render/ui_part.h"
#include "platform/linux/channels/iphoto_album_manager.h"
#include "platform/linux/channels/iphoto_content_feed.h"
#include "platform/linux/channels/iphoto_layout_generator.h"
#include "platform/linux/spotlight_metadata.h"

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

LocalLayoutPosix::LocalLayoutPosix(IPhotoAlbumManager* photos) : photos_(photos) {}

void LocalLayoutPosix::Generate() {
  if (IPhotoAlbumManager::HasLibrary()) {
    auto photos = std::make_unique<IPhotoLayoutGenerator>(
        photos_, "sidebar.iphoto", "tooltip.view-iphoto", Part("sidebar.subheader.iphoto"),
        Part("sidebar.subheader.iphoto.dn"));
    // Taken before the move, which leaves the unique pointer empty.
    photoGenerator_ = photos.get();
    AddGenerator(std::move(photos));
  }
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
  // Added without a check, so the layout has at least this place when there is neither a library
  // nor a folder.
  AddGenerator(std::make_unique<VolumeLayoutGenerator>(
      Localize("sidebar.disks"), Localize("tooltip.view-devices"),
      Part("sidebar.subheader.mycomp.mac"), Part("sidebar.subheader.mycomp.mac.dn"),
      Part("sidebar.item.drive.mac")));
}

void LocalLayoutPosix::Cancel() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Null before Generate has run and when no library was found; there is then no waiting build to
  // release.
  if (photoGenerator_) photoGenerator_->Cancel();
}

std::shared_ptr<LocalLayout> LocalLayoutPosixFactory::Make() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Kept after the first call, so later layouts share the manager; one given to the constructor is
  // used instead.
  if (!photos_) photos_ = IPhotoAlbumManager::Instance();
  return std::make_shared<LocalLayoutPosix>(photos_);
}

void FileMetadataWriterPosix::WriteSpotlightMetadata(const string16& path, XmlWriter* writer) {
  // Without the qualifier the name would find this method first, and it would call itself without
  // end.
  tesselo::WriteSpotlightMetadata(path, writer);
}

void InstallLinuxLocalPlaces() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Static locals, so a second call installs the same objects again. They are never deleted, so
  // they stay valid for threads still running at exit.
  static LocalLayoutPosixFactory* const factory = new LocalLayoutPosixFactory;
  static IPhotoLibraryFeeds* const photo_feeds =
      new IPhotoLibraryFeeds(IPhotoAlbumManager::Instance());
  static FileMetadataWriterPosix* const metadata = new FileMetadataWriterPosix;
  LocalLayoutFactory::Install(factory);
  PhotoLibraryFeeds::Install(photo_feeds);
  FileMetadataWriter::Install(metadata);
}

}  // namespace tesselo
