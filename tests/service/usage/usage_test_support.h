// What the usage tests share: a settings store, a service configuration and a
// log folder of their own in a fresh temporary folder, the test clock with
// its wall clock, a scripted random source and a reachability the test sets.
#ifndef VISTRAMA_TESTS_SERVICE_USAGE_USAGE_TEST_SUPPORT_H_
#define VISTRAMA_TESTS_SERVICE_USAGE_USAGE_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/file.h"
#include "core/foundation/reachability.h"
#include "core/foundation/storage.h"
#include "core/foundation/utf.h"
#include "core/service/fargrove_config.h"
#include "core/service/usage/usage_sources.h"
#include "foundation/main_queue_pump.h"
#include "service/service_test_support.h"
#include "support/service_server.h"
#include "support/stepped_timers.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace testing_support {

// Answers what the test set for every host.
class UsageReachability : public Reachability {
 public:
  bool IsHostReachable(const string16&) override { return reachable; }
  bool reachable = true;
};

// The names of the files in `folder`, sorted; empty when it cannot be read.
inline std::vector<std::string> UsageFolderFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Those of them that start with `prefix`.
inline std::vector<std::string> UsageFilesStartingWith(const std::string& folder,
                                                       const std::string& prefix) {
  std::vector<std::string> names;
  for (const std::string& name : UsageFolderFiles(folder)) {
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

// A log upload's three headers, in this order and letter case, with their values.
inline void ExpectLogUploadHeaders(const ServiceServer::Request& request) {
  std::vector<std::string> names;
  for (const std::string& name : request.HeaderNames()) {
    if (name == "Content-Type" || name == "Content-Encoding" || name == "Connection") {
      names.push_back(name);
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Content-Type", "Content-Encoding", "Connection"}));
  EXPECT_EQ(request.Header("Content-Type"), "binary/octet-stream");
  EXPECT_EQ(request.Header("Content-Encoding"), "gzip");
  EXPECT_EQ(request.Header("Connection"), "close");
}

inline std::string UsageReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!File::ReadFile(Utf8ToUtf16(path), &bytes)) return std::string();
  return std::string(bytes.begin(), bytes.end());
}

class UsageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    ASSERT_EQ(mkdir(LogFolder().c_str(), 0700), 0);
    ASSERT_EQ(mkdir(DataFolder().c_str(), 0700), 0);
    store_ = std::make_unique<Storage>();
    ASSERT_TRUE(store_->Open(Utf8ToUtf16(DataFolder())));
    timers_.InstallWallClock();
    ASSERT_NO_FATAL_FAILURE(MakeConfig(kLogEverything));
  }

  // A configuration of its own whose client-event setting is `setting`
  // (the one log-sampling entry covers every draw).
  void MakeConfig(LogSetting setting, const ClientConfig& extra = ClientConfig()) {
    ClientConfig record = extra;
    record.set_cookie("usage-test");
    ClientConfig_LogSampling* sampling = record.add_log_sampling();
    sampling->set_percent(100.0f);
    sampling->set_client_events(setting);
    const std::string path = temp_.File("default_fg_config.txt");
    const std::string text = record.DebugString();
    ASSERT_TRUE(File::WriteFile(Utf8ToUtf16(path), text.data(), static_cast<int64_t>(text.size())));
    FargroveConfig::Sources sources;
    sources.store = store_.get();
    sources.defaultConfigPath = Utf8ToUtf16(path);
    config_ = std::make_unique<FargroveConfig>(sources);
    ASSERT_EQ(config_->client_events_setting(), setting);
  }

  UsageSources Sources() const {
    UsageSources sources;
    sources.store = store_.get();
    sources.config = config_.get();
    sources.logFolder = Utf8ToUtf16(LogFolder());
    sources.dataFolder = Utf8ToUtf16(DataFolder());
    return sources;
  }

  std::string LogFolder() const { return temp_.File("ua"); }
  std::string DataFolder() const { return temp_.File("data"); }

  std::string Stat(const std::string& group, const std::string& key) {
    string16 value;
    if (!store_->Get(u"Stats", Utf8ToUtf16(group), Utf8ToUtf16(key), &value)) return "<absent>";
    return Utf16ToUtf8(value);
  }
  void SetStat(const std::string& group, const std::string& key, const std::string& value) {
    ASSERT_TRUE(store_->Set(u"Stats", Utf8ToUtf16(group), Utf8ToUtf16(key), Utf8ToUtf16(value)));
  }

  MainQueuePump pump_;
  SteppedTimers timers_{&pump_};
  ScriptedRandom random_;
  ServiceRandom::ScopedInstall installRandom_{&random_};
  UsageReachability reachability_;
  Reachability::ScopedInstall installReachability_{&reachability_};
  ScopedTempDir temp_{"vistrama-usage"};
  std::unique_ptr<Storage> store_;
  std::unique_ptr<FargroveConfig> config_;
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SERVICE_USAGE_USAGE_TEST_SUPPORT_H_
