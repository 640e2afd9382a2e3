// A network of the test's own for a second process: the program runs in a
// new network namespace, where only the loopback interface exists, and a new
// mount namespace, where /etc/resolv.conf names 127.0.0.1. There the sandbox
// answers every DNS query (A queries with 127.0.0.1) and records its name,
// and records every connection to 127.0.0.1 on ports 80 and 443. Nothing
// the program does reaches another machine. Making the namespaces needs root
// (CAP_SYS_ADMIN and CAP_NET_ADMIN).
#ifndef VISTRAMA_TESTS_SUPPORT_NETWORK_SANDBOX_H_
#define VISTRAMA_TESTS_SUPPORT_NETWORK_SANDBOX_H_

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace tesselo {
namespace testing_support {

class RecordingNetworkSandbox {
 public:
  // `folder` holds the sandbox's resolv.conf; it outlives the sandbox.
  explicit RecordingNetworkSandbox(std::string folder) : folder_(std::move(folder)) {}

  // Runs argv as RunChild does, inside the sandbox, and waits for it. False,
  // with the reason in *why, when the sandbox cannot be made (not root).
  bool Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
           const std::string& folder, ChildResult* result, std::string* why) {
    bool made = false;
    // Namespaces belong to a thread: one of its own enters them, serves
    // them and starts the program, which inherits them.
    std::thread inside([&] { made = RunInside(argv, env, folder, result, why); });
    inside.join();
    return made;
  }

  // The names asked of the DNS server, in order ("feeds.example.test").
  std::vector<std::string> queries() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return queries_;
  }
  // Connections accepted on 127.0.0.1:80 and :443.
  int connections() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return connections_;
  }

 private:
  static bool Fail(std::string* why, const std::string& what) {
    *why = what + ": " + std::strerror(errno);
    return false;
  }

  static int Bound(int type, uint16_t port) {
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        (type == SOCK_STREAM && listen(fd, 16) != 0)) {
      close(fd);
      return -1;
    }
    return fd;
  }

  bool RunInside(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env, const std::string& folder,
                 ChildResult* result, std::string* why) {
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) return Fail(why, "unshare");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return Fail(why, "private mounts");
    }
    const std::string resolv = folder_ + "/resolv.conf";
    std::ofstream(resolv) << "nameserver 127.0.0.1\noptions attempts:1 timeout:1\n";
    if (mount(resolv.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
      return Fail(why, "bind /etc/resolv.conf");
    }
    const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = control >= 0 && ioctl(control, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ioctl(control, SIOCSIFFLAGS, &request) == 0);
    if (control >= 0) close(control);
    if (!up) return Fail(why, "loopback up");
    const int dns = Bound(SOCK_DGRAM, 53);
    const int http = Bound(SOCK_STREAM, 80);
    const int https = Bound(SOCK_STREAM, 443);
    int stop[2] = {-1, -1};
    if (dns < 0 || http < 0 || https < 0 || pipe2(stop, O_CLOEXEC) != 0) {
      Fail(why, "sandbox sockets");
      for (int fd : {dns, http, https, stop[0], stop[1]}) {
        if (fd >= 0) close(fd);
      }
      return false;
    }
    std::thread server([&] { Serve(dns, http, https, stop[0]); });
    *result = RunChild(argv, env, folder);
    const char byte = 0;
    (void)!write(stop[1], &byte, 1);
    server.join();
    for (int fd : {dns, http, https, stop[0], stop[1]}) close(fd);
    return true;
  }

  void Serve(int dns, int http, int https, int stop) {
    pollfd fds[4] = {{dns, POLLIN, 0}, {http, POLLIN, 0}, {https, POLLIN, 0}, {stop, POLLIN, 0}};
    while (poll(fds, 4, -1) >= 0 || errno == EINTR) {
      if (fds[3].revents != 0) return;
      if (fds[0].revents & POLLIN) Answer(dns);
      for (int i : {1, 2}) {
        if (fds[i].revents & POLLIN) {
          const int connection = accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
          if (connection >= 0) {
            close(connection);
            std::lock_guard<std::mutex> hold(mutex_);
            ++connections_;
          }
        }
      }
    }
  }

  // Records the question's name; answers an A question with 127.0.0.1 and
  // any other with no record.
  void Answer(int dns) {
    unsigned char packet[512];
    sockaddr_in from{};
    socklen_t from_size = sizeof(from);
    const ssize_t size =
        recvfrom(dns, packet, sizeof(packet), 0, reinterpret_cast<sockaddr*>(&from), &from_size);
    if (size < 12) return;
    std::string name;
    size_t at = 12;
    while (at < static_cast<size_t>(size) && packet[at] != 0) {
      const size_t length = packet[at];
      if (at + 1 + length > static_cast<size_t>(size)) return;
      if (!name.empty()) name += '.';
      name.append(reinterpret_cast<const char*>(packet + at + 1), length);
      at += 1 + length;
    }
    if (at + 5 > static_cast<size_t>(size)) return;
    const int type = packet[at + 1] << 8 | packet[at + 2];
    const size_t question_end = at + 5;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      queries_.push_back(name);
    }
    std::vector<unsigned char> reply(packet, packet + question_end);
    reply[2] = 0x81;  // a response, recursion desired
    reply[3] = 0x80;  // recursion available, no error
    reply[4] = 0;     // one question
    reply[5] = 1;
    reply[6] = 0;  // answers
    reply[7] = type == 1 ? 1 : 0;
    for (int i = 8; i < 12; ++i) reply[i] = 0;
    if (type == 1) {
      const unsigned char answer[] = {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 1};
      reply.insert(reply.end(), std::begin(answer), std::end(answer));
    }
    sendto(dns, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), from_size);
  }

  const std::string folder_;
  mutable std::mutex mutex_;
  std::vector<std::string> queries_;  // Guarded by mutex_.
  int connections_ = 0;               // Guarded by mutex_.
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_NETWORK_SANDBOX_H_
