#include "core/service/usage/session_log_uploader.h"

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/file_system.h"
#include "core/foundation/http_request.h"
#include "core/foundation/thread_check.h"
#include "core/render/stats_log.h"
#include "core/service/fargrove_config.h"
#include "core/ui/screen/fargrove_feed_config.h"
#include "core/ui/screen/ui_controller.h"

namespace tesselo {

SessionLogUploader::SessionLogUploader(UIController* controller, const UsageSources& sources)
    : BaseUpdater(kResponseBytes, 0, 0.0f), sources_(sources), log_(controller->GetStatsLog()) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

SessionLogUploader::~SessionLogUploader() = default;

void SessionLogUploader::Update() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const bool due = forceFlush_ || log_->GetEventCount() > sources_.GetConfig()->GetMaxEvents();
  forceFlush_ = false;
  if (due && pending_.empty()) Flush();
}

void SessionLogUploader::DeleteWhenIdle(std::unique_ptr<StatsLog> log,
                                        std::unique_ptr<FargroveFeedConfig> feed_config) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ownedLog_ = std::move(log);
  ownedFeedConfig_ = std::move(feed_config);
  BaseUpdater::DeleteWhenIdle();
}

void SessionLogUploader::Flush() {
  if (!SharedStatsLog::Get()->wall_opened()) return;
  url_ = sources_.GetConfig()->GetServiceUrl(kServiceFargroveLog);
  // The request comes first: a file is written only for an upload about to
  // start, so attempts that cannot be made leave no copies of the same
  // records behind, and the log keeps them for the next attempt.
  HttpRequest* request = url_.empty() ? nullptr : HttpRequest::Create(u"POST", url_);
  if (request == nullptr) return;
  std::vector<char> bytes;
  log_->Serialize(&bytes);
  WriteNewLogFile(sources_, u"ua_log.pb.", bytes, &filePath_);
  StartLogUpload(request, bytes);
  log_->Reset();
}

void SessionLogUploader::OnSuccess(const DomNodePtr&, const string16&, const std::vector<char>&) {
  if (!filePath_.empty()) DeleteFile(filePath_);
  filePath_.clear();
}

void SessionLogUploader::OnFailure(const string16&, int) { filePath_.clear(); }

}  // namespace tesselo
