// The engine's one way to fetch anything over the network (feeds, pages,
// images, style sheets, service calls): an abstract request with a listener.
// The platform supplies the implementation through an installed
// HttpRequestFactory.
#ifndef VISTRAMA_CORE_FOUNDATION_HTTP_REQUEST_H_
#define VISTRAMA_CORE_FOUNDATION_HTTP_REQUEST_H_

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/foundation/installed_service.h"
#include "core/foundation/string16.h"

namespace tesselo {

class HttpRequest;

// The platform's maker of requests, installed at start-up (InstalledService);
// while none is installed no request can be made. Any thread.
class HttpRequestFactory : public InstalledService<HttpRequestFactory> {
 public:
  virtual ~HttpRequestFactory() = default;

  // A new request for the upper-cased method and the URL, both non-empty;
  // null when it cannot open a connection for the URL. Main thread.
  virtual HttpRequest* Create(const string16& method, const string16& url) = 0;
};

// Requests are created, started, observed and released on the main thread,
// and every listener call arrives there. Users never delete a request: they
// call Release, which frees it later from a task on ThreadQueue::Main, so a
// listener may release the request from inside its own call.
//
// Listener calls, in order: state 1 when the response starts; for each chunk
// of body bytes state 2, then (when the body grew) data received; state 3
// when the response ended, completed or failed. After Cancel or Release the
// listener hears nothing more and the response getters fail.
class HttpRequest {
 public:
  enum Method { kGet = 0, kHead = 1, kPost = 2, kPut = 3 };

  enum State { kStateStarted = 1, kStateReceiving = 2, kStateDone = 3 };

  // Not owned by the request; no virtual destructor.
  class Listener {
   public:
    // More body bytes arrived.
    virtual void OnHttpRequestDataReceived(HttpRequest* request) {}
    // The state was set (possibly to the same value again).
    virtual void OnHttpRequestStateChanged(HttpRequest* request) = 0;

   protected:
    ~Listener() = default;
  };

  // Asked on the main thread before a redirect is followed, with the absolute
  // target URL; true refuses the redirect (the request then ends cancelled,
  // without a listener call).
  using RedirectVeto = bool (*)(const string16& url);

  // Overrides (for tests) of the client-header values that other subsystems
  // keep. A null member asks the engine: DetectLocale, IsFlashPluginAvailable
  // and the service configuration's cookie.
  struct ProductInfoSources {
    string16 (*locale)() = nullptr;
    bool (*flash_available)() = nullptr;
    string16 (*config_cookie)() = nullptr;
  };

  // A new request from the installed HttpRequestFactory, already given the
  // client headers of its URL (AddProductHeaders). Null when either text is
  // empty, no factory is installed or the factory refuses. The method is
  // upper-cased (ASCII). The caller sets the listener, headers and user data,
  // starts it and finally calls Release. Main thread.
  static HttpRequest* Create(const string16& method, const string16& url);
  // How a request is made.
  struct CreateOptions {
    // False: the request carries no client headers, neither here nor at any
    // redirect hop (requests on behalf of content the engine does not own).
    bool product_headers = true;
  };
  static HttpRequest* Create(const string16& method, const string16& url,
                             const CreateOptions& options);

  // Start-up wiring; any thread, before requests are made. Null restores the
  // default (no veto).
  static void SetRedirectVeto(RedirectVeto veto);
  static bool IsRedirectVetoed(const string16& url);
  static void SetProductInfoSources(const ProductInfoSources& sources);

  // "GET", "HEAD", "POST", "PUT"; empty for any other value.
  static string16 GetMethodName(int method);

  // The client headers for `url`, in the order they are sent, as (name,
  // value); none unless IsTrustedUrl(url, false). Main thread.
  static std::vector<std::pair<string16, string16>> GetProductHeaders(const string16& url);

  // Detaches the listener, cancels a started request that is not done, and
  // frees the object from a later task on ThreadQueue::Main.
  virtual void Release() = 0;
  // Before the start only: sets (replaces) a request header. False once
  // started, or when the name or value is not a valid header text; requests
  // for file URLs accept and ignore headers (true).
  virtual bool SetRequestHeader(const string16& name, const string16& value) = 0;
  // Sends the request; POST and PUT send an empty body.
  virtual bool Start() = 0;
  // Sends the UTF-8 form of `body` through StartWithData.
  virtual bool StartWithBody(const string16& body);
  // False when already started, when `data` is null, or when the method is
  // not POST or PUT; otherwise sends a copy of the bytes as the body. Content
  // type "text/plain" unless a "Content-Type" header was set.
  virtual bool StartWithData(const void* data, uint32_t length) = 0;
  // Aborts the connection and marks the request cancelled; no further
  // listener call follows.
  virtual void Cancel() = 0;
  virtual void SetUserData(void* user_data) { userData_ = user_data; }
  virtual void* GetUserData() const { return userData_; }
  // Body bytes received so far (0 before the response).
  virtual uint32_t GetReceivedLength() const = 0;
  // The announced content length; all bits set when unknown.
  virtual uint32_t GetExpectedLength() const = 0;
  virtual int GetState() const = 0;
  virtual Listener* GetListener() const { return listener_; }
  virtual void SetListener(Listener* listener) { listener_ = listener; }
  // The getters below answer only in states 2 and 3 and when not cancelled.
  //
  // The HTTP status. For connections without one (files): 200 when the whole
  // announced length was read. False (status 0) when the transfer failed.
  virtual bool GetStatusCode(uint32_t* status) const = 0;
  // HTTP only: each header with a non-empty value as name ": " value "\r\n",
  // in arrival order, then a final "\r\n".
  virtual bool GetResponseHeaders(string16* headers) const = 0;
  // HTTP only: one header (name ignoring case, repeats joined by ", "); empty
  // when absent.
  virtual bool GetResponseHeader(const string16& name, string16* value) const = 0;
  // The body decoded as UTF-8 (malformed sequences become U+FFFD).
  virtual bool GetResponseText(string16* text) const = 0;
  // A copy of the body bytes; false also when there is no body vector.
  virtual bool GetResponseBody(std::vector<char>* body) const = 0;
  // State 3 and not cancelled: hands the body vector to the caller; the
  // request keeps none afterwards (null on a second call).
  virtual std::unique_ptr<std::vector<char>> TakeResponseBody() = 0;
  // The request's own body vector; null before the response starts.
  virtual const std::vector<char>* GetResponseBuffer() const = 0;
  // For a consumer that hands the body on as it comes: moves the bytes
  // received and not taken before into `bytes` (replacing what it held), so
  // the request keeps none of them; GetReceivedLength still counts them, the
  // other body getters have only what came after. False (nothing moved) for
  // an implementation that keeps whole bodies only, or before the response.
  virtual bool TakeReceivedBytes(std::vector<char>* bytes) { return false; }
  virtual bool WasRedirected() const = 0;
  // The requested URL; always true.
  virtual bool GetUrl(string16* url) const = 0;
  // The URL after redirects (the requested URL when there was none).
  virtual bool GetFinalUrl(string16* url) const = 0;

  // Sets the client headers of `url` (GetProductHeaders) with
  // SetRequestHeader; nothing for a request made without them.
  void AddProductHeaders(const string16& url);
  // Whether the request may carry client headers (CreateOptions); an
  // implementation that follows redirects asks it at every hop.
  bool product_headers() const { return productHeaders_; }

 protected:
  HttpRequest() = default;
  // Only the deferred task of Release deletes a request.
  virtual ~HttpRequest() = default;

  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // Call the listener, when one is set, with this request.
  void NotifyStateChanged();
  void NotifyDataReceived();

 private:
  void* userData_ = nullptr;
  Listener* listener_ = nullptr;
  bool productHeaders_ = true;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_HTTP_REQUEST_H_
