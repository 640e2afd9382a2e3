/*
 * Checks which host the service check asks about, using an installed Reachability that records
 * each host and returns a preset answer.
 */
#include "core/foundation/reachability.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/foundation/config_settings.h"
#include "core/foundation/trusted_url.h"

namespace tesselo {
namespace {

class RecordedReachability final : public Reachability {
 public:
  bool IsHostReachable(const string16& host) override {
    asked.push_back(host);
    return reachable;
  }
  std::vector<string16> asked;
  bool reachable = false;
};

TEST(Reachability, FallbackCountsEveryHostReachable) {
  EXPECT_TRUE(Reachability::Get()->IsHostReachable(u""));
  EXPECT_TRUE(Reachability::Get()->IsHostReachable(u"example.invalid"));
}

TEST(Reachability, ServiceDomainComesFromTheSettingElseTheVendorHost) {
  // Declared before the install, so it outlives the object that holds its address.
  RecordedReachability recorded;
  Reachability::ScopedInstall install(&recorded);
  SetTrustedHostsForTesting({u"vendor.test"}, {});

  EXPECT_FALSE(IsServiceReachable());
  ConfigSettings::Instance()->Set(u"Fargrove", u"ServiceDomain", u"services.test");
  recorded.reachable = true;
  EXPECT_TRUE(IsServiceReachable());
  // The setting and the trusted hosts are shared beyond this test, so both are put back.
  ConfigSettings::Instance()->Remove(u"Fargrove", u"ServiceDomain");
  ResetTrustedHostsForTesting();

  // The vendor host is asked while no setting exists, then the configured domain replaces it.
  EXPECT_EQ(recorded.asked, (std::vector<string16>{u"vendor.test", u"services.test"}));
}

}  // namespace
}  // namespace tesselo
