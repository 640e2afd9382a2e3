// The one network thread that runs every HTTP transfer of the process over
// libcurl's multi interface, and reads file URLs from disk. The engine side
// (HttpRequestCurl) lives on the main thread; transfer events are posted to
// ThreadQueue::Main and delivered there in order.
#ifndef VISTRAMA_PLATFORM_LINUX_CURL_NETWORK_THREAD_H_
#define VISTRAMA_PLATFORM_LINUX_CURL_NETWORK_THREAD_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tesselo {

// What one transfer asks for; fixed when it is handed over.
struct CurlTransferSpec {
  std::string url;  // An http(s) URL, or for a file the absolute local path.
  bool isFile = false;
  std::string method;                    // Upper-case HTTP token.
  std::vector<std::string> headerLines;  // "Name: value", already checked.
  bool hasBody = false;
  std::string body;
  long connectTimeoutMs = 30000;
  long idleTimeoutSeconds = 60;  // Fails when no byte moves for this long.
  long totalTimeoutMs = 300000;  // Fails when the whole transfer takes longer.
  uint64_t maxBodyBytes = uint64_t{64} << 20;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Receives the events of a transfer on the main thread, in this order:
// Started, then Data any number of times, then Done; or Redirect alone (the
// response was a redirect with a Location; its body is not read); or Done
// alone when no response came. Nothing arrives after Cancel.
class CurlTransferClient {
 public:
  // `status` is 0 for files; `content_length` -1 when not announced (or the
  // body is transfer-encoded).
  virtual void OnTransferStarted(long status, HeaderList headers, int64_t content_length) = 0;
  virtual void OnTransferData(std::string bytes) = 0;
  virtual void OnTransferRedirect(long status, std::string location) = 0;
  // `ok` false: the transfer failed (no connection, time-out, cut short, too
  // large); `error` says why.
  virtual void OnTransferDone(bool ok, std::string error) = 0;

 protected:
  ~CurlTransferClient() = default;
};

class CurlTransfer;

class CurlNetworkThread {
 public:
  // Started on first use; never destroyed.
  static CurlNetworkThread* Instance();

  // Main thread. Hands the transfer to the network thread; events go to
  // `client` until Cancel. The client must outlive the transfer or cancel it.
  std::shared_ptr<CurlTransfer> Start(CurlTransferSpec spec, CurlTransferClient* client);
  // Main thread. No further event reaches the client; the connection is
  // closed soon after.
  void Cancel(const std::shared_ptr<CurlTransfer>& transfer);

 private:
  struct Command {
    bool start;
    std::shared_ptr<CurlTransfer> transfer;
  };

  CurlNetworkThread();
  void Push(Command command);
  void Run();
  void Begin(const std::shared_ptr<CurlTransfer>& transfer);
  bool BeginHttp(const std::shared_ptr<CurlTransfer>& transfer);
  bool BeginFile(const std::shared_ptr<CurlTransfer>& transfer);
  void End(CurlTransfer* transfer);
  void ReadFiles();
  void CollectFinished();

  void* multi_ = nullptr;  // CURLM*; null when libcurl could not start.
  std::mutex mutex_;
  std::vector<Command> commands_;  // Guarded by mutex_.

  // Network thread only.
  std::vector<std::shared_ptr<CurlTransfer>> http_;
  std::vector<std::shared_ptr<CurlTransfer>> files_;
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_CURL_NETWORK_THREAD_H_
