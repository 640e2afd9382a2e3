// States (state_): 0 stopped -> 1 starting (Start, main thread) -> 2 running
// (the helper started) or 3 (it did not) -> 3 stopping (the session ended:
// the helper said it exits, quit, died, or broke the protocol) -> 0 once the
// receiver thread cleaned up (it then ends).
// Invariants:
// - Tasks are accepted only in state 2, and the move from 2 to 3 happens
//   under the same mutex, so the receiver's last run of the pending tasks
//   sees every task that was accepted.
// - The instance map, the frame-buffer names and every send belong to the
//   receiver thread; owners and the relay are reached only by tasks posted
//   to the main thread, owners through weak pointers.
// - A frame buffer's segment is released on the main thread, after its
//   owner dropped it, so no cell keeps a frame over unmapped memory.
// - The receiver thread ends only after its helper has ended and been
//   reaped: it started it, and the helper's parent-death signal follows it.
#include "host/flashbridge/plugin_bridge.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/post_reply.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/utf.h"
#include "core/render/stats_log.h"
#include "core/ui/flash_media_cell.h"
#include "core/ui/toolkit_owner.h"
#include "host/flashbridge/ipc/argb_buffer.h"
#include "host/flashbridge/ipc/helper_channel.h"
#include "host/flashbridge/ipc/helper_message_fields.h"
#include "host/flashbridge/ipc/helper_session_registry.h"
#include "host/flashbridge/ipc/ipc_names.h"
#include "host/flashbridge/ipc/peer_probe.h"

namespace tesselo {
namespace {

int SendSignal(int pidfd, int signal_number) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal_number, nullptr, 0u));
}

// Whether the process of `pidfd` ended within `timeout` (0: now).
bool HasEnded(int pidfd, std::chrono::milliseconds timeout) {
  pollfd entry = {pidfd, POLLIN, 0};
  // The end is fixed once, so a poll interrupted by a signal is repeated only for the time that
  // remains. Time overrun counts as 0 below, because poll takes a negative timeout as no limit at
  // all.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const int ready = poll(&entry, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
    if (ready > 0) return true;
    if (ready == 0) return false;
    // Other errors count as not ended, which makes WaitForHelperEnd go on to kill the helper.
    if (errno != EINTR) return false;
  }
}

bool IsWebUrl(const std::string& url) {
  const auto starts = [&](const char* prefix) {
    const size_t length = std::strlen(prefix);
    if (url.size() <= length) return false;
    for (size_t i = 0; i < length; ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return starts("http://") || starts("https://");
}

uint32_t RandomStart() {
  std::random_device device;
  return device();
}

}  // namespace

// Hands the receiver's records and its end to the receiver thread; the
// receiver calls it on its own thread with its own mutex held.
class PluginBridge::ReceiverDelegate : public HelperReceiver::Delegate {
 public:
  explicit ReceiverDelegate(PluginBridge* bridge) : bridge_(bridge) {}

  bool OnMessage(const HelperMessage& message) override {
    {
      std::lock_guard<std::mutex> lock(bridge_->mutex_);
      bridge_->incoming_.push_back(message);
    }
    bridge_->Wake();
    // The helper's last record ends the session.
    return message.kind() != kMsgHelperExiting;
  }

  void OnSessionEnded(SessionEnd end) override {
    {
      std::lock_guard<std::mutex> lock(bridge_->mutex_);
      // Only noted here. Loop acts on it once incoming_ is empty, so records that came before the
      // end are still dispatched.
      bridge_->sessionEnd_ = end;
    }
    bridge_->Wake();
  }

 private:
  PluginBridge* const bridge_;
};

PluginBridge::PluginBridge(Options options)
    : options_(std::move(options)),
      wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      nextInstanceId_(RandomStart()) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  weakSelf_ = weakFactory_.GetWeakPtr();
}

// Ends a session that is still up by sending a quit to its own receiver, which makes Loop leave
// and EndSession run. The join waits for all of that, and only then is the descriptor closed that
// the thread polls and Wake writes to.
PluginBridge::~PluginBridge() {
  if (GetState() != kStopped) {
    std::shared_ptr<HelperReceiver> receiver;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The copy keeps the receiver alive if EndSession drops receiver_ meanwhile, and lets the
      // quit be sent without holding the mutex.
      receiver = receiver_;
    }
    if (receiver) receiver->SendToSelf(MakeHeadOnlyMessage(kMsgQuit));
  }
  if (receiverThread_.joinable()) receiverThread_.join();
  if (wakeFd_ >= 0) close(wakeFd_);
}

void PluginBridge::SetHost(PluginBridgeHost host) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  host_ = std::move(host);
}

void PluginBridge::SetHttpRelay(BridgeHttpRelay* relay) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  relay_ = relay;
}

string16 PluginBridge::GetHelperName() const { return Utf8ToUtf16("TesseloHelper"); }

// Blocks the main thread until the receiver thread has started the helper or failed to. A call
// while the bridge runs returns true and changes nothing; one while it is starting or stopping
// returns false, and the caller has to try again after it has stopped.
bool PluginBridge::Start() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_.load() != kStopped) return state_.load() == kRunning;
    state_.store(kStarting);
  }
  // The host is asked here, on the main thread; the receiver gets values.
  const string16 helper_path =
      host_.library_path ? host_.library_path(GetHelperName()) : string16();
  std::string user_agent;
  if (host_.user_agent) ConvertUtf16ToUtf8(host_.user_agent(), &user_agent);
  // The previous thread sets kStopped as its last step, so this join is short. It cannot be left
  // out: assigning to a std::thread that is still joinable terminates the process.
  if (receiverThread_.joinable()) receiverThread_.join();
  if (wakeFd_ < 0) {
    SetStateAndNotify(kStopped);
    return false;
  }
  receiverThread_ =
      std::thread([this, helper_path, user_agent] { RunReceiver(helper_path, user_agent); });
  std::unique_lock<std::mutex> lock(mutex_);
  // Waits for the state to leave kStarting, not to reach a given one. A start that fails can pass
  // through kStopping to kStopped before this thread wakes, and a wait for kStopping would miss
  // it.
  stateChanged_.wait(lock, [&] { return state_.load() != kStarting; });
  return state_.load() == kRunning;
}

// The store takes the mutex although state_ is atomic. Without it, a waiter that had just tested
// the state but was not yet asleep would miss the notify.
void PluginBridge::SetStateAndNotify(int32_t state) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.store(state);
  }
  stateChanged_.notify_all();
}

bool PluginBridge::WaitForState(int32_t state, std::chrono::steady_clock::duration timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return stateChanged_.wait_for(lock, timeout, [&] { return state_.load() == state; });
}

bool PluginBridge::PostTask(Task task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_.load() != kRunning) return false;
    pendingTasks_.push_back(std::move(task));
  }
  Wake();
  return true;
}

// The event descriptor adds up its writes, so several wakes before one poll count as one. Only an
// interrupted write is repeated; a full counter refuses the write but is already readable, so the
// thread wakes all the same.
void PluginBridge::Wake() {
  const uint64_t one = 1;
  while (write(wakeFd_, &one, sizeof(one)) < 0 && errno == EINTR) {
  }
}

std::string PluginBridge::GetSessionText() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sessionText_;
}

std::optional<SessionEnd> PluginBridge::GetLastSessionEnd() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastSessionEnd_;
}

std::optional<int> PluginBridge::GetLastHelperStatus() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastHelperStatus_;
}

HelperReceiver::Counters PluginBridge::GetCounters() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return receiver_ ? receiver_->counters() : HelperReceiver::Counters();
}

// The whole life of the receiver thread. EndSession also runs after a failed start, to clear what
// StartHelper had made by then. kStopped comes last, because from that moment Start may launch
// another thread over the same members.
void PluginBridge::RunReceiver(string16 helper_path, std::string user_agent) {
  const bool started = StartHelper(helper_path);
  SetStateAndNotify(started ? kRunning : kStopping);
  if (started) {
    // The user agent goes first, before any record of an instance.
    if (!user_agent.empty()) SendMessage(EncodeSetUserAgent(user_agent));
    // Returns with the state already at kStopping, set under the lock that found the session
    // ended.
    Loop();
  }
  EndSession(started);
  SetStateAndNotify(kStopped);
}

// Makes the session id, the channel, the helper process and the receiver, in that order. A false
// return can leave some of them in place, such as a helper that was killed but not reaped;
// RunReceiver then relies on EndSession to finish the cleanup.
bool PluginBridge::StartHelper(const string16& helper_path) {
  // What a crashed engine left behind goes first; a live engine's sessions
  // are left alone.
  HelperSessionRegistry registry(options_.registry_path.empty()
                                     ? HelperSessionRegistry::DefaultPath()
                                     : options_.registry_path);
  if (!registry.path().empty()) registry.RemoveDeadSessions();
  sessionId_ = HelperSessionId::Generate();
  if (!sessionId_) return false;
  const std::string text = sessionId_->Text();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sessionText_ = text;
    sessionEnd_.reset();
    lastHelperStatus_.reset();
    incoming_.clear();
  }
  // No helper to start: no objects to make.
  if (helper_path.empty()) return false;
  std::shared_ptr<HelperChannel> channel = HelperChannel::Create(text);
  if (!channel) return false;
  // Added before the launch, so if this engine crashes from here on, a later start finds the line
  // and can remove the session. EndSession takes it out again, also when the launch fails.
  if (!registry.path().empty()) registry.Add(*sessionId_);
  helperReaped_ = false;
  helperPid_ = -1;
  // Both handles are needed: the descriptor for polling and signals, the id for waitpid.
  helperPidfd_ = LaunchHelperProcess(helper_path, text, &helperPid_);
  if (helperPidfd_ < 0) {
    HelperChannel::RemoveNames(text);
    return false;
  }
  // The probe opens and owns a descriptor of its own, so closing helperPidfd_ does not affect it.
  // The child has not been reaped yet, which ForChild requires.
  std::unique_ptr<PidfdPeerProbe> probe = PidfdPeerProbe::ForChild(helperPid_);
  if (!probe) {
    SendSignal(helperPidfd_, SIGKILL);
    HelperChannel::RemoveNames(text);
    return false;
  }
  // The receiver gets a bare pointer, so the delegate stays a member until EndSession has stopped
  // the receiver.
  delegate_ = std::make_unique<ReceiverDelegate>(this);
  auto receiver = std::make_shared<HelperReceiver>(std::move(channel), std::move(probe),
                                                   delegate_.get(), options_.receiver);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    receiver_ = receiver;
  }
  // A receiver that could not start has removed the names.
  return receiver->Start();
}

// Each round sleeps until a wake, the helper's end or the next time limit, then handles records,
// tasks, a dead helper, the tick and the end of the session. Records and tasks run without the
// mutex, because they send and SendMessage takes it.
void PluginBridge::Loop() {
  const auto period = options_.receiver.watchdog_period;
  auto next_tick = std::chrono::steady_clock::now() + period;
  std::optional<std::chrono::steady_clock::time_point> give_up_at;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        (give_up_at ? std::min(next_tick, *give_up_at) : next_tick) -
        std::chrono::steady_clock::now());
    // poll skips a negative descriptor. The helper's stays readable once it has ended, so leaving
    // it in after the reaping would make every poll return at once.
    pollfd entries[2] = {{wakeFd_, POLLIN, 0}, {helperReaped_ ? -1 : helperPidfd_, POLLIN, 0}};
    // The cast to milliseconds rounds down: with 0.4 ms left it gives 0, and the loop would spin
    // until the tick. One more millisecond sleeps past it; an overdue limit also waits 1 ms.
    const int ready = poll(entries, 2, static_cast<int>(std::max<int64_t>(0, left.count()) + 1));
    if (ready > 0 && (entries[0].revents & POLLIN) != 0) {
      uint64_t count;
      // The first read takes the whole count and the next one fails, as the descriptor does not
      // block. This has to come before the swap below: a record added after the swap then leaves
      // its wake unread, and the next poll returns for it.
      while (read(wakeFd_, &count, sizeof(count)) == static_cast<ssize_t>(sizeof(count))) {
      }
    }
    std::deque<HelperMessage> records;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      records.swap(incoming_);
    }
    for (const HelperMessage& record : records) Dispatch(record);
    RunPendingTasks();
    // The watcher: the helper ended. Its receiver meets a quit, kills
    // (through the descriptor, so never another process) and ends.
    if (!helperReaped_ && ready > 0 && (entries[1].revents & POLLIN) != 0) {
      ReapHelper();
      // The receiver is asked to end by itself and report through OnSessionEnded. If it has not
      // done so within the grace time set below, the loop leaves without it. helperReaped_ is set
      // by now, so this happens once and the limit is not pushed back.
      SendToSelf(MakeHeadOnlyMessage(kMsgQuit));
      give_up_at = std::chrono::steady_clock::now() + options_.dead_helper_grace;
    }
    if (std::chrono::steady_clock::now() >= next_tick) {
      // Counted from now, so ticks missed during a long round are not made up.
      next_tick = std::chrono::steady_clock::now() + period;
      // No cell left: the helper is asked to end.
      if (instances_.empty()) RequestHelperShutdown();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // A record may have come in since the swap above. It gets another round before the session is
    // closed, so nothing the helper sent before the end is lost.
    if (sessionEnd_ && incoming_.empty()) {
      lastSessionEnd_ = sessionEnd_;
      // Stored directly, since SetStateAndNotify would lock the mutex already held here; the
      // waiters are notified after the loop.
      state_.store(kStopping);
      break;
    }
    if (give_up_at && std::chrono::steady_clock::now() >= *give_up_at) {
      // The receiver is stuck; EndSession gives up on it.
      sessionEnd_ = SessionEnd::kPeerExited;
      lastSessionEnd_ = sessionEnd_;
      state_.store(kStopping);
      break;
    }
  }
  stateChanged_.notify_all();
}

void PluginBridge::RunPendingTasks() {
  std::deque<Task> tasks;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The tasks run from a local queue with the mutex free, so a task may call PostTask itself.
    // What it posts goes into the emptied queue and waits for the next run.
    tasks.swap(pendingTasks_);
  }
  for (Task& task : tasks) {
    task();
    // Frees what the task captured before the next one runs, not only when the whole queue goes.
    task = nullptr;
  }
}

// The order matters: the receiver stops first, so no more records arrive; then the relays are
// cancelled and the last accepted tasks run, while the maps they use are still filled. Frames are
// released next, the helper is waited for and reaped, and the names and the registry line go last.
void PluginBridge::EndSession(bool started) {
  std::shared_ptr<HelperReceiver> receiver;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    receiver = receiver_;
  }
  if (receiver) {
    receiver->Stop();
    std::lock_guard<std::mutex> lock(mutex_);
    // An end the receiver reported while it was being stopped replaces the one Loop recorded.
    if (!lastSessionEnd_ || sessionEnd_) lastSessionEnd_ = sessionEnd_;
  }
  // Only a running session took tasks and relayed requests.
  if (started) {
    CancelRelaysOnMainThread();
    RunPendingTasks();
  }
  // The helper may still be running at this point. Removing a segment's name does not disturb a
  // mapping the helper has.
  ReleaseAfterHelperEnd();
  WaitForHelperEnd();
  if (sessionId_) {
    // The names are gone (the receiver removed them); so goes the line.
    HelperChannel::RemoveNames(sessionId_->Text());
    HelperSessionRegistry registry(options_.registry_path.empty()
                                       ? HelperSessionRegistry::DefaultPath()
                                       : options_.registry_path);
    if (!registry.path().empty()) registry.Remove(*sessionId_);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    receiver_.reset();
  }
  delegate_.reset();
}

// Gives the helper helper_exit_timeout to end by itself, then kills it and waits again. HasEnded
// only watches, so the process still has to be reaped afterwards. Does nothing when no helper was
// launched, or on a second call, as the descriptor is then -1.
void PluginBridge::WaitForHelperEnd() {
  if (helperPidfd_ < 0) return;
  if (!helperReaped_) {
    const auto timeout =
        std::chrono::duration_cast<std::chrono::milliseconds>(options_.helper_exit_timeout);
    if (!HasEnded(helperPidfd_, timeout)) {
      SendSignal(helperPidfd_, SIGKILL);
      HasEnded(helperPidfd_, std::chrono::seconds(60));
    }
    ReapHelper();
  }
  close(helperPidfd_);
  helperPidfd_ = -1;
}

void PluginBridge::ReapHelper() {
  int status = 0;
  pid_t reaped;
  do {
    reaped = waitpid(helperPid_, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  // Set even when waitpid failed, so that Loop stops polling the descriptor and WaitForHelperEnd
  // does not wait a second time.
  helperReaped_ = true;
  std::lock_guard<std::mutex> lock(mutex_);
  // An exit code is kept as it is and a signal as its negative: exit(3) gives 3, SIGKILL gives -9.
  // If waitpid failed, the value stays empty as StartHelper left it.
  if (reaped == helperPid_)
    lastHelperStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

void PluginBridge::CancelRelaysOnMainThread() {
  // Shared with the main-thread task, which may run after this gave up.
  struct Done {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
  };
  auto done = std::make_shared<Done>();
  PostToMain(weakSelf_, [done](PluginBridge& bridge) {
    if (bridge.relay_ != nullptr) bridge.relay_->RemoveAll();
    std::lock_guard<std::mutex> lock(done->mutex);
    done->done = true;
    done->changed.notify_all();
  });
  std::unique_lock<std::mutex> lock(done->mutex);
  // Limited in time because the main thread may itself be blocked in the destructor, joining this
  // thread; without a limit the two would wait for each other for ever.
  done->changed.wait_for(lock, options_.main_call_timeout, [&] { return done->done; });
}

void PluginBridge::ReleaseAfterHelperEnd() {
  std::vector<WeakPtr<FlashInstanceOwner>> owners;
  for (const auto& [id, owner] : instances_) owners.push_back(owner);
  std::vector<std::string> segments;
  // DestroyInstance erases an instance but leaves its segment here until the helper gives it back.
  // An id such as 5 can therefore be in segments_ alone, and its owner is collected from there;
  // ids in both maps are not added twice.
  for (const auto& [id, segment] : segments_) {
    // An owner that was forgotten still drops the frame it was given.
    if (instances_.count(id) == 0) owners.push_back(segment.owner);
    segments.push_back(segment.name);
  }
  instances_.clear();
  segments_.clear();
  if (owners.empty() && segments.empty()) return;
  // One task does both steps, so all owners have dropped their frames before the first segment is
  // unmapped.
  ThreadQueue::Main()->Post([owners = std::move(owners), segments = std::move(segments)] {
    for (const WeakPtr<FlashInstanceOwner>& owner : owners) {
      if (!owner) continue;
      owner->DropFrameBuffer();
      // A showing cell keeps its last frame in its bitmap; one still
      // loading will never load.
      FlashMediaCell* cell = owner->GetCell();
      if (cell != nullptr && cell->GetLoadState() == MediaCell::kLoading)
        cell->SetLoadState(MediaCell::kFailed);
    }
    for (const std::string& name : segments) SharedDataRegistry::OfProcess()->Release(name, true);
  });
}

bool PluginBridge::SendMessage(const HelperMessage& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  return receiver_ && receiver_->Send(message);
}

bool PluginBridge::SendToSelf(const HelperMessage& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  return receiver_ && receiver_->SendToSelf(message);
}

void PluginBridge::RequestHelperShutdown() { SendMessage(MakeHeadOnlyMessage(kMsgShutdown)); }

// Posted because sends belong to the receiver thread. When the bridge is not running, PostTask
// refuses the task and nothing is sent.
void PluginBridge::PostShutdownRequest() {
  PluginBridge* bridge = Instance();
  bridge->PostTask([bridge] { bridge->RequestHelperShutdown(); });
}

bool PluginBridge::RegisterInstance(WeakPtr<FlashInstanceOwner> owner) {
  int32_t id;
  do {
    // As a signed number, 4294967294 becomes -2 and is used, 4294967295 becomes -1 and is skipped.
    // A number whose segment is still held is skipped too, since CreateInstance would refuse to
    // make a second buffer for it.
    id = static_cast<int32_t>(nextInstanceId_++);
  } while (id == -1 || instances_.count(id) != 0 || segments_.count(id) != 0);
  instances_[id] = owner;
  // An owner gone before it heard its number never destroys the instance:
  // the number is forgotten here instead, or the helper would never be
  // asked to end.
  WeakPtr<PluginBridge> bridge = weakSelf_;
  ThreadQueue::Main()->Post([owner = std::move(owner), bridge, id] {
    if (owner) {
      owner->OnInstanceNumbered(id);
    } else if (bridge) {
      PluginBridge* target = bridge.get();
      target->PostTask([target, id] { target->DestroyInstance(id); });
    }
  });
  return true;
}

// Checks the request, makes the shared frame buffer, hands it to the owner and only then tells the
// helper to open it. An unknown id returns false without a status, as there is no owner to tell.
bool PluginBridge::CreateInstance(int32_t instance_id, const std::string& mime_type,
                                  const std::string& url, int32_t width, int32_t height,
                                  bool transparent) {
  const auto found = instances_.find(instance_id);
  if (found == instances_.end()) return false;
  if (url.size() > kMaxMovieUrlBytes) {
    NotifyInstanceStatus(instance_id, kInstanceFailed);
    return false;
  }
  // Each refusal fails the cell: no instance would ever load it.
  if (width < 1 || height < 1 || width > kMaxMovieSide || height > kMaxMovieSide) {
    NotifyInstanceStatus(instance_id, kInstanceFailed);
    return false;
  }
  const std::string session = GetSessionText();
  const auto segment = InstanceObjectName(InstanceObject::kSharedSegmentBmp, session, instance_id);
  const auto buffer = InstanceObjectName(InstanceObject::kSharedBufferBmp, session, instance_id);
  // Asked twice: the first buffer stays the instance's.
  if (segments_.count(instance_id) != 0) return false;
  if (!segment || !buffer) {
    NotifyInstanceStatus(instance_id, kInstanceFailed);
    return false;
  }
  const uint64_t size = ARGBBuffer::BytesFor(width, height);
  const SharedArray frame =
      SharedDataRegistry::OfProcess()->Get(size, segment->view(), buffer->view(), 0);
  if (!frame) {
    // Get can fail after it has registered the segment, when only the array could not be made.
    // Releasing a name that was not registered does nothing.
    SharedDataRegistry::OfProcess()->Release(segment->view(), true);
    NotifyInstanceStatus(instance_id, kInstanceFailed);
    return false;
  }
  // Recorded before the buffer is announced, so both the helper's release record and the end of
  // the session find it.
  segments_[instance_id] = FrameSegment{std::string(segment->view()), found->second};
  // The frame starts with the width in bytes 0 to 3 and the height in bytes 4 to 7. Both are in
  // place before the owner or the helper hears of the buffer; the rest is zero from the fill given
  // to Get.
  std::memcpy(frame.data, &width, sizeof(width));
  std::memcpy(frame.data + 4, &height, sizeof(height));
  PostToMain(found->second, [frame](FlashInstanceOwner& owner) { owner.SetFrameBuffer(frame); });

  CreateInstanceFields fields;
  fields.instance_id = instance_id;
  fields.mime_type = mime_type;
  fields.movie_url = url;
  fields.width = static_cast<uint32_t>(width);
  fields.height = static_cast<uint32_t>(height);
  fields.segment_name = std::string(segment->view());
  fields.buffer_name = std::string(buffer->view());
  fields.transparent = transparent;
  SendMessage(EncodeCreateInstance(fields));
  return true;
}

// Cancels the instance's requests, forgets its owner and tells the helper. The frame segment stays
// until the helper releases it or the session ends. A second call for the same id sends nothing,
// because the erase then finds no entry.
bool PluginBridge::DestroyInstance(int32_t instance_id) {
  PostToMain(weakSelf_, [instance_id](PluginBridge& bridge) {
    if (bridge.relay_ != nullptr) bridge.relay_->RemoveForInstance(instance_id);
  });
  if (instances_.erase(instance_id) != 0)
    SendMessage(MakeInstanceMessage(kMsgDestroyInstance, instance_id));
  return true;
}

// Any status other than kInstanceReady counts as a failure. An instance already forgotten is
// ignored, so a late record from the helper does no harm.
void PluginBridge::NotifyInstanceStatus(int32_t instance_id, int32_t status) {
  const auto found = instances_.find(instance_id);
  if (found == instances_.end()) return;
  const MediaCell::LoadState state =
      status == kInstanceReady ? MediaCell::kLoaded : MediaCell::kFailed;
  PostToMain(found->second, [state](FlashInstanceOwner& owner) {
    if (FlashMediaCell* cell = owner.GetCell()) cell->SetLoadState(state);
  });
}

// The value keeps its bits in the signed field: the largest 64-bit value travels as -1.
void PluginBridge::SetInstanceStream(int32_t instance_id, uint64_t value) {
  SendMessage(
      EncodeSetInstanceValue(InstanceValueFields{instance_id, 3, static_cast<int64_t>(value)}));
}

void PluginBridge::SendInstanceEvent(const WindowEvent& event, const TSPoint& pixel_point,
                                     const TSPoint& movie_point, int32_t instance_id) {
  InstanceEventFields fields;
  fields.instance_id = instance_id;
  fields.event.what = event.nativeEvent.what;
  fields.event.message = event.nativeEvent.message;
  fields.event.when = event.nativeEvent.when;
  fields.event.modifiers = event.nativeEvent.modifiers;
  SetEventLocation(&fields.event, movie_point.x, movie_point.y);
  SendMessage(EncodeInstanceEvent(fields));
}

// Called by Loop on the receiver thread with the mutex free. Records with a body are decoded
// first, and one that does not decode is dropped without ending the session; the ready and failed
// records need only the id in their head.
void PluginBridge::Dispatch(const HelperMessage& message) {
  switch (message.kind()) {
    case kMsgInstanceCreated:
      if (const auto fields = DecodeInstanceResult(message))
        OnInstanceCreated(fields->result, fields->instance_id);
      break;
    case kMsgUrlRequest:
      OnUrlRequest(message);
      break;
    case kMsgReleaseSharedData:
      if (const auto fields = DecodeReleaseSharedData(message))
        OnReleaseSharedData(fields->instance_id, fields->segment_name);
      break;
    case kMsgOpenUrl:
      if (const auto fields = DecodeOpenUrl(message)) OnOpenUrl(fields->instance_id, fields->url);
      break;
    case kMsgStreamFinished:
      if (const auto stream_id = DecodeStreamFinished(message)) OnStreamFinished(*stream_id);
      break;
    case kMsgInstanceReady:
      NotifyInstanceStatus(message.instance_id(), kInstanceReady);
      break;
    case kMsgInstanceFailed:
      NotifyInstanceStatus(message.instance_id(), kInstanceFailed);
      break;
    default:
      // kMsgHelperExiting ended the session already; kMsgInstanceDestroyed
      // asks nothing.
      break;
  }
}

void PluginBridge::OnInstanceCreated(bool ok, int32_t instance_id) {
  // Success changes nothing yet: the cell counts as loaded only when kMsgInstanceReady comes.
  if (!ok) NotifyInstanceStatus(instance_id, kInstanceFailed);
}

void PluginBridge::OnUrlRequest(const HelperMessage& message) {
  std::optional<UrlRequestFields> fields = DecodeUrlRequest(message);
  // A request may still arrive after its instance was destroyed; starting it would leave the relay
  // working for nobody.
  if (!fields || instances_.count(fields->instance_id) == 0) return;
  PostToMain(weakSelf_, [request = std::move(*fields)](PluginBridge& bridge) {
    if (bridge.relay_ == nullptr) return;
    bridge.relay_->StartRequest(request.instance_id, request.request_id, request.method,
                                request.url, request.body, request.notify);
  });
}

void PluginBridge::OnStreamFinished(int32_t stream_id) {
  PostToMain(weakSelf_, [stream_id](PluginBridge& bridge) {
    if (bridge.relay_ != nullptr) bridge.relay_->Remove(stream_id);
  });
}

void PluginBridge::OnReleaseSharedData(int32_t instance_id, const std::string& name) {
  // Only the instance's own frame buffer: a name from the helper never
  // removes anything else.
  const auto found = segments_.find(instance_id);
  if (found == segments_.end() || found->second.name != name) return;
  const WeakPtr<FlashInstanceOwner> owner = found->second.owner;
  // Erased at once, so a repeated record finds nothing and the end of the session does not release
  // the segment again.
  segments_.erase(found);
  ThreadQueue::Main()->Post([owner, name] {
    if (owner) owner->DropFrameBuffer();
    SharedDataRegistry::OfProcess()->Release(name, true);
  });
}

void PluginBridge::OnOpenUrl(int32_t instance_id, const std::string& url) {
  const auto found = instances_.find(instance_id);
  // The address comes from the helper, so it is passed on only for an instance still known, within
  // the length limit and with a web scheme.
  if (found == instances_.end() || url.size() > kMaxMovieUrlBytes || !IsWebUrl(url)) return;
  string16 text;
  if (!ConvertUtf8ToUtf16(url, &text)) return;
  PostToMain(found->second,
             [text](FlashInstanceOwner& owner) { OpenUrlOnMainThread(owner, text); });
}

// Works without a log or a selected item; only a missing toolkit owner stops the address from
// being opened. The link-out is recorded only when an item is selected, and the log entries are
// made before OpenUrl is called.
void PluginBridge::OpenUrlOnMainThread(FlashInstanceOwner& owner, const string16& url) {
  ToolkitOwner* controller = owner.GetToolkitOwner();
  if (controller == nullptr) return;
  StatsLog* log = controller->GetStatsLog();
  if (log != nullptr) {
    log->SetEndFeedMode(UserActivityLog_EndFeedEvent_EndFeedMode_kEndClose);
    log->SetCloseMode(UserActivityLog_VistramaCloseEvent_CloseMode_kCloseFlashOpenUrlInBrowser);
  }
  if (const std::shared_ptr<ContentItem> item = controller->GetFirstSelectedItem()) {
    SharedStatsLog::Get()->RecordFeatureUse(
        UserActivityLog_RepeatUsageStatusEvent_Feature_kFeatureLinkout);
    if (log != nullptr)
      log->LogItemEvent(item, UserActivityLog_ItemEvent_ItemEventType_kItemFollowLink);
  }
  controller->OpenUrl(url, string16(), false, 0);
}

}  // namespace tesselo
