// The poll loop that keeps the user's stored objects in step with the
// account server: it remembers the server revision of every object type,
// asks the server at intervals which types changed, lists the changed ones,
// and starts and stops with the login session.
#ifndef VISTRAMA_CORE_STORE_POLL_MANAGER_H_
#define VISTRAMA_CORE_STORE_POLL_MANAGER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/foundation/async_timer.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/foundation/weak_ptr.h"
#include "core/store/ds_object_store.h"

namespace tesselo {

inline constexpr char16 kPollStateInactive[] = u"TesseloInactive";
inline constexpr char16 kPollStateActive[] = u"TesseloActive";
inline constexpr char16 kPollStateChat[] = u"ChatActive";

// Main thread. Made on first use and kept for the process.
class PollManager : public sigslot::has_slots<> {
 public:
  enum Style { kStyleNone = 0, kStyleLight = 1, kStyleHeavy = 2 };
  // Set at every tick, so that a poll that fails leaves an hour's wait.
  static constexpr double kWaitingInterval = 3600;

  static PollManager* Instance();

  virtual ~PollManager();

  // Starts when a session is logged in, and follows the login state.
  void Connect();
  // Stops the timer and stops following the login state; the revisions stay.
  void Stop();
  // Forgets the revisions, back to "TesseloActive", timer stopped.
  virtual void Reset();
  // A tick: the waiting interval, then a poll by style. Nothing while logged
  // out.
  void OnTimer();
  // Lists every type whose server revision is newer than the known one, then
  // restarts the timer with `interval` (0: the poll state's interval).
  void OnPollReply(const std::vector<RevisionStore>& revisions, double interval);
  // Takes the type's revision and mark from a reply; saves it when objects
  // are kept in the store.
  void SetRevision(const RevisionStore& revision);
  // A List of the type is no longer under way.
  void ClearPending(const string16& type);
  uint64_t GetRevision(const string16& type) const;
  // Takes a poll state that has an interval, only while logged in.
  void SetState(const string16& state);

  // Read by tests and the request builders.
  const std::map<string16, RevisionStore>& revisions() const { return revisions_; }
  const string16& state() const { return state_; }
  bool started() const { return started_; }
  // Null when the state had no interval at construction.
  const AsyncTimer* timer() const { return timer_.get(); }
  double GetInterval(const string16& state) const;
  static Style style();

  // Drops the instance; the next Instance() builds one from the current
  // settings on the current main loop (tests only: otherwise it lives for
  // the process).
  static void DestroyForTesting();

 private:
  PollManager();

  void Start();
  void OnLoginStateChanged(const string16& login_state);
  void SetInterval(double seconds);
  void PollByStyle();
  void PollNow();
  void InitialSync();
  void ListAll();
  void SyncFromStore();
  void OnStoredRevisions(const std::vector<RevisionStore>& stored);
  void LoadObjectsAndPoll();
  void RequestList(const string16& type);
  static void LoadStyle();

  std::map<string16, RevisionStore> revisions_;
  // The stored revisions' read under way on the store worker (0: none); an
  // answer with another number is stale.
  uint64_t awaitedRead_ = 0;
  string16 state_ = kPollStateActive;
  bool started_ = false;
  std::map<string16, double> intervals_;
  std::unique_ptr<AsyncTimer> timer_;
  WeakPtrFactory<PollManager> weakFactory_{this};
};

// A number of seconds from text: 0 (absent) for text that is not a number,
// and for negative or non-finite values, which would make the timer fire at
// once in a loop or never.
double ParsePollSeconds(const string16& text);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_POLL_MANAGER_H_
