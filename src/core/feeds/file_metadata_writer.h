// What a local image file says about itself (its rating, size in pixels,
// camera settings, keywords, dates), written into the item text of the
// local-folder and photo-library feeds. The platform reads the files and
// installs the writer (InstalledService); until then nothing is written.
#ifndef VISTRAMA_CORE_FEEDS_FILE_METADATA_WRITER_H_
#define VISTRAMA_CORE_FEEDS_FILE_METADATA_WRITER_H_

#include "core/foundation/installed_service.h"
#include "core/foundation/string16.h"

namespace tesselo {

class XmlWriter;

// Any thread (the feed worker calls it); keeps no state.
class FileMetadataWriter : public InstalledService<FileMetadataWriter> {
 public:
  // One that writes nothing.
  static FileMetadataWriter* Fallback();

  // Appends the elements of the file at `path` to `writer`; nothing for a
  // file that says nothing of itself.
  virtual void WriteSpotlightMetadata(const string16& path, XmlWriter* writer) = 0;

 protected:
  ~FileMetadataWriter() = default;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_FILE_METADATA_WRITER_H_
