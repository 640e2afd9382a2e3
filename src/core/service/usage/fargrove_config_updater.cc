/*
 * Downloads, caches and renews the service configuration. Update loads the cached file or asks for
 * a download, OnTimer asks again when nothing is loaded or the stored stamp has expired, and both
 * go through RequestConfig, which lets one request run at a time. An accepted reply is loaded
 * first, then stamped, cached and reported by PostConfigEvent, whose upload belongs to a
 * self-deleting ConfigEventListener rather than to pending_. A change of the site preference drops
 * the cache and the running request before asking again.
 */
#include "core/service/usage/fargrove_config_updater.h"

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/clock.h"
#include "core/foundation/file.h"
#include "core/foundation/file_system.h"
#include "core/foundation/storage.h"
#include "core/foundation/thread_check.h"
#include "core/render/stats_log.h"
#include "core/service/fargrove_config.h"
#include "core/service/log_text.h"
#include "core/service/message_files.h"

namespace tesselo {
namespace {

constexpr char16 kSiteKey[] = u"com.vistrama.env.site";
// OnSuccess writes the stamp under this group and key and OnTimer reads it back, so both must use
// the same names.
constexpr char16 kStampGroup[] = u"FargroveConfig";
constexpr char16 kStampKey[] = u"DownloadTimestamp";

void SetServiceHeaders(HttpRequest* request) {
  request->SetRequestHeader(u"Content-Type", u"binary/octet-stream");
  request->SetRequestHeader(u"Connection", u"close");
}

}  // namespace

void ConfigEventListener::OnHttpRequestStateChanged(HttpRequest* request) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (request->GetState() != HttpRequest::kStateDone) return;
  uint32_t status = 0;
  // A missing status, 0, or 400 and above is an error, and the file stays; 399 still counts as
  // accepted.
  if (request->GetStatusCode(&status) && status != 0 && status <= 399) {
    SharedStatsLog::Get()->RecordServiceSuccess(kServiceFargroveLog);
    if (!eventFilePath_.empty()) DeleteFile(eventFilePath_);
  } else {
    SharedStatsLog::Get()->RecordServiceError(kServiceFargroveLog);
  }
  // The listener ends both the request and itself here, so no member may be touched after these
  // two calls.
  request->Release();
  delete this;
}

FargroveConfigUpdater* FargroveConfigUpdater::Instance() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  static FargroveConfigUpdater* const updater = new FargroveConfigUpdater;
  return updater;
}

FargroveConfigUpdater::FargroveConfigUpdater(const UsageSources& sources)
    : BaseUpdater(kResponseBytes, 1, 60.0f),
      sources_(sources),
      cachePath_(sources.DataFilePath(u"fg_config.pb")) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Preferences::Instance()->AddListener(this);
}

FargroveConfigUpdater::~FargroveConfigUpdater() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  Preferences::Instance()->RemoveListener(this);
}

void FargroveConfigUpdater::DeleteCachedConfig() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  DeleteFile(cachePath_);
}

void FargroveConfigUpdater::Update() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // This test does not look at the stamp: an old configuration that still loads is renewed by
  // OnTimer.
  if (!IsRegularFile(cachePath_) || !sources_.GetConfig()->LoadConfigFile(cachePath_)) {
    RequestConfig();
  }
}

void FargroveConfigUpdater::RequestConfig() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!pending_.empty()) return;
  // Noted before the address is known, so an attempt that finds no address also starts the
  // kRetrySeconds wait.
  lastAttemptTime_ = GetCurrentTimeSeconds();
  FargroveConfig* config = sources_.GetConfig();
  std::vector<char> body;
  config->BuildConfigRequest(&body);
  string16 site;
  if (!Preferences::Instance()->Get(kSiteKey, &site)) site.clear();
  const VistramaService service =
      site.empty() ? kServiceFargroveConfig : kServiceSiteFargroveConfig;
  url_ = config->GetServiceUrl(service);
  HttpRequest* request = url_.empty() ? nullptr : HttpRequest::Create(u"POST", url_);
  if (request == nullptr) return;
  pending_.push_back(request);
  request->SetListener(this);
  SetServiceHeaders(request);
  SetRequestBody(request, body);
  // Both addresses are one service to the monitoring.
  SharedStatsLog::Get()->RecordServiceRequestStart(kServiceFargroveConfig);
}

void FargroveConfigUpdater::OnTimer() {
  FargroveConfig* config = sources_.GetConfig();
  // Until a configuration is loaded the retry wait does not apply: each tick asks, unless a
  // request is pending.
  if (!config->HasLoadedConfig()) {
    RequestConfig();
    return;
  }
  string16 text;
  double stamp = 0.0;
  if (!sources_.GetStore()->Get(u"Prefs", kStampGroup, kStampKey, &text) ||
      !ParseDoubleText(text, &stamp)) {
    RequestConfig();
    return;
  }
  const double now = GetCurrentTimeSeconds();
  // A stamp from the future (a clock set back since) would otherwise keep
  // the configuration from ever expiring.
  const bool expired = stamp > now || now - stamp > config->GetDurationSeconds();
  // With a duration of 3600, a stamp of 10000 and now at 13700, the age of 3700 is expired; if the
  // last attempt was at 13400, only 300 seconds have passed, so nothing is sent until now is past
  // 14000. lastAttemptTime_ starts at 0, so a cached configuration already expired at start is
  // renewed without that wait.
  if (expired && now - lastAttemptTime_ > kRetrySeconds) RequestConfig();
}

void FargroveConfigUpdater::OnSuccess(const DomNodePtr&, const string16&,
                                      const std::vector<char>& body) {
  SharedStatsLog::Get()->RecordServiceSuccess(kServiceFargroveConfig);
  // Loading comes first because it is the check: a refused body leaves the old stamp and cache
  // file as they were.
  if (!sources_.GetConfig()->LoadConfigBytes(body, true)) return;
  string16 stamp;
  if (DoubleToString16(GetCurrentTimeSeconds(), &stamp)) {
    sources_.GetStore()->Set(u"Prefs", kStampGroup, kStampKey, stamp);
  }
  File::WriteFile(cachePath_, body.data(), static_cast<int64_t>(body.size()));
  PostConfigEvent();
}

void FargroveConfigUpdater::OnFailure(const string16&, int) {
  SharedStatsLog::Get()->RecordServiceError(kServiceFargroveConfig);
}

void FargroveConfigUpdater::OnPreferenceChanged(const string16& key) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (key != kSiteKey) return;
  DeleteCachedConfig();
  // The answer for the old site must not become the new site's cache.
  std::vector<HttpRequest*> pending;
  // pending_ has to be empty before RequestConfig is called, which returns at once while it holds
  // a request.
  pending.swap(pending_);
  for (HttpRequest* request : pending) {
    request->Cancel();
    request->Release();
  }
  RequestConfig();
}

void FargroveConfigUpdater::PostConfigEvent() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  UserActivityLog event;
  SharedStatsLog::Get()->FillClientInfo(event.mutable_client_info());
  event.mutable_get_config_event()->set_timestamp(GetUnixTimeMs());
  std::vector<char> bytes;
  SerializeMessage(&bytes, event);
  // An unwritable log folder leaves no copy; the upload still goes out.
  string16 path;
  WriteNewLogFile(sources_, u"config_event_log.pb.", bytes, &path);
  const string16 url = sources_.GetConfig()->GetServiceUrl(kServiceFargroveLog);
  // Without a request the file stays for the leftover-log upload.
  HttpRequest* request = url.empty() ? nullptr : HttpRequest::Create(u"POST", url);
  if (request == nullptr) return;
  auto* listener = new ConfigEventListener(path);
  request->SetListener(listener);
  SetServiceHeaders(request);
  if (!request->StartWithData(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
    // A refused start never finishes: nobody else would free these.
    delete listener;
    request->Release();
    return;
  }
  SharedStatsLog::Get()->RecordServiceRequestStart(kServiceFargroveLog);
}

}  // namespace tesselo
