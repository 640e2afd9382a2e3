// The texts of the performance overlay: frame rates and times, the lines of
// the frame-time buckets, and the machine's description.
#ifndef VISTRAMA_CORE_UI_SCREEN_PERFORMANCE_OVERLAY_TEXT_H_
#define VISTRAMA_CORE_UI_SCREEN_PERFORMANCE_OVERLAY_TEXT_H_

#include <string>

#include "core/foundation/string16.h"

namespace tesselo {

struct FrameTimeHistogram;
class ClientInfo_RendererInfo;
class ClientInfo_SystemArchInfo;

// Frame times the histogram holds, at most its ring's size.
unsigned HeldFrameCount(const FrameTimeHistogram& histogram);
// The ring's index of the i-th held value, oldest first.
unsigned HeldFrameIndex(const FrameTimeHistogram& histogram, unsigned i);

// Rates from the mean, the longest and the shortest frame, those times and
// the variance; without frames infinite rates and zero times.
string16 FormatFrameRateLine(const FrameTimeHistogram& histogram, bool flash);
// Bucket 0 is below the lower limit, 1 to 5 the equal steps, 6 above the
// upper limit; each with its count and its share of the ring.
string16 FormatBucketLine(const FrameTimeHistogram& histogram, unsigned bucket);
// Operating system and memory, then on a second line the renderer.
string16 FormatSystemText(const std::string& os_version, const ClientInfo_SystemArchInfo& system,
                          const ClientInfo_RendererInfo& renderer, int renderer_type);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_UI_SCREEN_PERFORMANCE_OVERLAY_TEXT_H_
