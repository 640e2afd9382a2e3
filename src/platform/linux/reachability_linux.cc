/*
 * Answers reachability questions in steps, of which the first that applies decides.
 * IsHostReachable turns the host into UTF-8 and tests a numeric address by connecting a datagram
 * socket. A name listed in the hosts file is tested through its addresses in the same way, and
 * another well-formed name counts as reachable when a route table holds a usable default route.
 * The files are read afresh at each call; the object keeps just their paths.
 */
#include "platform/linux/reachability_linux.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "core/foundation/utf.h"

namespace tesselo {
namespace {

constexpr unsigned kRouteUp = 0x0001;
constexpr unsigned kRouteReject = 0x0200;

std::string LowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Takes any width, so it serves the 8-digit IPv4 fields, the 32-digit IPv6 address and the 2-digit
// prefix length alike. Empty text does not count as zero.
bool IsAllZeros(const std::string& hex) {
  if (hex.empty()) return false;
  for (const char c : hex) {
    if (c != '0') return false;
  }
  return true;
}

// A line of /proc/net/route: interface, destination, gateway, flags, ... mask.
bool IsIpv4DefaultRoute(const std::string& line) {
  std::istringstream fields(line);
  std::string iface, destination, gateway, flags, refs, use, metric, mask;
  if (!(fields >> iface >> destination >> gateway >> flags >> refs >> use >> metric >> mask))
    return false;
  unsigned bits = 0;
  // The table's heading line gets past this: its word "Flags" scans as hex F. The destination test
  // below is what turns it away.
  if (std::sscanf(flags.c_str(), "%x", &bits) != 1) return false;
  return IsAllZeros(destination) && IsAllZeros(mask) && (bits & kRouteUp) != 0 &&
         (bits & kRouteReject) == 0;
}

// A line of /proc/net/ipv6_route: destination, prefix length, source,
// source prefix, next hop, metric, references, use, flags, interface. The
// kernel's "unreachable" default on lo is a reject route.
bool IsIpv6DefaultRoute(const std::string& line) {
  std::istringstream fields(line);
  std::string destination, length, source, source_length, hop, metric, refs, use, flags, iface;
  if (!(fields >> destination >> length >> source >> source_length >> hop >> metric >> refs >>
        use >> flags >> iface))
    return false;
  unsigned bits = 0;
  if (std::sscanf(flags.c_str(), "%x", &bits) != 1) return false;
  return IsAllZeros(destination) && IsAllZeros(length) && (bits & kRouteUp) != 0 &&
         (bits & kRouteReject) == 0 && iface != "lo";
}

// The address `text` spells, or null when it is no numeric address. With
// AI_NUMERICHOST getaddrinfo never asks a resolver. Free with freeaddrinfo.
addrinfo* NumericAddress(const std::string& text) {
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  // Naming one socket type gives one result per address instead of one for each protocol. The port
  // "9" just completes the address.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(text.c_str(), "9", &hints, &found) != 0) return nullptr;
  return found;
}

bool IsNumericAddress(const std::string& text) {
  addrinfo* found = NumericAddress(text);
  if (found == nullptr) return false;
  freeaddrinfo(found);
  return true;
}

bool AnyLine(const std::string& path, bool (*test)(const std::string&)) {
  // A file that cannot be opened yields no lines, so a missing table counts as having no route.
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    if (test(line)) return true;
  }
  return false;
}

}  // namespace

bool IsWellFormedHostName(const std::string& name) {
  std::string body = name;
  if (!body.empty() && body.back() == '.') body.pop_back();
  if (body.empty() || body.size() > 253) return false;
  size_t label = 0;
  for (const char c : body) {
    if (c == '.') {
      // An empty label: "a..b" fails at its second dot and ".a" at its first.
      if (label == 0) return false;
      label = 0;
      continue;
    }
    const unsigned char u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '-' && c != '_') return false;
    if (++label > 63) return false;
  }
  // Zero here means the text still ended in a dot after one was removed, as "a.." does.
  return label > 0;
}

ReachabilityLinux::ReachabilityLinux(std::string hosts_file, std::string ipv4_routes,
                                     std::string ipv6_routes)
    : hostsFile_(std::move(hosts_file)),
      ipv4Routes_(std::move(ipv4_routes)),
      ipv6Routes_(std::move(ipv6_routes)) {}

bool ReachabilityLinux::CanConnectTo(const std::string& address) {
  addrinfo* found = NumericAddress(address);
  if (found == nullptr) return false;
  bool connected = false;
  for (addrinfo* at = found; at != nullptr && !connected; at = at->ai_next) {
    const int fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) continue;
    // A datagram socket's connect() picks a route and sends nothing.
    connected = connect(fd, at->ai_addr, at->ai_addrlen) == 0;
    close(fd);
  }
  freeaddrinfo(found);
  return connected;
}

bool ReachabilityLinux::HasDefaultRoute() const {
  return AnyLine(ipv4Routes_, IsIpv4DefaultRoute) || AnyLine(ipv6Routes_, IsIpv6DefaultRoute);
}

std::vector<std::string> ReachabilityLinux::HostsFileAddresses(const std::string& name) const {
  std::vector<std::string> addresses;
  const std::string wanted = LowerAscii(name);
  std::ifstream file(hostsFile_);
  std::string line;
  while (std::getline(file, line)) {
    const size_t hash = line.find('#');
    // Cut before splitting, so that words in a comment are not taken for aliases.
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream fields(line);
    std::string address, alias;
    if (!(fields >> address)) continue;
    while (fields >> alias) {
      if (LowerAscii(alias) == wanted) {
        addresses.push_back(address);
        // One match is enough for a line; a name repeated on it must not add the address twice.
        break;
      }
    }
  }
  return addresses;
}

bool ReachabilityLinux::IsHostReachable(const string16& host) {
  std::string name;
  // A zero character would end the c_str() text early, and the numeric test would judge just the
  // part before it.
  if (!ConvertUtf16ToUtf8(host, &name) || name.empty() || name.find('\0') != std::string::npos)
    return false;
  // Tested before the name rules, because a dotted IPv4 address also passes as a well-formed host
  // name.
  if (IsNumericAddress(name)) return CanConnectTo(name);
  if (!IsWellFormedHostName(name)) return false;
  std::string bare = name;
  // Makes "example.org." match the alias "example.org". The name check has ensured that something
  // is left.
  if (bare.back() == '.') bare.pop_back();
  const std::vector<std::string> addresses = HostsFileAddresses(bare);
  // Once the hosts file names the host, its addresses alone decide; a default route does not
  // rescue them.
  if (!addresses.empty()) {
    for (const std::string& address : addresses) {
      if (CanConnectTo(address)) return true;
    }
    return false;
  }
  return HasDefaultRoute();
}

}  // namespace tesselo
