#include "core/feeds/javascript_property_group.h"

#include <utility>

#include "core/feeds/javascript_page_handler.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/trusted_url.h"

// A wrapper is in one of three states:
//   detached  - no handler URL and no handler object: it stores nothing for
//               script and passes no invocation on (those finish at once);
//   searching - a handler URL without its handler object: work that needs the
//               handler waits in pendingCallbacks_, and one page load is asked
//               for; changes of mode 1 are neither queued nor start a search;
//   attached  - a handler object: changes go to script listeners at once,
//               invocations to the delegate.
// Searching moves to attached when the page handler answers; when the search
// ends without a handler, waiting work is dropped (invocations finish with no
// result) and later work is not queued. Whatever the
// state, letting go of the group (SetPropertyGroup) or destroying the wrapper
// finishes every waiting invocation with no result; so does the end of the
// page that holds a delegate's "done".

namespace tesselo {

namespace {

PropertyGroupHandlerLookup& TheHandlerLookup() {
  static auto* lookup = new PropertyGroupHandlerLookup;
  return *lookup;
}

size_t ArgumentCount(const VariantPtr& args) {
  return args && args->GetType() == Variant::kTypeArray ? args->GetLength() : 0;
}

VariantPtr Argument(const VariantPtr& args, size_t index) {
  return index < ArgumentCount(args) ? args->GetElement(index) : nullptr;
}

// The text of one value as a method result: empty for an empty value.
string16 ResultText(const VariantPtr& value) { return value ? value->GetString() : string16(); }

}  // namespace

// One invocation in flight. Finishing is idempotent; dropping the last
// reference to an unfinished one finishes it with no result.
struct JavaScriptPropertyGroupWrapper::PendingInvocation {
  explicit PendingInvocation(MethodInvocation* invocation) : invocation(invocation) {}
  PendingInvocation(const PendingInvocation&) = delete;
  PendingInvocation& operator=(const PendingInvocation&) = delete;
  ~PendingInvocation() { Finish(nullptr); }

  void Finish(MethodResult* result) {
    MethodInvocation* taken = invocation;
    invocation = nullptr;
    if (taken) taken->Finish(result);
  }

  MethodInvocation* invocation;
};

JavaScriptPropertyGroup::JavaScriptPropertyGroup(const VariantPtr& handler_object, int page_id,
                                                 const JavaScriptPropertyGroupWrapperPtr& parent)
    : wrapper_(
          JavaScriptPropertyGroupWrapper::CreateForHandler(handler_object, page_id, parent, this)) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

JavaScriptPropertyGroup::JavaScriptPropertyGroup(const string16& handler_url,
                                                 const JavaScriptPropertyGroupWrapperPtr& parent)
    : wrapper_(JavaScriptPropertyGroupWrapper::CreateForUrl(handler_url, parent, this)) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

JavaScriptPropertyGroup::~JavaScriptPropertyGroup() { wrapper_->SetPropertyGroup(nullptr); }

void JavaScriptPropertyGroup::InvokeMethod(MethodInvocation* invocation) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  wrapper_->InvokeMethod(invocation);
}

JavaScriptPropertyGroupWrapper::~JavaScriptPropertyGroupWrapper() { DropPendingWork(); }

JavaScriptPropertyGroupWrapperPtr JavaScriptPropertyGroupWrapper::CreateForHandler(
    const VariantPtr& handler_object, int page_id, const JavaScriptPropertyGroupWrapperPtr& parent,
    PropertyGroup* group) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  JavaScriptPropertyGroupWrapperPtr wrapper(new JavaScriptPropertyGroupWrapper);
  wrapper->SetPropertyGroup(group);
  wrapper->handlerObject_ = handler_object;
  wrapper->parent_ = parent;
  wrapper->pageId_ = page_id;
  wrapper->AttachToHandler();
  return wrapper;
}

JavaScriptPropertyGroupWrapperPtr JavaScriptPropertyGroupWrapper::CreateForUrl(
    const string16& handler_url, const JavaScriptPropertyGroupWrapperPtr& parent,
    PropertyGroup* group) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  JavaScriptPropertyGroupWrapperPtr wrapper(new JavaScriptPropertyGroupWrapper);
  wrapper->SetPropertyGroup(group);
  wrapper->handlerUrl_ = handler_url;
  wrapper->parent_ = parent;
  return wrapper;
}

PropertyGroupHandlerLookup JavaScriptPropertyGroupWrapper::SetHandlerLookup(
    PropertyGroupHandlerLookup lookup) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::swap(TheHandlerLookup(), lookup);
  return lookup;
}

void JavaScriptPropertyGroupWrapper::SetPropertyGroup(PropertyGroup* group) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (group_) group_->propertyChanged_.disconnect(this);
  DropPendingWork();
  group_ = group;
  if (group_) {
    group_->propertyChanged_.connect(this, &JavaScriptPropertyGroupWrapper::OnPropertyChanged);
  }
}

void JavaScriptPropertyGroupWrapper::DropPendingWork() {
  // Finishing may run outside code: work on copies.
  std::vector<Pending> pending;
  pending.swap(pendingCallbacks_);
  for (Pending& entry : pending) {
    if (entry.invocation) entry.invocation->Finish(nullptr);
  }
  std::vector<std::weak_ptr<PendingInvocation>> waiting;
  waiting.swap(waitingForDone_);
  for (const auto& weak : waiting) {
    if (auto invocation = weak.lock()) invocation->Finish(nullptr);
  }
}

ScriptPage* JavaScriptPropertyGroupWrapper::Page() const { return ScriptPage::FindById(pageId_); }

ObjectWrapperPtr JavaScriptPropertyGroupWrapper::GetScriptFace() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (scriptFace_) return scriptFace_;
  scriptFace_ = ObjectWrapper::Create();
  // The face refers to the wrapper without keeping it alive.
  std::weak_ptr<JavaScriptPropertyGroupWrapper> weak = weak_from_this();
  using Handler = VariantPtr (JavaScriptPropertyGroupWrapper::*)(const VariantPtr&);
  const std::pair<const char16*, Handler> methods[] = {
      {u"setProperty", &JavaScriptPropertyGroupWrapper::ScriptSetProperty},
      {u"getProperty", &JavaScriptPropertyGroupWrapper::ScriptGetProperty},
      {u"removeProperty", &JavaScriptPropertyGroupWrapper::ScriptRemoveProperty},
      {u"addEventListener", &JavaScriptPropertyGroupWrapper::ScriptAddEventListener},
      {u"removeEventListener", &JavaScriptPropertyGroupWrapper::ScriptRemoveEventListener},
      {u"setCallMethodDelegate", &JavaScriptPropertyGroupWrapper::ScriptSetCallMethodDelegate},
      {u"getParentPropertyGroup", &JavaScriptPropertyGroupWrapper::ScriptGetParentPropertyGroup},
  };
  for (const auto& [name, handler] : methods) {
    scriptFace_->AddMethod(name, [weak, handler = handler](const VariantPtr& args) {
      JavaScriptPropertyGroupWrapperPtr self = weak.lock();
      return self ? ((*self).*handler)(args) : VariantPtr();
    });
  }
  return scriptFace_;
}

PropertyGroup::ChangeMode JavaScriptPropertyGroupWrapper::ScriptMode(const VariantPtr& args,
                                                                     size_t index) const {
  if (ArgumentCount(args) <= index) return PropertyGroup::kChangeInternal;
  // Mode 0 acts for the user (favourites on the account, for one): only the
  // vendor's own pages may ask for a mode.
  ScriptPage* page = Page();
  if (!page || !IsTrustedUrl(page->GetUrl(), false)) return PropertyGroup::kChangeInternal;
  VariantPtr mode = Argument(args, index);
  const int32_t value = mode ? mode->GetInt32() : PropertyGroup::kChangeInternal;
  if (value < PropertyGroup::kChangeExternal || value > PropertyGroup::kChangeInternal) {
    return PropertyGroup::kChangeInternal;
  }
  return static_cast<PropertyGroup::ChangeMode>(value);
}

VariantPtr JavaScriptPropertyGroupWrapper::ScriptSetProperty(const VariantPtr& args) {
  if (ArgumentCount(args) < 2 || !group_) return nullptr;
  string16 key, value;
  if (!GetVariantString(Argument(args, 0), &key) || !GetVariantString(Argument(args, 1), &value)) {
    return nullptr;
  }
  group_->Set(key, value, ScriptMode(args, 2));
  return nullptr;
}

VariantPtr JavaScriptPropertyGroupWrapper::ScriptGetProperty(const VariantPtr& args) {
  if (ArgumentCount(args) != 1 || !group_) return nullptr;
  string16 key, value;
  if (!GetVariantString(Argument(args, 0), &key) || !group_->Get(key, &value)) return nullptr;
  return Variant::CreateString(value);
}

VariantPtr JavaScriptPropertyGroupWrapper::ScriptRemoveProperty(const VariantPtr& args) {
  if (ArgumentCount(args) < 1 || !group_) return nullptr;
  string16 key;
  if (!GetVariantString(Argument(args, 0), &key)) return nullptr;
  group_->Remove(key, ScriptMode(args, 1));
  return nullptr;
}

VariantPtr JavaScriptPropertyGroupWrapper::ScriptAddEventListener(const VariantPtr& args) {
  if (ArgumentCount(args) != 1) return nullptr;
  VariantPtr listener = Argument(args, 0);
  if (listener) listeners_.push_back(listener);
  return nullptr;
}

VariantPtr JavaScriptPropertyGroupWrapper::ScriptRemoveEventListener(const VariantPtr& args) {
  if (ArgumentCount(args) != 1) return nullptr;
  VariantPtr listener = Argument(args, 0);
  if (!listener) return nullptr;
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
    if (VariantEquals(*it, listener)) {
      listeners_.erase(it);
      break;
    }
  }
  return nullptr;
}

VariantPtr JavaScriptPropertyGroupWrapper::ScriptSetCallMethodDelegate(const VariantPtr& args) {
  if (ArgumentCount(args) != 1) return nullptr;
  callMethodDelegate_ = Argument(args, 0);
  return nullptr;
}

VariantPtr JavaScriptPropertyGroupWrapper::ScriptGetParentPropertyGroup(const VariantPtr&) {
  ScriptPage* page = Page();
  if (!parent_ || !page) return nullptr;
  return page->WrapObject(parent_->GetScriptFace());
}

void JavaScriptPropertyGroupWrapper::AttachToHandler() {
  if (!handlerObject_) return;
  VariantPtr set_group = handlerObject_->GetProperty(u"setPropertyGroup");
  ScriptPage* page = Page();
  if (!set_group || !page) return;
  set_group->Call(handlerObject_, Variant::CreateArray({page->WrapObject(GetScriptFace())}), page);
}

bool JavaScriptPropertyGroupWrapper::EnsureHandler() {
  if (handlerObject_) return true;
  const PropertyGroupHandlerLookup& lookup = TheHandlerLookup();
  VariantPtr handler;
  int page_id = 0;
  std::shared_ptr<JavaScriptPageHandler> page_handler;
  if (lookup.find && lookup.find(handlerUrl_, &handler, &page_id, &page_handler) && handler) {
    handlerObject_ = handler;
    pageId_ = page_id;
    pageHandler_ = page_handler;
    AttachToHandler();
    return true;
  }
  if (!requestIssued_ && lookup.request) {
    requestIssued_ = true;
    // The page load keeps the wrapper until it answers.
    JavaScriptPropertyGroupWrapperPtr self = shared_from_this();
    lookup.request(handlerUrl_, [self](const VariantPtr& handler, int page_id,
                                       const std::shared_ptr<JavaScriptPageHandler>& page_handler) {
      self->OnPageHandlerReady(handler, page_id, page_handler);
    });
  }
  return false;
}

void JavaScriptPropertyGroupWrapper::OnPageHandlerReady(
    const VariantPtr& handler, int page_id,
    const std::shared_ptr<JavaScriptPageHandler>& page_handler) {
  if (handlerObject_) return;
  if (!handler) {
    handlerMissing_ = true;
    DropPendingWork();
    return;
  }
  handlerObject_ = handler;
  pageId_ = page_id;
  pageHandler_ = page_handler;
  AttachToHandler();
  std::vector<Pending> pending;
  pending.swap(pendingCallbacks_);
  for (Pending& entry : pending) entry.task();
}

void JavaScriptPropertyGroupWrapper::OnPropertyChanged(PropertyGroup* group, const string16& key,
                                                       const string16* value,
                                                       PropertyGroup::ChangeMode mode) {
  ForwardPropertyChange(group, key, value ? *value : string16(), value == nullptr, mode);
}

void JavaScriptPropertyGroupWrapper::ForwardPropertyChange(PropertyGroup* group,
                                                           const string16& key,
                                                           const string16& value, bool removed,
                                                           PropertyGroup::ChangeMode mode) {
  if (handlerUrl_.empty() && !handlerObject_) return;
  if (mode == PropertyGroup::kChangeInitialize && !handlerObject_) return;
  if (!EnsureHandler()) {
    if (handlerMissing_) return;
    // The task runs only from OnPageHandlerReady, on a live wrapper.
    pendingCallbacks_.push_back({[this, group, key, value, removed, mode] {
                                   ForwardPropertyChange(group, key, value, removed, mode);
                                 },
                                 nullptr});
    return;
  }
  if (group != group_ || listeners_.empty()) return;
  ScriptPage* page = Page();
  if (!page) return;
  VariantPtr args = Variant::CreateArray(
      {page->WrapObject(GetScriptFace()), Variant::CreateString(key),
       removed ? nullptr : Variant::CreateString(value), Variant::CreateInt(mode)});
  // A listener may add or remove listeners.
  const std::vector<VariantPtr> listeners = listeners_;
  for (const VariantPtr& listener : listeners) listener->Call(nullptr, args, page);
}

void JavaScriptPropertyGroupWrapper::InvokeMethod(MethodInvocation* invocation) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!invocation) return;
  auto pending = std::make_shared<PendingInvocation>(invocation);
  // Without any handler to ask, the invocation finishes with no result.
  if (handlerUrl_.empty() && !handlerObject_) return;
  Invoke(pending);
}

void JavaScriptPropertyGroupWrapper::Invoke(const std::shared_ptr<PendingInvocation>& pending) {
  if (!pending->invocation) return;
  if (!EnsureHandler()) {
    // Finished with no result when dropped.
    if (handlerUrl_.empty() || handlerMissing_) return;
    pendingCallbacks_.push_back({[this, pending] { Invoke(pending); }, pending});
    return;
  }
  const string16& name = pending->invocation->name;
  VariantPtr function = callMethodDelegate_ ? callMethodDelegate_->GetProperty(name) : nullptr;
  ScriptPage* page = Page();
  if (!function || !page) {
    pending->Finish(nullptr);
    return;
  }
  VariantList arguments;
  for (const string16& argument : pending->invocation->arguments) {
    arguments.push_back(Variant::CreateString(argument));
  }
  // The completion object lives in the page until "done" runs or the page
  // goes; either way it finishes the invocation once.
  ObjectWrapperPtr completion = ObjectWrapper::Create();
  completion->AddMethod(u"done", [pending](const VariantPtr& args) {
    if (!pending->invocation) return VariantPtr();
    VariantPtr value = ArgumentCount(args) == 1 ? Argument(args, 0) : nullptr;
    if (!value) {
      pending->Finish(nullptr);
      return VariantPtr();
    }
    MethodResult result;
    if (value->GetType() == Variant::kTypeArray) {
      for (size_t i = 0; i < value->GetLength(); ++i) {
        result.values.push_back(ResultText(value->GetElement(i)));
      }
    } else if (value->GetType() == Variant::kTypeObject) {
      for (const string16& property : value->GetPropertyNames()) {
        result.namedValues[property] = ResultText(value->GetProperty(property));
      }
    } else {
      result.values.push_back(value->GetString());
    }
    pending->Finish(&result);
    return VariantPtr();
  });
  VariantPtr stub = page->WrapObject(completion);
  arguments.push_back(stub ? stub->GetProperty(u"done") : nullptr);
  std::erase_if(waitingForDone_, [](const auto& weak) { return weak.expired(); });
  waitingForDone_.push_back(pending);
  function->Call(callMethodDelegate_, Variant::CreateArray(arguments), page);
}

}  // namespace tesselo
