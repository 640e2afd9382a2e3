// Shared segments and the arrays in them, opened by the peer program as the
// helper would.
#include "host/flashbridge/ipc/shared_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "helper_session_fixture.h"
#include "host/flashbridge/ipc/ipc_names.h"
#include "host/flashbridge/ipc/shared_data_registry.h"

namespace tesselo {
namespace {

using testing_support::Exists;
using testing_support::HelperSessionTest;
using testing_support::kPatience;
using testing_support::RunningChild;

uint32_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint32_t hash = 2166136261u;
  for (const uint8_t byte : bytes) hash = (hash ^ byte) * 16777619u;
  return hash;
}

int64_t ShmSize(const std::string& name) {
  struct stat info;
  if (stat(("/dev/shm/" + name).c_str(), &info) != 0) return -1;
  return info.st_size;
}

class SharedDataTest : public HelperSessionTest {
 protected:
  std::string Segment(const std::string& session, int32_t id) {
    return std::string(InstanceObjectName(InstanceObject::kSharedSegmentBmp, session, id)->view());
  }
  std::string Buffer(const std::string& session, int32_t id) {
    return std::string(InstanceObjectName(InstanceObject::kSharedBufferBmp, session, id)->view());
  }
};

// A segment is made 2.1 times its array, at least 1075 bytes; nothing for an
// empty array or one past the cap, in 64 bits.
TEST_F(SharedDataTest, SegmentsAreSizedFromTheirArray) {
  const struct {
    uint64_t size;
    uint64_t segment;
  } kSizes[] = {
      {0, 1075},          {1, 1075},
      {100, 1075},        {512, 1075},
      {513, 1077},        {8192, 17203},
      {1000000, 2100000}, {uint64_t{1} << 40, SharedDataRegistry::kMaxArraySize * 21 / 10}};
  for (const auto& c : kSizes) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(SharedDataRegistry::SegmentSizeFor(c.size), c.segment);
  }

  const std::string session = NewSession();
  SharedDataRegistry registry;
  const struct {
    uint64_t size;
    int64_t file_size;  // -1: nothing made
  } kGets[] = {{100, 1075},
               {8192, 17203},
               {0, -1},
               {SharedDataRegistry::kMaxArraySize + 1, -1},
               {uint64_t{4096} * 4096 * 4096, -1}};  // a wrapped 32-bit product would be 0
  int32_t id = 0;
  for (const auto& c : kGets) {
    SCOPED_TRACE(c.size);
    const std::string segment = Segment(session, ++id);
    const SharedArray array = registry.Get(c.size, segment, Buffer(session, id), 0x5A);
    EXPECT_EQ(static_cast<bool>(array), c.file_size >= 0);
    EXPECT_EQ(ShmSize(segment), c.file_size);
    if (!array) continue;
    EXPECT_EQ(array.size, c.size);
    EXPECT_EQ(array.data[0], 0x5A);
    EXPECT_EQ(array.data[c.size - 1], 0x5A);
    EXPECT_TRUE(registry.Release(segment, /*remove=*/true));
    EXPECT_EQ(ShmSize(segment), -1);
  }
}

// The engine creates and fills; the helper, in its own process, opens the
// array and finds the size and the bytes.
TEST_F(SharedDataTest, CreatedDataOpensInTheOtherProcess) {
  const std::string session = NewSession();
  std::vector<uint8_t> payload(100000);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7 + 3);
  SharedData data;
  ASSERT_TRUE(data.Create(Segment(session, 1), Buffer(session, 1), payload.size()));
  EXPECT_EQ(data.GetSize(), payload.size());
  ASSERT_TRUE(data.CopyIn(payload));
  struct stat info;
  ASSERT_EQ(stat(("/dev/shm/" + Segment(session, 1)).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  std::unique_ptr<RunningChild> helper = RunningChild::Start(
      {VISTRAMA_BRIDGE_IPC_PEER, "open-data", Segment(session, 1), Buffer(session, 1)});
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(helper->ReadLine(kPatience), "size 100000 sum " + std::to_string(Fnv1a(payload)));
  EXPECT_EQ(helper->Wait(kPatience), 0);
  // The helper released without removing; the engine removes.
  EXPECT_TRUE(Exists("/dev/shm/" + Segment(session, 1)));
  EXPECT_TRUE(data.Release());
  EXPECT_EQ(data.GetData(), nullptr);
  EXPECT_FALSE(Exists("/dev/shm/" + Segment(session, 1)));
  EXPECT_TRUE(data.Release());

  std::unique_ptr<RunningChild> late = RunningChild::Start(
      {VISTRAMA_BRIDGE_IPC_PEER, "open-data", Segment(session, 1), Buffer(session, 1)});
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->Wait(kPatience), 3);
}

TEST_F(SharedDataTest, EmptyPayloadsCopyNothingAndSizesAreChecked) {
  const std::string session = NewSession();
  SharedData empty;
  ASSERT_TRUE(empty.Create(Segment(session, 1), Buffer(session, 1), 0));
  std::vector<uint8_t> none;
  EXPECT_FALSE(empty.CopyIn(none));
  EXPECT_FALSE(empty.CopyOut(none));
  empty.Release();

  SharedData data(0xEE);
  ASSERT_TRUE(data.Create(Segment(session, 2), Buffer(session, 2), 16));
  EXPECT_EQ(data.GetData()[15], 0xEE);
  std::vector<uint8_t> wrong(15);
  EXPECT_FALSE(data.CopyIn(wrong));
  EXPECT_FALSE(data.CopyOut(wrong));
  EXPECT_FALSE(data.Create(Segment(session, 3), Buffer(session, 3), 16));  // already made
  data.Release();

  SharedData too_big;
  EXPECT_FALSE(
      too_big.Create(Segment(session, 4), Buffer(session, 4), SharedData::kMaxPayloadSize + 1));
  EXPECT_FALSE(Exists("/dev/shm/" + Segment(session, 4)));
}

// A creator's size word that claims more than its array, a missing segment or
// object: the opener refuses, reading nothing past the array.
TEST_F(SharedDataTest, OpenRefusesWhatDoesNotFit) {
  const std::string session = NewSession();
  SharedDataRegistry engine;
  SharedDataRegistry helper;
  const SharedArray array = engine.Get(20, Segment(session, 1), Buffer(session, 1), 0);
  ASSERT_TRUE(array);
  const uint32_t lie = 17;  // 17 + 4 > 20
  std::memcpy(array.data, &lie, sizeof(lie));
  SharedData opened(0, &helper);
  EXPECT_FALSE(opened.Open(Segment(session, 1), Buffer(session, 1)));
  EXPECT_FALSE(helper.Holds(Segment(session, 1)));
  const uint32_t truth = 16;
  std::memcpy(array.data, &truth, sizeof(truth));
  EXPECT_TRUE(opened.Open(Segment(session, 1), Buffer(session, 1)));
  EXPECT_EQ(opened.GetSize(), 16u);
  opened.Release();
  EXPECT_TRUE(Exists("/dev/shm/" + Segment(session, 1)));

  SharedData missing(0, &helper);
  EXPECT_FALSE(missing.Open(Segment(session, 9), Buffer(session, 9)));
  EXPECT_FALSE(missing.Open(Segment(session, 1), "NoSuchObject"));
  EXPECT_TRUE(engine.Release(Segment(session, 1), /*remove=*/true));
}

// Only names a registry holds are released: a name from the peer cannot
// remove anything else. A stale segment under a name is replaced.
TEST_F(SharedDataTest, ReleaseTouchesOnlyWhatTheRegistryHolds) {
  const std::string session = NewSession();
  const std::string foreign = Segment(session, 1);
  std::ofstream("/dev/shm/" + foreign) << "someone else's";
  SharedDataRegistry registry;
  EXPECT_FALSE(registry.Release(foreign, /*remove=*/true));
  EXPECT_TRUE(Exists("/dev/shm/" + foreign));
  // Get takes the name over, as it does what a crashed run left.
  const SharedArray array = registry.Get(100, foreign, Buffer(session, 1), 1);
  ASSERT_TRUE(array);
  EXPECT_EQ(ShmSize(foreign), 1075);
  EXPECT_FALSE(registry.Get(100, foreign, Buffer(session, 1), 1));  // held already
  EXPECT_TRUE(registry.Release(foreign, /*remove=*/true));
  EXPECT_FALSE(Exists("/dev/shm/" + foreign));
}

}  // namespace
}  // namespace tesselo
