// The other process of the helper-session tests: it plays the helper (or, for
// the registry tests, an engine) over the same library the tests use, or
// misbehaves on the shared objects in the ways a broken peer would. Its
// first line says it is ready; later lines report what it saw. Exit code 3:
// it could not open what it was told to.
//
//   bridge_ipc_peer helper SESSION [WATCHDOG_MS|-] [ID,ID...]
//                                                 a helper: echoes and answers records;
//                                                 it knows the instances listed and
//                                                 those the engine creates
//   bridge_ipc_peer stall SESSION                 opens the six objects, never reads
//   bridge_ipc_peer hold SESSION                  locks its own wake-up mutex and keeps it
//                                                 (ready line: "holding")
//   bridge_ipc_peer hold-engine SESSION           locks the engine's wake-up mutex, as a send
//                                                 does, and keeps it (ready line: "holding")
//   bridge_ipc_peer ring SESSION                  notifies the engine's condition without end
//                                                 (ready line: "ringing")
//   bridge_ipc_peer orphan PROGRAM PRELOAD        makes a session as an engine would and forks
//                                                 a child that, once this process has ended,
//                                                 runs PROGRAM SESSION with PRELOAD; prints
//                                                 the session, then the child's id, and ends
//                                                 at the end of its input
//   bridge_ipc_peer flood SESSION                 loops on the queues without the mutexes
//                                                 (ready line: "flooding")
//   bridge_ipc_peer engine REGISTRY               makes a session and its line, waits
//   bridge_ipc_peer reader SEGMENT OBJECT         reads a data stream as told on stdin
//   bridge_ipc_peer open-data SEGMENT OBJECT      opens a shared array, prints its size
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <boost/interprocess/ipc/message_queue.hpp>
#include <boost/interprocess/sync/named_mutex.hpp>

#include "core/foundation/utf.h"
#include "host/flashbridge/ipc/data_stream.h"
#include "host/flashbridge/ipc/helper_channel.h"
#include "host/flashbridge/ipc/helper_message_fields.h"
#include "host/flashbridge/ipc/helper_receiver.h"
#include "host/flashbridge/ipc/helper_session_id.h"
#include "host/flashbridge/ipc/helper_session_registry.h"
#include "host/flashbridge/ipc/ipc_names.h"
#include "host/flashbridge/ipc/peer_probe.h"
#include "host/flashbridge/ipc/shared_data.h"
#include "host/flashbridge/ipc/shared_wakeup.h"

extern char** environ;

namespace tesselo {
namespace {

namespace bi = boost::interprocess;

constexpr int kCannotOpen = 3;

std::mutex g_print_mutex;

// One whole line at a time, whichever thread prints.
void PrintLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_print_mutex);
  const std::string text = line + "\n";
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = write(1, text.data() + done, text.size() - done);
    if (wrote <= 0) return;
    done += static_cast<size_t>(wrote);
  }
}

uint32_t Fnv1a(std::span<const uint8_t> bytes) {
  uint32_t hash = 2166136261u;
  for (const uint8_t byte : bytes) hash = (hash ^ byte) * 16777619u;
  return hash;
}

// Blocks until the test closes our input (or kills us).
void WaitForEndOfInput() {
  std::string line;
  while (std::getline(std::cin, line)) {
  }
}

class EchoingHelper : public HelperReceiver::Delegate {
 public:
  explicit EchoingHelper(std::set<int32_t> instances) : instances_(std::move(instances)) {}

  void set_receiver(HelperReceiver* receiver) { receiver_ = receiver; }

  bool OnMessage(const HelperMessage& message) override {
    PrintLine("got " + std::to_string(message.kind()) + " " +
              std::to_string(message.instance_id()));
    switch (message.kind()) {
      case kMsgSetUserAgent: {
        // The agent comes back as a URL; "counters" asks for the receiver's.
        std::string text = *DecodeSetUserAgent(message);
        if (text.rfind("ping ", 0) == 0) {
          // Pings of its own, beside the watchdog's.
          const int count = std::stoi(text.substr(5));
          for (int i = 0; i < count; ++i) receiver_->Send(MakeHeadOnlyMessage(kMsgPing));
          return true;
        }
        if (text == "counters") {
          const HelperReceiver::Counters counters = receiver_->counters();
          text = "pings=" + std::to_string(counters.pings_answered) +
                 " pongs=" + std::to_string(counters.pongs_received) +
                 " dropped=" + std::to_string(counters.dropped);
        }
        receiver_->Send(EncodeOpenUrl({0, text, false, false}));
        return true;
      }
      case kMsgCreateInstance: {
        const CreateInstanceFields fields = *DecodeCreateInstance(message);
        instances_.insert(fields.instance_id);
        PrintLine("create " + fields.mime_type + "|" + fields.movie_url + "|" +
                  std::to_string(fields.width) + "|" + std::to_string(fields.height) + "|" +
                  fields.segment_name + "|" + fields.buffer_name + "|" +
                  (fields.transparent ? "1" : "0"));
        receiver_->Send(EncodeInstanceCreated({fields.instance_id, true}));
        return true;
      }
      case kMsgInstanceEvent: {
        const InstanceEventFields fields = *DecodeInstanceEvent(message);
        PrintLine("event " + std::to_string(fields.event.where_v) + " " +
                  std::to_string(fields.event.where_h));
        return true;
      }
      case kMsgShutdown:
        receiver_->Send(MakeHeadOnlyMessage(kMsgHelperExiting));
        return false;
      default:
        return true;
    }
  }

  bool KnowsInstance(int32_t instance_id) override { return instances_.count(instance_id) > 0; }

  void OnSessionEnded(SessionEnd end) override {
    std::lock_guard<std::mutex> lock(mutex_);
    end_ = end;
    ended_ = true;
    changed_.notify_all();
  }

  SessionEnd WaitForEnd() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return ended_; });
    return end_;
  }

 private:
  HelperReceiver* receiver_ = nullptr;
  std::set<int32_t> instances_;  // the receiver's thread only
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
  SessionEnd end_ = SessionEnd::kStopped;
};

int RunHelper(const std::string& session, const std::string& watchdog_ms,
              const std::string& known) {
  std::shared_ptr<HelperChannel> channel = HelperChannel::Open(session);
  if (!channel) return kCannotOpen;
  HelperReceiver::Options options;
  if (!watchdog_ms.empty() && watchdog_ms != "-")
    options.watchdog_period = std::chrono::milliseconds(std::stoi(watchdog_ms));
  std::set<int32_t> instances;
  for (size_t start = 0; start < known.size();) {
    const size_t comma = std::min(known.find(',', start), known.size());
    instances.insert(std::stoi(known.substr(start, comma - start)));
    start = comma + 1;
  }
  EchoingHelper helper(std::move(instances));
  HelperReceiver receiver(channel, std::make_unique<ParentPeerProbe>(), &helper, options);
  helper.set_receiver(&receiver);
  // Before the receiver's thread can print what it got.
  PrintLine("open");
  if (!receiver.Start()) return kCannotOpen;
  const SessionEnd end = helper.WaitForEnd();
  const HelperReceiver::Counters counters = receiver.counters();
  PrintLine(std::string("end ") + SessionEndName(end) + " received=" +
            std::to_string(counters.received) + " dropped=" + std::to_string(counters.dropped) +
            " pings=" + std::to_string(counters.pings_answered) +
            " pongs=" + std::to_string(counters.pongs_received));
  receiver.Stop();
  // An unanswered ping ends the helper with status -1.
  return end == SessionEnd::kPeerUnresponsive ? 255 : 0;
}

int RunStall(const std::string& session) {
  std::shared_ptr<HelperChannel> channel = HelperChannel::Open(session);
  if (!channel) return kCannotOpen;
  PrintLine("open");
  WaitForEndOfInput();
  return 0;
}

// Holds the session's wakeup mutex `object` until the end of input.
int RunHoldMutex(const std::string& session, SessionObject object) {
  const std::optional<IpcName> name = SessionObjectName(object, session);
  if (!name) return kCannotOpen;
  try {
    bi::named_mutex mutex(bi::open_only, name->c_str());
    mutex.lock();
    PrintLine("holding");
    WaitForEndOfInput();
    mutex.unlock();
  } catch (const std::exception&) {
    return kCannotOpen;
  }
  return 0;
}

int RunRing(const std::string& session) {
  const std::optional<IpcName> name =
      SessionObjectName(SessionObject::kWakeupBridgeCondition, session);
  if (!name) return kCannotOpen;
  std::unique_ptr<SharedWakeup> condition = SharedWakeup::Open(*name);
  if (!condition) return kCannotOpen;
  for (uint64_t round = 0;; ++round) {
    condition->Notify();
    if (round == 1000) PrintLine("ringing");
  }
}

int RunOrphan(const std::string& program, const std::string& preload) {
  const std::optional<HelperSessionId> id = HelperSessionId::Generate();
  if (!id) return kCannotOpen;
  const std::string text = id->Text();
  std::shared_ptr<HelperChannel> channel = HelperChannel::Create(text);
  if (!channel) return kCannotOpen;
  // Made before the fork: the child only reads, closes and executes.
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string(*entry).rfind("LD_PRELOAD=", 0) != 0) entries.push_back(*entry);
  }
  entries.push_back("LD_PRELOAD=" + preload);
  entries.push_back("VISTRAMA_HELPER_WATCHDOG_MS=200");
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program_arg = program;
  std::string session_arg = text;
  char* argv[] = {program_arg.data(), session_arg.data(), nullptr};
  // Only this process holds the gate's writing end: the child's read ends
  // when this process has.
  int gate[2];
  if (pipe2(gate, O_CLOEXEC) != 0) return kCannotOpen;
  const pid_t child = fork();
  if (child < 0) return kCannotOpen;
  if (child == 0) {
    close(gate[1]);
    char byte;
    while (read(gate[0], &byte, 1) != 0) {
      if (errno != EINTR) break;
    }
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  close(gate[0]);
  PrintLine(text);
  PrintLine(std::to_string(child));
  WaitForEndOfInput();
  return 0;
}

int RunFlood(const std::string& session) {
  const auto incoming = SessionObjectName(SessionObject::kBridge2HelperQueue, session);
  const auto outgoing = SessionObjectName(SessionObject::kHelper2BridgeQueue, session);
  if (!incoming || !outgoing) return kCannotOpen;
  try {
    bi::message_queue from_engine(bi::open_only, incoming->c_str());
    bi::message_queue to_engine(bi::open_only, outgoing->c_str());
    HelperMessage junk(999, 7);
    // Now and then a record the engine's delegate sees, so a test can tell
    // that the engine is taking records.
    const HelperMessage sign = EncodeStreamFinished(1);
    HelperMessage received;
    for (uint64_t round = 0;; ++round) {
      bi::message_queue::size_type size = 0;
      unsigned priority = 0;
      from_engine.try_receive(received.data(), kHelperMessageSize, size, priority);
      junk.SetUint64(8, round);
      const HelperMessage& record = round % 64 == 0 ? sign : junk;
      to_engine.try_send(record.bytes().data(), kHelperMessageSize, 0);
      if (round == 1000) PrintLine("flooding");
    }
  } catch (const std::exception&) {
    return kCannotOpen;
  }
}

int RunEngine(const std::string& registry_path) {
  const std::optional<HelperSessionId> id = HelperSessionId::Generate();
  if (!id) return kCannotOpen;
  const std::string text = id->Text();
  std::shared_ptr<HelperChannel> channel = HelperChannel::Create(text);
  if (!channel) return kCannotOpen;
  HelperSessionRegistry registry(Utf8ToUtf16(registry_path));
  if (!registry.Add(*id)) return kCannotOpen;
  // Objects of an instance and of a relayed body too.
  SharedData frame;
  const auto segment = InstanceObjectName(InstanceObject::kSharedSegmentBmp, text, 1);
  const auto buffer = InstanceObjectName(InstanceObject::kSharedBufferBmp, text, 1);
  if (!frame.Create(segment->view(), buffer->view(), 64)) return kCannotOpen;
  DataStream body;
  const auto data_segment = InstanceObjectName(InstanceObject::kSharedSegmentHttpData, text, -2);
  const auto data_buffer = InstanceObjectName(InstanceObject::kSharedBufferHttpData, text, -2);
  if (!body.OpenForWriting(data_segment->view(), data_buffer->view(), 1024, 0)) return kCannotOpen;
  PrintLine(text);
  WaitForEndOfInput();
  return 0;
}

int RunReader(const std::string& segment, const std::string& object) {
  DataStream stream;
  if (!stream.OpenForReading(segment, object)) return kCannotOpen;
  PrintLine("open");
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.rfind("read ", 0) == 0) {
      stream.QueueRead(DataStreamIOState::ForRead(
          std::stoi(line.substr(5)), [](std::unique_ptr<DataStreamIOState> state) {
            const auto bytes = state->read_bytes();
            PrintLine("read " + std::to_string(state->result) + " " + std::to_string(Fnv1a(bytes)) +
                      " " + std::to_string(bytes.empty() ? -1 : bytes[0]));
          }));
    } else if (line == "total") {
      PrintLine("total " + std::to_string(stream.total()));
    } else if (line == "close") {
      stream.Close();
      PrintLine("closed");
    } else if (line == "destroy") {
      break;
    }
  }
  stream.Destroy();
  PrintLine("destroyed");
  return 0;
}

int RunOpenData(const std::string& segment, const std::string& object) {
  SharedData data;
  if (!data.Open(segment, object)) return kCannotOpen;
  std::vector<uint8_t> payload(data.GetSize());
  data.CopyOut(payload);
  PrintLine("size " + std::to_string(data.GetSize()) + " sum " + std::to_string(Fnv1a(payload)));
  data.Release();
  return 0;
}

}  // namespace
}  // namespace tesselo

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2) {
    const std::string& mode = args[0];
    if (mode == "helper")
      return tesselo::RunHelper(args[1], args.size() > 2 ? args[2] : "",
                                args.size() > 3 ? args[3] : "");
    if (mode == "stall") return tesselo::RunStall(args[1]);
    if (mode == "hold")
      return tesselo::RunHoldMutex(args[1], tesselo::SessionObject::kWakeupHelperMutex);
    if (mode == "hold-engine")
      return tesselo::RunHoldMutex(args[1], tesselo::SessionObject::kWakeupBridgeMutex);
    if (mode == "ring") return tesselo::RunRing(args[1]);
    if (args.size() >= 3 && mode == "orphan") return tesselo::RunOrphan(args[1], args[2]);
    if (mode == "flood") return tesselo::RunFlood(args[1]);
    if (mode == "engine") return tesselo::RunEngine(args[1]);
    if (args.size() >= 3 && mode == "reader") return tesselo::RunReader(args[1], args[2]);
    if (args.size() >= 3 && mode == "open-data") return tesselo::RunOpenData(args[1], args[2]);
  }
  std::fprintf(stderr, "usage: bridge_ipc_peer MODE ARGS (see its source)\n");
  return 2;
}
