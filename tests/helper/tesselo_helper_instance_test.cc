// TesseloHelper hosting instances of the test plug-in for real: a child of
// the test with the interposer preloaded; the test plays the engine (its
// receiver, the frame buffers and the frame semaphores it creates) and
// checks what the helper answers for good and bad creations, for
// destruction, and for a plug-in that crashes.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/flashbridge/ipc/argb_buffer.h"
#include "host/flashbridge/ipc/helper_channel.h"
#include "host/flashbridge/ipc/helper_message_fields.h"
#include "host/flashbridge/ipc/helper_receiver.h"
#include "host/flashbridge/ipc/ipc_names.h"
#include "host/flashbridge/ipc/named_semaphore.h"
#include "host/flashbridge/ipc/peer_probe.h"
#include "host/flashbridge/ipc/shared_data_registry.h"
#include "host/helper_session_fixture.h"
#include "support/child_process.h"

namespace tesselo {
namespace {

using testing_support::kPatience;
using testing_support::RecordingDelegate;
using testing_support::RunningChild;

class HostedInstanceHelperTest : public testing_support::HelperSessionTest {
 protected:
  void SetUp() override {
    session_ = NewSession();
    channel_ = HelperChannel::Create(session_);
    ASSERT_NE(channel_, nullptr);
    helper_ = RunningChild::Start({VISTRAMA_TESSELO_HELPER, session_},
                                  {{"LD_PRELOAD", VISTRAMA_INTERPOSER_LIBRARY}});
    ASSERT_NE(helper_, nullptr);
    receiver_ = std::make_unique<HelperReceiver>(channel_, PidfdPeerProbe::ForChild(helper_->pid()),
                                                 &engine_, HelperReceiver::Options{});
    ASSERT_TRUE(receiver_->Start());
    channel_.reset();
    receiver_->Send(EncodeSetUserAgent("Agent/1.0"));
  }
  void TearDown() override {
    if (receiver_) receiver_->Stop();
    helper_.reset();
    for (const auto& [id, name] : segments_) segments_registry_.Release(name, true);
    for (int32_t id : semaphores_) {
      NamedSemaphore::Remove(
          *InstanceObjectName(InstanceObject::kFrameReadySemaphore, session_, id));
      NamedSemaphore::Remove(
          *InstanceObjectName(InstanceObject::kFrameNeededSemaphore, session_, id));
    }
    HelperSessionTest::TearDown();
  }

  // What the engine makes for an instance: the frame buffer segment of
  // `bytes` (none for 0) and, with `semaphores`, FrameReady 0 and
  // FrameNeeded 1.
  CreateInstanceFields Prepare(int32_t id, uint32_t width, uint32_t height, uint64_t bytes,
                               bool semaphores, const std::string& url = "http://m.test/a.swf") {
    const auto segment = InstanceObjectName(InstanceObject::kSharedSegmentBmp, session_, id);
    const auto buffer = InstanceObjectName(InstanceObject::kSharedBufferBmp, session_, id);
    if (bytes > 0) {
      EXPECT_TRUE(segments_registry_.Get(bytes, segment->view(), buffer->view(), 0));
      segments_[id] = std::string(segment->view());
    }
    if (semaphores) {
      semaphores_.push_back(id);
      frameReady_[id] = NamedSemaphore::CreateFresh(
          *InstanceObjectName(InstanceObject::kFrameReadySemaphore, session_, id), 0);
      frameNeeded_[id] = NamedSemaphore::CreateFresh(
          *InstanceObjectName(InstanceObject::kFrameNeededSemaphore, session_, id), 1);
    }
    CreateInstanceFields fields;
    fields.instance_id = id;
    fields.mime_type = "application/x-shockwave-flash";
    fields.movie_url = url;
    fields.width = width;
    fields.height = height;
    fields.segment_name = std::string(segment->view());
    fields.buffer_name = std::string(buffer->view());
    return fields;
  }

  // Waits (as a failure guard) for a record of `kind` about `id`.
  std::optional<HelperMessage> WaitFor(int32_t kind, int32_t id) {
    for (size_t count = 1;; ++count) {
      const std::vector<HelperMessage> seen = engine_.WaitForMessages(count);
      for (const HelperMessage& message : seen) {
        if (message.kind() == kind && message.instance_id() == id) return message;
      }
      if (seen.size() < count) return std::nullopt;
    }
  }
  std::optional<bool> CreatedAnswer(int32_t id) {
    const std::optional<HelperMessage> message = WaitFor(kMsgInstanceCreated, id);
    if (!message) return std::nullopt;
    return DecodeInstanceResult(*message)->result;
  }

  std::string session_;
  std::shared_ptr<HelperChannel> channel_;
  std::unique_ptr<RunningChild> helper_;
  RecordingDelegate engine_;
  std::unique_ptr<HelperReceiver> receiver_;
  SharedDataRegistry segments_registry_;
  std::map<int32_t, std::string> segments_;
  std::vector<int32_t> semaphores_;
  std::map<int32_t, std::unique_ptr<NamedSemaphore>> frameReady_;
  std::map<int32_t, std::unique_ptr<NamedSemaphore>> frameNeeded_;
};

TEST_F(HostedInstanceHelperTest, CreationIsAnsweredForGoodAndBadFrameBuffers) {
  struct Case {
    const char* what;
    int32_t id;
    uint32_t width, height;
    uint64_t bytes;
    bool semaphores;
    bool created;
  };
  const Case cases[] = {
      {"no frame buffer", 1, 32, 32, 0, true, false},
      {"a frame buffer one byte short", 2, 32, 32, ARGBBuffer::BytesFor(32, 32) - 1, true, false},
      {"a negative width", 3, static_cast<uint32_t>(-5), 10, 4096, true, false},
      {"0 x 0 is the default size", 4, 0, 0, ARGBBuffer::BytesFor(0, 0), true, true},
      {"100000 x 1", 5, 100000, 1, ARGBBuffer::BytesFor(100000, 1), true, true},
      {"no frame semaphores", 6, 32, 32, ARGBBuffer::BytesFor(32, 32), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    receiver_->Send(EncodeCreateInstance(Prepare(c.id, c.width, c.height, c.bytes, c.semaphores)));
    EXPECT_EQ(CreatedAnswer(c.id), c.created);
  }
  // A started instance asked for its movie.
  for (int32_t id : {4, 5}) {
    SCOPED_TRACE(id);
    const std::optional<HelperMessage> request = WaitFor(kMsgUrlRequest, id);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(DecodeUrlRequest(*request)->url, "http://m.test/a.swf");
  }

  // Destruction: the segment's release is asked for, the stop reported.
  for (int32_t id : {4, 5}) {
    SCOPED_TRACE(id);
    receiver_->Send(MakeInstanceMessage(kMsgDestroyInstance, id));
    const std::optional<HelperMessage> release = WaitFor(kMsgReleaseSharedData, id);
    ASSERT_TRUE(release.has_value());
    EXPECT_EQ(DecodeReleaseSharedData(*release)->segment_name, segments_[id]);
    const std::optional<HelperMessage> destroyed = WaitFor(kMsgInstanceDestroyed, id);
    ASSERT_TRUE(destroyed.has_value());
    EXPECT_TRUE(DecodeInstanceResult(*destroyed)->result);
    // The helper removed the semaphores' names (the engine's objects live
    // on while it holds them).
    EXPECT_EQ(NamedSemaphore::OpenExisting(
                  *InstanceObjectName(InstanceObject::kFrameReadySemaphore, session_, id)),
              nullptr);
  }
  // The failed creations released nothing of theirs.
  for (const HelperMessage& message : engine_.WaitForMessages(0)) {
    if (message.kind() == kMsgReleaseSharedData) {
      EXPECT_TRUE(message.instance_id() == 4 || message.instance_id() == 5);
    }
  }

  engine_.EndOnKind(kMsgHelperExiting);
  receiver_->Send(MakeHeadOnlyMessage(kMsgShutdown));
  EXPECT_EQ(engine_.WaitForEnd(), SessionEnd::kEndedByDelegate);
  EXPECT_EQ(helper_->Wait(kPatience), 0);
}

TEST_F(HostedInstanceHelperTest, PluginThatCrashesInNewEndsTheSession) {
  receiver_->Send(EncodeCreateInstance(
      Prepare(7, 32, 32, ARGBBuffer::BytesFor(32, 32), true, "http://m.test/a.swf#crash=new")));
  // The helper dies: the engine's side sees the session end, and no answer.
  EXPECT_EQ(engine_.WaitForEnd(), SessionEnd::kPeerExited);
  helper_->Wait(kPatience);
  EXPECT_TRUE(helper_->signaled());
  for (const HelperMessage& message : engine_.WaitForMessages(0)) {
    EXPECT_NE(message.kind(), kMsgInstanceCreated);
  }
}

}  // namespace
}  // namespace tesselo
