// The engine's conversation with the account and object server: small XML
// documents posted over HTTP to the login or sharing base address, one
// request of a type and a method each, and their replies read and handed to
// the login session, the object managers and the poll loop.
#ifndef VISTRAMA_CORE_STORE_TS_SERVER_API_H_
#define VISTRAMA_CORE_STORE_TS_SERVER_API_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/dom_node.h"
#include "core/foundation/http_request.h"
#include "core/foundation/post_reply.h"
#include "core/foundation/string16.h"
#include "core/store/ds_object.h"

namespace tesselo {

class Collection;
class MessageSend;
class RevisionStore;
class TSServerRequest;

// The error of one server request.
struct TSServerError {
  // 0 none; 1000 no usable reply (or the request was never sent); otherwise
  // the server's ErrorCode.
  int code = 0;
  string16 message;  // shown to the user
  string16 requestType;
  string16 url;
  string16 urlName;
};

// Stateless; main thread (List replies aside, read on the store worker).
class TSServerApi {
 public:
  // Hands a finished request back once, then deletes itself (with its hold
  // on the request).
  class TSServerListener final : public HttpRequest::Listener {
   public:
    explicit TSServerListener(std::shared_ptr<TSServerRequest> request)
        : request_(std::move(request)) {}
    void OnHttpRequestStateChanged(HttpRequest* request) override;
    // Ends a request that was never sent (or never got a platform request):
    // its failure is reported as code 1000, then the listener goes.
    void Abandon();

   private:
    std::shared_ptr<TSServerRequest> request_;
  };

  static TSServerApi* Instance();

  // A request of that type and method, held by its caller and by its new
  // listener; tagged with the login session's current generation.
  std::shared_ptr<TSServerRequest> NewRequest(const string16& type, const string16& method);

  // The Auth requests of the login session.
  void CreateAccount();
  void Challenge();
  void Authenticate(const string16& username, const string16& challenge, const string16& response);
  void Reauthenticate();
  void Logout();
  void Merge(uint64_t user_id, uint64_t anon_user_id);

  // The object requests of the poll loop and the managers.
  void List(const string16& type, uint64_t revision, bool mem_only, int start, int end);
  void Poll(const std::map<string16, RevisionStore>& revisions);
  // Called once on the main thread with the server's answer to an edit: true
  // after an accepted reply's objects were applied, false after a failure
  // was reported. Not called when the reply is dropped with its login.
  using EditAnswered = std::function<void(bool accepted)>;

  // "Collections" / "Edit" with these edit records; nothing for none.
  void EditCollections(const std::vector<std::shared_ptr<Collection>>& edits,
                       EditAnswered answered = nullptr);
  // "Messages" / "Send" with the messages that have no server Id yet;
  // nothing when none is left. True when a request was made.
  bool SendMessages(const std::vector<MessageSend>& messages);
  static std::vector<MessageSend> SelectMessages(const std::vector<MessageSend>& messages,
                                                 bool with_id);

  // Reads and dispatches a finished request. A reply to a request of an
  // earlier login generation is dropped unread.
  void OnRequestFinished(std::shared_ptr<TSServerRequest> request, bool on_worker);
  // True when the request failed; its failure is then posted to the main
  // queue (OnRequestFailed, unless the login generation moved on meanwhile).
  bool CheckErrors(const std::shared_ptr<TSServerRequest>& request);
  // The failure continuation, from the main queue: an Auth failure or code 5
  // ends the session in "Login Failed"; the message is shown.
  void OnRequestFailed(string16 type, string16 method, TSServerError error);
  // Posts OnRequestFailed for `request` with `error`, tagged with the
  // request's generation.
  void PostFailure(const TSServerRequest& request, const TSServerError& error);

  // The Auth replies, by method. A Create, Challenge, Authenticate or
  // Reauthenticate reply that lacks what it must carry, or carries a user id
  // that is no positive number or an unusable key, fails as code 1000.
  void OnAuthReply(const std::shared_ptr<TSServerRequest>& request, const DomNodePtr& data);
  // Each true when the reply was usable and handed on.
  bool OnCreateReply(const DomNodePtr& data);
  bool OnChallengeReply(const DomNodePtr& data);
  bool OnAuthenticateReply(const DomNodePtr& data);
  bool OnReauthenticateReply(const DomNodePtr& data);
  // The server's schema version, checked against the object database.
  void OnServerSchema(const DomNodePtr& schema);
  // The known objects of the reply's DsObjects element into `out` (unknown
  // elements and text skipped); false when the reply has no DsObjects. Any
  // thread: the objects are new and owned by `out`.
  static bool ReadObjects(const DomNodePtr& data, std::vector<DsObjectPtr>* out);
  // The revisions and Interval of a Poll reply, handed to the poll loop.
  void OnPollReply(const DomNodePtr& data);

  // The error of a request that got no usable reply.
  static TSServerError NoReplyError(const string16& type);

 private:
  TSServerApi() = default;
  // NewRequest then Send.
  void SendRequest(const string16& type, const string16& method, const string16& payload);
  // Reads and dispatches a reply of a request of the current generation;
  // `logged_in` is the login state when the reply was handed over.
  void DispatchReply(const std::shared_ptr<TSServerRequest>& request, bool logged_in);
};

// One request with its platform request and its parsed reply. Held by a
// shared pointer; main thread.
class TSServerRequest {
 public:
  // Replies larger than this are not parsed: no usable reply.
  static constexpr size_t kMaxReplyBytes = size_t{16} << 20;

  TSServerRequest(const string16& type, const string16& method);
  ~TSServerRequest();
  TSServerRequest(const TSServerRequest&) = delete;
  TSServerRequest& operator=(const TSServerRequest&) = delete;

  // Sends the request once, to the login (type "Auth") or sharing base
  // address followed by type "/" method "/". A request that cannot be sent
  // (no or untrusted base address, no platform request, a signed request
  // without a usable session, a refused header or start) ends as a failure
  // with code 1000.
  void Send(const string16& data);
  // The request document around `data`; takes the next correlation number.
  string16 BuildEnvelope(const string16& data);
  // False only for Auth / Create, Challenge and Authenticate.
  bool NeedsSignature() const;
  // Headers "Session" and "Signature" (HMAC-SHA256 of `body` with the
  // session's secret). False, adding nothing, without both keys or when the
  // request's URL is not trusted: the secret only ever keys requests to the
  // vendor's hosts.
  static bool AddSessionSignature(HttpRequest* request, const std::string& body);
  // Auth / Merge with a kept anonymous secret: the header "AnonSignature".
  // False when the header could not be set.
  bool AddAnonSignature(const std::string& body);

  // Reads the reply once: CorrelationId, Errors and, without Errors, Data.
  void ReadReply();
  const DomNodePtr& GetData();
  const DomNodePtr& GetErrors();

  static string16 MakeTimestamp();
  static string16 GetLocale();
  void SetListener(TSServerApi::TSServerListener* listener) { listener_ = listener; }
  // Whom the answer of an edit is told (TSServerApi::EditCollections).
  void SetAnswered(TSServerApi::EditAnswered answered) { answered_ = std::move(answered); }
  const TSServerApi::EditAnswered& answered() const { return answered_; }

  const string16& type() const { return type_; }
  const string16& method() const { return method_; }
  uint64_t correlation_id() const { return correlationId_; }
  HttpRequest* platform_request() const { return platformRequest_; }
  // The login session the request was made in.
  const SessionToken& session() const { return session_; }
  void set_session(SessionToken session) { session_ = std::move(session); }

  // The next correlation number (1000 for the first envelope of a process).
  static uint64_t PeekCorrelationCounter();
  // Requests alive in the process (made and not yet freed).
  static int LiveCount();

 private:
  // Drops the request: its failure (code 1000) is reported through the
  // listener, which then goes.
  void Abandon();

  string16 type_;
  string16 method_;
  HttpRequest* platformRequest_ = nullptr;
  TSServerApi::TSServerListener* listener_ = nullptr;
  TSServerApi::EditAnswered answered_;
  DomNodePtr data_;
  DomNodePtr errors_;
  uint64_t correlationId_ = 0;
  bool replyRead_ = false;
  SessionToken session_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_TS_SERVER_API_H_
