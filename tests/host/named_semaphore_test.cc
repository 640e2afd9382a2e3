// The frame semaphores' wrapper: fresh creation over a stale object, opening
// only what exists, never blocking, removal by name.
#include "host/flashbridge/ipc/named_semaphore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "host/flashbridge/ipc/argb_buffer.h"
#include "host/flashbridge/ipc/helper_session_id.h"
#include "host/flashbridge/ipc/ipc_names.h"

namespace tesselo {
namespace {

// glibc on Linux keeps a named semaphore as a file in /dev/shm with "sem." before its name, so the
// tests can check the object without going through the wrapper.
std::string NamedSemaphoreTestPath(const IpcName& name) {
  return std::string("/dev/shm/sem.") + std::string(name.view());
}

bool NamedSemaphoreTestExists(const IpcName& name) {
  struct stat info;
  return stat(NamedSemaphoreTestPath(name).c_str(), &info) == 0;
}

// Each call asks for a newly generated session id, so a test calls this once and keeps the name
// for its later steps.
IpcName NamedSemaphoreTestName(InstanceObject object, int32_t id) {
  return *InstanceObjectName(object, HelperSessionId::Generate()->Text(), id);
}

TEST(NamedSemaphoreTest, CreateFreshReplacesAStaleCountAndOpenSharesIt) {
  const IpcName name = NamedSemaphoreTestName(InstanceObject::kFrameNeededSemaphore, 7);
  auto stale = NamedSemaphore::CreateFresh(name, 3);
  ASSERT_NE(stale, nullptr);
  auto fresh = NamedSemaphore::CreateFresh(name, 1);
  ASSERT_NE(fresh, nullptr);
  auto opened = NamedSemaphore::OpenExisting(name);
  ASSERT_NE(opened, nullptr);
  // The fresh count of 1 is taken through one handle and found gone through the other, which shows
  // both share one object. With the stale 3 still there, the second wait would succeed.
  EXPECT_TRUE(opened->TryWait());
  EXPECT_FALSE(fresh->TryWait()) << "the stale object's three counts are not the fresh one's";
  EXPECT_TRUE(fresh->Post());
  EXPECT_TRUE(opened->TryWait());
  EXPECT_FALSE(opened->TryWait());
  NamedSemaphore::Remove(name);
  EXPECT_FALSE(NamedSemaphoreTestExists(name));
  // Removal unlinks only the name; the semaphore itself lasts until its last handle is closed.
  EXPECT_TRUE(fresh->Post()) << "an open object outlives its name";
}

TEST(NamedSemaphoreTest, OpenExistingNeverCreates) {
  const IpcName name = NamedSemaphoreTestName(InstanceObject::kFrameReadySemaphore, -5);
  EXPECT_EQ(NamedSemaphore::OpenExisting(name), nullptr);
  EXPECT_FALSE(NamedSemaphoreTestExists(name));
  NamedSemaphore::Remove(name);  // Nothing there: no error.
}

TEST(NamedSemaphoreTest, CreatedOwnerOnly) {
  const IpcName name = NamedSemaphoreTestName(InstanceObject::kFrameReadySemaphore, 1);
  auto created = NamedSemaphore::CreateFresh(name, 0);
  ASSERT_NE(created, nullptr);
  struct stat info;
  ASSERT_EQ(stat(NamedSemaphoreTestPath(name).c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  NamedSemaphore::Remove(name);
}

TEST(ARGBBufferTest, SizesAndViews) {
  // The larger size is no minimum, since 320 by 240 below needs only 307208 bytes.
  EXPECT_EQ(ARGBBuffer::BytesFor(0, 0), 880008u);
  EXPECT_EQ(ARGBBuffer::BytesFor(320, 240), 8u + 320 * 240 * 4);
  EXPECT_EQ(ARGBBuffer::BytesFor(100000, 1), 400008u);
  EXPECT_EQ(ARGBBuffer::BytesFor(-1, 5), 0u);
  // Two header words and 3 * 2 pixels make 32 bytes, exactly what a 3 by 2 view needs.
  uint32_t words[2 + 6] = {};
  EXPECT_NE(ARGBBuffer::View(words, sizeof words, 3, 2), nullptr);
  EXPECT_EQ(ARGBBuffer::View(words, sizeof words - 1, 3, 2), nullptr) << "one byte short";
  EXPECT_EQ(ARGBBuffer::View(words, sizeof words, 0, 2), nullptr);
  EXPECT_EQ(ARGBBuffer::View(nullptr, sizeof words, 3, 2), nullptr);
  ARGBBuffer* view = ARGBBuffer::View(words, sizeof words, 3, 2);
  // Index 5 is the last of the six pixels, at word 2 + 5 = 7.
  view->pixels()[5] = 0xFF102030u;
  EXPECT_EQ(words[7], 0xFF102030u) << "pixels start after the two header words";
}

}  // namespace
}  // namespace tesselo
