// The engine's end of the helper's HTTP relay: each URL the hosted plug-in
// asks for runs as an engine HttpRequest, and its response is published for
// the helper: the header text in a shared segment, the body through a data
// channel, announced by kMsgStreamStart and closed by kMsgStreamEnd. The
// entry lives until the helper's kMsgStreamFinished (Remove), its
// instance's destruction or the session's end.
//
// Threads: main thread only (the requests' listener calls arrive there and
// the bridge posts its calls there); body bytes cross to the helper on each
// channel's worker thread.
#ifndef VISTRAMA_HOST_FLASHBRIDGE_HTTP_REQUEST_MGR_H_
#define VISTRAMA_HOST_FLASHBRIDGE_HTTP_REQUEST_MGR_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/http_request.h"
#include "host/flashbridge/ipc/data_stream.h"
#include "host/flashbridge/ipc/helper_message.h"
#include "host/flashbridge/ipc/shared_data.h"
#include "host/flashbridge/plugin_bridge.h"

namespace tesselo {

class HttpRequestMgr : public BridgeHttpRelay, private HttpRequest::Listener {
 public:
  // What the relay needs of the bridge.
  struct Link {
    // Main thread: queues a record for the helper.
    std::function<void(const HelperMessage& message)> send;
    // Main thread: the session text the shared objects are named with.
    std::function<std::string()> session_text;
    SharedDataRegistry* registry = SharedDataRegistry::OfProcess();
  };

  // The body channel's capacity.
  static constexpr int32_t kChannelCapacity = 16384;

  // The process's relay, on the process's bridge; installed there as its
  // relay on first use. Main thread.
  static HttpRequestMgr* Instance();

  explicit HttpRequestMgr(Link link);
  // Removes every entry.
  ~HttpRequestMgr() override;
  HttpRequestMgr(const HttpRequestMgr&) = delete;
  HttpRequestMgr& operator=(const HttpRequestMgr&) = delete;

  // BridgeHttpRelay. A request that cannot run (no request could be made,
  // a scheme other than http or https, an id already live, a POST block
  // without its blank line or with a bad header) is answered at once with
  // kMsgStreamStart status 400 and keeps no entry.
  void StartRequest(int32_t instance_id, int32_t request_id, int32_t method, const std::string& url,
                    std::vector<uint8_t> body, uint64_t notify) override;
  void Remove(int32_t request_id) override;
  void RemoveForInstance(int32_t instance_id) override;
  void RemoveAll() override;

  // Live entries (tests).
  size_t size() const { return entries_.size(); }

  // Whether a header the plug-in's POST block names reaches the request:
  // headers the engine or the connection owns are dropped.
  static bool IsRelayableHeader(const std::string& name);

 private:
  struct Record {
    int32_t instance_id = 0;
    int32_t request_id = 0;
    uint64_t notify = 0;
  };
  struct Entry {
    HttpRequest* request = nullptr;
    std::unique_ptr<Record> record;
    std::unique_ptr<DataStream> channel;
    std::unique_ptr<DataSegment> headers;
    int32_t relayed = 0;
    bool opened = false;
    bool done = false;
  };

  void OnHttpRequestDataReceived(HttpRequest* request) override;
  void OnHttpRequestStateChanged(HttpRequest* request) override;

  Entry* Find(HttpRequest* request);
  void RefuseRequest(int32_t instance_id, int32_t request_id, const std::string& url,
                     uint64_t notify);
  void Open(Entry& entry);
  void Pump(Entry& entry);
  void Finish(Entry& entry);
  void RemoveEntry(std::map<int32_t, Entry>::iterator entry);

  const Link link_;
  std::map<int32_t, Entry> entries_;
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_FLASHBRIDGE_HTTP_REQUEST_MGR_H_
