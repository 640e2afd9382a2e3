#include "core/service/usage/shared_log_uploader.h"

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/clock.h"
#include "core/foundation/file_system.h"
#include "core/foundation/http_request.h"
#include "core/foundation/storage.h"
#include "core/foundation/thread_check.h"
#include "core/render/stats_log.h"
#include "core/service/fargrove_config.h"
#include "core/service/log_text.h"

namespace tesselo {
namespace {

constexpr char16 kPeriodKey[] = u"StatPeriodStartTime";

}  // namespace

SharedLogUploader* SharedLogUploader::Instance() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  static SharedLogUploader* const uploader = new SharedLogUploader;
  return uploader;
}

SharedLogUploader::SharedLogUploader(const UsageSources& sources)
    : BaseUpdater(kResponseBytes, 0, 60.0f), sources_(sources) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  periodStart_ = GetCurrentTimeSeconds();
  string16 text;
  double stored = 0.0;
  if (sources_.GetStore()->Get(u"Stats", u"StatsV2", kPeriodKey, &text) &&
      ParseDoubleText(text, &stored)) {
    periodStart_ = stored;
  } else {
    StorePeriodStart();
  }
}

void SharedLogUploader::StorePeriodStart() {
  string16 text;
  if (DoubleToString16(periodStart_, &text)) {
    sources_.GetStore()->Set(u"Stats", u"StatsV2", kPeriodKey, text);
  }
}

void SharedLogUploader::Update() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (pending_.empty()) Send();
}

void SharedLogUploader::StopTimer() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  BaseUpdater::StopTimer();
}

void SharedLogUploader::OnTimer() {
  if (!pending_.empty()) return;
  SharedStatsLog* log = SharedStatsLog::Get();
  const int32_t events = log->GetEventCount();
  if (events < 1) return;
  FargroveConfig* config = sources_.GetConfig();
  if (events > config->GetMaxEvents() ||
      static_cast<float>(log->GetLogAge()) > config->GetMaxDelaySeconds()) {
    Send();
  }
}

void SharedLogUploader::Send() {
  SharedStatsLog* log = SharedStatsLog::Get();
  if (!log->wall_opened()) return;
  url_ = sources_.GetConfig()->GetServiceUrl(kServiceFargroveLog);
  // The request comes first: a file is written only for an upload about to
  // start, so attempts that cannot be made leave no copies of the same
  // events behind, and the log keeps them for the next attempt.
  HttpRequest* request = url_.empty() ? nullptr : HttpRequest::Create(u"POST", url_);
  if (request == nullptr) return;
  std::vector<char> bytes;
  log->Serialize(&bytes);
  WriteNewLogFile(sources_, u"ua_log_shared.pb.", bytes, &filePath_);
  StartLogUpload(request, bytes);
  // Handed over: the events live on in the file (and, once started, in the
  // request), whatever becomes of it.
  log->Reset();
  lastSendTime_ = GetCurrentTimeSeconds();
}

void SharedLogUploader::OnSuccess(const DomNodePtr&, const string16&, const std::vector<char>&) {
  if (!filePath_.empty()) DeleteFile(filePath_);
  filePath_.clear();
  periodStart_ = GetCurrentTimeSeconds();
  StorePeriodStart();
}

void SharedLogUploader::OnFailure(const string16&, int) { filePath_.clear(); }

}  // namespace tesselo
