// The poll loop as the login session drives it: started when a session logs
// in, stopped at logout, reset with the session. The loop itself (timer,
// revisions, List and Poll requests) is not in the tree yet; these steps
// only count their calls.
#ifndef VISTRAMA_CORE_STORE_POLL_MANAGER_H_
#define VISTRAMA_CORE_STORE_POLL_MANAGER_H_

namespace tesselo {

// Main thread.
class PollManager {
 public:
  static PollManager* Instance();

  void Connect() { ++connects_; }
  void Stop() { ++stops_; }
  void Reset() { ++resets_; }

  int connects_ = 0;
  int stops_ = 0;
  int resets_ = 0;

 private:
  PollManager() = default;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_POLL_MANAGER_H_
