#include "core/store/poll_manager.h"

#include <charconv>
#include <cmath>
#include <string>

#include "core/foundation/config_settings.h"
#include "core/foundation/post_reply.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/worker_pool.h"
#include "core/store/ds_object_db.h"
#include "core/store/ds_object_manager.h"
#include "core/store/login_manager.h"
#include "core/store/ts_server_api.h"

namespace tesselo {

namespace {

constexpr char16 kSection[] = u"PollManager";
constexpr char16 kContacts[] = u"Contacts";
constexpr char16 kCollections[] = u"Collections";

PollManager* g_instance = nullptr;
// Numbers the reads of stored revisions across instances, so that an answer
// can never match a read of a later instance.
uint64_t g_last_read = 0;
PollManager::Style g_style = PollManager::kStyleLight;

bool KeepsObjectsInStore() {
  return ConfigSettings::Instance()->GetBool(u"DsObjectDb", u"DsObjects", false);
}

// Settings hold text as anyone wrote it: "-5" or "inf" would make the timer
// fire in a loop or never.
double UsableSeconds(double seconds) { return std::isfinite(seconds) && seconds > 0 ? seconds : 0; }

}  // namespace

double ParsePollSeconds(const string16& text) {
  constexpr size_t kMaxDigits = 64;
  if (text.empty() || text.size() > kMaxDigits) return 0;
  std::string ascii;
  for (char16 unit : text) {
    if (unit > 0x7f) return 0;
    ascii.push_back(static_cast<char>(unit));
  }
  double value = 0;
  const char* end = ascii.data() + ascii.size();
  auto [ptr, ec] = std::from_chars(ascii.data(), end, value);
  if (ec != std::errc() || ptr != end) return 0;
  return UsableSeconds(value);
}

PollManager* PollManager::Instance() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!g_instance) g_instance = new PollManager();
  return g_instance;
}

void PollManager::DestroyForTesting() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  delete g_instance;
  g_instance = nullptr;
  g_style = kStyleLight;
}

PollManager::PollManager() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ConfigSettings* settings = ConfigSettings::Instance();
  intervals_[kPollStateInactive] =
      UsableSeconds(settings->GetDouble(kSection, kPollStateInactive, 3600));
  intervals_[kPollStateActive] =
      UsableSeconds(settings->GetDouble(kSection, kPollStateActive, 3600));
  intervals_[kPollStateChat] = UsableSeconds(settings->GetDouble(kSection, kPollStateChat, 2));
  SetState(settings->Get(kSection, u"State", state_));
  const double interval = GetInterval(string16());
  if (interval != 0) {
    timer_ = AsyncTimer::Create([] { PollManager::Instance()->OnTimer(); }, true, interval);
  }
  LoadStyle();
}

PollManager::~PollManager() { Stop(); }

PollManager::Style PollManager::style() { return g_style; }

void PollManager::LoadStyle() {
  static const std::map<string16, Style>* const kStyles = new std::map<string16, Style>{
      {u"None", kStyleNone}, {u"Light", kStyleLight}, {u"Heavy", kStyleHeavy}};
  const string16 text = ConfigSettings::Instance()->Get(kSection, u"Style", string16());
  auto found = kStyles->find(text);
  if (found != kStyles->end()) g_style = found->second;
}

double PollManager::GetInterval(const string16& state) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto found = intervals_.find(state.empty() ? state_ : state);
  return found == intervals_.end() ? 0 : found->second;
}

void PollManager::SetInterval(double seconds) {
  seconds = UsableSeconds(seconds);
  if (!timer_) return;
  timer_->Stop();
  if (seconds == 0) seconds = GetInterval(string16());
  if (seconds == 0) return;
  timer_->SetInterval(seconds);
  timer_->Start();
}

void PollManager::SetState(const string16& state) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (LoginManager::Instance()->IsLoggedOut(true) || state.empty() || state == state_) return;
  if (GetInterval(state) != 0) state_ = state;
  SetInterval(0);
}

void PollManager::Connect() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (LoginManager::Instance()->IsLoggedIn(true)) Start();
  LoginManager::StateChanged.connect(this, &PollManager::OnLoginStateChanged);
}

void PollManager::Start() {
  if (!started_) {
    started_ = true;
    InitialSync();
  }
  if (timer_) timer_->Start();
}

void PollManager::OnLoginStateChanged(const string16& login_state) {
  if (login_state == kLoginStateLoggedIn) {
    Start();
  } else {
    Reset();
  }
}

void PollManager::Stop() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (timer_) timer_->Stop();
  LoginManager::StateChanged.disconnect(this);
}

void PollManager::Reset() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  revisions_.clear();
  awaitedRead_ = 0;
  state_ = kPollStateActive;
  if (timer_) timer_->Stop();
  started_ = false;
}

void PollManager::OnTimer() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!LoginManager::Instance()->IsLoggedIn(true)) return;
  SetInterval(kWaitingInterval);
  PollByStyle();
}

void PollManager::PollByStyle() {
  if (g_style == kStyleLight) {
    PollNow();
  } else if (g_style == kStyleHeavy) {
    InitialSync();
  }
}

void PollManager::PollNow() { TSServerApi::Instance()->Poll(revisions_); }

void PollManager::InitialSync() {
  if (KeepsObjectsInStore()) {
    SyncFromStore();
  } else {
    ListAll();
  }
}

void PollManager::ListAll() {
  RequestList(kContacts);
  RequestList(kCollections);
}

void PollManager::SyncFromStore() {
  if (!revisions_.empty() || awaitedRead_ != 0) return;
  // The read waits for the database's lock, which the worker holds through
  // whole batches: it runs there, and only the rows come back.
  awaitedRead_ = ++g_last_read;
  DsObjectDb* db = DsObjectManager::database();
  PostWorkAndReply(
      GetStoreWorkerPool(),
      [db] {
        std::vector<RevisionStore> stored;
        db->LoadRevisions(stored);
        return stored;
      },
      weakFactory_.GetWeakPtr(), LoginManager::Instance()->session(),
      [read = awaitedRead_](PollManager& poll, const std::vector<RevisionStore>& stored) {
        // A read the poll loop has forgotten since.
        if (poll.awaitedRead_ == read) poll.OnStoredRevisions(stored);
      });
}

void PollManager::OnStoredRevisions(const std::vector<RevisionStore>& stored) {
  awaitedRead_ = 0;
  // A type already here came from this session's replies (or has a List
  // under way), which are newer than anything stored: it is kept as it is.
  // Keeping the larger number instead would undo a server that went back.
  for (const RevisionStore& row : stored) revisions_.try_emplace(row.dsObjectType_, row);
  if (!stored.empty()) {
    LoadObjectsAndPoll();
  } else {
    ListAll();
  }
}

void PollManager::LoadObjectsAndPoll() {
  // The rows are read on the store worker; a logout before they reach the
  // main queue drops them, so they cannot bring the old session's objects
  // back. The poll follows in the same task, once they are applied.
  DsObjectDb* db = DsObjectManager::database();
  PostWorkAndReply(
      GetStoreWorkerPool(), [db] { return db->LoadObjectRows(); }, weakFactory_.GetWeakPtr(),
      LoginManager::Instance()->session(),
      [](PollManager& poll, std::vector<DsObjectPtr> objects) {
        ApplyObjectsToManagers(std::move(objects), true, false);
        poll.OnTimer();
      });
}

void PollManager::RequestList(const string16& type) {
  auto found = revisions_.find(type);
  if (found == revisions_.end()) {
    RevisionStore record(type, 0);
    record.pending_ = true;
    revisions_.emplace(type, record);
  } else if (found->second.pending_) {
    return;
  } else {
    found->second.pending_ = true;
  }
  TSServerApi::Instance()->List(type, GetRevision(type), false, 0, -1);
}

uint64_t PollManager::GetRevision(const string16& type) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto found = revisions_.find(type);
  return found == revisions_.end() ? 0 : found->second.revision_;
}

void PollManager::ClearPending(const string16& type) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto found = revisions_.try_emplace(type, RevisionStore(type, 0)).first;
  found->second.pending_ = false;
}

void PollManager::SetRevision(const RevisionStore& revision) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  RevisionStore& entry =
      revisions_.try_emplace(revision.dsObjectType_, RevisionStore(revision.dsObjectType_, 0))
          .first->second;
  entry.dsObjectType_ = revision.dsObjectType_;
  entry.revision_ = revision.revision_;
  entry.pending_ = revision.pending_;
  if (revision.revision_ == 0) return;
  // The save runs on the worker with the other row operations, in order.
  DsObjectDb* db = DsObjectManager::database();
  RevisionStore copy = entry;
  GetStoreWorkerPool()->Post([db, copy] { db->SaveRevision(copy); });
}

void PollManager::OnPollReply(const std::vector<RevisionStore>& revisions, double interval) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (const RevisionStore& record : revisions) {
    const uint64_t known = GetRevision(record.dsObjectType_);
    if (record.revision_ != 0 && (known == 0 || known < record.revision_)) {
      RequestList(record.dsObjectType_);
    }
  }
  SetInterval(interval);
}

}  // namespace tesselo
