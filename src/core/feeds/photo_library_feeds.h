// The photo library's album feeds (content source 33), made by the platform:
// the library's reader lives there, so the feeds library owns only this
// seam. Installed at start-up (InstalledService); until then no text names
// an album.
#ifndef VISTRAMA_CORE_FEEDS_PHOTO_LIBRARY_FEEDS_H_
#define VISTRAMA_CORE_FEEDS_PHOTO_LIBRARY_FEEDS_H_

#include "core/feeds/content_feed.h"
#include "core/foundation/installed_service.h"
#include "core/foundation/string16.h"

namespace tesselo {

// Main thread only.
class PhotoLibraryFeeds : public InstalledService<PhotoLibraryFeeds> {
 public:
  // One that knows no album.
  static PhotoLibraryFeeds* Fallback();

  // The album feed that `text` names: a position in decimal digits, else an
  // album's feed URL. The library's own feed, shared by every wall that opens
  // it (and already initialized); null when nothing matches.
  virtual ContentFeedPtr Create(const string16& text) = 0;

 protected:
  ~PhotoLibraryFeeds() = default;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_PHOTO_LIBRARY_FEEDS_H_
