#include "core/foundation/xslt_loader.h"

#include <algorithm>
#include <string>

#include "core/foundation/build_version.h"
#include "core/foundation/locale.h"
#include "core/foundation/replace_all.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/utf.h"
#include "core/foundation/worker_pool.h"

// Loader states: created (in the registry, fetch posted) -> fetching ->
// parsed (document stored, maybe waiting for included loaders) -> loaded
// (listeners told) -> compiled on first GetTransform.
// Invariants:
// - a loader is never freed (the registry keeps it, and a test that empties
//   the registry only sets it aside), so raw pointers between loaders, and
//   the `this` of the tasks a loader posts to the main queue and its pool,
//   stay valid;
// - lock order: registry mutex, then a loader's mutex; an including loader's
//   mutex before an included loader's;
// - include edges are recorded under the registry mutex when discovered, and
//   an edge that would close a cycle is refused, failing the including sheet,
//   so every loader reaches loaded.

namespace tesselo {

namespace {

constexpr char16 kXslNamespace[] = u"http://www.w3.org/1999/XSL/Transform";

struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<XsltLoader>> loaders;
  std::vector<std::shared_ptr<XsltLoader>> forgotten;  // by tests; still never freed
};

Registry& GetRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// Any case: the platform's requests read "FILE:" and "File:" URLs from disk.
bool IsFileUrl(const string16& url) { return StartsWithIgnoreCase(url, u"file:"); }

}  // namespace

string16 XsltLoader::ExpandUrl(const string16& url) {
  string16 expanded = ResolveUrl(string16(), url);
  if (expanded.find(u"$(") == string16::npos) return expanded;  // nothing to fill in
  string16 locale = IsFileUrl(expanded) ? string16(u"default") : DetectLocale();
  ReplaceAll(&expanded, u"$(sys.locale)", locale);
  ReplaceAll(&expanded, u"$(sys.client-version)", Utf8ToUtf16(std::to_string(kBuildVersionNumber)));
  return expanded;
}

namespace {

// Registry mutex held: true when `from` reaches `to` through include edges.
bool Reaches(XsltLoader* from, XsltLoader* to,
             const std::vector<XsltLoader*>& (*edges)(XsltLoader*)) {
  std::vector<XsltLoader*> stack{from};
  std::vector<XsltLoader*> seen;
  while (!stack.empty()) {
    XsltLoader* loader = stack.back();
    stack.pop_back();
    if (loader == to) return true;
    if (std::find(seen.begin(), seen.end(), loader) != seen.end()) continue;
    seen.push_back(loader);
    for (XsltLoader* next : edges(loader)) stack.push_back(next);
  }
  return false;
}

}  // namespace

std::shared_ptr<XsltLoader> XsltLoader::Get(const string16& url, XsltLoader* including) {
  return GetExpanded(ExpandUrl(url), including);
}

std::shared_ptr<XsltLoader> XsltLoader::GetExpanded(const string16& expanded,
                                                    XsltLoader* including) {
  std::shared_ptr<XsltLoader> loader;
  bool created = false;
  {
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    for (const auto& existing : registry.loaders) {
      if (existing->url_ == expanded) {
        loader = existing;
        break;
      }
    }
    if (!loader) {
      loader = std::make_shared<XsltLoader>(expanded);
      registry.loaders.push_back(loader);
      created = true;
    }
    if (including) {
      auto edges = [](XsltLoader* l) -> const std::vector<XsltLoader*>& {
        return l->includeTargets_;
      };
      if (Reaches(loader.get(), including, edges)) return nullptr;  // an include cycle
      including->includeTargets_.push_back(loader.get());
      std::lock_guard<std::mutex> loader_lock(loader->mutex_);
      if (!loader->loaded_) loader->dependants_.push_back(including);
    }
  }
  if (created) {
    XsltLoader* raw = loader.get();
    ThreadQueue::Main()->Post([raw] { raw->Start(); });
  }
  return loader;
}

void XsltLoader::ForgetAllForTesting() {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  for (auto& loader : registry.loaders) registry.forgotten.push_back(std::move(loader));
  registry.loaders.clear();
}

XsltLoader::XsltLoader(const string16& expanded_url) : url_(expanded_url) {}

XsltLoader::~XsltLoader() = default;

void XsltLoader::Start() {
  fetch_ = StartDocumentFetch(url_,
                              [this](FetchResponse response) { OnFetchDone(std::move(response)); });
  if (!fetch_) GetXsltWorkerPool()->Post([this] { ParseDom(); });
}

void XsltLoader::OnFetchDone(FetchResponse response) {
  if (response.hasStatus && response.status < 400) body_ = std::move(response.body);
  fetch_.reset();
  GetXsltWorkerPool()->Post([this] { ParseDom(); });
}

void XsltLoader::ParseDom() {
  DomDocumentPtr document;
  if (!body_.empty()) document = DomDocument::ParseXml(body_.data(), body_.size(), url_, 0);
  body_.clear();
  body_.shrink_to_fit();
  std::vector<Include> includes;
  if (DomNodePtr root = document ? document->GetDocumentElement() : nullptr) {
    for (DomNodePtr child = root->GetFirstChildElement(); child;
         child = child->GetNextSiblingElement()) {
      if (child->GetNamespaceUri() != kXslNamespace) continue;
      string16 name = child->GetLocalName();
      if (name == u"import") {
        document.reset();  // imports are not supported
        break;
      }
      if (name != u"include") continue;
      string16 href = ResolveUrl(url_, child->GetAttribute(u"href"));
      // A remote style sheet may not pull in local files.
      if (href.empty() || (IsFileUrl(href) && !IsFileUrl(url_))) {
        document.reset();
        break;
      }
      std::shared_ptr<XsltLoader> included = Get(href, this);
      if (!included) {
        document.reset();  // the include would close a cycle
        break;
      }
      includes.emplace_back(included, child);
    }
  }
  if (!document) includes.clear();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    document_ = document;
    includes_ = std::move(includes);
    parsed_ = true;
  }
  document.reset();
  CompileXslt();
}

void XsltLoader::CompileXslt() {
  std::vector<XsltListener*> listeners;
  std::vector<XsltLoader*> dependants;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (loaded_ || !parsed_) return;
    if (document_) {
      bool failed = false;
      for (const Include& include : includes_) {
        std::lock_guard<std::mutex> included_lock(include.first->mutex_);
        if (!include.first->loaded_) return;  // run again when it finishes
        if (!include.first->document_) failed = true;
      }
      if (failed) {
        document_.reset();
      } else {
        MergeIncludes();
      }
    }
    includes_.clear();
    loaded_ = true;
    listeners.swap(listeners_);
    dependants.swap(dependants_);
  }
  for (XsltLoader* dependant : dependants) dependant->CompileXslt();
  for (XsltListener* listener : listeners) listener->OnXsltLoaded(this);
}

void XsltLoader::MergeIncludes() {
  DomNodePtr root = document_->GetDocumentElement();
  for (const Include& include : includes_) {
    XsltLoader* included = include.first.get();
    std::lock_guard<std::mutex> lock(included->mutex_);
    DomNodePtr included_root = included->document_->GetDocumentElement();
    if (included_root) {
      DomNodeList children;
      included_root->GetChildNodes(&children);
      for (const DomNodePtr& child : children) {
        DomNodePtr copy = child->CloneNode(true);
        root->ImportNamespaces(included_root);
        root->InsertBefore(copy, include.second);
      }
    }
    root->RemoveChild(include.second);
  }
}

void XsltLoader::AddListener(XsltListener* listener) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!loaded_) {
      listeners_.push_back(listener);
      return;
    }
  }
  listener->OnXsltLoaded(this);
}

XslTransform* XsltLoader::GetTransform() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!compiled_ && loaded_) {
    if (document_) transform_ = XslTransform::Create(document_);
    compiled_ = true;
  }
  return transform_.get();
}

bool XsltLoader::IsLoaded() {
  std::lock_guard<std::mutex> lock(mutex_);
  return loaded_;
}

DomDocumentPtr XsltLoader::GetDocument() {
  std::lock_guard<std::mutex> lock(mutex_);
  return loaded_ ? document_ : nullptr;
}

}  // namespace tesselo
