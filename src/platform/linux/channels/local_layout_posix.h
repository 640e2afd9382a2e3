// The local places of the sidebar on Linux: the photo library (when there is
// one), the desktop folder, the home folder and the mounted disks (the
// folders inside /media/$USER, /run/media/$USER and /mnt).
#ifndef VISTRAMA_PLATFORM_LINUX_CHANNELS_LOCAL_LAYOUT_POSIX_H_
#define VISTRAMA_PLATFORM_LINUX_CHANNELS_LOCAL_LAYOUT_POSIX_H_

#include <memory>

#include "core/channels/local_layout.h"
#include "core/feeds/file_metadata_writer.h"

namespace tesselo {

class IPhotoAlbumManager;
class IPhotoLayoutGenerator;

// The folders come from the installed AppData and are read once, when the
// generators are made (Start); a missing folder is not offered, the disks
// always are. The photo library comes first, offered when its album file
// exists. Main thread, as LocalLayout.
class LocalLayoutPosix : public LocalLayout {
 public:
  // `photos` outlives the layout.
  explicit LocalLayoutPosix(IPhotoAlbumManager* photos);

  // Releases a build that waits for the photo library.
  void Cancel() override;

  // The photo library's generator, when the place is offered.
  IPhotoLayoutGenerator* photo_generator() const { return photoGenerator_; }

 protected:
  void Generate() override;

 private:
  IPhotoAlbumManager* const photos_;
  // Owned by the base's generators; set by Generate.
  IPhotoLayoutGenerator* photoGenerator_ = nullptr;
};

class LocalLayoutPosixFactory : public LocalLayoutFactory {
 public:
  // Null: the process's album manager, taken on the first Make.
  explicit LocalLayoutPosixFactory(IPhotoAlbumManager* photos = nullptr) : photos_(photos) {}

  std::shared_ptr<LocalLayout> Make() override;

 private:
  IPhotoAlbumManager* photos_;
};

// What image files say of themselves (spotlight_metadata.h), for the items
// of the folder and photo-library feeds. Any thread.
class FileMetadataWriterPosix : public FileMetadataWriter {
 public:
  void WriteSpotlightMetadata(const string16& path, XmlWriter* writer) override;
};

// Installs the process's one LocalLayoutPosixFactory, the photo library's
// album feeds and the file metadata writer, each made on first use and never
// freed. Call at start-up on the main thread, before other threads run.
void InstallLinuxLocalPlaces();

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_CHANNELS_LOCAL_LAYOUT_POSIX_H_
