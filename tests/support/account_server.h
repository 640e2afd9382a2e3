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

#include <cryptopp/filters.h>
#include <cryptopp/gzip.h>
#include <cryptopp/hex.h>
#include <cryptopp/hmac.h>
#include <cryptopp/misc.h>
#include <cryptopp/osrng.h>
#include <cryptopp/sha.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/config_settings.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "support/loopback_http_server.h"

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

  AccountServer() : http_([this](const LoopbackHttpServer::Request& r) { return Serve(r); }) {}
  ~AccountServer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
      for (uint64_t ticket : gated_) opened_.insert(ticket);
    }
    releasedCv_.notify_all();
    http_.Stop();
    if (pointed_) {
      ConfigSettings::Instance()->Remove(u"Fargrove", u"kServiceLogin");
      ConfigSettings::Instance()->Remove(u"Fargrove", u"kServiceSharing");
      ResetTrustedHostsForTesting();
    }
  }
  AccountServer(const AccountServer&) = delete;
  AccountServer& operator=(const AccountServer&) = delete;

  bool Start() { return http_.Start(); }

  std::string LoginBase() const { return http_.Url("/login/"); }
  std::string SharingBase() const { return http_.Url("/sharing/"); }
  // The login base under the name "localhost", which is not a test host.
  std::string LocalhostLoginBase() const { return http_.LocalhostUrl("/login/"); }

  // The engine's "Fargrove" addresses kServiceLogin and kServiceSharing are
  // this server's bases, and 127.0.0.1 is a local test host.
  void PointEngineAtIt() {
    ConfigSettings::Instance()->Set(u"Fargrove", u"kServiceLogin", Utf8ToUtf16(LoginBase()));
    ConfigSettings::Instance()->Set(u"Fargrove", u"kServiceSharing", Utf8ToUtf16(SharingBase()));
    std::vector<string16> vendor;
    if (!GetVendorHost().empty()) vendor.push_back(GetVendorHost());
    SetTrustedHostsForTesting(vendor, {u"127.0.0.1"});
    pointed_ = true;
  }

  // A user who can log in; `name` is matched ignoring ASCII case. Returns
  // the user id.
  uint64_t AddUser(const std::string& name, const std::string& password) {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t id = nextUserId_++;
    users_[LoopbackHttpServer::Lower(name)] = {id, password};
    return id;
  }

  // Sent as ServerSchema with every Authenticate and Reauthenticate reply
  // (none when 0).
  void SetServerSchema(uint64_t version) {
    std::lock_guard<std::mutex> lock(mutex_);
    serverSchema_ = version;
  }

  // `type_method` is "Auth/Challenge" and the like.
  void ScriptFault(const std::string& type_method, Fault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_[type_method].push_back(fault);
  }
  void SetScriptedBody(std::string body) {
    std::lock_guard<std::mutex> lock(mutex_);
    scriptedBody_ = std::move(body);
  }
  // How long a slow answer waits for Release at most.
  void SetSlowDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(mutex_);
    slowDelay_ = delay;
  }
  // Lets held (slow and gated) answers go, and returns once they are on
  // their way.
  void Release() {
    std::unique_lock<std::mutex> lock(mutex_);
    released_ = true;
    for (uint64_t ticket : gated_) opened_.insert(ticket);
    releasedCv_.notify_all();
    releasedCv_.wait_for(lock, std::chrono::seconds(5), [this] { return held_ == 0; });
  }
  // Slow and gated answers waiting now.
  int held() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
  }

  // The gate: while it is shut for a "Type/Method", each such request is
  // carried out when it arrives but its answer waits until the test lets it
  // go (ReleaseGated) or Release. Opening the gate lets nothing go.
  void ShutGate(const std::string& type_method, bool shut) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shut) {
      gates_.insert(type_method);
    } else {
      gates_.erase(type_method);
    }
  }
  // Answers waiting at the gate, oldest first.
  size_t gated() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return gated_.size();
  }
  // Lets the answer waiting at that place (0 the oldest) go, and returns
  // once it is on its way. False when there is none.
  bool ReleaseGated(size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (index >= gated_.size()) return false;
    const uint64_t ticket = gated_[index];
    opened_.insert(ticket);
    releasedCv_.notify_all();
    return releasedCv_.wait_for(lock, std::chrono::seconds(5), [this, ticket] {
      return std::find(gated_.begin(), gated_.end(), ticket) == gated_.end();
    });
  }

  std::vector<Recorded> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return recorded_;
  }
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const Recorded& r : requests()) out.push_back(r.target);
    return out;
  }
  // Merges the server accepted: (user id, anonymous user id).
  std::vector<std::pair<uint64_t, uint64_t>> merges() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return merges_;
  }
  // Error codes the server answered with, in order (faults included).
  std::vector<int> errors() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
  }
  size_t live_sessions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sessions_.size();
  }
  // Whether a request that reached another server of the test (a fetch
  // outside the account protocol) carries a live session's signature of
  // `body`. Any thread.
  bool IsSignedBySession(const LoopbackHttpServer::Request& request, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    return CheckSignature(request, body) != nullptr;
  }

  // Per-user objects of a type ("Contacts", "Collections", "Messages"): each
  // change bumps the type's revision, and a List with Revision R answers the
  // changes after R. An added element is listed as it is.
  void AddObject(uint64_t user_id, const std::string& type, const std::string& element) {
    std::lock_guard<std::mutex> lock(mutex_);
    Objects& objects = objects_[{user_id, type}];
    objects.entries.push_back({++objects.revision, element});
  }
  // An empty collection of the user, with that server id and access.
  void AddCollection(uint64_t user_id, uint64_t id, const std::string& access) {
    std::lock_guard<std::mutex> lock(mutex_);
    Objects& objects = objects_[{user_id, "Collections"}];
    objects.collections.push_back({id, access, ++objects.revision, {}});
  }
  // What a Collections/Edit with these edit records (Collection elements)
  // does, as if another client of the user had sent it.
  void ApplyEdit(uint64_t user_id, const std::string& records) {
    std::lock_guard<std::mutex> lock(mutex_);
    ApplyEditLocked(objects_[{user_id, "Collections"}], Children(records));
  }
  // The server ids of the collection's members of a kind ("Attachment",
  // "Feed"), in the order they were added.
  std::vector<uint64_t> Members(uint64_t user_id, uint64_t collection_id,
                                const std::string& kind) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint64_t> ids;
    auto found = objects_.find({user_id, "Collections"});
    if (found == objects_.end()) return ids;
    for (const StoredCollection& collection : found->second.collections) {
      if (collection.id != collection_id) continue;
      for (const Member& member : collection.members) {
        if (member.kind == kind && member.removed == 0) ids.push_back(member.id);
      }
    }
    return ids;
  }
  uint64_t Revision(uint64_t user_id, const std::string& type) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = objects_.find({user_id, type});
    return found == objects_.end() ? 0 : found->second.revision;
  }
  // A contact in `owner`'s address book standing for the user `user_id`:
  // its Id is the user id, as the messages name their users.
  void AddContact(uint64_t owner, uint64_t user_id, const std::string& firstname,
                  const std::string& address) {
    AddObject(owner, "Contacts",
              "<Contact><Id>" + std::to_string(user_id) + "</Id><Revision>1</Revision><Firstname>" +
                  Escape(firstname) + "</Firstname><Route>Email:" + Escape(address) +
                  "</Route></Contact>");
  }

  // A message as the Send handler read it.
  struct SentMessage {
    uint64_t sender = 0;
    uint64_t id = 0;
    uint64_t thread = 0;
    std::vector<uint64_t> recipients;  // the listed RecipientIds, ascending
    std::string body;
  };
  std::vector<SentMessage> sent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }

  // The text of the Interval element of Poll replies; none when empty.
  void SetPollInterval(std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    pollInterval_ = std::move(text);
  }
  // The targets recorded so far that end with `suffix` ("Contacts/List/").
  int CountTargets(const std::string& suffix) const {
    int count = 0;
    for (const std::string& target : targets()) {
      if (target.size() >= suffix.size() &&
          target.compare(target.size() - suffix.size(), suffix.size(), suffix) == 0) {
        ++count;
      }
    }
    return count;
  }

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
  static std::vector<Node> Children(const std::string& xml) {
    std::vector<Node> nodes;
    size_t at = 0;
    while ((at = xml.find('<', at)) != std::string::npos) {
      const size_t end = xml.find('>', at);
      if (end == std::string::npos) break;
      const std::string tag = xml.substr(at + 1, end - at - 1);
      if (tag.empty() || tag[0] == '/' || tag[0] == '?' || tag[0] == '!') {
        at = end + 1;
        continue;
      }
      const std::string name = tag.substr(0, tag.find_first_of(" /"));
      size_t scan = end + 1;
      for (int depth = tag.back() == '/' ? 0 : 1; depth > 0;) {
        const size_t next = xml.find('<', scan);
        const size_t next_end = next == std::string::npos ? next : xml.find('>', next);
        if (next_end == std::string::npos) return nodes;
        const std::string inner_tag = xml.substr(next + 1, next_end - next - 1);
        if (inner_tag == "/" + name) {
          --depth;
        } else if (inner_tag == name) {
          ++depth;
        }
        scan = next_end + 1;
      }
      nodes.push_back({name, xml.substr(at, scan - at)});
      at = scan;
    }
    return nodes;
  }

  // The children of the request's DsObjects element.
  static std::vector<Node> RequestObjects(const std::string& xml) {
    for (const Node& node : Children(xml)) {
      for (const Node& part : Children(node.Inner())) {
        if (part.name != "Data") continue;
        for (const Node& data : Children(part.Inner())) {
          if (data.name == "DsObjects") return Children(data.Inner());
        }
      }
    }
    return {};
  }

  // The text of the record's first child of that name, entities decoded.
  static std::string Field(const Node& record, const std::string& name) {
    for (const Node& field : Children(record.Inner())) {
      if (field.name == name) return Unescape(field.Inner());
    }
    return {};
  }

  static std::string Element(const std::string& xml, const std::string& name) {
    const std::string open = "<" + name + ">";
    const size_t start = xml.find(open);
    if (start == std::string::npos) return std::string();
    const size_t end = xml.find("</" + name + ">", start);
    if (end == std::string::npos) return std::string();
    return Unescape(xml.substr(start + open.size(), end - start - open.size()));
  }
  static bool HasElement(const std::string& xml, const std::string& name) {
    return xml.find("<" + name + ">") != std::string::npos ||
           xml.find("<" + name + "/>") != std::string::npos;
  }
  // Every value of the elements `name` (unescaped), in order.
  static std::vector<std::string> Elements(const std::string& xml, const std::string& name) {
    std::vector<std::string> values;
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at)) {
      const size_t end = xml.find(close, at);
      if (end == std::string::npos) break;
      values.push_back(Unescape(xml.substr(at + open.size(), end - at - open.size())));
      at = end + close.size();
    }
    return values;
  }

  static std::string Sha256Hex(const std::string& data) {
    std::string out;
    CryptoPP::SHA256 hash;
    CryptoPP::StringSource source(
        data, true,
        new CryptoPP::HashFilter(hash,
                                 new CryptoPP::HexEncoder(new CryptoPP::StringSink(out), false)));
    return out;
  }
  static std::string HmacHex(const std::string& key, const std::string& data) {
    std::string out;
    CryptoPP::HMAC<CryptoPP::SHA256> hmac(reinterpret_cast<const CryptoPP::byte*>(key.data()),
                                          key.size());
    CryptoPP::StringSource source(
        data, true,
        new CryptoPP::HashFilter(hmac,
                                 new CryptoPP::HexEncoder(new CryptoPP::StringSink(out), false)));
    return out;
  }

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
  static std::string ServerElement(const Node& record, uint64_t id, uint64_t revision) {
    std::string element = "<" + record.name + "><Id>" + std::to_string(id) + "</Id><Revision>" +
                          std::to_string(revision) + "</Revision>";
    for (const Node& field : Children(record.Inner())) {
      if (field.name != "LocalId" && field.name != "Id" && field.name != "Revision") {
        element += field.text;
      }
    }
    return element + "</" + record.name + ">";
  }

  // The changes after `since`, as the DsObjects of a reply: members added
  // (those removed again left out), then the other objects, then each
  // changed collection with its added and its removed member ids.
  static std::string ObjectsSince(const Objects& objects, uint64_t since) {
    std::string inner;
    for (const StoredCollection& collection : objects.collections) {
      for (const Member& member : collection.members) {
        if (member.added > since && member.removed == 0) inner += member.element;
      }
    }
    for (const Entry& entry : objects.entries) {
      if (entry.revision > since) inner += entry.element;
    }
    for (const StoredCollection& collection : objects.collections) {
      if (collection.changed <= since) continue;
      inner += "<Collection><Id>" + std::to_string(collection.id) + "</Id><Revision>" +
               std::to_string(collection.changed) + "</Revision><Access>" + collection.access +
               "</Access>";
      for (const Member& member : collection.members) {
        const std::string id = std::to_string(member.id);
        if (member.removed == 0 && member.added > since) {
          inner += "<" + member.kind + "Id>" + id + "</" + member.kind + "Id>";
        } else if (member.removed > since && member.added <= since) {
          inner += "<Deleted" + member.kind + "Id>" + id + "</Deleted" + member.kind + "Id>";
        }
      }
      inner += "</Collection>";
    }
    return "<DsObjects>" + inner + "</DsObjects>";
  }

  // Called with mutex_ held. One change: each edit record names a
  // collection by Id; its Attachment and Feed records are added as new
  // members or, marked Deleted, remove the member of their Id.
  void ApplyEditLocked(Objects& objects, const std::vector<Node>& records) {
    const uint64_t revision = ++objects.revision;
    for (const Node& record : records) {
      if (record.name != "Collection") continue;
      const std::string id = Field(record, "Id");
      for (StoredCollection& collection : objects.collections) {
        if (std::to_string(collection.id) != id) continue;
        collection.changed = revision;
        for (const Node& change : Children(record.Inner())) {
          if (change.name != "Attachment" && change.name != "Feed") continue;
          if (Field(change, "Deleted") == "true") {
            for (Member& member : collection.members) {
              if (member.kind == change.name && member.removed == 0 &&
                  std::to_string(member.id) == Field(change, "Id")) {
                member.removed = revision;
              }
            }
            continue;
          }
          const uint64_t member_id = nextObjectId_++;
          collection.members.push_back(
              {change.name, member_id, ServerElement(change, member_id, revision), revision, 0});
        }
      }
    }
  }

  // Called with mutex_ held.
  Response AnswerObjects(const std::string& correlation, uint64_t user, const std::string& path,
                         const std::string& xml) {
    static const char* const kTypes[] = {"Contacts", "Messages", "Collections"};
    for (const char* type : kTypes) {
      if (path == std::string("/sharing/") + type + "/List/") {
        const Objects& objects = objects_[{user, type}];
        const uint64_t since = std::strtoull(Element(xml, "Revision").c_str(), nullptr, 10);
        return Data(correlation, ObjectsSince(objects, since) + "<Revision>" +
                                     std::to_string(objects.revision) + "</Revision>");
      }
    }
    // An edit is one change, answered with what it changed.
    if (path == "/sharing/Collections/Edit/") {
      Objects& objects = objects_[{user, "Collections"}];
      const uint64_t before = objects.revision;
      ApplyEditLocked(objects, RequestObjects(xml));
      return Data(correlation, ObjectsSince(objects, before) + "<Revision>" +
                                   std::to_string(objects.revision) + "</Revision>");
    }
    if (path == "/sharing/Messages/Send/") return AnswerSend(correlation, user, xml);
    if (path == "/sharing/Object/Poll/") {
      std::string inner;
      for (const char* type : kTypes) {
        inner += std::string("<") + type + "Revision>" +
                 std::to_string(objects_[{user, type}].revision) + "</" + type + "Revision>";
      }
      if (!pollInterval_.empty()) inner += "<Interval>" + pollInterval_ + "</Interval>";
      return Data(correlation, inner);
    }
    return Error(correlation, 4, "Unknown request");
  }

  // Called with mutex_ held.
  bool IsUser(uint64_t id) const {
    for (const auto& [name, user] : users_) {
      if (user.id == id) return true;
    }
    return false;
  }

  // Each sent message is listed, with a new Id and its thread (a new one for
  // thread 0), for its sender and for every recipient who is a user. Its
  // recipients are the ids it names (a user's contact id is the user id) and
  // the users its "Email:" routes name; other addresses reach nobody. Every
  // list it joins gets a new revision. The reply carries no Revision, so the
  // poll it starts lists the message back. Called with mutex_ held.
  Response AnswerSend(const std::string& correlation, uint64_t sender, const std::string& xml) {
    const size_t objects_open = xml.find("<DsObjects>");
    const size_t objects_close = xml.rfind("</DsObjects>");
    std::string rest = objects_open == std::string::npos || objects_close == std::string::npos ||
                               objects_close < objects_open
                           ? std::string()
                           : xml.substr(objects_open, objects_close - objects_open);
    for (size_t open = rest.find("<Message>"); open != std::string::npos;
         open = rest.find("<Message>")) {
      const size_t close = rest.find("</Message>", open);
      if (close == std::string::npos) break;
      std::string fields = rest.substr(open + 9, close - open - 9);
      rest.erase(0, close + 10);
      // The nested attachment records have fields of their own.
      for (size_t at = fields.find("<Attachment>"); at != std::string::npos;
           at = fields.find("<Attachment>")) {
        const size_t end = fields.find("</Attachment>", at);
        fields.erase(at, end == std::string::npos ? std::string::npos : end + 13 - at);
      }
      SentMessage sent;
      sent.sender = sender;
      sent.id = nextObjectId_++;
      sent.body = Element(fields, "Body");
      sent.thread = std::strtoull(Element(fields, "ThreadId").c_str(), nullptr, 10);
      if (sent.thread == 0) sent.thread = nextThreadId_++;
      std::set<uint64_t> recipients;
      for (const std::string& id : Elements(fields, "RecipientId")) {
        recipients.insert(std::strtoull(id.c_str(), nullptr, 10));
      }
      for (const std::string& route : Elements(fields, "Route")) {
        if (route.rfind("Email:", 0) != 0) continue;
        auto user = users_.find(LoopbackHttpServer::Lower(route.substr(6)));
        if (user != users_.end()) recipients.insert(user->second.id);
      }
      sent.recipients.assign(recipients.begin(), recipients.end());
      clock_ += 1000;
      std::string ids;
      for (uint64_t id : recipients) ids += "<RecipientId>" + std::to_string(id) + "</RecipientId>";
      for (const std::string& id : Elements(fields, "AttachmentId")) {
        ids += "<AttachmentId>" + Escape(id) + "</AttachmentId>";
      }
      std::set<uint64_t> listed{sender};
      for (uint64_t id : recipients) {
        if (IsUser(id)) listed.insert(id);
      }
      for (uint64_t user : listed) {
        Objects& objects = objects_[{user, "Messages"}];
        objects.entries.push_back(
            {++objects.revision,
             "<Message><Id>" + std::to_string(sent.id) + "</Id><Revision>1</Revision><Body>" +
                 Escape(sent.body) + "</Body><ThreadId>" + std::to_string(sent.thread) +
                 "</ThreadId>" + ids + "<Status>" + (recipients.count(user) ? "Unread" : "Read") +
                 "</Status><Timestamp>" + std::to_string(clock_) + "</Timestamp><SenderId>" +
                 std::to_string(sender) + "</SenderId></Message>"});
      }
      sent_.push_back(std::move(sent));
    }
    return Data(correlation, "");
  }

  static std::string Unescape(std::string text) {
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"},   {"&gt;", ">"},   {"&quot;", "\""},
        {"&#039;", "'"}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, plain] : kEntities) {
      for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
        text.replace(at, std::string(entity).size(), plain);
      }
    }
    return text;
  }

  static std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
      switch (c) {
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '&':
          out += "&amp;";
          break;
        default:
          out += c;
      }
    }
    return out;
  }

  static bool EqualInConstantTime(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    return CryptoPP::VerifyBufsEqual(reinterpret_cast<const CryptoPP::byte*>(a.data()),
                                     reinterpret_cast<const CryptoPP::byte*>(b.data()), a.size());
  }

  std::string RandomHex(size_t bytes) {
    std::string raw(bytes, '\0');
    random_.GenerateBlock(reinterpret_cast<CryptoPP::byte*>(raw.data()), raw.size());
    std::string out;
    CryptoPP::StringSource source(raw, true,
                                  new CryptoPP::HexEncoder(new CryptoPP::StringSink(out), false));
    return out;
  }

  static std::optional<std::string> Gunzip(const std::string& data) {
    try {
      std::string out;
      CryptoPP::StringSource source(data, true,
                                    new CryptoPP::Gunzip(new CryptoPP::StringSink(out)));
      return out;
    } catch (const CryptoPP::Exception&) {
      return std::nullopt;
    }
  }

  static Response Reply(const std::string& correlation, const std::string& inner) {
    return Response::Text(200, "<?xml version=\"1.0\"?>\n<Reply><CorrelationId>" + correlation +
                                   "</CorrelationId>" + inner + "</Reply>");
  }
  Response Error(const std::string& correlation, int code, const std::string& text) {
    errors_.push_back(code);
    return Reply(correlation, "<Errors><ErrorCode>" + std::to_string(code) +
                                  "</ErrorCode><ErrorString>" + Escape(text) +
                                  "</ErrorString></Errors>");
  }
  static Response Data(const std::string& correlation, const std::string& inner) {
    return Reply(correlation, "<Data>" + inner + "</Data>");
  }

  // The live session of a signed request, after checking "Session" and
  // "Signature" over the (gunzipped) body; null when either fails.
  const Session* CheckSignature(const LoopbackHttpServer::Request& request,
                                const std::string& xml) {
    const std::optional<std::string> key = request.Header("Session");
    const std::optional<std::string> signature = request.Header("Signature");
    if (!key || !signature) return nullptr;
    auto it = sessions_.find(*key);
    if (it == sessions_.end()) return nullptr;
    if (!EqualInConstantTime(HmacHex(it->second.secret, xml), *signature)) return nullptr;
    return &it->second;
  }

  std::string Schema() const {
    return serverSchema_ ? "<ServerSchema>" + std::to_string(serverSchema_) + "</ServerSchema>"
                         : std::string();
  }

  std::string NewSession(uint64_t user_id, std::string secret) {
    const std::string key = RandomHex(16);
    sessions_[key] = {user_id, secret};
    lastSecret_[user_id] = std::move(secret);
    return key;
  }

  // Called with mutex_ held.
  Response Answer(const LoopbackHttpServer::Request& request, const std::string& xml,
                  const std::string& path) {
    const std::string correlation = Element(xml, "CorrelationId");
    if (path == "/login/Auth/Create/") {
      const std::string name = "anon-" + RandomHex(6) + "@anonymous";
      const std::string password = RandomHex(12);
      users_[name] = {nextUserId_++, password};
      return Data(correlation,
                  "<Username>" + name + "</Username><Password>" + password + "</Password>");
    }
    if (path == "/login/Auth/Challenge/") {
      const std::string challenge = RandomHex(8);
      challenges_.insert(challenge);
      return Data(correlation, "<Challenge>" + challenge + "</Challenge>");
    }
    if (path == "/login/Auth/Authenticate/") {
      const std::string challenge = Element(xml, "Challenge");
      // One use only, whatever the outcome.
      const bool known = challenges_.erase(challenge) > 0;
      auto user = users_.find(LoopbackHttpServer::Lower(Element(xml, "Username")));
      if (!known || user == users_.end()) return Error(correlation, 2, "Unknown user or password");
      const std::string expected =
          Sha256Hex(LoopbackHttpServer::Lower(Element(xml, "Username")) + ":" +
                    Sha256Hex(user->second.password) + ":" + challenge);
      if (!EqualInConstantTime(expected, Element(xml, "Response"))) {
        return Error(correlation, 2, "Unknown user or password");
      }
      const std::string secret = RandomHex(16);
      const std::string key = NewSession(user->second.id, secret);
      return Data(correlation, "<UserId>" + std::to_string(user->second.id) + "</UserId><Session>" +
                                   key + "</Session><Secret>" + secret + "</Secret>" + Schema());
    }
    const Session* session = CheckSignature(request, xml);
    if (!session) return Error(correlation, 5, "Session not accepted");
    if (path == "/login/Auth/Reauthenticate/") {
      const Session kept = *session;
      sessions_.erase(*request.Header("Session"));
      const std::string key = NewSession(kept.userId, kept.secret);
      return Data(correlation, "<Session>" + key + "</Session>" + Schema());
    }
    if (path == "/login/Auth/Logout/") {
      sessions_.erase(*request.Header("Session"));
      return Data(correlation, "");
    }
    if (path == "/login/Auth/Merge/") {
      const uint64_t anon_id = std::stoull("0" + Element(xml, "AnonUserId"));
      auto anon = lastSecret_.find(anon_id);
      const std::optional<std::string> anon_signature = request.Header("AnonSignature");
      if (std::to_string(session->userId) != Element(xml, "UserId") || anon == lastSecret_.end() ||
          !anon_signature || !EqualInConstantTime(HmacHex(anon->second, xml), *anon_signature)) {
        return Error(correlation, 5, "Merge not accepted");
      }
      merges_.emplace_back(session->userId, anon_id);
      return Data(correlation, "");
    }
    return AnswerObjects(correlation, session->userId, path, xml);
  }

  Response Serve(const LoopbackHttpServer::Request& request) {
    std::unique_lock<std::mutex> lock(mutex_);
    Recorded recorded{request.target, request.headers, request.body, request.body};
    if (request.Header("Content-Encoding") == std::optional<std::string>("gzip")) {
      recorded.xml = Gunzip(request.body).value_or(std::string());
    }
    recorded_.push_back(recorded);
    const std::string& xml = recorded.xml;
    std::string type_method = request.target;
    for (const char* base : {"/login/", "/sharing/"}) {
      if (type_method.rfind(base, 0) == 0) type_method.erase(0, std::string(base).size());
    }
    if (!type_method.empty() && type_method.back() == '/') type_method.pop_back();
    std::optional<Fault> fault;
    if (auto it = faults_.find(type_method); it != faults_.end() && !it->second.empty()) {
      fault = it->second.front();
      it->second.erase(it->second.begin());
    }
    const std::string correlation = Element(xml, "CorrelationId");
    if (!fault && gates_.count(type_method) != 0) {
      Response response = Answer(request, xml, request.target);
      const uint64_t ticket = nextTicket_++;
      gated_.push_back(ticket);
      ++held_;
      releasedCv_.wait_for(lock, std::chrono::seconds(60),
                           [this, ticket] { return opened_.count(ticket) != 0; });
      opened_.erase(ticket);
      gated_.erase(std::find(gated_.begin(), gated_.end(), ticket));
      --held_;
      releasedCv_.notify_all();
      return response;
    }
    if (!fault || *fault == Fault::kSlow) {
      Response response = Answer(request, xml, request.target);
      if (fault) {
        released_ = false;
        ++held_;
        releasedCv_.wait_for(lock, slowDelay_, [this] { return released_; });
        --held_;
        releasedCv_.notify_all();
      }
      return response;
    }
    switch (*fault) {
      case Fault::kError5:
        return Error(correlation, 5, "Session not accepted");
      case Fault::kError6:
        return Error(correlation, 6, "Try again later");
      case Fault::kError7WithData:
        errors_.push_back(7);
        return Reply(correlation,
                     "<Errors><ErrorCode>7</ErrorCode><ErrorString>Quota &amp; limits"
                     "</ErrorString><ErrorUrl>https://help/</ErrorUrl></Errors>"
                     "<Data><Challenge>ignored</Challenge></Data>");
      case Fault::kError0NoData:
        return Reply(correlation, "<Errors><ErrorCode>0</ErrorCode></Errors>");
      case Fault::kNoData:
        return Reply(correlation, "");
      case Fault::kBadXml:
        return Response::Text(200, "<?xml version=\"1.0\"?>\n<Reply><Data><Challenge>c");
      case Fault::kHttp500:
        return Response::Text(500, "Internal error");
      case Fault::kDropped: {
        Response response;
        response.sendNothing = true;
        response.end = Response::End::kClose;
        return response;
      }
      case Fault::kBody:
        return Response::Text(200, scriptedBody_);
      case Fault::kSlow:
        break;
    }
    return Response::NotFound();
  }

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
  CryptoPP::AutoSeededRandomPool random_;
  bool pointed_ = false;
  // Last: its threads use everything above.
  LoopbackHttpServer http_;
};

}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_ACCOUNT_SERVER_H_
