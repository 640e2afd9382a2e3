// HttpRequest over libcurl, with file URLs read from disk, and the factory
// that makes them (installed by InstallLinuxPlatform).
#ifndef VISTRAMA_PLATFORM_LINUX_HTTP_REQUEST_CURL_H_
#define VISTRAMA_PLATFORM_LINUX_HTTP_REQUEST_CURL_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/http_request.h"
#include "platform/linux/curl_network_thread.h"

namespace tesselo {

// Main thread only, like every HttpRequest. Transfers run on the network
// thread (CurlNetworkThread); their events reach this object as tasks on
// ThreadQueue::Main. Redirects are followed here, one hop at a time, after
// HttpRequest::IsRedirectVetoed; the client headers are worked out again for
// every hop, so they never follow a redirect to another site. A transfer that
// fails before any response still reports state 1, then 3; a failed transfer
// (refused, timed out, cut short, too large) has no status code.
class HttpRequestCurl final : public HttpRequest, private CurlTransferClient {
 public:
  // More hops than this fail the request.
  static constexpr int kMaxRedirects = 20;

  // The factory: http, https and file URLs (a file URL names a local absolute
  // path, with an empty or "localhost" host). `method` must be an HTTP token.
  // Null otherwise. Does not add the client headers (HttpRequest::Create
  // does).
  static HttpRequest* Create(const string16& method, const string16& url);

  // Before the start. Defaults come from the settings map, section "Http":
  // "MaxResponseBytes" (64 MiB), "ConnectTimeoutSeconds" (30),
  // "IdleTimeoutSeconds" (60: the request fails when no byte moved for so
  // long) and "TotalTimeoutSeconds" (300: the request, redirects included,
  // fails when it has not ended by then, however steadily bytes arrive). A
  // body past the bound fails the request.
  void SetLimits(uint64_t max_response_bytes, long connect_timeout_ms, long idle_timeout_seconds,
                 long total_timeout_ms);

  // HttpRequest.
  void Release() override;
  bool SetRequestHeader(const string16& name, const string16& value) override;
  bool Start() override;
  bool StartWithData(const void* data, uint32_t length) override;
  void Cancel() override;
  uint32_t GetReceivedLength() const override;
  uint32_t GetExpectedLength() const override { return expectedLength_; }
  int GetState() const override { return state_; }
  bool GetStatusCode(uint32_t* status) const override;
  bool GetResponseHeaders(string16* headers) const override;
  bool GetResponseHeader(const string16& name, string16* value) const override;
  bool GetResponseText(string16* text) const override;
  bool GetResponseBody(std::vector<char>* body) const override;
  std::unique_ptr<std::vector<char>> TakeResponseBody() override;
  const std::vector<char>* GetResponseBuffer() const override { return body_.get(); }
  bool TakeReceivedBytes(std::vector<char>* bytes) override;
  bool WasRedirected() const override { return redirected_; }
  bool GetUrl(string16* url) const override;
  bool GetFinalUrl(string16* url) const override;

 private:
  HttpRequestCurl(const std::string& method, const string16& url, bool is_file,
                  const std::string& file_path);
  ~HttpRequestCurl() override;

  bool Send(bool has_body, std::string body);
  void BeginTransfer();
  void StopTransfer();
  void SetHeaderLine(const std::string& name, const std::string& value);
  void Finish(bool ok);
  bool CanReadResponse() const { return (state_ == 2 || state_ == 3) && !cancelled_; }

  // CurlTransferClient.
  void OnTransferStarted(long status, HeaderList headers, int64_t content_length) override;
  void OnTransferData(std::string bytes) override;
  void OnTransferRedirect(long status, std::string location) override;
  void OnTransferDone(bool ok, std::string error) override;

  std::string method_;  // Upper-case; a redirect may turn it into GET.
  const string16 url_;
  const bool isFile_;
  const std::string filePath_;
  string16 currentUrl_;  // The URL of the current hop.
  HeaderList requestHeaders_;
  bool hasBody_ = false;
  std::string upload_;

  uint64_t maxResponseBytes_;
  long connectTimeoutMs_;
  long idleTimeoutSeconds_;
  long totalTimeoutMs_;
  std::chrono::steady_clock::time_point deadline_;  // Set at the start.

  std::shared_ptr<CurlTransfer> transfer_;
  int state_ = 0;
  bool started_ = false;
  bool cancelled_ = false;
  bool redirected_ = false;
  bool failed_ = false;
  int redirectCount_ = 0;
  long httpStatus_ = 0;
  uint32_t expectedLength_ = 0xFFFFFFFF;
  HeaderList responseHeaders_;
  std::unique_ptr<std::vector<char>> body_;
  // Body bytes handed out by TakeReceivedBytes, no longer in body_.
  uint64_t taken_ = 0;
};

// Makes HttpRequestCurl requests (HttpRequestCurl::Create).
class HttpRequestCurlFactory : public HttpRequestFactory {
 public:
  HttpRequest* Create(const string16& method, const string16& url) override {
    return HttpRequestCurl::Create(method, url);
  }
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_HTTP_REQUEST_CURL_H_
