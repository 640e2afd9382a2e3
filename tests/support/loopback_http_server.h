// A small HTTP/1.1 server for tests, on 127.0.0.1 and an ephemeral port. Each
// connection gets a thread that reads one request (headers and a
// Content-Length body), asks the handler for a response and sends it as the
// handler describes, then closes the connection. Stop (or the destructor)
// wakes every thread and joins them; nothing waits on a timer.
#ifndef VISTRAMA_TESTS_SUPPORT_LOOPBACK_HTTP_SERVER_H_
#define VISTRAMA_TESTS_SUPPORT_LOOPBACK_HTTP_SERVER_H_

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

  explicit LoopbackHttpServer(Handler handler);
  ~LoopbackHttpServer();

  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  bool Start();

  void Stop();

  uint16_t port() const;
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(const std::string& path) const;
  // The same with the host name "localhost".
  std::string LocalhostUrl(const std::string& path) const;

  // Lets one waiting response send its next part.
  void Continue();

  std::vector<Request> requests() const;
  // The requests' targets, in arrival order.
  std::vector<std::string> targets() const;
  // Connections whose thread has finished (the client went or all was sent).
  int finished_connections() const;

  // ASCII letters lowered; other bytes as they are.
  static std::string Lower(std::string text);

 private:
  void AcceptLoop();

  // Waits until `fd` is readable; false when the server stops first.
  bool WaitReadable(int fd);

  bool SendAll(int fd, const std::string& data);

  bool ReadRequest(int fd, Request* request);

  void Serve(int fd);

  // False when the server stops meanwhile.
  bool Pause(std::chrono::milliseconds duration);

  bool WaitForContinue();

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
