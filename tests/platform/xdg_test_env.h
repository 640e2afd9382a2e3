// A temporary home for tests: HOME, XDG_CONFIG_HOME and XDG_DATA_HOME point
// into a fresh folder, and are restored afterwards.
#ifndef VISTRAMA_TESTS_PLATFORM_XDG_TEST_ENV_H_
#define VISTRAMA_TESTS_PLATFORM_XDG_TEST_ENV_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace tesselo {

class XdgTestEnv : public ::testing::Test {
 protected:
  // The old values are saved before any is replaced. If the folder could not be made, the
  // assertion leaves early with saved_ empty, and TearDown then changes nothing.
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    root_ = temp_.path();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      const char* value = getenv(name);
      // nullopt records a variable that was not set at all, which differs from one set to an empty
      // string; TearDown unsets the first and writes back the second.
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    // The three subfolders are only named here, not created.
    SetEnv("HOME", root_ + "/home");
    SetEnv("XDG_CONFIG_HOME", root_ + "/config");
    SetEnv("XDG_DATA_HOME", root_ + "/data");
  }

  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

  static void SetEnv(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

  testing_support::ScopedTempDir temp_{"vistrama-xdg-test"};
  std::string root_;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace tesselo

#endif  // VISTRAMA_TESTS_PLATFORM_XDG_TEST_ENV_H_
