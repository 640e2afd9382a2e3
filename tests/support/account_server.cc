/*
 * Plays the account service for tests over a loopback HTTP server, with users, sessions and
 * objects held in memory. Every request enters Serve, which unpacks and records it, then sends a
 * scripted fault, holds the reply at a gate, or passes it to Answer. Answer deals with the login
 * paths, checks the signature for the rest and leaves object requests to AnswerObjects. One plain
 * mutex guards the shared state: the public calls that touch it lock it themselves, while the
 * helpers under Serve rely on it being held already and must not call back into the public ones.
 * XML is read by text search, so the helpers expect simple tags without attributes.
 */
#include "support/account_server.h"

#include <cryptopp/filters.h>
#include <cryptopp/gzip.h>
#include <cryptopp/hex.h>
#include <cryptopp/hmac.h>
#include <cryptopp/misc.h>
#include <cryptopp/osrng.h>
#include <cryptopp/sha.h>

#include <algorithm>
#include <cstdlib>

#include "core/foundation/config_settings.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"

namespace tesselo {

// The request handler captures this, so the object must stay at one address while the HTTP server
// runs.
AccountServer::AccountServer()
    : random_(std::make_unique<CryptoPP::AutoSeededRandomPool>()),
      http_([this](const LoopbackHttpServer::Request& r) { return Serve(r); }) {}

// Opens every hold before stopping the HTTP server; otherwise a handler could sit in Serve until
// its slow delay or its sixty second gate limit ran out. The inner block gives the mutex back
// before Stop, because a woken handler needs it to leave its wait.
AccountServer::~AccountServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    for (uint64_t ticket : gated_) opened_.insert(ticket);
  }
  releasedCv_.notify_all();
  http_.Stop();
  // The settings are process-wide, so they are undone only if this server set them.
  if (pointed_) {
    ConfigSettings::Instance()->Remove(u"Fargrove", u"kServiceLogin");
    ConfigSettings::Instance()->Remove(u"Fargrove", u"kServiceSharing");
    ResetTrustedHostsForTesting();
  }
}

bool AccountServer::Start() { return http_.Start(); }

std::string AccountServer::LoginBase() const { return http_.Url("/login/"); }

std::string AccountServer::SharingBase() const { return http_.Url("/sharing/"); }

std::string AccountServer::LocalhostLoginBase() const { return http_.LocalhostUrl("/login/"); }

// Changes process-wide settings: both service addresses and the trusted hosts. The call replaces
// the trusted hosts, so a configured vendor host is passed along to stay on the list. The
// destructor undoes all of this.
void AccountServer::PointEngineAtIt() {
  ConfigSettings::Instance()->Set(u"Fargrove", u"kServiceLogin", Utf8ToUtf16(LoginBase()));
  ConfigSettings::Instance()->Set(u"Fargrove", u"kServiceSharing", Utf8ToUtf16(SharingBase()));
  std::vector<string16> vendor;
  if (!GetVendorHost().empty()) vendor.push_back(GetVendorHost());
  SetTrustedHostsForTesting(vendor, {u"127.0.0.1"});
  pointed_ = true;
}

// Names are keyed in lower case, and lookups lower theirs too, so login and mail routes ignore
// case. Adding a name again replaces its password and gives it a new id. Anonymous users made by
// Auth/Create draw from the same id counter.
uint64_t AccountServer::AddUser(const std::string& name, const std::string& password) {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t id = nextUserId_++;
  users_[LoopbackHttpServer::Lower(name)] = {id, password};
  return id;
}

void AccountServer::SetServerSchema(uint64_t version) {
  std::lock_guard<std::mutex> lock(mutex_);
  serverSchema_ = version;
}

// Faults queue up under the target without its base and last slash, and each matching request uses
// up one. With kError6 scripted twice for "Object/Poll", the next two polls fail and the third is
// answered normally.
void AccountServer::ScriptFault(const std::string& type_method, Fault fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_[type_method].push_back(fault);
}

// The body is read when a kBody fault is served, not when it is scripted, so a later call also
// changes the faults still queued.
void AccountServer::SetScriptedBody(std::string body) {
  std::lock_guard<std::mutex> lock(mutex_);
  scriptedBody_ = std::move(body);
}

// An upper limit for kSlow replies, as Release ends the wait sooner.
void AccountServer::SetSlowDelay(std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(mutex_);
  slowDelay_ = delay;
}

// Lets go of slow and gated replies alike and waits up to five seconds for their handlers to leave
// the wait. Only requests already waiting are freed: gates stay shut, and a later request at one
// takes a new ticket that must be opened in its turn.
void AccountServer::Release() {
  std::unique_lock<std::mutex> lock(mutex_);
  released_ = true;
  for (uint64_t ticket : gated_) opened_.insert(ticket);
  releasedCv_.notify_all();
  // The wait gives up the mutex, which the handlers need in order to count themselves out of
  // held_.
  releasedCv_.wait_for(lock, std::chrono::seconds(5), [this] { return held_ == 0; });
}

// Counts slow and gated requests together. A test waiting for the engine to fall idle compares its
// live requests with this number, since held ones cannot finish.
int AccountServer::held() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

// Affects only requests that arrive afterwards. Opening a gate does not free those already waiting
// at it; they need ReleaseGated or Release.
void AccountServer::ShutGate(const std::string& type_method, bool shut) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (shut) {
    gates_.insert(type_method);
  } else {
    gates_.erase(type_method);
  }
}

size_t AccountServer::gated() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return gated_.size();
}

// Lets one waiting reply go, which allows replies to reach the engine out of order. The index
// counts the requests still waiting, oldest first: with tickets 7, 8 and 9 held, index 1 frees 8,
// and index 1 then means 9. False means that the index is past the end or that the handler did not
// leave within five seconds.
bool AccountServer::ReleaseGated(size_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (index >= gated_.size()) return false;
  // The ticket is kept rather than the index, because positions in gated_ can shift while the wait
  // below has given up the mutex.
  const uint64_t ticket = gated_[index];
  opened_.insert(ticket);
  releasedCv_.notify_all();
  return releasedCv_.wait_for(lock, std::chrono::seconds(5), [this, ticket] {
    return std::find(gated_.begin(), gated_.end(), ticket) == gated_.end();
  });
}

// Returns a copy, so a caller can walk it while the server goes on recording.
std::vector<AccountServer::Recorded> AccountServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return recorded_;
}

std::vector<std::string> AccountServer::targets() const {
  std::vector<std::string> out;
  // Goes through requests() for the locking; taking the mutex here as well would deadlock, as it
  // is not recursive.
  for (const Recorded& r : requests()) out.push_back(r.target);
  return out;
}

std::vector<std::pair<uint64_t, uint64_t>> AccountServer::merges() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return merges_;
}

// The codes sent, oldest first. A kError0NoData reply leaves no entry here.
std::vector<int> AccountServer::errors() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return errors_;
}

size_t AccountServer::live_sessions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sessions_.size();
}

// The body must be the unpacked XML, since that is what the signature covers. The check uses the
// sessions alive now, so a request signed under a session that has since been renewed or logged
// out no longer passes.
bool AccountServer::IsSignedBySession(const LoopbackHttpServer::Request& request,
                                      const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  return CheckSignature(request, body) != nullptr;
}

// Stores the element as given, to be sent word for word in List replies. What decides whether a
// client gets it is the list's own revision, not a Revision field inside the element.
void AccountServer::AddObject(uint64_t user_id, const std::string& type,
                              const std::string& element) {
  std::lock_guard<std::mutex> lock(mutex_);
  Objects& objects = objects_[{user_id, type}];
  // The second object of a fresh list that started at 0 gets revision 2, so a List request
  // carrying revision 1 is sent that object alone.
  objects.entries.push_back({++objects.revision, element});
}

void AccountServer::AddCollection(uint64_t user_id, uint64_t id, const std::string& access) {
  std::lock_guard<std::mutex> lock(mutex_);
  Objects& objects = objects_[{user_id, "Collections"}];
  objects.collections.push_back({id, access, ++objects.revision, {}});
}

// Makes the same change as a Collections/Edit request but without one, as if another client of the
// user had edited. The text holds the Collection records themselves, with no envelope around them.
void AccountServer::ApplyEdit(uint64_t user_id, const std::string& records) {
  std::lock_guard<std::mutex> lock(mutex_);
  ApplyEditLocked(objects_[{user_id, "Collections"}], Children(records));
}

// Lists only members still present: a removed one stays stored with the revision of its removal,
// and 0 there means it was not removed. An unknown user or collection gives an empty list.
std::vector<uint64_t> AccountServer::Members(uint64_t user_id, uint64_t collection_id,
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

uint64_t AccountServer::Revision(uint64_t user_id, const std::string& type) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = objects_.find({user_id, type});
  return found == objects_.end() ? 0 : found->second.revision;
}

// The contact's id is the user's id, and its route has the "Email:" form that AnswerSend resolves.
// Name and address are escaped here because AddObject stores the element unchanged.
void AccountServer::AddContact(uint64_t owner, uint64_t user_id, const std::string& firstname,
                               const std::string& address) {
  AddObject(owner, "Contacts",
            "<Contact><Id>" + std::to_string(user_id) + "</Id><Revision>1</Revision><Firstname>" +
                Escape(firstname) + "</Firstname><Route>Email:" + Escape(address) +
                "</Route></Contact>");
}

std::vector<AccountServer::SentMessage> AccountServer::sent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sent_;
}

// The text goes into poll replies as it is, so a test can send something that is not a number. An
// empty text leaves the interval out.
void AccountServer::SetPollInterval(std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  pollInterval_ = std::move(text);
}

// Matches the end of the target, so "Contacts/List/" counts "/sharing/Contacts/List/". Requests
// are recorded before they are answered, so those that met a fault or are still held count too.
int AccountServer::CountTargets(const std::string& suffix) const {
  int count = 0;
  for (const std::string& target : targets()) {
    if (target.size() >= suffix.size() &&
        target.compare(target.size() - suffix.size(), suffix.size(), suffix) == 0) {
      ++count;
    }
  }
  return count;
}

// Splits the text into its outermost elements, each kept whole with its tags, and skips any text
// between them. Nested elements of the same name are counted by depth, so an A inside an A does
// not end the outer one early. An element that is never closed ends the scan, and those found
// before it are returned.
std::vector<AccountServer::Node> AccountServer::Children(const std::string& xml) {
  std::vector<Node> nodes;
  size_t at = 0;
  while ((at = xml.find('<', at)) != std::string::npos) {
    const size_t end = xml.find('>', at);
    if (end == std::string::npos) break;
    const std::string tag = xml.substr(at + 1, end - at - 1);
    // A closing tag, the XML prolog or a declaration starts no element, so the search goes on
    // after it.
    if (tag.empty() || tag[0] == '/' || tag[0] == '?' || tag[0] == '!') {
      at = end + 1;
      continue;
    }
    const std::string name = tag.substr(0, tag.find_first_of(" /"));
    size_t scan = end + 1;
    // A self-closing tag starts at depth 0, so the loop is skipped and the node is just that tag.
    for (int depth = tag.back() == '/' ? 0 : 1; depth > 0;) {
      const size_t next = xml.find('<', scan);
      const size_t next_end = next == std::string::npos ? next : xml.find('>', next);
      // Covers both a missing next tag and one without its closing bracket.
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

// Walks from the root element through Data to DsObjects and returns the records inside, or nothing
// when a level is missing.
std::vector<AccountServer::Node> AccountServer::RequestObjects(const std::string& xml) {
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

// Looks only at the record's direct children, unlike Element, which takes the first match at any
// depth. That keeps a collection's Id apart from the Ids of the attachments nested in it.
std::string AccountServer::Field(const Node& record, const std::string& name) {
  for (const Node& field : Children(record.Inner())) {
    if (field.name == name) return Unescape(field.Inner());
  }
  return {};
}

// Takes the first match at any depth. A missing, an unclosed and an empty element all give an
// empty string; HasElement tells whether the tag is there at all.
std::string AccountServer::Element(const std::string& xml, const std::string& name) {
  const std::string open = "<" + name + ">";
  const size_t start = xml.find(open);
  if (start == std::string::npos) return std::string();
  const size_t end = xml.find("</" + name + ">", start);
  if (end == std::string::npos) return std::string();
  return Unescape(xml.substr(start + open.size(), end - start - open.size()));
}

bool AccountServer::HasElement(const std::string& xml, const std::string& name) {
  return xml.find("<" + name + ">") != std::string::npos ||
         xml.find("<" + name + "/>") != std::string::npos;
}

std::vector<std::string> AccountServer::Elements(const std::string& xml, const std::string& name) {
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

std::string AccountServer::Sha256Hex(const std::string& data) {
  std::string out;
  CryptoPP::SHA256 hash;
  // The source owns the filters chained to it and pumps all the data in its constructor, so the
  // text is complete once this statement ends. The false asks for lower-case digits, which matters
  // because digests are compared as text.
  CryptoPP::StringSource source(
      data, true,
      new CryptoPP::HashFilter(hash,
                               new CryptoPP::HexEncoder(new CryptoPP::StringSink(out), false)));
  return out;
}

std::string AccountServer::HmacHex(const std::string& key, const std::string& data) {
  std::string out;
  // The key is the secret's text as sent to the client: its hex digits are used as characters, not
  // decoded to bytes.
  CryptoPP::HMAC<CryptoPP::SHA256> hmac(reinterpret_cast<const CryptoPP::byte*>(key.data()),
                                        key.size());
  CryptoPP::StringSource source(
      data, true,
      new CryptoPP::HashFilter(hmac,
                               new CryptoPP::HexEncoder(new CryptoPP::StringSink(out), false)));
  return out;
}

// Turns a client's record into the server's form: the client's LocalId, Id and Revision are
// dropped and the server's id and revision put first. The other fields are copied with their tags
// and escapes untouched.
std::string AccountServer::ServerElement(const Node& record, uint64_t id, uint64_t revision) {
  std::string element = "<" + record.name + "><Id>" + std::to_string(id) + "</Id><Revision>" +
                        std::to_string(revision) + "</Revision>";
  for (const Node& field : Children(record.Inner())) {
    if (field.name != "LocalId" && field.name != "Id" && field.name != "Revision") {
      element += field.text;
    }
  }
  return element + "</" + record.name + ">";
}

// Builds what changed after the given revision; with 0 that is everything still present. Members'
// own elements and the plain entries are written before the collections, so a collection comes
// after the new members it names.
std::string AccountServer::ObjectsSince(const Objects& objects, uint64_t since) {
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
      // Take a member added at revision 3 and removed at 5. A client at 4 knows it and is sent the
      // deletion; a client at 2 never saw it and is told nothing.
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

// Runs with the mutex held. The whole edit shares one new revision, so a client sees all of it or
// none. The revision goes up even when no record matches a stored collection.
void AccountServer::ApplyEditLocked(Objects& objects, const std::vector<Node>& records) {
  const uint64_t revision = ++objects.revision;
  for (const Node& record : records) {
    if (record.name != "Collection") continue;
    const std::string id = Field(record, "Id");
    for (StoredCollection& collection : objects.collections) {
      if (std::to_string(collection.id) != id) continue;
      // Without this mark ObjectsSince would skip the collection and its member changes would not
      // be listed.
      collection.changed = revision;
      for (const Node& change : Children(record.Inner())) {
        if (change.name != "Attachment" && change.name != "Feed") continue;
        if (Field(change, "Deleted") == "true") {
          for (Member& member : collection.members) {
            if (member.kind == change.name && member.removed == 0 &&
                std::to_string(member.id) == Field(change, "Id")) {
              // The member is marked, not erased, because clients at older revisions still have to
              // be told of the deletion.
              member.removed = revision;
            }
          }
          continue;
        }
        // New members draw their ids from the same counter as messages, so the two never share
        // one.
        const uint64_t member_id = nextObjectId_++;
        collection.members.push_back(
            {change.name, member_id, ServerElement(change, member_id, revision), revision, 0});
      }
    }
  }
}

// Runs with the mutex held, after Answer has accepted the session. The path is the full request
// target, base included.
AccountServer::Response AccountServer::AnswerObjects(const std::string& correlation, uint64_t user,
                                                     const std::string& path,
                                                     const std::string& xml) {
  static const char* const kTypes[] = {"Contacts", "Messages", "Collections"};
  for (const char* type : kTypes) {
    if (path == std::string("/sharing/") + type + "/List/") {
      const Objects& objects = objects_[{user, type}];
      // A request without a Revision reads as 0 and so gets the full list.
      const uint64_t since = std::strtoull(Element(xml, "Revision").c_str(), nullptr, 10);
      return Data(correlation, ObjectsSince(objects, since) + "<Revision>" +
                                   std::to_string(objects.revision) + "</Revision>");
    }
  }
  // An edit is one change, answered with what it changed.
  if (path == "/sharing/Collections/Edit/") {
    Objects& objects = objects_[{user, "Collections"}];
    // Must be read before the edit raises it. If the list stood at 6, the edit becomes 7 and the
    // reply holds just what is newer than 6.
    const uint64_t before = objects.revision;
    ApplyEditLocked(objects, RequestObjects(xml));
    return Data(correlation, ObjectsSince(objects, before) + "<Revision>" +
                                 std::to_string(objects.revision) + "</Revision>");
  }
  if (path == "/sharing/Messages/Send/") return AnswerSend(correlation, user, xml);
  // A poll carries only the current revision of each type, no objects; a client compares them with
  // its own to see which lists to fetch.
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

// Searches every user, since the map is keyed by name and not by id.
bool AccountServer::IsUser(uint64_t id) const {
  for (const auto& [name, user] : users_) {
    if (user.id == id) return true;
  }
  return false;
}

// Delivers each message in the request as an entry in the Messages list of the sender and of every
// recipient who is a user. The reply carries no data of its own; clients find the message through
// a poll or List. Runs with the mutex held.
AccountServer::Response AccountServer::AnswerSend(const std::string& correlation, uint64_t sender,
                                                  const std::string& xml) {
  const size_t objects_open = xml.find("<DsObjects>");
  const size_t objects_close = xml.rfind("</DsObjects>");
  // Without a proper DsObjects pair the text is empty, the loop does not run, and the reply is
  // still a success.
  std::string rest = objects_open == std::string::npos || objects_close == std::string::npos ||
                             objects_close < objects_open
                         ? std::string()
                         : xml.substr(objects_open, objects_close - objects_open);
  for (size_t open = rest.find("<Message>"); open != std::string::npos;
       open = rest.find("<Message>")) {
    const size_t close = rest.find("</Message>", open);
    if (close == std::string::npos) break;
    // The 9 is the length of the opening message tag; the 10 below is that of the closing one.
    // Erasing up to there lets each round search from the start again.
    std::string fields = rest.substr(open + 9, close - open - 9);
    rest.erase(0, close + 10);
    // The nested attachment records have fields of their own.
    for (size_t at = fields.find("<Attachment>"); at != std::string::npos;
         at = fields.find("<Attachment>")) {
      // Left in, an attachment's fields could be taken for the message's own, as Element searches
      // at any depth. The 13 is the length of the closing tag; without one, the rest of the text
      // is dropped.
      const size_t end = fields.find("</Attachment>", at);
      fields.erase(at, end == std::string::npos ? std::string::npos : end + 13 - at);
    }
    SentMessage sent;
    sent.sender = sender;
    sent.id = nextObjectId_++;
    sent.body = Element(fields, "Body");
    sent.thread = std::strtoull(Element(fields, "ThreadId").c_str(), nullptr, 10);
    // A thread id of 0, or none, starts a new thread.
    if (sent.thread == 0) sent.thread = nextThreadId_++;
    // A set, so someone named both by id and by address is counted once.
    std::set<uint64_t> recipients;
    for (const std::string& id : Elements(fields, "RecipientId")) {
      recipients.insert(std::strtoull(id.c_str(), nullptr, 10));
    }
    for (const std::string& route : Elements(fields, "Route")) {
      // Only mail routes are resolved, with 6 being the length of the prefix. An address that
      // belongs to no user is dropped without an error.
      if (route.rfind("Email:", 0) != 0) continue;
      auto user = users_.find(LoopbackHttpServer::Lower(route.substr(6)));
      if (user != users_.end()) recipients.insert(user->second.id);
    }
    sent.recipients.assign(recipients.begin(), recipients.end());
    // A stepped clock instead of real time, so timestamps rise with each message in sending order.
    clock_ += 1000;
    std::string ids;
    for (uint64_t id : recipients) ids += "<RecipientId>" + std::to_string(id) + "</RecipientId>";
    for (const std::string& id : Elements(fields, "AttachmentId")) {
      ids += "<AttachmentId>" + Escape(id) + "</AttachmentId>";
    }
    // The sender gets a copy as well. If alice writes to bob, hers is marked Read and his Unread;
    // if she also names herself, she has one copy, marked Unread. Recipient ids that belong to no
    // user stay in the message but get no copy.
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
    // Comes last because the move empties the message that the entries above are built from.
    sent_.push_back(std::move(sent));
  }
  return Data(correlation, "");
}

// The ampersand entity is decoded last, so that the escaped text "&amp;lt;" comes out as "&lt;"
// and not as "<". Searching from one past each replacement keeps a decoded ampersand from being
// decoded again with what follows it.
std::string AccountServer::Unescape(std::string text) {
  static const std::pair<const char*, const char*> kEntities[] = {{"&lt;", "<"},    {"&gt;", ">"},
                                                                  {"&quot;", "\""}, {"&#039;", "'"},
                                                                  {"&apos;", "'"},  {"&amp;", "&"}};
  for (const auto& [entity, plain] : kEntities) {
    for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
      text.replace(at, std::string(entity).size(), plain);
    }
  }
  return text;
}

// Quotes are left alone, because the results are only placed between tags and never in an
// attribute.
std::string AccountServer::Escape(const std::string& text) {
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

bool AccountServer::EqualInConstantTime(const std::string& a, const std::string& b) {
  // The comparison below reads the same number of bytes from both buffers, so the lengths must
  // match first.
  if (a.size() != b.size()) return false;
  return CryptoPP::VerifyBufsEqual(reinterpret_cast<const CryptoPP::byte*>(a.data()),
                                   reinterpret_cast<const CryptoPP::byte*>(b.data()), a.size());
}

// Gives two lower-case digits for each byte, so 16 bytes make 32 characters.
std::string AccountServer::RandomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  random_->GenerateBlock(reinterpret_cast<CryptoPP::byte*>(raw.data()), raw.size());
  std::string out;
  CryptoPP::StringSource source(raw, true,
                                new CryptoPP::HexEncoder(new CryptoPP::StringSink(out), false));
  return out;
}

// Crypto++ reports damaged data by throwing; that becomes an empty optional, which Serve records
// as an empty document.
std::optional<std::string> AccountServer::Gunzip(const std::string& data) {
  try {
    std::string out;
    CryptoPP::StringSource source(data, true, new CryptoPP::Gunzip(new CryptoPP::StringSink(out)));
    return out;
  } catch (const CryptoPP::Exception&) {
    return std::nullopt;
  }
}

// The inner text goes in as XML, so callers escape plain text themselves.
AccountServer::Response AccountServer::Reply(const std::string& correlation,
                                             const std::string& inner) {
  return Response::Text(200, "<?xml version=\"1.0\"?>\n<Reply><CorrelationId>" + correlation +
                                 "</CorrelationId>" + inner + "</Reply>");
}

// Records the code for errors() as well as building the reply, so it needs the mutex held.
AccountServer::Response AccountServer::Error(const std::string& correlation, int code,
                                             const std::string& text) {
  errors_.push_back(code);
  return Reply(correlation, "<Errors><ErrorCode>" + std::to_string(code) +
                                "</ErrorCode><ErrorString>" + Escape(text) +
                                "</ErrorString></Errors>");
}

AccountServer::Response AccountServer::Data(const std::string& correlation,
                                            const std::string& inner) {
  return Reply(correlation, "<Data>" + inner + "</Data>");
}

// Returns the session named in the Session header if the Signature header is the HMAC of the XML
// under that session's secret, and null otherwise. The pointer leads into sessions_, so it is good
// only while the mutex is held and that session is not erased.
const AccountServer::Session* AccountServer::CheckSignature(
    const LoopbackHttpServer::Request& request, const std::string& xml) {
  const std::optional<std::string> key = request.Header("Session");
  const std::optional<std::string> signature = request.Header("Signature");
  if (!key || !signature) return nullptr;
  auto it = sessions_.find(*key);
  if (it == sessions_.end()) return nullptr;
  if (!EqualInConstantTime(HmacHex(it->second.secret, xml), *signature)) return nullptr;
  return &it->second;
}

std::string AccountServer::Schema() const {
  return serverSchema_ ? "<ServerSchema>" + std::to_string(serverSchema_) + "</ServerSchema>"
                       : std::string();
}

// The secret is kept twice: with the session, and as the user's latest. The second copy outlives a
// logout, so a merge can still check an anonymous user's signature after that session has ended.
// The session's copy must be made before the move.
std::string AccountServer::NewSession(uint64_t user_id, std::string secret) {
  const std::string key = RandomHex(16);
  sessions_[key] = {user_id, secret};
  lastSecret_[user_id] = std::move(secret);
  return key;
}

// Create, Challenge and Authenticate come before the signature check because the client has no
// session yet; every path after it needs one. Runs with the mutex held.
AccountServer::Response AccountServer::Answer(const LoopbackHttpServer::Request& request,
                                              const std::string& xml, const std::string& path) {
  const std::string correlation = Element(xml, "CorrelationId");
  if (path == "/login/Auth/Create/") {
    const std::string name = "anon-" + RandomHex(6) + "@anonymous";
    const std::string password = RandomHex(12);
    // The generated name is all lower case, so it is found by the lowered lookup in Authenticate.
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
    // The proof is the hash of the lowered name, the password's hash and the challenge, joined by
    // colons, so the password itself is not sent. Changing any part here breaks every login of the
    // engine.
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
    // A copy, because the erase below frees the session that the pointer leads to. The renewed
    // session has a new key but keeps its secret, and the old key is refused from here on.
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
    // The leading zero makes a missing id read as 0, where an empty string would make the
    // conversion throw.
    const uint64_t anon_id = std::stoull("0" + Element(xml, "AnonUserId"));
    auto anon = lastSecret_.find(anon_id);
    const std::optional<std::string> anon_signature = request.Header("AnonSignature");
    // A merge needs two proofs over the same XML: the session's signature, checked above, and one
    // made with the anonymous user's latest secret. The UserId must also be the session's own. The
    // merge is only noted for merges(); no objects move.
    if (std::to_string(session->userId) != Element(xml, "UserId") || anon == lastSecret_.end() ||
        !anon_signature || !EqualInConstantTime(HmacHex(anon->second, xml), *anon_signature)) {
      return Error(correlation, 5, "Merge not accepted");
    }
    merges_.emplace_back(session->userId, anon_id);
    return Data(correlation, "");
  }
  return AnswerObjects(correlation, session->userId, path, xml);
}

// Handles one request with the mutex held throughout, except while a slow or gated reply waits.
// The request is recorded first, so tests also see those that end in a fault.
AccountServer::Response AccountServer::Serve(const LoopbackHttpServer::Request& request) {
  std::unique_lock<std::mutex> lock(mutex_);
  Recorded recorded{request.target, request.headers, request.body, request.body};
  // Without the header the body is taken as plain XML.
  if (request.Header("Content-Encoding") == std::optional<std::string>("gzip")) {
    recorded.xml = Gunzip(request.body).value_or(std::string());
  }
  recorded_.push_back(recorded);
  const std::string& xml = recorded.xml;
  std::string type_method = request.target;
  // Makes the key for faults and gates: "/sharing/Contacts/List/" becomes "Contacts/List".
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
  // A scripted fault goes before a gate, so a faulted request is not held here.
  if (!fault && gates_.count(type_method) != 0) {
    // The answer is made before the wait and shows the state at arrival. A change made while the
    // reply is held is missing from it, which lets a test deliver a stale reply.
    Response response = Answer(request, xml, request.target);
    const uint64_t ticket = nextTicket_++;
    gated_.push_back(ticket);
    ++held_;
    // The limit keeps a gate that a test forgets to open from holding the handler for good.
    releasedCv_.wait_for(lock, std::chrono::seconds(60),
                         [this, ticket] { return opened_.count(ticket) != 0; });
    opened_.erase(ticket);
    // The position is looked up again, as other requests may have come and gone during the wait.
    gated_.erase(std::find(gated_.begin(), gated_.end(), ticket));
    --held_;
    // Wakes ReleaseGated and Release, which wait for this request to leave.
    releasedCv_.notify_all();
    return response;
  }
  if (!fault || *fault == Fault::kSlow) {
    Response response = Answer(request, xml, request.target);
    if (fault) {
      // Clears an earlier Release, which would otherwise end this wait at once.
      released_ = false;
      ++held_;
      releasedCv_.wait_for(lock, slowDelay_, [this] { return released_; });
      --held_;
      releasedCv_.notify_all();
    }
    return response;
  }
  // The faults below skip Answer, so the request changes no users, sessions or objects.
  switch (*fault) {
    case Fault::kError5:
      return Error(correlation, 5, "Session not accepted");
    case Fault::kError6:
      return Error(correlation, 6, "Try again later");
    case Fault::kError7WithData:
      // Noted by hand, since this reply is not built by Error: it carries an error and data
      // together.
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
      // The document breaks off inside an element, so it cannot parse.
      return Response::Text(200, "<?xml version=\"1.0\"?>\n<Reply><Data><Challenge>c");
    case Fault::kHttp500:
      return Response::Text(500, "Internal error");
    case Fault::kDropped: {
      // Closes the connection without sending a byte, which the client sees as a failed transfer
      // and not as an HTTP status.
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

}  // namespace tesselo
