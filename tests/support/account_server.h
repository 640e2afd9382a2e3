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
  // Lets held (slow) answers go, and returns once they are on their way.
  void Release() {
    std::unique_lock<std::mutex> lock(mutex_);
    released_ = true;
    releasedCv_.notify_all();
    releasedCv_.wait_for(lock, std::chrono::seconds(5), [this] { return held_ == 0; });
  }
  // Slow answers waiting now.
  int held() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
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

  // Per-user objects: the element texts the server lists for a type
  // ("Contacts", "Collections", "Messages"), each change bumping the type's
  // revision.
  void AddObject(uint64_t user_id, const std::string& type, const std::string& element) {
    std::lock_guard<std::mutex> lock(mutex_);
    Objects& objects = objects_[{user_id, type}];
    objects.elements.push_back(element);
    ++objects.revision;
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

  // The protocol's own text helpers, exposed for tests of the envelope.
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
  struct Objects {
    std::vector<std::string> elements;
    uint64_t revision = 0;
  };

  // The text inside the request's DsObjects element.
  static std::string InnerObjects(const std::string& xml) {
    const size_t open = xml.find("<DsObjects>");
    const size_t close = xml.rfind("</DsObjects>");
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    return xml.substr(open + 11, close - open - 11);
  }

  // Called with mutex_ held.
  Response AnswerObjects(const std::string& correlation, uint64_t user, const std::string& path,
                         const std::string& xml) {
    static const char* const kTypes[] = {"Contacts", "Messages", "Collections"};
    for (const char* type : kTypes) {
      const std::string base = std::string("/sharing/") + type + "/";
      if (path == base + "List/") {
        const Objects& objects = objects_[{user, type}];
        std::string inner = "<DsObjects>";
        for (const std::string& element : objects.elements) inner += element;
        return Data(correlation, inner + "</DsObjects><Revision>" +
                                     std::to_string(objects.revision) + "</Revision>");
      }
    }
    // An edit is stored as it came and answered with what changed.
    if (path == "/sharing/Collections/Edit/") {
      Objects& objects = objects_[{user, "Collections"}];
      const std::string inner = InnerObjects(xml);
      objects.elements.push_back(inner);
      ++objects.revision;
      return Data(correlation, "<DsObjects>" + inner + "</DsObjects><Revision>" +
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
    std::string rest = InnerObjects(xml);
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
      sent.id = nextMessageId_++;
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
        objects.elements.push_back(
            "<Message><Id>" + std::to_string(sent.id) + "</Id><Revision>1</Revision><Body>" +
            Escape(sent.body) + "</Body><ThreadId>" + std::to_string(sent.thread) + "</ThreadId>" +
            ids + "<Status>" + (recipients.count(user) ? "Unread" : "Read") +
            "</Status><Timestamp>" + std::to_string(clock_) + "</Timestamp><SenderId>" +
            std::to_string(sender) + "</SenderId></Message>");
        ++objects.revision;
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
  uint64_t nextMessageId_ = 9001;
  uint64_t nextThreadId_ = 501;
  uint64_t clock_ = 1700000000000;
  std::vector<int> errors_;
  std::string scriptedBody_;
  std::chrono::milliseconds slowDelay_{1500};
  bool released_ = false;
  int held_ = 0;
  uint64_t serverSchema_ = 0;
  uint64_t nextUserId_ = 41;
  CryptoPP::AutoSeededRandomPool random_;
  bool pointed_ = false;
  // Last: its threads use everything above.
  LoopbackHttpServer http_;
};

}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_ACCOUNT_SERVER_H_
