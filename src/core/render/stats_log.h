// The per-host load statistics that media cells record for their images. The
// usage log that keeps them implements this interface.
#ifndef VISTRAMA_CORE_RENDER_STATS_LOG_H_
#define VISTRAMA_CORE_RENDER_STATS_LOG_H_

#include "core/foundation/string16.h"

namespace tesselo {

// The role of the item an image belongs to.
enum ItemRole { kRoleContent = 0, kRoleAd = 1 };

class StatsLog {
 public:
  virtual ~StatsLog() = default;
  // `host` is the image URL's scheme and authority.
  virtual void RecordHostSuccess(const string16& host, int fetch_ms, int wait_ms,
                                 ItemRole role) = 0;
  virtual void RecordHostError(const string16& host, ItemRole role) = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_STATS_LOG_H_
