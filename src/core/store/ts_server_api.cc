/*
 * Turns calls into XML payloads, sends them as requests and routes each finished reply to its
 * owner. A request's listener hands it to OnRequestFinished, which drops it if its session has
 * ended, moves List replies to the store worker and dispatches the others on the main thread.
 * DispatchReply then sorts out failures, Auth replies, poll results and objects. What a List or
 * edit reply changes goes back through PostToMain, tagged with the request's session, so a reply
 * that outlives its login changes nothing. The login managers, poll loop and object managers keep
 * the state; this class holds none.
 */
#include "core/store/ts_server_api.h"

#include <optional>

#include "common/proto/FargroveInterface.pb.h"
#include "core/feeds/content_feed.h"
#include "core/foundation/decimal_text.h"
#include "core/foundation/localized_strings.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/worker_pool.h"
#include "core/foundation/xml_writer.h"
#include "core/store/account_notices.h"
#include "core/store/collection.h"
#include "core/store/ds_object_db.h"
#include "core/store/ds_object_manager.h"
#include "core/store/ds_object_registry.h"
#include "core/store/login_manager.h"
#include "core/store/message.h"
#include "core/store/poll_manager.h"

namespace tesselo {

namespace {

// These words are both sent in the request and compared when its reply is sorted, so changing one
// alters what the server sees as well as the dispatch.
constexpr char16 kAuth[] = u"Auth";
constexpr char16 kList[] = u"List";
constexpr char16 kPoll[] = u"Poll";

// A reply's DsObjects beyond this many elements is cut: the rest is skipped.
constexpr size_t kMaxReplyObjects = 100000;

// Decides whether a reply is searched for DsObjects. "Object", the type polls are sent under, is
// not among them. Poll and OnPollReply spell out the same three names, so a new type has to be
// added in all three places.
bool IsObjectType(const string16& type) {
  return type == u"Contacts" || type == u"Messages" || type == u"Collections";
}

// The first child element of that name, or null (also for a null parent).
DomNodePtr Child(const DomNodePtr& parent, const char16* name) {
  return parent ? FindChildElementByName(parent, name) : nullptr;
}

}  // namespace

void TSServerApi::TSServerListener::OnHttpRequestStateChanged(HttpRequest* request) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Earlier states are passed over; the listener stays alive until the request is done.
  if (request->GetState() != HttpRequest::kStateDone) return;
  TSServerApi::Instance()->OnRequestFinished(request_, false);
  // Last, since it drops the listener's hold on the request. OnRequestFinished took its own shared
  // pointer, which is what keeps a List request alive on its way to the worker.
  delete this;
}

// The failure is posted, not delivered here, so a caller still inside Send does not see its
// callback run before Send returns. PostFailure copies what it needs from the request before the
// listener goes.
void TSServerApi::TSServerListener::Abandon() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  TSServerApi::Instance()->PostFailure(*request_, NoReplyError(request_->type()));
  delete this;
}

TSServerApi* TSServerApi::Instance() {
  // Allocated and not destroyed, so tasks that run late in the process can still reach it.
  static TSServerApi* const instance = new TSServerApi();
  return instance;
}

std::shared_ptr<TSServerRequest> TSServerApi::NewRequest(const string16& type,
                                                         const string16& method) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Request and listener point at each other: the listener shares ownership, the request keeps a
  // plain pointer. That hold lets SendRequest drop its own pointer at once. It ends only when the
  // request is done or abandoned, so a request made here has to be sent.
  auto request = std::make_shared<TSServerRequest>(type, method);
  // Tagged when made, not when answered: this is what later tells a reply of the current login
  // from one of an earlier login.
  request->set_session(LoginManager::Instance()->session());
  request->SetListener(new TSServerListener(request));
  return request;
}

void TSServerApi::SendRequest(const string16& type, const string16& method,
                              const string16& payload) {
  NewRequest(type, method)->Send(payload);
}

void TSServerApi::CreateAccount() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SendRequest(kAuth, u"Create", string16());
}

void TSServerApi::Challenge() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SendRequest(kAuth, u"Challenge", string16());
}

void TSServerApi::Authenticate(const string16& username, const string16& challenge,
                               const string16& response) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  XmlWriter writer(true, 2);
  writer.WriteElement("Username", username);
  writer.WriteElement("Challenge", challenge);
  writer.WriteElement("Response", response);
  SendRequest(kAuth, u"Authenticate", writer.GetText());
}

void TSServerApi::Reauthenticate() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SendRequest(kAuth, u"Reauthenticate", string16());
}

void TSServerApi::Logout() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  SendRequest(kAuth, u"Logout", string16());
}

void TSServerApi::Merge(uint64_t user_id, uint64_t anon_user_id) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  XmlWriter writer(true, 2);
  writer.WriteUInt64Element("UserId", user_id);
  writer.WriteUInt64Element("AnonUserId", anon_user_id);
  SendRequest(kAuth, u"Merge", writer.GetText());
}

// The revision, start and end go out as given, with no range check. MemOnly is written only when
// true; its absence stands for false.
void TSServerApi::List(const string16& type, uint64_t revision, bool mem_only, int start, int end) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  XmlWriter writer(true, 2);
  writer.OpenTag("DsObjects");
  writer.WriteUInt64Element("Revision", revision);
  if (mem_only) writer.WriteElement("MemOnly", u"true");
  writer.WriteIntElement("Start", start);
  writer.WriteIntElement("End", end);
  writer.CloseTag();
  SendRequest(type, kList, writer.GetText());
}

void TSServerApi::Poll(const std::map<string16, RevisionStore>& revisions) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A type without a known revision is sent as 0. With only Contacts known at 42, the payload
  // carries 42, 0 and 0.
  auto revision = [&revisions](const char16* type) {
    auto found = revisions.find(type);
    return found == revisions.end() ? uint64_t{0} : found->second.revision_;
  };
  XmlWriter writer(true, 2);
  writer.WriteUInt64Element("ContactsRevision", revision(u"Contacts"));
  writer.WriteUInt64Element("MessagesRevision", revision(u"Messages"));
  writer.WriteUInt64Element("CollectionsRevision", revision(u"Collections"));
  SendRequest(u"Object", kPoll, writer.GetText());
}

namespace {

// The DsObjects payload of an Edit or Send: each object's XML one level in.
template <class T, class Deref>
string16 ObjectsPayload(const std::vector<T>& objects, Deref deref) {
  // The deref argument lets one template serve both a vector of shared pointers (collection edits)
  // and a vector of values (messages).
  XmlWriter writer(true, 2);
  writer.OpenTag("DsObjects");
  for (const T& object : objects) writer.WriteText(SerializableToXml(deref(object), 3));
  writer.CloseTag();
  return writer.GetText();
}

}  // namespace

void TSServerApi::EditCollections(const std::vector<std::shared_ptr<Collection>>& edits,
                                  EditAnswered answered) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Returns before a request exists, so the callback is not called for an empty list.
  if (edits.empty()) return;
  std::shared_ptr<TSServerRequest> request = NewRequest(u"Collections", u"Edit");
  // Set before Send, because Send can fail on the spot and PostFailure copies the callback at that
  // moment.
  request->SetAnswered(std::move(answered));
  request->Send(ObjectsPayload(edits, [](const auto& edit) -> const Collection& { return *edit; }));
}

std::vector<MessageSend> TSServerApi::SelectMessages(const std::vector<MessageSend>& messages,
                                                     bool with_id) {
  std::vector<MessageSend> selected;
  for (const MessageSend& message : messages) {
    // An id of 0 means the server has not numbered the message yet. For ids 0, 7, 0, with_id false
    // copies the first and third, with_id true only the second; the order is kept.
    if ((message.id() != 0) == with_id) selected.push_back(message);
  }
  return selected;
}

bool TSServerApi::SendMessages(const std::vector<MessageSend>& messages) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const std::vector<MessageSend> unsent = SelectMessages(messages, false);
  // False means there was nothing to send. True says only that a request was made; a failure to
  // send or a refusal by the server arrives later through OnRequestFailed.
  if (unsent.empty()) return false;
  SendRequest(u"Messages", u"Send",
              ObjectsPayload(unsent, [](const MessageSend& message) -> const MessageSend& {
                return message;
              }));
  return true;
}

void TSServerApi::OnRequestFinished(std::shared_ptr<TSServerRequest> request, bool on_worker) {
  // A reply for a session that has since logged out (or another login) is
  // not read at all.
  if (on_worker || !request->session().IsCurrent()) return;
  const bool logged_in = LoginManager::Instance()->IsLoggedIn(true);
  if (request->method() == kList) {
    // Whole object lists are parsed off the main thread; the login state is
    // taken here, where it belongs.
    // The request holds the platform request, which is let go on the main
    // thread: the worker's reference is handed back there.
    GetStoreWorkerPool()->Post([request = MainThreadRef<TSServerRequest>(request), logged_in] {
      TSServerApi::Instance()->DispatchReply(request.shared(), logged_in);
    });
    return;
  }
  DispatchReply(request, logged_in);
}

// Runs on the store worker for List replies and on the main thread for the rest. OnAuthReply and
// OnPollReply are called directly and assert the main thread, which holds only because their
// methods are not List.
void TSServerApi::DispatchReply(const std::shared_ptr<TSServerRequest>& request, bool logged_in) {
  const DomNodePtr data = request->GetData();
  // CheckErrors has already posted the failure. Past this line data is not null, since a reply
  // without Data counts as failed.
  if (CheckErrors(request)) return;
  if (request->type() == kAuth) {
    OnAuthReply(request, data);
    return;
  }
  // Replies after a logout are dropped.
  if (!logged_in) return;
  std::vector<DsObjectPtr> objects;
  // True even for an empty DsObjects element, so the managers are then still called, with no
  // objects.
  const bool has_objects = IsObjectType(request->type()) && ReadObjects(data, &objects);
  if (request->type() == u"Object" && request->method() == kPoll) OnPollReply(data);
  // A Revision that is no number (or 0) counts as absent: taking it would
  // send the type's known revision back to 0.
  std::optional<RevisionStore> revision;
  if (DomNodePtr revision_node = Child(data, u"Revision")) {
    if (const uint64_t number = StringToUInt64(GetNodeText(revision_node))) {
      revision = RevisionStore(request->type(), number);
    }
  }
  const bool list = request->method() == kList;
  // Replies such as those to Edit and Send bring the next poll forward. A Poll reply must not, or
  // each answer would ask for the next without waiting for the interval.
  const bool poll_now = !list && request->method() != kPoll;
  // An Edit or Send gets past this line whatever its reply holds, because poll_now is true; its
  // callback depends on that.
  if (!has_objects && !revision && !list && !poll_now) return;
  // Everything the main thread owns is applied there, in one task, and only
  // while the session that asked is still the current one.
  PostToMain(request->session(),
             [type = request->type(), objects = std::move(objects), has_objects, revision, list,
              poll_now, answered = request->answered()]() mutable {
               // The order matters. For an Edit reply with Revision 12, the objects are applied,
               // the callback hears true, 12 becomes the known revision, and only then does the
               // poll tick run. The objects are moved out of the task, so it can run only once.
               if (has_objects) ApplyObjectsToManagers(std::move(objects), true, true);
               if (answered) answered(true);
               PollManager* poll = PollManager::Instance();
               if (revision) {
                 poll->SetRevision(*revision);
               } else if (list) {
                 // Without a Revision the mark would hold the type's lists back until
                 // a reset; the revision stays as it was.
                 poll->ClearPending(type);
               }
               // Last, so that the tick works with the revision just taken.
               if (poll_now) poll->OnTimer();
             });
}

bool TSServerApi::ReadObjects(const DomNodePtr& data, std::vector<DsObjectPtr>* out) {
  DomNodePtr objects = Child(data, u"DsObjects");
  // A missing element gives false, an empty one true with nothing added.
  if (!objects) return false;
  const DsObjectRegistry* registry = DsObjectRegistry::Instance();
  DomNodeList children;
  objects->GetChildNodes(&children);
  for (const DomNodePtr& node : children) {
    // Counts the objects kept, so text and unknown elements do not use up the bound.
    if (out->size() >= kMaxReplyObjects) break;
    // Node type 1 is an element in the DOM; this skips the white space between objects.
    if (node->GetNodeType() != 1) continue;
    // Chosen by element name from the registered types, so the types must be registered before
    // object replies are read; the login replies see to that.
    DsObjectPtr object = registry->Create(node->GetNodeName());
    if (!object) continue;
    SerializableFromXml(*object, node);
    out->push_back(std::move(object));
  }
  return true;
}

void TSServerApi::OnPollReply(const DomNodePtr& data) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::vector<RevisionStore> revisions;
  for (const char16* type : {u"Contacts", u"Messages", u"Collections"}) {
    // Builds the names that Poll sends, such as "ContactsRevision". A type missing from the reply
    // is left out of the list instead of being passed as 0.
    if (DomNodePtr node = Child(data, (string16(type) + u"Revision").c_str())) {
      revisions.emplace_back(type, StringToUInt64(GetNodeText(node)));
    }
  }
  DomNodePtr interval = Child(data, u"Interval");
  // An Interval of "90" passes 90; a missing one, "abc" or "-5" passes 0, which leaves the choice
  // to the poll loop.
  PollManager::Instance()->OnPollReply(revisions,
                                       interval ? ParsePollSeconds(GetNodeText(interval)) : 0);
}

TSServerError TSServerApi::NoReplyError(const string16& type) {
  TSServerError error;
  error.code = 1000;
  error.message = Localize("notification-panel.unable-to-connect");
  error.requestType = type;
  return error;
}

// Starts from the no-reply error when Data is missing and lets a server code replace it. With
// ErrorCode 5, Data is null because ReadReply skips it beside Errors, so the code is first 1000,
// then 5. An Errors element with a missing, zero or unreadable code stays at 1000.
bool TSServerApi::CheckErrors(const std::shared_ptr<TSServerRequest>& request) {
  TSServerError error;
  if (!request->GetData()) error = NoReplyError(request->type());
  if (const DomNodePtr& errors = request->GetErrors()) {
    int code = 0;
    if (DomNodePtr code_node = Child(errors, u"ErrorCode")) {
      ParseIntOrZero(&code, GetNodeText(code_node));
    }
    if (code != 0) {
      auto text = [&errors](const char16* name) {
        DomNodePtr node = Child(errors, name);
        // A missing text child leaves its field empty; the code alone makes the error count.
        return node ? GetNodeText(node) : string16();
      };
      error.code = code;
      error.message = text(u"ErrorString");
      error.requestType = request->type();
      error.url = text(u"ErrorUrl");
      error.urlName = text(u"ErrorUrlName");
    }
  }
  if (error.code == 0) return false;
  PostFailure(*request, error);
  return true;
}

void TSServerApi::PostFailure(const TSServerRequest& request, const TSServerError& error) {
  // The task carries copies, so the request may be freed before it runs.
  PostToMain(request.session(), [type = request.type(), method = request.method(), error,
                                 answered = request.answered()] {
    // Told first, so that the star shown is put back even when the failure
    // ends the login.
    if (answered) answered(false);
    TSServerApi::Instance()->OnRequestFailed(type, method, error);
  });
}

void TSServerApi::OnRequestFailed(string16 type, string16 method, TSServerError error) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Holds for each Auth method, Logout and Merge included, and for code 5 on a request of any
  // type.
  if (type == kAuth || error.code == 5) LoginManager::Instance()->OnLoginFailed();
  // Without this a failed List would leave its type marked as under way and hold back further
  // lists.
  if (method == kList) PollManager::Instance()->ClearPending(type);
  if (AccountNotices* notices = AccountNotices::Get()) {
    notices->ShowMessage(error.message, "icon.servererr");
  }
}

void TSServerApi::OnAuthReply(const std::shared_ptr<TSServerRequest>& request,
                              const DomNodePtr& data) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const string16& method = request->method();
  // Logout and Merge have no branch below: their replies count as usable and need nothing more.
  bool usable = true;
  if (method == u"Create") {
    usable = OnCreateReply(data);
  } else if (method == u"Challenge") {
    usable = OnChallengeReply(data);
  } else if (method == u"Authenticate") {
    usable = OnAuthenticateReply(data);
  } else if (method == u"Reauthenticate") {
    usable = OnReauthenticateReply(data);
  }
  // Left waiting, the session would stay "Authorizing" with the password
  // kept: a reply it cannot use ends the login like a failed one.
  if (!usable) PostFailure(*request, NoReplyError(request->type()));
}

bool TSServerApi::OnCreateReply(const DomNodePtr& data) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  DomNodePtr username = Child(data, u"Username");
  DomNodePtr password = Child(data, u"Password");
  if (!username || !password) return false;
  // Copied into a local so that it can be wiped as soon as the login has been started.
  string16 password_text = password->GetTextContent();
  LoginManager::Instance()->LoginAnonymous(username->GetTextContent(), password_text);
  WipeText(password_text);
  return true;
}

bool TSServerApi::OnChallengeReply(const DomNodePtr& data) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  DomNodePtr challenge = Child(data, u"Challenge");
  if (!challenge) return false;
  LoginManager::Instance()->OnChallenge(challenge->GetTextContent());
  return true;
}

bool TSServerApi::OnAuthenticateReply(const DomNodePtr& data) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  DomNodePtr user_id = Child(data, u"UserId");
  DomNodePtr session = Child(data, u"Session");
  DomNodePtr secret = Child(data, u"Secret");
  if (!user_id || !session || !secret) return false;
  const uint64_t id = StringToUInt64(GetNodeText(user_id));
  LoginStore login;
  login.Set(id, GetNodeText(session), GetNodeText(secret),
            LoginManager::Instance()->login_anonymous());
  // Checked before anything is changed, so an unusable reply leaves schema, types and login
  // untouched. Id 0 also covers text that is no number.
  if (id == 0 || !LoginManager::IsUsableKey(login.sessionKey_) ||
      !LoginManager::IsUsableKey(login.secretKey_)) {
    return false;
  }
  if (DomNodePtr schema = Child(data, u"ServerSchema")) OnServerSchema(schema);
  // Types and worker pool come before the login is reported, because the login can set off object
  // requests whose replies need both.
  RegisterDsObjectTypes();
  GetStoreWorkerPool();
  LoginManager::Instance()->OnAuthenticated(login);
  return true;
}

bool TSServerApi::OnReauthenticateReply(const DomNodePtr& data) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  DomNodePtr session = Child(data, u"Session");
  if (!session) return false;
  string16 key = GetNodeText(session);
  const bool usable = LoginManager::IsUsableKey(key);
  // Only a session key is read here, no user id or secret. There is no early return for a bad key,
  // so the copy is wiped on both paths.
  if (usable) {
    if (DomNodePtr schema = Child(data, u"ServerSchema")) OnServerSchema(schema);
    RegisterDsObjectTypes();
    GetStoreWorkerPool();
    LoginManager::Instance()->OnReauthenticated(key);
  }
  WipeText(key);
  return usable;
}

// Both login replies call this before reporting the login, so the database is checked before that
// session's objects arrive.
void TSServerApi::OnServerSchema(const DomNodePtr& schema) {
  DsObjectManager::database()->CheckSchema(
      SchemaStore(u"Server", StringToUInt64(GetNodeText(schema))));
}

}  // namespace tesselo
