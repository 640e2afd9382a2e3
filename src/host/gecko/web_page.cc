#include "host/gecko/web_page.h"

#include <algorithm>

#include "core/feeds/content_feed.h"
#include "core/feeds/javascript_page_handler.h"
#include "core/foundation/string_utils.h"
#include "host/gecko/plugin.h"

namespace tesselo {

namespace {

// Main thread only. The registry lives for the process: pages may be
// destroyed during static destruction.
std::map<int, WebPage*>& Registry() {
  static auto* pages = new std::map<int, WebPage*>;
  return *pages;
}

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
    : url_(url), window_(std::move(window)), delegate_(delegate) {
  if (delegate_) delegate_->OnLaunchableChanged(this);
  Registry()[page_id()] = this;
  pageHandler_ = JavaScriptPageHandler::Create(url_);
  pageHandlerRef_ = pageHandler_;
  if (pageHandler_) pageHandler_->Attach(page_id());
}

WebPage::~WebPage() {
  std::shared_ptr<JavaScriptPageHandler> handler = pageHandlerRef_.lock();
  DetachPageHandler();
  Registry().erase(page_id());
  // No longer found by id: requests waiting for this page's script end here.
  if (handler) handler->OnPageDestroyed();
}

WebPage* WebPage::FindById(int page_id) {
  auto& pages = Registry();
  auto it = pages.find(page_id);
  return it == pages.end() ? nullptr : it->second;
}

WebPage* WebPage::FindByUrl(const string16& url) {
  for (const auto& entry : Registry()) {
    if (entry.second->url_ == url) return entry.second;
  }
  return nullptr;
}

void WebPage::SetLaunchable(bool launchable, bool notify_always) {
  const bool changed = launchable_ != launchable;
  launchable_ = launchable;
  if ((changed || notify_always) && delegate_) delegate_->OnLaunchableChanged(this);
}

void WebPage::AddFeed(const std::shared_ptr<ContentFeed>& feed) {
  if (!feed || std::find(feeds_.begin(), feeds_.end(), feed) != feeds_.end()) return;
  feeds_.push_back(feed);
}

std::shared_ptr<ContentFeed> WebPage::FindFeed(const string16& url) const {
  for (const auto& feed : feeds_) {
    if (EqualsIgnoreCase(feed->GetUrl(), url)) return feed;
  }
  return nullptr;
}

WebPageHandler::Context* WebPage::GetHandlerContext(const WebPageHandler* handler) const {
  auto it = contexts_.find(handler);
  return it == contexts_.end() ? nullptr : it->second.get();
}

void WebPage::SetHandlerContext(const WebPageHandler* handler,
                                std::unique_ptr<WebPageHandler::Context> context) {
  contexts_[handler] = std::move(context);
}

void WebPage::OnPageLoaded() {
  if (auto handler = pageHandlerRef_.lock()) handler->OnPageReady(this);
}

void WebPage::OnPageClosed() {
  Plugin::Instance()->HideLaunchButton(this);
  if (auto handler = pageHandlerRef_.lock()) handler->OnPageUnloaded(this);
  feeds_.clear();
}

void WebPage::OnPageEvent() {
  if (auto handler = pageHandlerRef_.lock()) handler->NotifyPage(this);
}

bool WebPage::GetPageLaunchInfo(string16* feed_url, int* code) {
  auto handler = pageHandlerRef_.lock();
  return handler && handler->GetFeedSpec(this, feed_url, code);
}

bool WebPage::GetImageLaunchInfo(const std::shared_ptr<DomNode>& element, string16* feed_url,
                                 int* code, string16* guid) {
  auto handler = pageHandlerRef_.lock();
  return handler && handler->GetElementItem(this, element, feed_url, code, guid);
}

bool WebPage::GetLaunchRect(const std::shared_ptr<DomNode>& element, TSRect* rect) {
  auto handler = pageHandlerRef_.lock();
  return handler && handler->GetIconRect(this, element, rect);
}

std::shared_ptr<JavaScriptPageHandler> WebPage::DetachPageHandler() {
  // The handler finds its page by id only; it needs no word of this.
  return std::move(pageHandler_);
}

void WebPage::RegisterObject(const string16& name, const VariantPtr& value) {
  InstallBuiltins();
  if (!value || !scriptObjects_.emplace(name, value).second) return;
  // Taken out first: a callback may queue another wait for the same name.
  auto range = waiting_.equal_range(name);
  std::vector<ObjectCallback> callbacks;
  for (auto it = range.first; it != range.second; ++it) callbacks.push_back(std::move(it->second));
  waiting_.erase(range.first, range.second);
  for (const auto& callback : callbacks) callback(value);
}

void WebPage::WhenObjectAvailable(const string16& name, const ObjectCallback& callback) {
  auto it = scriptObjects_.find(name);
  if (it != scriptObjects_.end()) {
    VariantPtr value = it->second;
    callback(value);
    return;
  }
  waiting_.emplace(name, callback);
}

VariantPtr WebPage::GetObject(const string16& name) {
  InstallBuiltins();
  auto it = scriptObjects_.find(name);
  if (it != scriptObjects_.end()) return it->second;
  auto builtin = builtins_.find(name);
  return builtin == builtins_.end() ? nullptr : WrapObject(builtin->second, this);
}

ObjectWrapperPtr WebPage::GetBuiltin(const string16& name) {
  InstallBuiltins();
  auto it = builtins_.find(name);
  return it == builtins_.end() ? nullptr : it->second;
}

void WebPage::SetBuiltin(const string16& name, const ObjectWrapperPtr& object) {
  builtins_.emplace(name, object);
}

void WebPage::InstallBuiltins() {
  if (builtinsInstalled_) return;
  builtinsInstalled_ = true;
  ObjectWrapperPtr holder = ObjectWrapper::Create();
  holder->AddMethod(u"set", [this](const VariantPtr& args) {
    SetHeldValue(args ? args->GetElement(0) : nullptr);
    return VariantPtr();
  });
  holder->AddMethod(u"get", [this](const VariantPtr&) { return GetHeldValue(); });
  SetBuiltin(u"objectHolder", holder);
  // Script never gets a stub of the holder itself; it is named by 0.
  stubs_.emplace_back(holder, Variant::CreateInt(0));
}

VariantPtr WebPage::FindStub(const ObjectWrapper* object) const {
  for (const auto& entry : stubs_) {
    if (entry.first.lock().get() == object) return entry.second;
  }
  return nullptr;
}

VariantPtr WebPage::WrapObject(const ObjectWrapperPtr& object) { return WrapObject(object, this); }

VariantPtr WebPage::WrapObject(const ObjectWrapperPtr& object, WebPage* page) {
  if (!page || !object) return nullptr;
  if (VariantPtr stub = page->FindStub(object.get())) return stub;
  VariantPtr builder = page->GetObject(u"stubBuilder");
  VariantPtr build = builder ? builder->GetProperty(u"buildStub2") : nullptr;
  if (!build) return nullptr;
  VariantPtr stub = build->Call(builder,
                                Variant::CreateArray({NameArray(KeysOf(object->methods())),
                                                      NameArray(KeysOf(object->callbacks()))}),
                                page);
  if (!stub) return nullptr;
  // The builder may have run script that made the same stub meanwhile.
  if (!page->FindStub(object.get())) page->stubs_.emplace_back(object, stub);
  std::erase_if(page->stubs_, [](const auto& entry) { return entry.first.expired(); });
  return stub;
}

ObjectWrapperPtr WebPage::FindWrapperForStub(const VariantPtr& stub) const {
  for (const auto& entry : stubs_) {
    if (VariantEquals(entry.second, stub)) return entry.first.lock();
  }
  return nullptr;
}

void WebPage::AddEventListener(const VariantPtr& target, const string16& event_name,
                               const ObjectWrapperPtr& listener, const string16& method_name,
                               WebPage* page) {
  VariantPtr add = target ? target->GetProperty(u"addEventListener") : nullptr;
  if (!add) return;
  VariantPtr stub = WrapObject(listener, page);
  if (!stub) return;
  add->Call(
      target,
      Variant::CreateArray({Variant::CreateString(event_name), stub->GetProperty(method_name)}),
      page);
}

}  // namespace tesselo
