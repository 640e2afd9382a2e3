/*
 * Answers the calls page script makes on a context object and passes them on to the page, the
 * plugin, the login manager or the preferences. A context is tied to a page only through the
 * document given to SetDocument: the calls that need a page look it up from that document each
 * time, so they follow pages coming and going. SetLogin, GetPref and SetPref first test the
 * caller's URL. Launch and SetLogin then push an empty script context, and the caller must be read
 * before that push. The class information and the build hooks are shared by every context.
 */
#include "host/gecko/tesselo_context.h"

#include <new>
#include <utility>
#include <vector>

#include "core/foundation/build_version.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/object_wrapper.h"
#include "core/foundation/preferences.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/stored_property_group.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "core/store/login_manager.h"
#include "host/gecko/dom_document_firefox.h"
#include "host/gecko/plugin.h"
#include "host/gecko/tesselo_manager.h"
#include "host/gecko/web_page.h"
#include "host/gecko/xpc_script_value.h"

namespace tesselo {
namespace {

// Shared by every context, made on the first query.
class TesseloContextClassInfo final : public XpcObject<nsIClassInfo> {
 public:
  nsresult GetInterfaces(std::vector<nsID>* interfaces) override {
    *interfaces = {ITesseloContext::kIID};
    return NS_OK;
  }
  nsresult GetFlags(uint32_t* flags) override {
    *flags = nsIClassInfo::kDomObject;
    return NS_OK;
  }
  nsresult GetClassId(nsID*) override { return NS_ERROR_NOT_AVAILABLE; }

 private:
  ~TesseloContextClassInfo() override = default;
};

// Constant-initialized: a library's static initializer may set them.
TesseloContext::BuildHooks g_build_hooks;

// Made on the first query; released by ReleaseSharedClassInfo.
nsIClassInfo* g_shared_class_info = nullptr;

string16 ToText16(const std::u16string& text) { return string16(text.data(), text.size()); }
std::u16string FromText16(const string16& text) { return std::u16string(text.data(), text.size()); }

}  // namespace

// The byte at the cut decides: if it continues a character, the cut moves back to that character's
// first byte. For the bytes 68 C3 A9 6C and a limit of 2, byte 2 is A9, a continuation, so the end
// moves to 1 and only 68 is kept. With a limit of 3, byte 3 is 6C and the cut stays. Reading
// utf8[end] is in range because the text is longer than the limit here.
std::string CutUtf8(const std::string& utf8, size_t max_bytes) {
  if (utf8.size() <= max_bytes) return utf8;
  size_t end = max_bytes;
  // Back over continuation bytes to the start of the cut character.
  while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
  return utf8.substr(0, end);
}

// The hook, when set, replaces the security manager entirely. Each failure on the way gives an
// empty URL, which IsTrustedCaller takes as not trusted.
string16 CallerUrl() {
  if (g_build_hooks.caller_url != nullptr) return g_build_hooks.caller_url();
  XpcPtr<nsIScriptSecurityManager> security =
      XpcGetService<nsIScriptSecurityManager>(kXpcScriptSecurityManagerContract);
  if (!security) return string16();
  XpcPtr<nsIPrincipal> principal;
  if (XpcFailed(security->GetSubjectPrincipal(principal.Receive()))) return string16();
  return PrincipalUrl(principal.get());
}

string16 PrincipalUrl(nsIPrincipal* principal) {
  if (principal == nullptr) return string16();
  XpcPtr<nsIURI> uri;
  if (XpcFailed(principal->GetURI(uri.Receive())) || !uri) return string16();
  std::string address;
  if (XpcFailed(uri->GetSpec(&address))) return string16();
  string16 url;
  if (!ConvertUtf8ToUtf16(address.data(), address.size(), &url)) return string16();
  return url;
}

// Call this before making an EmptyScriptContextScope: the subject principal depends on the script
// context on top of the stack, and the scope covers the caller's.
bool IsTrustedCaller() {
  const string16 url = CallerUrl();
  return !url.empty() && IsTrustedUrl(url, false);
}

EmptyScriptContextScope::EmptyScriptContextScope()
    : stack_(XpcGetService<nsIJSContextStack>(kXpcScriptContextStackContract)) {
  pushed_ = stack_ && XpcSucceeded(stack_->Push(nullptr));
}

// Pops only what the constructor pushed; an unmatched Pop would take away an entry belonging to
// other code.
EmptyScriptContextScope::~EmptyScriptContextScope() {
  if (pushed_) stack_->Pop(nullptr);
}

nsresult TesseloContext::Construct(nsISupports* outer, const nsID& iid, void** result) {
  if (result == nullptr) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  if (outer != nullptr) return NS_ERROR_NO_AGGREGATION;
  Plugin::Instance();
  auto* context = new (std::nothrow) TesseloContext();
  if (context == nullptr) return NS_ERROR_OUT_OF_MEMORY;
  // Holds the context through the hook and the query. A successful query adds the caller's own
  // reference, so the Release below leaves that one; after a failed query the Release drops the
  // last reference and frees the context.
  context->AddRef();
  if (g_build_hooks.bind != nullptr) g_build_hooks.bind(context);
  const nsresult answer = context->QueryInterface(iid, result);
  context->Release();
  return answer;
}

void TesseloContext::SetBuildHooks(const BuildHooks& hooks) { g_build_hooks = hooks; }

nsresult TesseloContext::QueryInterface(const nsID& iid, void** result) {
  if (result != nullptr && iid.Equals(nsIClassInfo::kIID)) {
    if (g_shared_class_info == nullptr) {
      g_shared_class_info = new TesseloContextClassInfo();
      // This reference is the global's and the next one the caller's, so the object outlives the
      // first caller's release.
      g_shared_class_info->AddRef();
    }
    g_shared_class_info->AddRef();
    *result = g_shared_class_info;
    return NS_OK;
  }
  return XpcObject<ITesseloContext>::QueryInterface(iid, result);
}

void TesseloContext::ReleaseSharedClassInfo() {
  // The global is cleared before the release, so a repeated call does nothing. Callers still
  // holding a reference keep the old object alive.
  if (nsIClassInfo* info = std::exchange(g_shared_class_info, nullptr)) info->Release();
}

nsresult TesseloContext::GetVersion(std::u16string* version) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  *version = FromText16(string16(kBuildVersionText));
  return NS_OK;
}

nsresult TesseloContext::GetDocument(nsIDOMDocument** document) {
  // The temporary pointer takes a reference and Forget hands it over, so the caller must release
  // the document it receives. Without a document the answer is null.
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  *document = XpcPtr<nsIDOMDocument>(document_.get()).Forget();
  return NS_OK;
}

nsresult TesseloContext::SetDocument(nsIDOMDocument* document) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  document_ = document;
  // Cleared first, so a null document, a missing window or a failed query leaves no context of the
  // previous document behind.
  scriptContext_ = nullptr;
  XpcPtr<nsIDOMWindow> window;
  if (document != nullptr && XpcSucceeded(document->GetDefaultView(window.Receive())) && window) {
    XpcScriptContext* context = nullptr;
    if (XpcSucceeded(window->GetScriptContext(&context))) scriptContext_ = context;
  }
  // The page gets a window only together with its script context; a window without one is dropped.
  if (!scriptContext_) window.reset();
  // The page's script values run in the context the page's script gave.
  if (DomDocumentFirefox* page_document =
          DomDocumentFirefox::OfPage(TesseloManager::FindPage(document))) {
    page_document->SetScriptContext(window.get(), scriptContext_);
  }
  return NS_OK;
}

// The caller's URL is the base the given address is resolved against. A non-empty result launches
// with that URL and the two further texts. An empty one falls back to the toolbar launch of the
// document's page, where those texts are not used; with no page either, nothing happens and the
// call still succeeds.
nsresult TesseloContext::Launch(const std::u16string& url, const std::u16string& k,
                                const std::u16string& v) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  WebPage* page = TesseloManager::FindPage(document_.get());
  const string16 caller = CallerUrl();
  EmptyScriptContextScope scope;
  if (!scope.ok()) return NS_ERROR_UNEXPECTED;
  const string16 resolved = ResolveUrl(caller, ToText16(url));
  Plugin* plugin = Plugin::Instance();
  if (!resolved.empty()) {
    plugin->LaunchWithUrl(resolved, ToText16(k), ToText16(v));
  } else if (page != nullptr) {
    plugin->LaunchFromToolbar(page);
  }
  return NS_OK;
}

nsresult TesseloContext::SetLogin(const std::u16string& user_id, const std::u16string& session_key,
                                  const std::u16string& secret_key) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // A caller that is not trusted gets the same success code, so its script sees no error and the
  // login stays as it was.
  if (!IsTrustedCaller()) return NS_OK;
  EmptyScriptContextScope scope;
  if (!scope.ok()) return NS_ERROR_UNEXPECTED;
  LoginManager::Instance()->SetLogin(ToText16(user_id), ToText16(session_key),
                                     ToText16(secret_key));
  return NS_OK;
}

nsresult TesseloContext::GetPref(const std::u16string& key, std::u16string* value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Emptied before the checks: an untrusted caller, an engine without preferences and an unknown
  // key all give empty text with success.
  value->clear();
  if (!IsTrustedCaller()) return NS_OK;
  // Defaults included, as the engine reads them.
  if (EngineGlobals::Instance()->preferences == nullptr) return NS_OK;
  string16 stored;
  if (!Preferences::Instance()->Get(ToText16(key), &stored)) return NS_OK;
  // The limit counts UTF-8 bytes, not characters. A value of 100 two-byte characters takes 200
  // bytes; byte 127 is the second half of a character, so the cut falls at 126 and 63 characters
  // remain.
  const std::string cut = CutUtf8(Utf16ToUtf8(stored), kContextPrefMaxBytes);
  *value = FromText16(Utf8ToUtf16(cut));
  return NS_OK;
}

nsresult TesseloContext::SetPref(const std::u16string& key, const std::u16string& value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!IsTrustedCaller()) return NS_OK;
  SetPreferenceUtf8(Utf16ToUtf8(ToText16(key)).c_str(), Utf16ToUtf8(ToText16(value)).c_str());
  return NS_OK;
}

// Each of these serves any page: the objects they reach check the page's
// trust themselves, as they do for calls from the page's own script.
nsresult TesseloContext::RegisterObject(const std::u16string& name, nsIVariant* value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  WebPage* page = TesseloManager::FindPage(document_.get());
  if (page != nullptr) page->RegisterObject(ToText16(name), VariantFromXpc(value));
  return NS_OK;
}

// The id is the page's stub, which the page maps back to the wrapped object. A missing page,
// object or method each ends in NS_ERROR_FAILURE with the result left null.
nsresult TesseloContext::Invoke(nsIVariant* id, const std::u16string& method, nsIVariant* arguments,
                                nsIVariant** result) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (result == nullptr) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  WebPage* page = TesseloManager::FindPage(document_.get());
  if (page == nullptr) return NS_ERROR_FAILURE;
  ObjectWrapperPtr object = page->FindWrapperForStub(VariantFromXpc(id));
  if (object == nullptr) return NS_ERROR_FAILURE;
  ObjectWrapper::Method call = object->GetMethod(ToText16(method));
  if (!call) return NS_ERROR_FAILURE;
  *result = XpcFromVariant(call(VariantFromXpc(arguments))).Forget();
  return NS_OK;
}

// More lenient than Invoke: only a missing page is an error. An unknown object or a name without a
// setter is passed over with success. What GetProperty returns is the function that takes the new
// value.
nsresult TesseloContext::SetProperty(nsIVariant* id, const std::u16string& name,
                                     nsIVariant* value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  WebPage* page = TesseloManager::FindPage(document_.get());
  if (page == nullptr) return NS_ERROR_FAILURE;
  ObjectWrapperPtr object = page->FindWrapperForStub(VariantFromXpc(id));
  if (object == nullptr) return NS_OK;
  ObjectWrapper::Callback set = object->GetProperty(ToText16(name));
  if (set) set(VariantFromXpc(value));
  return NS_OK;
}

nsresult TesseloContext::GetObject(const std::u16string& name, nsIVariant** value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (value == nullptr) return NS_ERROR_NULL_POINTER;
  // The page may be null here; the lookup still goes to the plugin, and its answer is returned
  // with success.
  WebPage* page = TesseloManager::FindPage(document_.get());
  *value = XpcFromVariant(Plugin::Instance()->GetPageObject(page, ToText16(name))).Forget();
  return NS_OK;
}

nsresult TesseloContext::GetEmptyText(std::u16string* text) {
  text->clear();
  return NS_OK;
}

}  // namespace tesselo
