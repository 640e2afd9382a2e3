// The test plug-in loaded into the suite's process on a fresh session, its
// calls logged to a file of the test's own, and the helper's task queue.
#ifndef VISTRAMA_TESTS_HELPER_TEST_PLUGIN_SESSION_FIXTURE_H_
#define VISTRAMA_TESTS_HELPER_TEST_PLUGIN_SESSION_FIXTURE_H_

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "helper/npapi_plugin.h"
#include "helper/testplugin/test_plugin.h"
#include "helper/thread_queue_helper.h"
#include "host/helper_session_fixture.h"
#include "support/file_lines.h"

namespace tesselo::testing_support {

class TestPluginSessionTest : public HelperSessionTest {
 protected:
  void SetUp() override {
    char path[] = "/tmp/npapi_test_plugin_log_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    logPath_ = path;
    setenv(kTestPluginLogVariable, path, 1);
    ASSERT_TRUE(plugin_.Initialize(VISTRAMA_TEST_PLUGIN));
    session_ = NewSession();
  }
  // Fixtures release their instance first (on the queue where it must).
  void TearDown() override {
    queue_.reset();
    unsetenv(kTestPluginLogVariable);
    unlink(logPath_.c_str());
    HelperSessionTest::TearDown();
  }

  // Runs `work` on the task queue and waits for it.
  template <class F>
  auto OnQueue(F work) -> decltype(work()) {
    std::packaged_task<decltype(work())()> task(std::move(work));
    auto result = task.get_future();
    auto shared = std::make_shared<decltype(task)>(std::move(task));
    EXPECT_TRUE(queue_->Post([shared] { (*shared)(); }));
    return result.get();
  }

  // What the plug-in logged so far, one call a line.
  std::vector<std::string> Log() const { return FileLines(logPath_); }
  void ClearLog() { std::ofstream(logPath_, std::ios::trunc); }

  std::string logPath_;
  std::string session_;
  NPAPIPluginLinux plugin_;
  std::unique_ptr<ThreadQueueHelperLinux> queue_ = std::make_unique<ThreadQueueHelperLinux>();
  std::unique_ptr<NPAPIInstance> instance_;
};

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_HELPER_TEST_PLUGIN_SESSION_FIXTURE_H_
