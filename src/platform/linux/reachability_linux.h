// Whether a host can be reached, from the routing table and the hosts file
// alone: no name is ever looked up in the DNS and no packet is sent.
#ifndef VISTRAMA_PLATFORM_LINUX_REACHABILITY_LINUX_H_
#define VISTRAMA_PLATFORM_LINUX_REACHABILITY_LINUX_H_

#include <string>
#include <vector>

#include "core/foundation/reachability.h"

namespace tesselo {

// A numeric address (IPv4, or IPv6 without brackets), or a name the hosts
// file gives an address, is reachable when a UDP socket can be connected to
// it: connect() only looks up the route. Any other well-formed host name is
// reachable when a default route (IPv4 or IPv6) is up. Not valid UTF-8, empty,
// holding a zero or any character a host name cannot have, longer than 253
// bytes or with a label longer than 63: not reachable. Any thread; nothing is
// kept between calls.
class ReachabilityLinux : public Reachability {
 public:
  // The hosts file and the routing tables read; tests pass files of their
  // own.
  explicit ReachabilityLinux(std::string hosts_file = "/etc/hosts",
                             std::string ipv4_routes = "/proc/net/route",
                             std::string ipv6_routes = "/proc/net/ipv6_route");

  bool IsHostReachable(const string16& host) override;

  // The parts, for tests. `address` is numeric text.
  static bool CanConnectTo(const std::string& address);
  bool HasDefaultRoute() const;
  // The addresses the hosts file gives `name` (case-insensitive), in file
  // order.
  std::vector<std::string> HostsFileAddresses(const std::string& name) const;

 private:
  const std::string hostsFile_;
  const std::string ipv4Routes_;
  const std::string ipv6Routes_;
};

// A host name of labels of letters, digits, '-' and '_' joined by dots (one
// final dot allowed), 1 to 253 bytes, each label 1 to 63.
bool IsWellFormedHostName(const std::string& name);

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_REACHABILITY_LINUX_H_
