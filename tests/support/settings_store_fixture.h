// Tests over a settings store of their own, opened in a fresh temporary
// folder. Members of a derived fixture go before the store does.
#ifndef VISTRAMA_TESTS_SUPPORT_SETTINGS_STORE_FIXTURE_H_
#define VISTRAMA_TESTS_SUPPORT_SETTINGS_STORE_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/foundation/storage.h"
#include "core/foundation/utf.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace testing_support {

class SettingsStoreTest : public ::testing::Test {
 protected:
  // A derived SetUp calls this through ASSERT_NO_FATAL_FAILURE.
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    store_ = std::make_unique<Storage>();
    ASSERT_TRUE(store_->Open(Utf8ToUtf16(temp_.path())));
  }

  ScopedTempDir temp_{"vistrama-settings"};
  std::unique_ptr<Storage> store_;
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_SETTINGS_STORE_FIXTURE_H_
