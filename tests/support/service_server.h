// A loopback stand-in for the vendor's configuration, usage-log and
// advertising service, over LoopbackHttpServer (127.0.0.1, an ephemeral
// port). It answers the routes "/config", "/siteconfig", "/log" and "/ads"
// with scripted replies and records every request as it arrived: method,
// path, query, the headers in order with their exact letter case, the raw
// body and, for a gzip body, the inflated one. Other paths get 404.
#ifndef VISTRAMA_TESTS_SUPPORT_SERVICE_SERVER_H_
#define VISTRAMA_TESTS_SUPPORT_SERVICE_SERVER_H_

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/loopback_http_server.h"

namespace tesselo {
namespace testing_support {

// Any thread; replies are given on the server's connection threads.
class ServiceServer {
 public:
  struct Request {
    std::string method;
    std::string path;
    std::string query;  // Without the "?"; empty when there is none.
    std::vector<std::pair<std::string, std::string>> headers;  // In arrival order.
    std::string body;                                          // As sent.
    // For a "Content-Encoding: gzip" body that starts with 1f 8b: whether it
    // inflated, and what it inflated to.
    bool inflatedOk = false;
    std::string inflated;

    // The first header of that name, ASCII case ignored.
    std::optional<std::string> Header(const std::string& name) const;
    // Every header name, as sent.
    std::vector<std::string> HeaderNames() const;
  };

  struct Reply {
    int status = 200;
    std::string body;
    bool drop = false;  // The connection closes without any answer.
    bool held = false;  // Waits for Release (or Stop) before it is sent.

    static Reply Bytes(std::string body, int status = 200) {
      Reply reply;
      reply.status = status;
      reply.body = std::move(body);
      return reply;
    }
    // No body.
    static Reply Status(int status) { return Bytes(std::string(), status); }
    static Reply Dropped() {
      Reply reply;
      reply.drop = true;
      return reply;
    }
    static Reply Held(Reply then) {
      then.held = true;
      return then;
    }
  };

  ServiceServer();
  // Stop.
  ~ServiceServer();
  ServiceServer(const ServiceServer&) = delete;
  ServiceServer& operator=(const ServiceServer&) = delete;

  bool Start();
  // Lets every held reply go unanswered, stops the server and undoes
  // PointEngineAtIt.
  void Stop();

  // The engine's service addresses ("Fargrove" settings under the service
  // names kServiceFargroveConfig, kServiceSiteFargroveConfig,
  // kServiceFargroveLog and kServiceFargroveAds) become this server's
  // routes, and 127.0.0.1 a local test host of the build (plain http
  // admitted), until Stop.
  void PointEngineAtIt();

  // "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(const std::string& path) const;

  // The next request of `route` gets `reply`; queued replies go in order.
  void Script(const std::string& route, Reply reply);
  // What `route` answers when nothing is queued; an empty 200 until set.
  void SetDefault(const std::string& route, Reply reply);

  // Lets one held reply go (the first held, when several are).
  void Release();
  // Waits until `count` replies are held; false after the tests' patience.
  bool WaitUntilHeld(int count);
  int held() const;

  std::vector<Request> requests() const;
  // Those of one route, in arrival order.
  std::vector<Request> requests(const std::string& route) const;

 private:
  LoopbackHttpServer::Response Serve(const LoopbackHttpServer::Request& request);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::deque<Reply>> scripted_;  // Guarded by mutex_.
  std::map<std::string, Reply> defaults_;              // Guarded by mutex_.
  std::vector<Request> requests_;                      // Guarded by mutex_.
  int held_ = 0;                                       // Guarded by mutex_.
  int releases_ = 0;                                   // Guarded by mutex_.
  bool stopping_ = false;                              // Guarded by mutex_.
  bool pointed_ = false;
  LoopbackHttpServer http_;
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_SERVICE_SERVER_H_
