// What the helper-session tests share: the peer program, fresh session ids,
// and the check that a test leaves none of its objects in /dev/shm.
#ifndef VISTRAMA_TESTS_HOST_HELPER_SESSION_FIXTURE_H_
#define VISTRAMA_TESTS_HOST_HELPER_SESSION_FIXTURE_H_

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/flashbridge/ipc/helper_channel.h"
#include "host/flashbridge/ipc/helper_receiver.h"
#include "host/flashbridge/ipc/helper_session_id.h"
#include "host/flashbridge/ipc/ipc_names.h"
#include "support/child_process.h"
#include "support/patience.h"

namespace tesselo {
namespace testing_support {

inline constexpr std::chrono::milliseconds kPatience{static_cast<int>(kPatienceSeconds * 1000)};

// The entries of /dev/shm that belong to `session_text`: of a session format
// carrying it, or, for a long text, holding it anywhere.
inline std::vector<std::string> ShmEntriesOf(const std::string& session_text) {
  std::vector<std::string> entries;
  DIR* folder = opendir("/dev/shm");
  if (folder == nullptr) return entries;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    const auto known = ParseKnownSystemObject(name);
    if ((known && known->session_text == session_text) ||
        (session_text.size() >= 8 && name.find(session_text) != std::string::npos))
      entries.push_back(name);
  }
  closedir(folder);
  return entries;
}

// The /dev/shm entry of a named object: semaphores (the mutexes too) carry
// "sem.".
inline std::string ShmPathOf(SessionObject object, const std::string& session_text) {
  const bool semaphore =
      object == SessionObject::kWakeupHelperMutex || object == SessionObject::kWakeupBridgeMutex;
  return std::string("/dev/shm/") + (semaphore ? "sem." : "") +
         std::string(SessionObjectName(object, session_text)->view());
}

// CPU time (user + system, clock ticks) of this process's child started
// as `exe_name` (as the kernel shortens it), -1 when there is none.
inline long ChildCpuTicks(const std::string& exe_name) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return -1;
  long ticks = -1;
  while (dirent* entry = readdir(proc)) {
    std::ifstream in(std::string("/proc/") + entry->d_name + "/stat", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string stat = text.str();
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    if (stat.substr(open + 1, close - open - 1) != exe_name.substr(0, 15)) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::vector<std::string> values;
    for (std::string value; fields >> value;) values.push_back(value);
    // state ppid ... utime (14th field) stime (15th) counted from state = 3rd.
    if (values.size() < 13 || std::stol(values[1]) != getpid()) continue;
    ticks = std::stol(values[11]) + std::stol(values[12]);
  }
  closedir(proc);
  return ticks;
}

inline bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// A receiver delegate that records what reaches it and lets the test wait
// for it.
class RecordingDelegate : public HelperReceiver::Delegate {
 public:
  bool OnMessage(const HelperMessage& message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(message);
    changed_.notify_all();
    return message.kind() != end_on_kind_;
  }
  bool KnowsInstance(int32_t instance_id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return unknown_instance_ != instance_id;
  }
  void OnSessionEnded(SessionEnd end) override {
    std::lock_guard<std::mutex> lock(mutex_);
    end_ = end;
    changed_.notify_all();
  }

  // The session ends when a record of `kind` comes.
  void EndOnKind(int32_t kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    end_on_kind_ = kind;
  }
  void TreatAsUnknown(int32_t instance_id) {
    std::lock_guard<std::mutex> lock(mutex_);
    unknown_instance_ = instance_id;
  }

  // Waits (as a failure guard only) until `count` records came.
  std::vector<HelperMessage> WaitForMessages(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, kPatience, [&] { return messages_.size() >= count; });
    return messages_;
  }
  std::optional<SessionEnd> WaitForEnd() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, kPatience, [&] { return end_.has_value(); });
    return end_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<HelperMessage> messages_;
  std::optional<SessionEnd> end_;
  int32_t end_on_kind_ = 0;
  int32_t unknown_instance_ = -12345;
};

// Gives each test fresh random sessions and checks, when it ends, that none
// of their objects is left in /dev/shm.
class HelperSessionTest : public ::testing::Test {
 protected:
  std::string NewSession() {
    const std::optional<HelperSessionId> id = HelperSessionId::Generate();
    EXPECT_TRUE(id.has_value());
    const std::string text = id ? id->Text() : "1";
    sessions_.push_back(text);
    return text;
  }
  // A session whose text the test chose.
  void UseSession(const std::string& text) { sessions_.push_back(text); }

  void TearDown() override {
    for (const std::string& text : sessions_) {
      const std::vector<std::string> left = ShmEntriesOf(text);
      EXPECT_TRUE(left.empty()) << "left in /dev/shm: " << ::testing::PrintToString(left);
      // Not to disturb the next test, whatever this one did.
      HelperChannel::RemoveNames(text);
      for (const std::string& name : left) unlink(("/dev/shm/" + name).c_str());
    }
  }

  // The peer program with `args`, once it printed its ready line (checked
  // against `ready`); null when it did not.
  std::unique_ptr<RunningChild> StartPeer(const std::vector<std::string>& args,
                                          const std::string& ready = "open") {
    std::vector<std::string> argv = {VISTRAMA_BRIDGE_IPC_PEER};
    argv.insert(argv.end(), args.begin(), args.end());
    std::unique_ptr<RunningChild> child = RunningChild::Start(argv);
    EXPECT_NE(child, nullptr);
    if (!child) return nullptr;
    const std::optional<std::string> line = child->ReadLine(kPatience);
    EXPECT_EQ(line, ready);
    if (line != ready) return nullptr;
    return child;
  }

  // Every line the child prints until it ends its output.
  static std::vector<std::string> ReadAllLines(RunningChild* child) {
    std::vector<std::string> lines;
    while (std::optional<std::string> line = child->ReadLine(kPatience)) lines.push_back(*line);
    return lines;
  }

  std::vector<std::string> sessions_;
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_HOST_HELPER_SESSION_FIXTURE_H_
