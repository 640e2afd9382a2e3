/*
 * Keeps the meeting point of one page's script and the engine: named values that script
 * registered, engine objects offered as built-ins, and the stubs that represent engine objects to
 * script. A lookup by name tries the script values first and then a built-in, which is turned into
 * its stub on the way out. Stubs are made by the page's own "stubBuilder" object and remembered,
 * so that a stub coming back from script leads to its engine object again. The built-ins are
 * entered lazily, and the entry points that check for the main thread expect to run there.
 */
#include "host/gecko/web_page.h"

#include "core/foundation/thread_check.h"
#include "core/render/stats_log.h"
#include "core/service/fargrove_config.h"
#include "host/gecko/cookie_jar.h"
#include "host/gecko/plugin.h"

namespace tesselo {

namespace {

// Constant-initialized: a library's static initializer may set it.
WebPage::ScriptEvaluator g_script_evaluator = nullptr;

VariantPtr NameArray(const std::vector<string16>& names) {
  VariantList items;
  items.reserve(names.size());
  for (const string16& name : names) items.push_back(Variant::CreateString(name));
  return Variant::CreateArray(items);
}

template <typename Map>
std::vector<string16> KeysOf(const Map& map) {
  std::vector<string16> keys;
  keys.reserve(map.size());
  for (const auto& entry : map) keys.push_back(entry.first);
  return keys;  // std::map keeps them in ascending order
}

}  // namespace

WebPage::WebPage(const string16& url, Delegate* delegate, WindowHandle window)
    : BrowserPage(url), window_(std::move(window)), delegate_(delegate) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (delegate_) delegate_->OnLaunchableChanged(this);
  CreatePageHandler();
}

WebPage* WebPage::FindById(int page_id) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return dynamic_cast<WebPage*>(ScriptPage::FindById(page_id));
}

void WebPage::OnLaunchableChanged() {
  if (delegate_) delegate_->OnLaunchableChanged(this);
}

void WebPage::OnPageClosed() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Goes before the base class closes the page, so the plug-in still gets a page that has not been
  // closed.
  Plugin::Instance()->HideLaunchButton(this);
  BrowserPage::OnPageClosed();
}

void WebPage::RegisterObject(const string16& name, const VariantPtr& value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  InstallBuiltins();
  // A null value or a taken name stops here, before the waiting callbacks are touched, so a null
  // registration leaves them queued for a later one.
  if (!value || !scriptObjects_.emplace(name, value).second) return;
  // Taken out first: a callback may queue another wait for the same name.
  auto range = waiting_.equal_range(name);
  std::vector<ObjectCallback> callbacks;
  for (auto it = range.first; it != range.second; ++it) callbacks.push_back(std::move(it->second));
  waiting_.erase(range.first, range.second);
  for (const auto& callback : callbacks) callback(value);
}

void WebPage::WhenObjectAvailable(const string16& name, const ObjectCallback& callback) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Looks at script values alone. A name that only a built-in has stays queued until
  // RegisterObject enters a value under it.
  auto it = scriptObjects_.find(name);
  if (it != scriptObjects_.end()) {
    VariantPtr value = it->second;
    callback(value);
    return;
  }
  waiting_.emplace(name, callback);
}

VariantPtr WebPage::GetObject(const string16& name) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  InstallBuiltins();
  auto it = scriptObjects_.find(name);
  if (it != scriptObjects_.end()) return it->second;
  auto builtin = builtins_.find(name);
  return builtin == builtins_.end() ? nullptr : WrapObject(builtin->second, this);
}

ObjectWrapperPtr WebPage::GetBuiltin(const string16& name) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  InstallBuiltins();
  auto it = builtins_.find(name);
  return it == builtins_.end() ? nullptr : it->second;
}

void WebPage::SetBuiltin(const string16& name, const ObjectWrapperPtr& object) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (object) builtins_.emplace(name, object);
}

void WebPage::InstallBuiltins() {
  if (builtinsInstalled_) return;
  // Set before the makers run: if one of them asks the page for a built-in, the nested call
  // returns at once instead of entering everything twice.
  builtinsInstalled_ = true;
  ObjectWrapperPtr holder = ObjectWrapper::Create();
  holder->AddMethod(u"set", [this](const VariantPtr& args) {
    // A "set" without arguments stores null, which clears the held value.
    SetHeldValue(args ? args->GetElement(0) : nullptr);
    return VariantPtr();
  });
  holder->AddMethod(u"get", [this](const VariantPtr&) { return GetHeldValue(); });
  SetBuiltin(u"objectHolder", holder);
  // Script never gets a stub of the holder itself; it is named by 0.
  holderStub_ = Variant::CreateInt(0);
  // With this entry in place FindStub answers 0 for the holder, so WrapObject never sends it to
  // the stub builder.
  stubs_.emplace_back(holder, holderStub_);
  const string16& page_url = url();
  if (SharedStatsLog* log = SharedStatsLog::Get()) {
    SetBuiltin(u"stats", log->CreateScriptObject(page_url));
  }
  SetBuiltin(u"cookieJar", CookieJar::Instance()->GetScriptObject(page_url));
  SetBuiltin(u"experiments", FargroveConfig::Instance()->CreateExperimentsObject());
}

ObjectWrapperPtr WebPage::GetObjectHolder() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return GetBuiltin(u"objectHolder");
}

bool WebPage::EvaluatePageScript(const string16& text, const string16& source_name,
                                 int first_line) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!document()) return false;
  if (g_script_evaluator != nullptr) return g_script_evaluator(this, text);
  // The script names the holder by 0, as TesseloContext's invoke finds it.
  return scriptRunner_.Evaluate(text, source_name, first_line, url(),
                                FindWrapperForStub(Variant::CreateInt(0)));
}

void WebPage::SetScriptEvaluator(ScriptEvaluator evaluator) { g_script_evaluator = evaluator; }

VariantPtr WebPage::FindStub(const ObjectWrapper* object) const {
  for (const auto& entry : stubs_) {
    // An expired entry locks to null and WrapObject passes only non-null objects, so a new object
    // at a dead one's address cannot pick up the old stub.
    if (entry.first.lock().get() == object) return entry.second;
  }
  return nullptr;
}

VariantPtr WebPage::WrapObject(const ObjectWrapperPtr& object) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return WrapObject(object, this);
}

VariantPtr WebPage::WrapObject(const ObjectWrapperPtr& object, WebPage* page) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!page || !object) return nullptr;
  if (VariantPtr stub = page->FindStub(object.get())) return stub;
  VariantPtr builder = page->GetObject(u"stubBuilder");
  VariantPtr build = builder ? builder->GetProperty(u"buildStub2") : nullptr;
  if (!build) return nullptr;
  // The builder gets one array of two name lists, methods first and callbacks second. For an
  // object with methods "set" and "get" and no callbacks that is [["get", "set"], []].
  VariantPtr stub = build->Call(builder,
                                Variant::CreateArray({NameArray(KeysOf(object->methods())),
                                                      NameArray(KeysOf(object->callbacks()))}),
                                page);
  if (!stub) return nullptr;
  // The builder may have run script that made the same stub meanwhile.
  if (!page->FindStub(object.get())) page->stubs_.emplace_back(object, stub);
  // Entries hold their objects weakly, so dead ones are swept whenever a stub has been built;
  // otherwise the list would grow with every object ever wrapped.
  std::erase_if(page->stubs_, [](const auto& entry) { return entry.first.expired(); });
  return stub;
}

ObjectWrapperPtr WebPage::FindWrapperForStub(const VariantPtr& stub) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!stub) return nullptr;
  for (const auto& entry : stubs_) {
    const bool matches =
        entry.second == holderStub_ ? IsObjectHolderStub(stub) : entry.second == stub;
    if (matches) return entry.first.lock();
  }
  return nullptr;
}

}  // namespace tesselo
