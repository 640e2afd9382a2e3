#include "core/render/stats_log.h"

namespace tesselo {

SharedStatsLog* SharedStatsLog::Fallback() {
  static SharedStatsLog* const none = new SharedStatsLog;
  return none;
}

}  // namespace tesselo
