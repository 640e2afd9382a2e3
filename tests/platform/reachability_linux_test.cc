// Reachability from the routing tables and the hosts file: real sockets on
// this machine, tables and hosts files of the test's own, and a child process
// in new user and network namespaces, which have no routes at all.
#include "platform/linux/reachability_linux.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/utf_text.h"
#include "support/vendor_hosts.h"

namespace tesselo {
namespace {

using testing_support::ChildResult;
using testing_support::RunChild;
using testing_support::ScopedTempDir;
using testing_support::U16;

// Set in the child that runs in namespaces without routes.
constexpr char kReachabilityNoRoutesChild[] = "VISTRAMA_REACHABILITY_NO_ROUTES_CHILD";

void WriteReachabilityFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Tables as the kernel writes them: with a default route, and with only the
// kernel's reject route on lo and a link route.
constexpr char kIpv4WithDefault[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
    "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
constexpr char kIpv4LinkOnly[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
constexpr char kIpv4DefaultDown[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n";
constexpr char kIpv6RejectOnly[] =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";
constexpr char kIpv6WithDefault[] =
    "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000100 00000002 00000000 00000001     eth0\n"
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "fd000000000000000000000000000001 00000400 00000005 00000000 00000003     eth0\n";

TEST(ReachabilityLinuxTest, DefaultRouteFromEitherTable) {
  ScopedTempDir dir;
  const struct Case {
    const char* name;
    const char* ipv4;
    const char* ipv6;
    bool route;
  } cases[] = {
      {"IPv4 default", kIpv4WithDefault, kIpv6RejectOnly, true},
      {"IPv6 default", kIpv4LinkOnly, kIpv6WithDefault, true},
      {"link routes and the reject route only", kIpv4LinkOnly, kIpv6RejectOnly, false},
      {"a default route that is down", kIpv4DefaultDown, "", false},
      {"empty tables", "", "", false},
      {"not tables at all", "garbage\n\x01\x02\n", "0 0\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteReachabilityFile(dir.path() + "/route", c.ipv4);
    WriteReachabilityFile(dir.path() + "/ipv6_route", c.ipv6);
    WriteReachabilityFile(dir.path() + "/hosts", "");
    ReachabilityLinux reachability(dir.path() + "/hosts", dir.path() + "/route",
                                   dir.path() + "/ipv6_route");
    EXPECT_EQ(reachability.HasDefaultRoute(), c.route);
    // A name outside the hosts file follows the default route; an address
    // follows its own route whatever the tables say.
    EXPECT_EQ(reachability.IsHostReachable(u"service.example.test"), c.route);
    EXPECT_TRUE(reachability.IsHostReachable(u"127.0.0.1"));
  }
  // Files that do not exist: no route.
  ReachabilityLinux missing(dir.path() + "/none", dir.path() + "/none", dir.path() + "/none");
  EXPECT_FALSE(missing.HasDefaultRoute());
  EXPECT_FALSE(missing.IsHostReachable(u"service.example.test"));
}

// Names of the hosts file answer by a connect to their own address, not by
// the default route; the DNS is never asked.
TEST(ReachabilityLinuxTest, HostsFileNamesUseTheirAddresses) {
  ScopedTempDir dir;
  WriteReachabilityFile(dir.path() + "/hosts",
                        "# comment line\n"
                        "127.0.0.1\tlocalhost loopback.test  # trailing comment\n"
                        "127.0.0.2 Second.Loop.Test\n"
                        "not-an-address nowhere.test\n"
                        "   \n");
  WriteReachabilityFile(dir.path() + "/route", kIpv4LinkOnly);
  WriteReachabilityFile(dir.path() + "/ipv6_route", kIpv6RejectOnly);
  ReachabilityLinux reachability(dir.path() + "/hosts", dir.path() + "/route",
                                 dir.path() + "/ipv6_route");
  EXPECT_EQ(reachability.HostsFileAddresses("LOOPBACK.test"),
            (std::vector<std::string>{"127.0.0.1"}));
  const struct Case {
    const char16_t* host;
    bool reachable;
  } cases[] = {
      {u"localhost", true},
      {u"loopback.test", true},
      {u"loopback.test.", true},
      {u"second.loop.test", true},
      // Listed with no usable address: not reachable, and no fallback to
      // the (missing) default route either.
      {u"nowhere.test", false},
      // Not listed, and there is no default route here.
      {u"comment", false},
      {u"service.example.test", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing_support::U8(c.host));
    EXPECT_EQ(reachability.IsHostReachable(c.host), c.reachable);
  }
}

TEST(ReachabilityLinuxTest, BadNamesAreNotReachable) {
  ReachabilityLinux reachability;
  const string16 with_nul(u"local\0host", 10);
  const string16 unpaired(1, static_cast<char16_t>(0xD800));
  const string16 long_name(300, u'a');
  const string16 long_label = string16(64, u'b') + u".test";
  const struct Case {
    const char* name;
    string16 host;
  } cases[] = {
      {"empty", u""},
      {"holding a zero", with_nul},
      {"not UTF-16", unpaired},
      {"300 characters", long_name},
      {"a label of 64", long_label},
      {"brackets", u"[::1]"},
      {"an empty label", u"a..test"},
      {"a blank", u"local host"},
      {"a slash", u"host/path"},
      {"a lone dot", u"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(reachability.IsHostReachable(c.host));
  }
  EXPECT_TRUE(IsWellFormedHostName(std::string(63, 'c') + ".example.test"));
  EXPECT_TRUE(IsWellFormedHostName("a-b_c.example."));
  EXPECT_FALSE(IsWellFormedHostName(std::string(254, 'd')));
}

// The real tables of this machine. Only the loopback address is contacted,
// and a datagram socket's connect() sends nothing anyway.
TEST(ReachabilityLinuxTest, LoopbackIsReachableHere) {
  ReachabilityLinux reachability;
  EXPECT_TRUE(reachability.IsHostReachable(u"127.0.0.1"));
  EXPECT_TRUE(ReachabilityLinux::CanConnectTo("127.0.0.1"));
  EXPECT_FALSE(ReachabilityLinux::CanConnectTo("localhost"));  // a name, not an address
  // A name outside the hosts file answers as the default route does; the
  // route lookup of a documentation address agrees (it finds the default
  // route when there is one).
  EXPECT_EQ(reachability.IsHostReachable(u"service.example.test"), reachability.HasDefaultRoute());
  EXPECT_EQ(reachability.HasDefaultRoute(), ReachabilityLinux::CanConnectTo("203.0.113.1") ||
                                                ReachabilityLinux::CanConnectTo("2001:db8::1"));
}

// The usage log asks through the installed service.
TEST(ReachabilityLinuxTest, ServiceReachabilityGoesThroughTheInstalledOne) {
  const testing_support::ScopedVendorHosts vendor;
  ScopedTempDir dir;
  WriteReachabilityFile(dir.path() + "/hosts", "");
  WriteReachabilityFile(dir.path() + "/route", kIpv4LinkOnly);
  WriteReachabilityFile(dir.path() + "/ipv6_route", kIpv6RejectOnly);
  ReachabilityLinux offline(dir.path() + "/hosts", dir.path() + "/route",
                            dir.path() + "/ipv6_route");
  {
    Reachability::ScopedInstall install(&offline);
    EXPECT_FALSE(IsServiceReachable());
  }
  WriteReachabilityFile(dir.path() + "/route", kIpv4WithDefault);
  Reachability::ScopedInstall install(&offline);
  EXPECT_TRUE(IsServiceReachable());
}

// In new user and network namespaces only a loopback interface exists, and
// it is down: no address and no name is reachable.
TEST(ReachabilityLinuxTest, NothingIsReachableWithoutRoutes) {
  if (std::getenv(kReachabilityNoRoutesChild) != nullptr) {
    ReachabilityLinux reachability;
    EXPECT_FALSE(reachability.HasDefaultRoute());
    for (const char16_t* host :
         {u"127.0.0.1", u"::1", u"localhost", u"service.example.test", u"203.0.113.1"}) {
      SCOPED_TRACE(testing_support::U8(host));
      EXPECT_FALSE(reachability.IsHostReachable(host));
    }
    const testing_support::ScopedVendorHosts vendor;
    Reachability::ScopedInstall install(&reachability);
    EXPECT_FALSE(IsServiceReachable());
    return;
  }
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  ASSERT_GT(length, 0);
  self[length] = '\0';
  const ChildResult result =
      RunChild({"/usr/bin/unshare", "--user", "--map-root-user", "--net", self,
                "--gtest_filter=ReachabilityLinuxTest.NothingIsReachableWithoutRoutes"},
               {{kReachabilityNoRoutesChild, "1"}, {"GTEST_SHUFFLE", ""}, {"GTEST_REPEAT", ""}});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace tesselo
