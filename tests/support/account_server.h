// A loopback account server for tests: the login conversation of the object
// server protocol on 127.0.0.1 and an ephemeral port, with the bases
// "/login/" and "/sharing/". It keeps seeded users and live sessions, checks
// challenge responses and request signatures on its own (Crypto++, after
// gunzip), records every request (target, headers in arrival order, body)
// and answers with scripted faults on demand. PointEngineAtIt makes the
// engine's login and sharing addresses point at it and admits its host as a
// local test host; the destructor undoes that.
#ifndef VISTRAMA_TESTS_SUPPORT_ACCOUNT_SERVER_H_
#define VISTRAMA_TESTS_SUPPORT_ACCOUNT_SERVER_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/loopback_http_server.h"

namespace CryptoPP {
class AutoSeededRandomPool;
}

namespace tesselo {

class AccountServer {
 public:
  // What the next request of a given "Type/Method" gets instead of its
  // answer (each fault is used once).
  enum class Fault {
    kError5,          // Errors with ErrorCode 5 (session not accepted)
    kError6,          // Errors with ErrorCode 6
    kError7WithData,  // Errors with ErrorCode 7 and a Data element
    kError0NoData,    // Errors with ErrorCode 0, no Data
    kNoData,          // a reply with neither Data nor Errors
    kBadXml,          // a truncated document
    kHttp500,         // status 500 with a plain-text body
    kSlow,            // the real answer, held until Release or the slow delay
    kDropped,         // the connection closed without a response
    kBody,            // the scripted body as it is (SetScriptedBody)
  };

  struct Recorded {
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // In arrival order.
    std::string body;  // As received (gzip when the request said so).
    std::string xml;   // The document after gunzip.
  };

  AccountServer();
  ~AccountServer();
  AccountServer(const AccountServer&) = delete;
  AccountServer& operator=(const AccountServer&) = delete;

  bool Start();

  std::string LoginBase() const;
  std::string SharingBase() const;
  // The login base under the name "localhost", which is not a test host.
  std::string LocalhostLoginBase() const;

  // The engine's "Fargrove" addresses kServiceLogin and kServiceSharing are
  // this server's bases, and 127.0.0.1 is a local test host.
  void PointEngineAtIt();

  // A user who can log in; `name` is matched ignoring ASCII case. Returns
  // the user id.
  uint64_t AddUser(const std::string& name, const std::string& password);

  // Sent as ServerSchema with every Authenticate and Reauthenticate reply
  // (none when 0).
  void SetServerSchema(uint64_t version);

  // `type_method` is "Auth/Challenge" and the like.
  void ScriptFault(const std::string& type_method, Fault fault);
  void SetScriptedBody(std::string body);
  // How long a slow answer waits for Release at most.
  void SetSlowDelay(std::chrono::milliseconds delay);
  // Lets held (slow and gated) answers go, and returns once they are on
  // their way.
  void Release();
  // Slow and gated answers waiting now.
  int held() const;

  // The gate: while it is shut for a "Type/Method", each such request is
  // carried out when it arrives but its answer waits until the test lets it
  // go (ReleaseGated) or Release. Opening the gate lets nothing go.
  void ShutGate(const std::string& type_method, bool shut);
  // Answers waiting at the gate, oldest first.
  size_t gated() const;
  // Lets the answer waiting at that place (0 the oldest) go, and returns
  // once it is on its way. False when there is none.
  bool ReleaseGated(size_t index);

  std::vector<Recorded> requests() const;
  std::vector<std::string> targets() const;
  // Merges the server accepted: (user id, anonymous user id).
  std::vector<std::pair<uint64_t, uint64_t>> merges() const;
  // Error codes the server answered with, in order (faults included).
  std::vector<int> errors() const;
  size_t live_sessions() const;
  // Whether a request that reached another server of the test (a fetch
  // outside the account protocol) carries a live session's signature of
  // `body`. Any thread.
  bool IsSignedBySession(const LoopbackHttpServer::Request& request, const std::string& body);

  // Per-user objects of a type ("Contacts", "Collections", "Messages"): each
  // change bumps the type's revision, and a List with Revision R answers the
  // changes after R. An added element is listed as it is.
  void AddObject(uint64_t user_id, const std::string& type, const std::string& element);
  // An empty collection of the user, with that server id and access.
  void AddCollection(uint64_t user_id, uint64_t id, const std::string& access);
  // What a Collections/Edit with these edit records (Collection elements)
  // does, as if another client of the user had sent it.
  void ApplyEdit(uint64_t user_id, const std::string& records);
  // The server ids of the collection's members of a kind ("Attachment",
  // "Feed"), in the order they were added.
  std::vector<uint64_t> Members(uint64_t user_id, uint64_t collection_id,
                                const std::string& kind) const;
  uint64_t Revision(uint64_t user_id, const std::string& type) const;
  // A contact in `owner`'s address book standing for the user `user_id`:
  // its Id is the user id, as the messages name their users.
  void AddContact(uint64_t owner, uint64_t user_id, const std::string& firstname,
                  const std::string& address);

  // A message as the Send handler read it.
  struct SentMessage {
    uint64_t sender = 0;
    uint64_t id = 0;
    uint64_t thread = 0;
    std::vector<uint64_t> recipients;  // the listed RecipientIds, ascending
    std::string body;
  };
  std::vector<SentMessage> sent() const;

  // The text of the Interval element of Poll replies; none when empty.
  void SetPollInterval(std::string text);
  // The targets recorded so far that end with `suffix` ("Contacts/List/").
  int CountTargets(const std::string& suffix) const;

  // The protocol's own text helpers, exposed for tests of requests.

  // One element of a document: its name and its whole text.
  struct Node {
    std::string name;
    std::string text;
    std::string Inner() const {
      const size_t open = text.find('>');
      const size_t close = text.rfind('<');
      if (open == std::string::npos || close == std::string::npos || close <= open) return {};
      return text.substr(open + 1, close - open - 1);
    }
  };

  // The top-level elements of `xml` in order; text between them, comments
  // and an unclosed tail are skipped. The engine writes no attributes.
  static std::vector<Node> Children(const std::string& xml);

  // The children of the request's DsObjects element.
  static std::vector<Node> RequestObjects(const std::string& xml);

  // The text of the record's first child of that name, entities decoded.
  static std::string Field(const Node& record, const std::string& name);

  static std::string Element(const std::string& xml, const std::string& name);
  static bool HasElement(const std::string& xml, const std::string& name);
  // Every value of the elements `name` (unescaped), in order.
  static std::vector<std::string> Elements(const std::string& xml, const std::string& name);

  static std::string Sha256Hex(const std::string& data);
  static std::string HmacHex(const std::string& key, const std::string& data);

 private:
  using Response = LoopbackHttpServer::Response;

  struct User {
    uint64_t id = 0;
    std::string password;
  };
  struct Session {
    uint64_t userId = 0;
    std::string secret;
  };
  struct Entry {
    uint64_t revision = 0;  // the change that added it
    std::string element;
  };
  // A member of a stored collection: its element as the server lists it,
  // and the changes that added and removed it.
  struct Member {
    std::string kind;  // "Attachment" or "Feed"
    uint64_t id = 0;
    std::string element;
    uint64_t added = 0;
    uint64_t removed = 0;  // 0 while it is a member
  };
  struct StoredCollection {
    uint64_t id = 0;
    std::string access;
    uint64_t changed = 0;
    std::vector<Member> members;
  };
  struct Objects {
    std::vector<Entry> entries;
    std::vector<StoredCollection> collections;
    uint64_t revision = 0;
  };
  // The client's record as the server keeps it: its own Id and Revision,
  // the client's LocalId, Id and Revision dropped.
  static std::string ServerElement(const Node& record, uint64_t id, uint64_t revision);

  // The changes after `since`, as the DsObjects of a reply: members added
  // (those removed again left out), then the other objects, then each
  // changed collection with its added and its removed member ids.
  static std::string ObjectsSince(const Objects& objects, uint64_t since);

  // Called with mutex_ held. One change: each edit record names a
  // collection by Id; its Attachment and Feed records are added as new
  // members or, marked Deleted, remove the member of their Id.
  void ApplyEditLocked(Objects& objects, const std::vector<Node>& records);

  // Called with mutex_ held.
  Response AnswerObjects(const std::string& correlation, uint64_t user, const std::string& path,
                         const std::string& xml);

  // Called with mutex_ held.
  bool IsUser(uint64_t id) const;

  // Each sent message is listed, with a new Id and its thread (a new one for
  // thread 0), for its sender and for every recipient who is a user. Its
  // recipients are the ids it names (a user's contact id is the user id) and
  // the users its "Email:" routes name; other addresses reach nobody. Every
  // list it joins gets a new revision. The reply carries no Revision, so the
  // poll it starts lists the message back. Called with mutex_ held.
  Response AnswerSend(const std::string& correlation, uint64_t sender, const std::string& xml);

  static std::string Unescape(std::string text);

  static std::string Escape(const std::string& text);

  static bool EqualInConstantTime(const std::string& a, const std::string& b);

  std::string RandomHex(size_t bytes);

  static std::optional<std::string> Gunzip(const std::string& data);

  static Response Reply(const std::string& correlation, const std::string& inner);
  Response Error(const std::string& correlation, int code, const std::string& text);
  static Response Data(const std::string& correlation, const std::string& inner);

  // The live session of a signed request, after checking "Session" and
  // "Signature" over the (gunzipped) body; null when either fails.
  const Session* CheckSignature(const LoopbackHttpServer::Request& request, const std::string& xml);

  std::string Schema() const;

  std::string NewSession(uint64_t user_id, std::string secret);

  // Called with mutex_ held.
  Response Answer(const LoopbackHttpServer::Request& request, const std::string& xml,
                  const std::string& path);

  Response Serve(const LoopbackHttpServer::Request& request);

  mutable std::mutex mutex_;
  std::condition_variable releasedCv_;
  // Everything below is guarded by mutex_.
  std::map<std::string, User> users_;
  std::map<std::string, Session> sessions_;
  std::map<uint64_t, std::string> lastSecret_;
  std::set<std::string> challenges_;
  std::map<std::string, std::vector<Fault>> faults_;
  std::vector<Recorded> recorded_;
  std::map<std::pair<uint64_t, std::string>, Objects> objects_;
  std::string pollInterval_;
  std::vector<std::pair<uint64_t, uint64_t>> merges_;
  std::vector<SentMessage> sent_;
  uint64_t nextThreadId_ = 501;
  uint64_t clock_ = 1700000000000;
  std::vector<int> errors_;
  std::string scriptedBody_;
  std::chrono::milliseconds slowDelay_{1500};
  bool released_ = false;
  int held_ = 0;
  std::set<std::string> gates_;
  std::vector<uint64_t> gated_;  // the tickets of gated answers, oldest first
  std::set<uint64_t> opened_;    // tickets let go, until their answer leaves
  uint64_t nextTicket_ = 1;
  uint64_t serverSchema_ = 0;
  uint64_t nextUserId_ = 41;
  uint64_t nextObjectId_ = 5001;
  std::unique_ptr<CryptoPP::AutoSeededRandomPool> random_;
  bool pointed_ = false;
  // Last: its threads use everything above.
  LoopbackHttpServer http_;
};

}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_ACCOUNT_SERVER_H_
