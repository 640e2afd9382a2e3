/*
 * Answers the engine's service requests from replies a test has queued, and keeps a copy of each
 * request for the test to examine. Connection threads enter through Serve, which records the
 * request, picks a reply and may block until the test lets it go. One mutex guards the queues, the
 * record and the held and release counts. One condition variable carries news both ways: to tests
 * that a reply is held, to connection threads that they may go on.
 */
#include "support/service_server.h"

#include <chrono>

#include "core/foundation/config_settings.h"
#include "core/foundation/gzip.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "support/patience.h"

namespace tesselo {
namespace testing_support {

namespace {

// The service names under which the engine looks its addresses up, with
// this server's routes.
constexpr std::pair<const char16*, const char*> kRoutes[] = {
    {u"kServiceFargroveConfig", "/config"},
    {u"kServiceSiteFargroveConfig", "/siteconfig"},
    {u"kServiceFargroveLog", "/log"},
    {u"kServiceFargroveAds", "/ads"},
};

// Matches the whole path, after Serve has cut the query off: "/config?v=1" arrives as "/config"
// and matches, "/config/" does not.
bool IsRoute(const std::string& path) {
  for (const auto& [service, route] : kRoutes) {
    if (path == route) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> ServiceServer::Request::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (LoopbackHttpServer::Lower(key) == LoopbackHttpServer::Lower(name)) return value;
  }
  return std::nullopt;
}

std::vector<std::string> ServiceServer::Request::HeaderNames() const {
  std::vector<std::string> names;
  for (const auto& header : headers) names.push_back(header.first);
  return names;
}

// The handler uses the mutex, queues and counts through `this`; http_ is declared last, so they
// are built before it and destroyed after it.
ServiceServer::ServiceServer()
    : http_([this](const LoopbackHttpServer::Request& request) { return Serve(request); }) {}

ServiceServer::~ServiceServer() { Stop(); }

bool ServiceServer::Start() { return http_.Start(); }

void ServiceServer::Stop() {
  {
    // Set under the lock so that a thread between testing its condition and sleeping cannot miss
    // the wake-up. Held replies are woken before the server itself is stopped.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  http_.Stop();
  // Undone once only: the destructor calls Stop again after an explicit Stop.
  if (pointed_) {
    for (const auto& [service, route] : kRoutes) {
      ConfigSettings::Instance()->Remove(u"Fargrove", service);
    }
    ResetTrustedHostsForTesting();
    pointed_ = false;
  }
}

void ServiceServer::PointEngineAtIt() {
  for (const auto& [service, route] : kRoutes) {
    ConfigSettings::Instance()->Set(u"Fargrove", service, Utf8ToUtf16(Url(route)));
  }
  std::vector<string16> vendor;
  if (!GetVendorHost().empty()) vendor.push_back(GetVendorHost());
  SetTrustedHostsForTesting(vendor, {u"127.0.0.1"});
  pointed_ = true;
}

std::string ServiceServer::Url(const std::string& path) const { return http_.Url(path); }

// A reply queued for a path outside kRoutes is never used, since Serve answers 404 before it looks
// at the queues.
void ServiceServer::Script(const std::string& route, Reply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  scripted_[route].push_back(std::move(reply));
}

void ServiceServer::SetDefault(const std::string& route, Reply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  defaults_[route] = std::move(reply);
}

void ServiceServer::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted rather than flagged, so a Release that comes before its reply is held is kept and
    // lets the next held one straight through.
    ++releases_;
  }
  changed_.notify_all();
}

// Counts replies waiting now, not all that ever waited. A released reply still counts until its
// thread wakes.
bool ServiceServer::WaitUntilHeld(int count) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::duration<double>(kPatienceSeconds),
                           [&] { return held_ >= count; });
}

int ServiceServer::held() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

std::vector<ServiceServer::Request> ServiceServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

// Takes no lock itself: requests() locks the non-recursive mutex and returns a copy, whose
// elements can then be moved out.
std::vector<ServiceServer::Request> ServiceServer::requests(const std::string& route) const {
  std::vector<Request> found;
  for (Request& request : requests()) {
    if (request.path == route) found.push_back(std::move(request));
  }
  return found;
}

LoopbackHttpServer::Response ServiceServer::Serve(const LoopbackHttpServer::Request& received) {
  Request request;
  request.method = received.method;
  const size_t question = received.target.find('?');
  request.path = received.target.substr(0, question);
  if (question != std::string::npos) request.query = received.target.substr(question + 1);
  request.headers = received.headers;
  request.body = received.body;
  const std::optional<std::string> encoding = request.Header("Content-Encoding");
  // The casts matter where char is signed: 0x8b would otherwise compare as a negative number.
  if (encoding && LoopbackHttpServer::Lower(*encoding) == "gzip" && request.body.size() >= 2 &&
      static_cast<unsigned char>(request.body[0]) == 0x1f &&
      static_cast<unsigned char>(request.body[1]) == 0x8b) {
    request.inflatedOk = GunzipString(request.body, &request.inflated);
  }

  std::unique_lock<std::mutex> lock(mutex_);
  // Recorded before the route check, so requests answered with 404 show up too.
  requests_.push_back(request);
  changed_.notify_all();
  if (!IsRoute(request.path)) return LoopbackHttpServer::Response::NotFound();
  Reply reply;
  std::deque<Reply>& queued = scripted_[request.path];
  if (!queued.empty()) {
    reply = std::move(queued.front());
    queued.pop_front();
  } else if (auto found = defaults_.find(request.path); found != defaults_.end()) {
    reply = found->second;
  }
  if (reply.held) {
    ++held_;
    changed_.notify_all();
    // The wait gives up the mutex, so other requests and Release can proceed. With two held, one
    // Release raises releases_ to 1; the first thread to wake takes it back to 0 and the other
    // sleeps on.
    changed_.wait(lock, [this] { return stopping_ || releases_ > 0; });
    --held_;
    if (stopping_)
      reply.drop = true;
    else
      --releases_;
  }
  LoopbackHttpServer::Response response;
  if (reply.drop) {
    response.sendNothing = true;
    response.end = LoopbackHttpServer::Response::End::kClose;
    return response;
  }
  response.status = reply.status;
  response.headers = {{"Content-Type", "binary/octet-stream"}};
  if (!reply.body.empty()) response.parts = {reply.body};
  return response;
}

}  // namespace testing_support
}  // namespace tesselo
