// The registry of live helper sessions, with real engines in other
// processes: one killed, one alive.
#include "host/flashbridge/ipc/helper_session_registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/foundation/utf.h"
#include "helper_session_fixture.h"
#include "host/flashbridge/ipc/helper_channel.h"
#include "host/flashbridge/ipc/ipc_names.h"
#include "support/processes_started_together.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

using testing_support::HelperSessionTest;
using testing_support::RunningChild;
using testing_support::ShmEntriesOf;

// Far past the kernel's highest process id: never a live process.
constexpr pid_t kNoSuchProcess = 2147483000;

class HelperSessionRegistryTest : public HelperSessionTest {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.ok()); }

  std::string path() const { return folder_.path() + "/helper_sessions"; }
  HelperSessionRegistry Registry() const { return HelperSessionRegistry(Utf8ToUtf16(path())); }

  // An engine in another process with a session, an instance segment and a
  // data stream, and its line in the registry.
  std::unique_ptr<RunningChild> StartEngine(std::string* session) {
    std::unique_ptr<RunningChild> engine =
        RunningChild::Start({VISTRAMA_BRIDGE_IPC_PEER, "engine", path()});
    EXPECT_NE(engine, nullptr);
    if (!engine) return nullptr;
    const std::optional<std::string> line = engine->ReadLine(testing_support::kPatience);
    EXPECT_TRUE(line.has_value());
    if (!line) return nullptr;
    *session = *line;
    UseSession(*session);
    return engine;
  }

  // Makes an empty shared-memory object of `name` (a foreign or look-alike
  // one).
  static void MakeShmFile(const std::string& name) { std::ofstream("/dev/shm/" + name) << "x"; }

  testing_support::ScopedTempDir folder_{"vistrama-registry"};
};

// An engine SIGKILLed leaves its objects; the next bridge start removes every
// one of them and its line, and leaves a live engine's, and its own.
TEST_F(HelperSessionRegistryTest, AKilledEnginesObjectsGoAtTheNextStart) {
  std::string dead;
  std::unique_ptr<RunningChild> doomed = StartEngine(&dead);
  ASSERT_NE(doomed, nullptr);
  std::string alive;
  std::unique_ptr<RunningChild> living = StartEngine(&alive);
  ASSERT_NE(living, nullptr);
  const std::string own = NewSession();
  std::shared_ptr<HelperChannel> own_channel = HelperChannel::Create(own);
  ASSERT_NE(own_channel, nullptr);
  ASSERT_TRUE(Registry().Add(*HelperSessionId::FromText(own)));
  // The six, a frame segment, a body segment and its two semaphores.
  EXPECT_EQ(ShmEntriesOf(dead).size(), 10u) << ::testing::PrintToString(ShmEntriesOf(dead));
  EXPECT_EQ(ShmEntriesOf(alive).size(), 10u);

  doomed->Kill(SIGKILL);
  EXPECT_EQ(doomed->Wait(testing_support::kPatience), -1);
  EXPECT_EQ(ShmEntriesOf(dead).size(), 10u);  // a crash removes nothing

  EXPECT_EQ(Registry().RemoveDeadSessions(), 1);
  EXPECT_TRUE(ShmEntriesOf(dead).empty()) << ::testing::PrintToString(ShmEntriesOf(dead));
  EXPECT_EQ(ShmEntriesOf(alive).size(), 10u);
  EXPECT_EQ(ShmEntriesOf(own).size(), 6u);
  std::set<std::string> listed;
  for (const auto& entry : Registry().ReadEntries()) listed.insert(entry.id.Text());
  EXPECT_EQ(listed, (std::set<std::string>{alive, own}));

  // The living engine ends without cleaning up; the next start clears it.
  living->CloseInput();
  EXPECT_EQ(living->Wait(testing_support::kPatience), 0);
  EXPECT_EQ(Registry().RemoveDeadSessions(), 1);
  EXPECT_TRUE(ShmEntriesOf(alive).empty());
  EXPECT_EQ(ShmEntriesOf(own).size(), 6u);

  own_channel.reset();
  HelperChannel::RemoveNames(own);
  EXPECT_TRUE(Registry().Remove(*HelperSessionId::FromText(own)));
  EXPECT_TRUE(Registry().ReadEntries().empty());
}

// A registry file cut off, of garbage, huge or naming sessions of look-alike
// objects: only well-formed lines count, and only objects of the session
// formats carrying a dead line's id are removed.
TEST_F(HelperSessionRegistryTest, ABadFileIsReadAsHostile) {
  const std::string dead = NewSession();
  const std::string look_alike_entries[] = {
      "Foreign-" + dead, "Bridge2HelperMessageQueue-" + dead + "0",
      "SharedSegmentBmp-" + dead + "-007",
      "WakeupHelperMutex-" + dead,  // a mutex without "sem."
  };
  for (const std::string& name : look_alike_entries) MakeShmFile(name);
  const std::string genuine = "WakeupHelperCondition-" + dead;
  MakeShmFile(genuine);

  const std::string dead_line = std::to_string(kNoSuchProcess) + " 1 " + dead + "\n";
  const struct {
    const char* name;
    std::string content;
    int swept;
  } kCases[] = {
      {"garbage", "not a registry\n\x01\x02\n", 0},
      {"cut off", std::to_string(kNoSuchProcess) + " 1 " + dead, 0},
      {"bad fields",
       "0 1 " + dead + "\n-5 1 " + dead + "\n01 1 " + dead + "\n7 1 0" + dead + "\n7  1 " + dead +
           "\n7 1 " + dead + " \n7 1 ../" + dead + "\n",
       0},
      {"huge", std::string(1 << 20, '7') + "\n" + dead_line, 0},
      {"well-formed", "junk\n" + dead_line, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::ofstream(path(), std::ios::binary | std::ios::trunc) << c.content;
    EXPECT_EQ(Registry().RemoveDeadSessions(), c.swept);
    EXPECT_TRUE(Registry().ReadEntries().empty());
    for (const std::string& name : look_alike_entries)
      EXPECT_TRUE(testing_support::Exists("/dev/shm/" + name)) << name;
    EXPECT_EQ(testing_support::Exists("/dev/shm/" + genuine), c.swept == 0);
  }
  for (const std::string& name : look_alike_entries) unlink(("/dev/shm/" + name).c_str());
}

TEST_F(HelperSessionRegistryTest, LinesCarryThisProcessAndItsStartTime) {
  const HelperSessionId first(11);
  const HelperSessionId second(22);
  ASSERT_TRUE(Registry().Add(first));
  ASSERT_TRUE(Registry().Add(second));
  ASSERT_TRUE(Registry().Remove(first));
  const std::vector<HelperSessionRegistry::Entry> entries = Registry().ReadEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].id, second);
  EXPECT_EQ(entries[0].pid, getpid());
  EXPECT_EQ(entries[0].start_time, LiveProcessStartTime(getpid()));
  EXPECT_FALSE(LiveProcessStartTime(kNoSuchProcess).has_value());
  // Nothing of this process is dead.
  EXPECT_EQ(Registry().RemoveDeadSessions(), 0);
  EXPECT_EQ(Registry().ReadEntries().size(), 1u);
  ASSERT_TRUE(Registry().Remove(second));
}

// Engines starting together each keep their line: every change is made
// under the file's lock.
TEST_F(HelperSessionRegistryTest, EnginesAddingTogetherKeepEveryLine) {
  constexpr int kEngines = 8;
  const std::string registry_path = path();
  const std::vector<int> statuses = testing_support::RunProcessesTogether(kEngines, [&](int index) {
    HelperSessionRegistry registry(Utf8ToUtf16(registry_path));
    return registry.Add(HelperSessionId(1000 + static_cast<uint64_t>(index))) ? 0 : 1;
  });
  EXPECT_EQ(statuses, std::vector<int>(kEngines, 0));
  std::set<uint64_t> ids;
  for (const auto& entry : Registry().ReadEntries()) ids.insert(entry.id.value());
  EXPECT_EQ(ids.size(), static_cast<size_t>(kEngines));
  // Their engines have exited: the next start drops every line.
  EXPECT_EQ(Registry().RemoveDeadSessions(), kEngines);
  EXPECT_TRUE(Registry().ReadEntries().empty());
}

TEST_F(HelperSessionRegistryTest, WithoutADataFolderThereIsNoRegistry) {
  HelperSessionRegistry registry{string16()};
  EXPECT_FALSE(registry.Add(HelperSessionId(1)));
  EXPECT_FALSE(registry.RemoveDeadSessions().has_value());
}

}  // namespace
}  // namespace tesselo
