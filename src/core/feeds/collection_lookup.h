// How feeds and items ask the object store whether they are among the
// user's favourites. The store installs its collection manager
// (InstalledService); until it does, Get() is null and nothing is a
// favourite.
#ifndef VISTRAMA_CORE_FEEDS_COLLECTION_LOOKUP_H_
#define VISTRAMA_CORE_FEEDS_COLLECTION_LOOKUP_H_

#include <cstdint>
#include <memory>

#include "core/foundation/installed_service.h"

namespace tesselo {

class ContentFeed;
class ContentItem;

// Main thread.
class CollectionLookup : public InstalledService<CollectionLookup> {
 public:
  virtual ~CollectionLookup() = default;

  // The local id of the matching stored feed or attachment in the public
  // (true) or private (false) collection; 0 when none.
  virtual uint64_t FindFeed(const std::shared_ptr<ContentFeed>& feed, bool is_public) = 0;
  virtual uint64_t FindAttachment(const std::shared_ptr<ContentItem>& item, bool is_public) = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_COLLECTION_LOOKUP_H_
