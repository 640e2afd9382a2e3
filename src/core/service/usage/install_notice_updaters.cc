/*
 * Tells the log service about installs, updates, disables and uninstalls. The welcome updater's
 * Update does the local bookkeeping and schedules the welcome page when the stored flag allows it,
 * then sends its notice; the outcome comes back through OnSuccess or OnFailure, which settle the
 * partner id. The uninstall updater works in two steps: PrepareLogFiles writes both notices to the
 * data folder ahead of time, and Update later posts the one for its mode. Both updaters build
 * their notices and requests with the same two helpers.
 */
#include "core/service/usage/install_notice_updaters.h"

#include <map>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/build_info.h"
#include "core/foundation/clock.h"
#include "core/foundation/file.h"
#include "core/foundation/storage.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/url_template.h"
#include "core/foundation/utf.h"
#include "core/render/stats_log.h"
#include "core/service/fargrove_config.h"
#include "core/service/log_text.h"
#include "core/service/message_files.h"
#include "core/ui/screen/ui_controller_host.h"

namespace tesselo {
namespace {

using InstallMode = UserActivityLog_VistramaInstallEvent_InstallMode;

constexpr char16 kShowWelcomeKey[] = u"ShowWelcomeOnUpdate";

// The notice of one install mode, with the client information.
std::vector<char> BuildInstallNotice(InstallMode mode) {
  UserActivityLog notice;
  SharedStatsLog::Get()->FillClientInfo(notice.mutable_client_info());
  notice.mutable_install_event()->set_install_mode(mode);
  std::vector<char> bytes;
  SerializeMessage(&bytes, notice);
  return bytes;
}

// The notice request to the log service: joins `pending`, `listener` hears
// it, and the service's headers in its letter case. Null when there is no
// address or no request.
HttpRequest* CreateNoticeRequest(FargroveConfig* config, string16* url,
                                 std::vector<HttpRequest*>* pending,
                                 HttpRequest::Listener* listener) {
  *url = config->GetServiceUrl(kServiceFargroveLog);
  // Without an address or a request, pending stays untouched and the caller can simply return;
  // otherwise the caller still has to hand over the body with SetRequestBody.
  HttpRequest* request = url->empty() ? nullptr : HttpRequest::Create(u"POST", *url);
  if (request == nullptr) return nullptr;
  pending->push_back(request);
  request->SetListener(listener);
  request->SetRequestHeader(u"Content-type", u"binary/octet-stream");
  request->SetRequestHeader(u"Connection", u"close");
  return request;
}

}  // namespace

FargroveWelcomeUpdater* FargroveWelcomeUpdater::Instance() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  static FargroveWelcomeUpdater* const updater = new FargroveWelcomeUpdater;
  return updater;
}

FargroveWelcomeUpdater::FargroveWelcomeUpdater(const UsageSources& sources)
    : BaseUpdater(kResponseBytes, 1, 0.0f), sources_(sources) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

FargroveWelcomeUpdater::~FargroveWelcomeUpdater() { VISTRAMA_DCHECK_ON_MAIN_THREAD(); }

// A flag that was never stored counts as due, which covers the first run; once stored, only the
// exact text "true" does.
bool FargroveWelcomeUpdater::WelcomeDue() {
  string16 value;
  if (!sources_.GetStore()->Get(u"Prefs", u"Misc", kShowWelcomeKey, &value)) return true;
  return value == u"true";
}

void FargroveWelcomeUpdater::Update() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (WelcomeDue()) {
    Storage* store = sources_.GetStore();
    store->Set(u"Stats", u"StatsV2", u"IsFirstLaunchSinceUpgrade", u"1");
    string16 now;
    if (Int64ToString16(GetUnixTimeMs(), &now)) {
      store->Set(u"Stats", u"StatsV2", u"LastUpdateTimestamp", now);
      string16 installed;
      // Written only when absent: a first run at 1000 stores 1000 in both stamps, and an update at
      // 5000 moves LastUpdateTimestamp to 5000 but leaves InstallTimestamp at 1000.
      if (!store->Get(u"Stats", u"StatsV2", u"InstallTimestamp", &installed)) {
        store->Set(u"Stats", u"StatsV2", u"InstallTimestamp", now);
      }
    }
    // This must come before the notice is sent: OnSuccess sets the flag back to "true", and a
    // later "false" would suppress the welcome of the next update.
    store->Set(u"Prefs", u"Misc", kShowWelcomeKey, u"false");
    // The notice can succeed, and make the flag due again, before the delay is over; another
    // Update then finds the timer waiting and does not schedule a second page.
    if (!welcomeTimer_) {
      welcomeTimer_ =
          AsyncTimer::Create([this] { OpenWelcomePage(); }, false, kWelcomeDelaySeconds);
      welcomeTimer_->Start();
    }
  }
  SendInstallNotice();
}

void FargroveWelcomeUpdater::SendInstallNotice() {
  // Mode 2 is reported as an update; every other value, including the initial 0, is reported as a
  // fresh install.
  const std::vector<char> bytes =
      BuildInstallNotice(installMode_ == 2 ? UserActivityLog_VistramaInstallEvent::kUpdateInstall
                                           : UserActivityLog_VistramaInstallEvent::kFreshInstall);
  HttpRequest* request = CreateNoticeRequest(sources_.GetConfig(), &url_, &pending_, this);
  if (request == nullptr) return;
  SharedStatsLog::Get()->RecordServiceRequestStart(kServiceFargroveLog);
  SetRequestBody(request, bytes);
}

void FargroveWelcomeUpdater::OpenWelcomePage() {
  // The timer is deleted from inside its own call, which timers allow.
  welcomeTimer_.reset();
  // Unlike the notice, the page address tells an unset mode apart: 1 gives "i", 2 gives "u" and
  // anything else an empty text.
  const char16* type = installMode_ == 1 ? u"i" : installMode_ == 2 ? u"u" : u"";
  const string16 url = ExpandUrlTemplate(sources_.GetConfig()->GetServiceUrl(kServiceWelcomePage),
                                         std::map<string16, string16>{{u"{vsInstallType}", type}});
  // The address comes from the configuration: a page of any other scheme
  // (or plain http elsewhere than a local test host) is not opened.
  if (url.empty() || !IsServiceAddressAllowed(url)) return;
  UIControllerHost::Get()->OpenUrl(url, true, true, 0);
}

// An id from the service always replaces the stored one, so a built-in id saved after a failed
// first notice gives way to the id of a later reply.
void FargroveWelcomeUpdater::StorePartnerId(const string16& partner_id) {
  Storage* store = sources_.GetStore();
  if (partner_id.empty()) {
    // The built-in id stands in only until the service assigned one: a later
    // failed or partner-less notice keeps the assigned id.
    string16 stored;
    if (store->Get(u"Prefs", u"DownloadPartner", u"dlpId", &stored)) return;
    store->Set(u"Prefs", u"DownloadPartner", u"dlpId", GetBuiltInPartnerId());
    return;
  }
  store->Set(u"Prefs", u"DownloadPartner", u"dlpId", partner_id);
}

void FargroveWelcomeUpdater::OnSuccess(const DomNodePtr&, const string16&,
                                       const std::vector<char>& body) {
  SharedStatsLog::Get()->RecordServiceSuccess(kServiceFargroveLog);
  Storage* store = sources_.GetStore();
  // The version is stored only once the service has accepted the notice; a failed notice leaves
  // the old one in place.
  store->SetVersion(GetClientVersion());
  store->Set(u"Prefs", u"Misc", kShowWelcomeKey, u"true");
  UserActivityLogResponse reply;
  string16 partner_id;
  // A reply that does not parse or has no install response is still a success; the empty id then
  // falls back to the built-in one.
  if (ParseBinaryMessage(body, &reply) && reply.has_install_response()) {
    partner_id = Utf8ToUtf16(reply.install_response().partner_id());
  }
  StorePartnerId(partner_id);
}

// The welcome flag stays "false" after a failure, so the next Update sends the notice again
// without repeating the page.
void FargroveWelcomeUpdater::OnFailure(const string16&, int) {
  SharedStatsLog::Get()->RecordServiceError(kServiceFargroveLog);
  StorePartnerId(string16());
}

FargroveUninstallUpdater* FargroveUninstallUpdater::Instance() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  static FargroveUninstallUpdater* const updater = new FargroveUninstallUpdater;
  return updater;
}

FargroveUninstallUpdater::FargroveUninstallUpdater(const UsageSources& sources)
    : BaseUpdater(kResponseBytes, 0, 0.0f), sources_(sources) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

// The client information is the one at the time of writing, not at the time the notice is sent.
void FargroveUninstallUpdater::PrepareLogFiles() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const struct {
    InstallMode mode;
    const char16* name;
  } files[] = {{UserActivityLog_VistramaInstallEvent::kDisable, u"disable.pb"},
               {UserActivityLog_VistramaInstallEvent::kUninstall, u"uninstall.pb"}};
  for (const auto& file : files) {
    const std::vector<char> bytes = BuildInstallNotice(file.mode);
    File::WriteFile(sources_.DataFilePath(file.name), bytes.data(),
                    static_cast<int64_t>(bytes.size()));
  }
}

void FargroveUninstallUpdater::Update() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const char16* name =
      installMode_ == UserActivityLog_VistramaInstallEvent::kDisable     ? u"disable.pb"
      : installMode_ == UserActivityLog_VistramaInstallEvent::kUninstall ? u"uninstall.pb"
                                                                         : nullptr;
  // Any other mode sends nothing, and neither does a notice file that cannot be read.
  if (name == nullptr) return;
  std::vector<char> bytes;
  if (!ReadMessageFileBytes(sources_.DataFilePath(name), &bytes)) return;
  HttpRequest* request = CreateNoticeRequest(sources_.GetConfig(), &url_, &pending_, this);
  if (request == nullptr) return;
  SetRequestBody(request, bytes);
}

}  // namespace tesselo
