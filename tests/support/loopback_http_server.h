// A small HTTP/1.1 server for tests, on 127.0.0.1 and an ephemeral port. Each
// connection gets a thread that reads one request (headers and a
// Content-Length body), asks the handler for a response and sends it as the
// handler describes, then closes the connection. Stop (or the destructor)
// wakes every thread and joins them; nothing waits on a timer.
#ifndef VISTRAMA_TESTS_SUPPORT_LOOPBACK_HTTP_SERVER_H_
#define VISTRAMA_TESTS_SUPPORT_LOOPBACK_HTTP_SERVER_H_

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tesselo {

class LoopbackHttpServer {
 public:
  struct Request {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // In arrival order.
    std::string body;

    // The first header of that name (ASCII case ignored), or nullopt.
    std::optional<std::string> Header(const std::string& name) const {
      for (const auto& [key, value] : headers) {
        if (Lower(key) == Lower(name)) return value;
      }
      return std::nullopt;
    }
  };

  struct Response {
    enum class End {
      kComplete,  // Everything sent (with the last chunk when chunked).
      kClose,     // Close right after the parts, even if the length promised more.
      kHold,      // Send nothing more; keep the connection until the client goes.
    };
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::string> parts;                  // The body, sent part by part.
    bool chunked = false;                            // One chunk per part.
    bool waitBetweenParts = false;                   // Before each later part, wait for Continue().
    std::chrono::milliseconds pauseBetweenParts{0};  // A trickle: pause before each later part.
    std::optional<size_t> contentLength;             // Default: the parts' total (not chunked).
    bool sendNothing = false;                        // No status line at all, then End.
    End end = End::kComplete;

    // The whole body at once.
    static Response Text(int status, std::string body) {
      Response response;
      response.status = status;
      response.parts = {std::move(body)};
      return response;
    }
    // To `location`, with a short body.
    static Response Redirect(int status, std::string location) {
      Response response = Text(status, "moved");
      response.headers = {{"Location", std::move(location)}};
      return response;
    }
    static Response NotFound() { return Text(404, "missing"); }
  };

  using Handler = std::function<Response(const Request&)>;

  explicit LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {}
  ~LoopbackHttpServer() { Stop(); }

  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  bool Start() {
    if (pipe2(stopPipe_, O_CLOEXEC) != 0) return false;
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return false;
    if (listen(listenFd_, 64) != 0) return false;
    socklen_t length = sizeof(address);
    if (getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
  }

  void Stop() {
    if (stopPipe_[1] >= 0) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
      }
      continueCv_.notify_all();
      const char byte = 1;
      (void)!write(stopPipe_[1], &byte, 1);
    }
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      threads.swap(connectionThreads_);
    }
    for (std::thread& thread : threads) thread.join();
    for (int* fd : {&listenFd_, &stopPipe_[0], &stopPipe_[1]}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // The same with the host name "localhost".
  std::string LocalhostUrl(const std::string& path) const {
    return "http://localhost:" + std::to_string(port_) + path;
  }

  // Lets one waiting response send its next part.
  void Continue() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++continues_;
    }
    continueCv_.notify_all();
  }

  std::vector<Request> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  // The requests' targets, in arrival order.
  std::vector<std::string> targets() const {
    std::vector<std::string> targets;
    for (const Request& request : requests()) targets.push_back(request.target);
    return targets;
  }
  // Connections whose thread has finished (the client went or all was sent).
  int finished_connections() const { return finished_.load(); }

  // ASCII letters lowered; other bytes as they are.
  static std::string Lower(std::string text) {
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
  }

 private:
  void AcceptLoop() {
    for (;;) {
      pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      connectionThreads_.emplace_back([this, fd] {
        Serve(fd);
        close(fd);
        ++finished_;
      });
    }
  }

  // Waits until `fd` is readable; false when the server stops first.
  bool WaitReadable(int fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    while (poll(fds, 2, -1) < 0) {
    }
    return !fds[1].revents;
  }

  bool SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
      const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  bool ReadRequest(int fd, Request* request) {
    std::string data;
    size_t header_end;
    char buffer[4096];
    while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
      if (data.size() > 65536 || !WaitReadable(fd)) return false;
      const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
      if (n <= 0) return false;
      data.append(buffer, static_cast<size_t>(n));
    }
    const std::string head = data.substr(0, header_end);
    size_t line_end = head.find("\r\n");
    const std::string request_line = head.substr(0, line_end);
    const size_t space1 = request_line.find(' ');
    const size_t space2 = request_line.find(' ', space1 + 1);
    if (space1 == std::string::npos || space2 == std::string::npos) return false;
    request->method = request_line.substr(0, space1);
    request->target = request_line.substr(space1 + 1, space2 - space1 - 1);
    while (line_end != std::string::npos) {
      const size_t start = line_end + 2;
      line_end = head.find("\r\n", start);
      const std::string line =
          head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      request->headers.emplace_back(line.substr(0, colon), value);
    }
    size_t body_length = 0;
    if (auto length = request->Header("Content-Length")) body_length = std::stoul(*length);
    request->body = data.substr(header_end + 4);
    while (request->body.size() < body_length) {
      if (!WaitReadable(fd)) return false;
      const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
      if (n <= 0) return false;
      request->body.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }

  void Serve(int fd) {
    Request request;
    if (!ReadRequest(fd, &request)) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    const Response response = handler_(request);
    if (!response.sendNothing) {
      std::string head = "HTTP/1.1 " + std::to_string(response.status) + " Status\r\n";
      for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
      if (response.chunked) {
        head += "Transfer-Encoding: chunked\r\n";
      } else {
        size_t total = 0;
        for (const std::string& part : response.parts) total += part.size();
        head +=
            "Content-Length: " + std::to_string(response.contentLength.value_or(total)) + "\r\n";
      }
      head += "Connection: close\r\n\r\n";
      if (!SendAll(fd, head)) return;
      for (size_t i = 0; i < response.parts.size(); ++i) {
        if (i > 0 && response.waitBetweenParts && !WaitForContinue()) return;
        if (i > 0 && response.pauseBetweenParts.count() > 0 && !Pause(response.pauseBetweenParts)) {
          return;
        }
        std::string data = response.parts[i];
        if (response.chunked) {
          char size[32];
          snprintf(size, sizeof(size), "%zx\r\n", data.size());
          data = size + data + "\r\n";
        }
        if (!SendAll(fd, data)) return;
      }
      if (response.end == Response::End::kComplete && response.chunked &&
          !SendAll(fd, "0\r\n\r\n")) {
        return;
      }
    }
    if (response.end == Response::End::kHold) {
      // Until the client closes (or sends more) or the server stops.
      char byte;
      if (WaitReadable(fd)) (void)!recv(fd, &byte, 1, 0);
      return;
    }
    if (response.end == Response::End::kComplete) {
      // Let the client see the whole response before the close.
      shutdown(fd, SHUT_WR);
      char buffer[256];
      while (WaitReadable(fd) && recv(fd, buffer, sizeof(buffer), 0) > 0) {
      }
    }
  }

  // False when the server stops meanwhile.
  bool Pause(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !continueCv_.wait_for(lock, duration, [this] { return stopping_; });
  }

  bool WaitForContinue() {
    std::unique_lock<std::mutex> lock(mutex_);
    continueCv_.wait(lock, [this] { return stopping_ || continues_ > 0; });
    if (stopping_) return false;
    --continues_;
    return true;
  }

  const Handler handler_;
  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::thread acceptThread_;
  std::atomic<int> finished_{0};

  mutable std::mutex mutex_;
  std::condition_variable continueCv_;
  std::vector<std::thread> connectionThreads_;  // Guarded by mutex_.
  std::vector<Request> requests_;               // Guarded by mutex_.
  int continues_ = 0;                           // Guarded by mutex_.
  bool stopping_ = false;                       // Guarded by mutex_.
};

}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_LOOPBACK_HTTP_SERVER_H_
