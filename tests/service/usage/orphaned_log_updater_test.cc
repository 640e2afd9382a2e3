// The leftover-log upload against the loopback log service on the test
// clock: one file a minute, the last listed first, only after the first wall
// of the run and while none is open; what the service's answers leave on
// disk; what the listing keeps, prunes and never touches in a hostile
// folder.
#include "core/service/usage/orphaned_log_updater.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/clock.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/file.h"
#include "core/foundation/http_request.h"
#include "core/foundation/property_group.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "core/render/window_factory.h"
#include "core/service/message_files.h"
#include "core/service/usage/user_activity_shared_stats_log.h"
#include "core/ui/screen/ui_controller.h"
#include "platform/linux/egl_headless_context.h"
#include "platform/linux/http_request_curl.h"
#include "platform/linux/window_factory_linux.h"
#include "service/usage/usage_test_support.h"
#include "support/service_server.h"
#include "support/utf_text.h"

namespace tesselo {
namespace {

using testing_support::ServiceServer;
using testing_support::U8;
using testing_support::UsageFolderFiles;
using testing_support::UsageReadFile;
using LeftoverReply = ServiceServer::Reply;

// A gzip-compressed usage log holding `events` script events.
std::string LeftoverGzipLog(int events) {
  // A different `events` count gives different bytes, which lets a test tell from an upload's body
  // which file it was.
  UserActivityLog log;
  for (int i = 0; i < events; ++i) log.add_javascript_stats_events()->set_message_name("e");
  std::vector<char> bytes;
  SerializeMessageGzipped(&bytes, log);
  return std::string(bytes.begin(), bytes.end());
}

// The updater lists the folder when it is constructed, so tests write their files first and call
// MakeUpdater afterwards. From then on Tick moves it by one period, and WaitUntilIdle lets an
// upload finish.
class OrphanedLogUpdaterTest : public testing_support::UsageTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(UsageTest::SetUp());
    ASSERT_TRUE(server_.Start());
    server_.PointEngineAtIt();
    log_ = std::make_unique<UserActivitySharedStatsLog>(Sources());
    installLog_ = std::make_unique<SharedStatsLog::ScopedInstall>(log_.get());
  }
  // The window is closed before it is deleted, and the updater goes while the server and log still
  // exist. The pump is drained before the log is uninstalled, so late callbacks still find it.
  void TearDown() override {
    // A test may already have closed the window, in which case GetWindow is null and only the
    // delete remains.
    if (window_ != nullptr && window_->GetWindow() != nullptr) window_->Close();
    delete window_;
    window_ = nullptr;
    updater_.reset();
    server_.Stop();
    pump_.Drain();
    installLog_.reset();
    // The globals outlive the test, so only properties that OpenWall created are removed.
    if (madeSystemProperties_) EngineGlobals::Instance()->systemProperties.reset();
    ResetTrustedHostsForTesting();
  }

  std::string Leftover(const std::string& name) const { return LogFolder() + "/" + name; }
  // A file of the log folder, modified `age` seconds before the test clock's
  // now.
  void WriteLeftover(const std::string& name, const std::string& bytes, double age = 0.0) {
    // Through the system: names need not be UTF-8.
    const int fd = open(Leftover(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A failed assertion leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    // The age is set last, because writing to the file would change its modification time again.
    ASSERT_NO_FATAL_FAILURE(SetAge(name, age));
  }
  // A sparse file of `size` bytes.
  void WriteSparseLeftover(const std::string& name, off_t size, double age = 0.0) {
    const int fd = open(Leftover(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Extending the file gives it its size without writing data, so even 100 MB takes hardly any
    // disk space.
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
    ASSERT_NO_FATAL_FAILURE(SetAge(name, age));
  }
  void SetAge(const std::string& name, double age) {
    // Ages count back from the test clock, not the system's. A negative age puts the file in the
    // future.
    const double when = GetCurrentTimeSeconds() - age;
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(when);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    // For a symbolic link this changes the link's own time and leaves its target alone.
    ASSERT_EQ(utimensat(AT_FDCWD, Leftover(name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  bool Exists(const std::string& name) const {
    struct stat status;
    // lstat looks at the entry itself, so a symbolic link counts as present whatever it points to.
    return lstat(Leftover(name).c_str(), &status) == 0;
  }
  void EmptyFolder() {
    for (const std::string& name : UsageFolderFiles(LogFolder())) {
      std::remove(Leftover(name).c_str());
    }
  }

  // A second call starts over with a new listing and a new timer. The new updater is constructed
  // before the old one is destroyed.
  OrphanedLogUpdater* MakeUpdater() {
    updater_ = std::make_unique<OrphanedLogUpdater>(Sources());
    return updater_.get();
  }
  // Strips the folder and keeps the updater's order, which matters because files are sent from the
  // end of this list.
  std::vector<std::string> Listed() const {
    std::vector<std::string> names;
    for (const string16& path : updater_->files()) {
      const std::string full = U8(path);
      names.push_back(full.substr(full.rfind('/') + 1));
    }
    return names;
  }
  // One period of the upload timer. A request started here may still be unanswered on return, so
  // tests wait for idle before they look at its result.
  void Tick() {
    timers_.Advance(60.0);
    pump_.Drain();
  }
  bool WaitUntilIdle() {
    return pump_.RunUntil([&] { return !updater_->HasPendingRequests(); });
  }
  // Holds every request to /log since the test began, so a test with several cases must compare
  // against an earlier count.
  std::vector<ServiceServer::Request> Uploads() const { return server_.requests("/log"); }
  // The three headers of an upload, in the order sent.
  static std::vector<std::string> UploadHeaders(const ServiceServer::Request& request) {
    // Headers that the HTTP library adds itself are left out. The comparison is exact, so the
    // spelling counts too.
    std::vector<std::string> names;
    for (const std::string& name : request.HeaderNames()) {
      if (name == "Content-Type" || name == "Content-Encoding" || name == "Connection") {
        names.push_back(name);
      }
    }
    return names;
  }
  // A wall window of this process, open on an offscreen window; false
  // without an EGL device.
  bool OpenWall() {
    if (!EglHeadlessContext::IsDeviceAvailable()) return false;
    EngineGlobals* globals = EngineGlobals::Instance();
    if (!globals->systemProperties) {
      globals->systemProperties = std::make_unique<InMemoryPropertyGroup>();
      madeSystemProperties_ = true;
    }
    // The fixture owns this raw pointer and deletes it in TearDown, also when Open fails.
    window_ = UIController::Create();
    if (window_ == nullptr || !window_->Open(nullptr)) return false;
    pump_.Drain();
    return true;
  }

  // Each object stands above its scoped install and so outlives it, since members are destroyed in
  // reverse order.
  HttpRequestCurlFactory factory_;
  HttpRequestFactory::ScopedInstall installFactory_{&factory_};
  WindowFactoryLinux offscreen_{std::string()};
  WindowFactory::ScopedInstall installWindows_{&offscreen_};
  ServiceServer server_;
  std::unique_ptr<UserActivitySharedStatsLog> log_;
  std::unique_ptr<SharedStatsLog::ScopedInstall> installLog_;
  std::unique_ptr<OrphanedLogUpdater> updater_;
  UIController* window_ = nullptr;
  bool madeSystemProperties_ = false;
};

// The updater must pass two gates before it sends: a wall has been opened in this run, and none is
// open now. The test goes through each gate in turn, then follows the three files to the end of
// the timer.
TEST_F(OrphanedLogUpdaterTest, ThreeLeftoversOneATickLastListedFirstWhileNoWallIsOpen) {
  const std::string contents[] = {LeftoverGzipLog(1), LeftoverGzipLog(2), LeftoverGzipLog(3)};
  ASSERT_NO_FATAL_FAILURE(WriteLeftover("ua_log_shared.pb.1000", contents[0]));
  ASSERT_NO_FATAL_FAILURE(WriteLeftover("ua_log.pb.2000", contents[1]));
  ASSERT_NO_FATAL_FAILURE(WriteLeftover("br_log.pb.3000", contents[2]));
  MakeUpdater();
  // The order of the listing is taken from the updater rather than assumed, so `bytes_of` maps
  // each name back to its content.
  const std::vector<std::string> listed = Listed();
  ASSERT_EQ(listed.size(), 3u);
  auto bytes_of = [&](const std::string& name) {
    if (name == "ua_log_shared.pb.1000") return contents[0];
    if (name == "ua_log.pb.2000") return contents[1];
    return contents[2];
  };

  // No wall yet in this run: nothing.
  Tick();
  EXPECT_TRUE(Uploads().empty());
  // A wall open: nothing while it is.
  if (!OpenWall()) GTEST_SKIP() << "no EGL device";
  ASSERT_TRUE(log_->wall_opened());
  // The first gate is now passed, so it is this open window alone that holds back the next tick.
  ASSERT_EQ(UIController::GetOpenWindowCount(), 1);
  Tick();
  EXPECT_TRUE(Uploads().empty());
  window_->Close();
  pump_.Drain();

  // The last listed first.
  Tick();
  ASSERT_TRUE(WaitUntilIdle());
  ASSERT_EQ(Uploads().size(), 1u);
  // The body equals the file's bytes, so the compressed log goes out as it lies on disk.
  EXPECT_EQ(Uploads()[0].body, bytes_of(listed[2]));
  EXPECT_EQ(UploadHeaders(Uploads()[0]),
            (std::vector<std::string>{"Content-Encoding", "Content-Type", "Connection"}));
  EXPECT_EQ(Uploads()[0].Header("Content-Encoding"), "gzip");
  EXPECT_EQ(Uploads()[0].Header("Content-Type"), "binary/octet-stream");
  EXPECT_EQ(Uploads()[0].Header("Connection"), "close");
  EXPECT_TRUE(Uploads()[0].inflatedOk);
  EXPECT_FALSE(Exists(listed[2]));

  // One at a time: no tick sends while an upload is in flight.
  server_.Script("/log", LeftoverReply::Held(LeftoverReply::Status(200)));
  // The scripted 200 is held back until Release, which keeps this upload in flight across the
  // second tick below.
  Tick();
  ASSERT_TRUE(server_.WaitUntilHeld(1));
  EXPECT_EQ(U8(updater_->current_file()), Leftover(listed[1]));
  Tick();
  // Two in total: the finished first upload and the held one. The tick in between added nothing.
  EXPECT_EQ(Uploads().size(), 2u);
  server_.Release();
  ASSERT_TRUE(WaitUntilIdle());
  EXPECT_EQ(Uploads()[1].body, bytes_of(listed[1]));
  EXPECT_TRUE(updater_->current_file().empty());

  Tick();
  ASSERT_TRUE(WaitUntilIdle());
  ASSERT_EQ(Uploads().size(), 3u);
  EXPECT_EQ(Uploads()[2].body, bytes_of(listed[0]));
  EXPECT_TRUE(UsageFolderFiles(LogFolder()).empty());
  // The tick after the third ends the timer.
  EXPECT_TRUE(updater_->HasTimer());
  // The timer does not stop with the last upload. It takes one more tick, which finds the list
  // empty.
  Tick();
  EXPECT_FALSE(updater_->HasTimer());
  EXPECT_EQ(Uploads().size(), 3u);
  const UserActivityLog_ServiceMonitoringEvent* monitoring = nullptr;
  for (const auto& event : log_->log().service_monitoring_events()) {
    if (event.service_name() == kServiceFargroveLog) monitoring = &event;
  }
  ASSERT_NE(monitoring, nullptr);
  // All three uploads are counted in a single event for the service.
  EXPECT_EQ(monitoring->num_success_responses(), 3);
}

// Every case gives one file one attempt. A success or 400 removes it, while 401, 500 and a dropped
// connection leave it on disk, where a later listing can find it.
TEST_F(OrphanedLogUpdaterTest, OnlyAcceptanceOrStatus400DeletesTheFile) {
  struct Case {
    const char* name;
    LeftoverReply reply;
    bool deleted;
  };
  const Case cases[] = {
      {"200", LeftoverReply::Status(200), true},  {"204", LeftoverReply::Status(204), true},
      {"400", LeftoverReply::Status(400), true},  {"401", LeftoverReply::Status(401), false},
      {"500", LeftoverReply::Status(500), false}, {"dropped", LeftoverReply::Dropped(), false},
  };
  // Setting the flag directly takes the place of a real window, so this test needs no EGL device.
  log_->MarkWallOpened();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmptyFolder();
    ASSERT_NO_FATAL_FAILURE(WriteLeftover("ua_log.pb.5", LeftoverGzipLog(4)));
    server_.Script("/log", c.reply);
    // Made after the file is written, so that the new listing contains it.
    MakeUpdater();
    const size_t before = Uploads().size();
    Tick();
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_EQ(Uploads().size(), before + 1);
    EXPECT_EQ(Exists("ua_log.pb.5"), !c.deleted);
    // Not tried again in this run: the next tick ends the timer.
    Tick();
    EXPECT_EQ(Uploads().size(), before + 1);
    EXPECT_FALSE(updater_->HasTimer());
  }
}

// The file holds plain serialized bytes. They must arrive unchanged and without Content-Encoding,
// which would make the service try to inflate them.
TEST_F(OrphanedLogUpdaterTest, APlainConfigurationEventGoesWithoutTheGzipHeader) {
  UserActivityLog event;
  event.mutable_get_config_event()->set_timestamp(1234);
  std::vector<char> plain;
  SerializeMessage(&plain, event);
  ASSERT_NO_FATAL_FAILURE(
      WriteLeftover("config_event_log.pb.77", std::string(plain.begin(), plain.end())));
  log_->MarkWallOpened();
  MakeUpdater();
  Tick();
  ASSERT_TRUE(WaitUntilIdle());
  ASSERT_EQ(Uploads().size(), 1u);
  EXPECT_EQ(Uploads()[0].body, std::string(plain.begin(), plain.end()));
  EXPECT_EQ(UploadHeaders(Uploads()[0]), (std::vector<std::string>{"Content-Type", "Connection"}));
  EXPECT_FALSE(Exists("config_event_log.pb.77"));
}

// Eleven entries are put in the folder. Three are removed: the empty file and the two that are too
// large. The other eight must stay, and nothing is uploaded.
TEST_F(OrphanedLogUpdaterTest, NothingOutsideTheFolderAndNothingButLogFilesIsReadOrDeleted) {
  const std::string outside = temp_.File("outside.pb");
  const std::string outside_bytes = LeftoverGzipLog(9);
  ASSERT_TRUE(File::WriteFile(Utf8ToUtf16(outside), outside_bytes.data(),
                              static_cast<int64_t>(outside_bytes.size())));
  // The name fits and the target is a valid log, so only the entry being a link can keep it out.
  ASSERT_EQ(symlink(outside.c_str(), Leftover("ua_log.pb.7").c_str()), 0);
  ASSERT_EQ(symlink(DataFolder().c_str(), Leftover("ua_log.pb.8").c_str()), 0);
  ASSERT_EQ(mkdir(Leftover("ua_log.pb.folder").c_str(), 0700), 0);
  // Opening a FIFO for reading blocks until a writer appears, so it has to be ruled out by its
  // type and not by trying to read it.
  ASSERT_EQ(mkfifo(Leftover("ua_log_shared.pb.fifo").c_str(), 0600), 0);
  ASSERT_NO_FATAL_FAILURE(WriteLeftover("br_log.pb.0", ""));
  // 20 MB is already over the limit for one file, while the 15 MB files of the pruning test below
  // are kept.
  ASSERT_NO_FATAL_FAILURE(WriteSparseLeftover("ua_log.pb.20mb", off_t{20} << 20));
  ASSERT_NO_FATAL_FAILURE(WriteSparseLeftover("ua_log.pb.100mb", off_t{100} << 20));
  ASSERT_NO_FATAL_FAILURE(WriteLeftover("notes.txt", LeftoverGzipLog(1)));
  ASSERT_NO_FATAL_FAILURE(WriteLeftover(".ua_log.pb.1", LeftoverGzipLog(1)));
  // Nothing follows the last dot, so this does not count as a log name.
  ASSERT_NO_FATAL_FAILURE(WriteLeftover("ua_log.pb.", LeftoverGzipLog(1)));
  // The length of 12 is the ten characters of "ua_log.pb." and two bytes that are not valid UTF-8.
  ASSERT_NO_FATAL_FAILURE(WriteLeftover(std::string("ua_log.pb.\xff\xfe", 12), LeftoverGzipLog(1)));
  log_->MarkWallOpened();
  MakeUpdater();
  // Too large: deleted unread, at listing.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"br_log.pb.0"}));
  EXPECT_FALSE(Exists("ua_log.pb.20mb"));
  EXPECT_FALSE(Exists("ua_log.pb.100mb"));
  // The empty file goes without a request; then the timer ends.
  Tick();
  pump_.Drain();
  EXPECT_FALSE(Exists("br_log.pb.0"));
  Tick();
  EXPECT_FALSE(updater_->HasTimer());
  EXPECT_TRUE(Uploads().empty());
  // The link's target must be neither deleted nor changed.
  EXPECT_EQ(UsageReadFile(outside), outside_bytes);
  EXPECT_EQ(
      UsageFolderFiles(LogFolder()),
      (std::vector<std::string>{".ua_log.pb.1", "notes.txt", "ua_log.pb.", "ua_log.pb.7",
                                "ua_log.pb.8", "ua_log.pb.folder",
                                std::string("ua_log.pb.\xff\xfe", 12), "ua_log_shared.pb.fifo"}));
}

// Three limits are tried one after the other: age, number of files and total size. Each block
// empties the folder at its end or is the last, so the limits do not mix.
TEST_F(OrphanedLogUpdaterTest, OldFilesAndTheOldestBeyondTheLimitsArePrunedAtListing) {
  constexpr double kDay = 24 * 60 * 60;
  {
    SCOPED_TRACE("age");
    // 31 and 29 days lie on either side of the age limit.
    ASSERT_NO_FATAL_FAILURE(WriteLeftover("ua_log.pb.31", "x", 31 * kDay));
    ASSERT_NO_FATAL_FAILURE(WriteLeftover("ua_log.pb.29", "x", 29 * kDay));
    // Modified one day ahead of the clock. Such a file is kept, not treated as old.
    ASSERT_NO_FATAL_FAILURE(WriteLeftover("ua_log.pb.future", "x", -kDay));
    MakeUpdater();
    std::vector<std::string> listed = Listed();
    // Sorted because this block checks only which files remain, not their order.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"ua_log.pb.29", "ua_log.pb.future"}));
    EXPECT_FALSE(Exists("ua_log.pb.31"));
    EmptyFolder();
  }
  {
    SCOPED_TRACE("count");
    const size_t extra = 3;
    // File 0 is 300 minutes old, file 1 is 299, and so on. The one-minute steps survive SetAge's
    // rounding to whole seconds, so no two files tie for oldest.
    for (size_t i = 0; i < OrphanedLogUpdater::kMaxFiles + extra; ++i) {
      // The oldest first: file i is (count - i) minutes old.
      ASSERT_NO_FATAL_FAILURE(WriteLeftover("br_log.pb." + std::to_string(1000 + i), "x",
                                            60.0 * static_cast<double>(300 - i)));
    }
    MakeUpdater();
    EXPECT_EQ(updater_->files().size(), OrphanedLogUpdater::kMaxFiles);
    for (size_t i = 0; i < extra; ++i) {
      EXPECT_FALSE(Exists("br_log.pb." + std::to_string(1000 + i)));
    }
    // With three too many, 1000 to 1002 go and 1003 is the oldest that stays.
    EXPECT_TRUE(Exists("br_log.pb." + std::to_string(1000 + extra)));
    EmptyFolder();
  }
  {
    SCOPED_TRACE("bytes");
    // 5 × 15 MB: the oldest goes, 60 MB stay.
    for (int i = 0; i < 5; ++i) {
      // Ages run from 100 seconds for file 0 down to 96 for file 4, so file 0 is the oldest.
      ASSERT_NO_FATAL_FAILURE(
          WriteSparseLeftover("ua_log_shared.pb." + std::to_string(i), off_t{15} << 20, 100.0 - i));
    }
    MakeUpdater();
    // All five would make 75 MB. Removing one brings the total to 60 MB, which is within the
    // limit, so pruning stops there.
    EXPECT_EQ(updater_->files().size(), 4u);
    EXPECT_FALSE(Exists("ua_log_shared.pb.0"));
    EXPECT_TRUE(Exists("ua_log_shared.pb.1"));
  }
}

}  // namespace
}  // namespace tesselo
