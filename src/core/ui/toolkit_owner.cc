/*
 * Supplies the default drag handling and two logging helpers that accept a null owner and do
 * nothing without a log.
 */
#include "core/ui/toolkit_owner.h"

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/thread_check.h"
#include "core/render/stats_log.h"
#include "core/ui/drag_destination.h"

namespace tesselo {

// `image` is owned by this call, so the default destroys it on return; an override must move it
// out to keep it.
void ToolkitOwner::BeginDrag(std::unique_ptr<DragImageLayer> image, DragInfo info) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

void LogButtonPress(ToolkitOwner* owner, int button) {
  StatsLog* log = owner != nullptr ? owner->GetStatsLog() : nullptr;
  if (log != nullptr) log->LogButtonClick(static_cast<StatsLog::ButtonId>(button));
}

void LogLeavingForPage(ToolkitOwner* owner, int close_mode) {
  StatsLog* log = owner != nullptr ? owner->GetStatsLog() : nullptr;
  if (log == nullptr) return;
  log->SetEndFeedMode(UserActivityLog_EndFeedEvent_EndFeedMode_kEndClose);
  log->SetCloseMode(static_cast<CloseMode>(close_mode));
}

}  // namespace tesselo
