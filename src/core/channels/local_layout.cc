// Requests and their workers: each BuildLayoutAsync or OpenFeedAsync makes one
// detached worker, which takes the mutex for its whole run (so requests run
// one at a time, in no promised order) and ends after posting its result.
// Requests are never cancelled.
//
// Invariants:
// - Every worker holds a share of its LocalLayout from before it starts and
//   moves it into the task it posts, so the LocalLayout (and its generators)
//   outlive the worker and are released on the main thread.
// - Feeds are made only on the main thread, inside the posted task, and only
//   while a listener is set; the task releases its reference there.
// - The listener is read only on the main thread.
#include "core/channels/local_layout.h"

#include <string>
#include <utility>

#include "core/channels/layout_generators.h"
#include "core/feeds/content_feed.h"
#include "core/feeds/content_feed_factory.h"
#include "core/foundation/detached_thread.h"
#include "core/foundation/preferences.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"

namespace tesselo {

const char16 kLocalLayoutScheme[] = u"local:";
const char16 kLastLocalLayoutUriKey[] = u"LastLocalLayoutURI";

namespace {

// The array's size, not its text: clang reads no non-constexpr array in a
// constant expression.
constexpr size_t kSchemeLength = sizeof(kLocalLayoutScheme) / sizeof(kLocalLayoutScheme[0]) - 1;

LayoutOffset Offset(float width, float height) {
  LayoutOffset offset;
  offset.width = width;
  offset.height = height;
  return offset;
}

bool BeginsWith(const string16& text, const string16& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// A local layout without places, for a process without a platform's.
class EmptyLocalLayout : public LocalLayout {
 protected:
  void Generate() override {}
};

class EmptyLocalLayoutFactory : public LocalLayoutFactory {
 public:
  std::shared_ptr<LocalLayout> Make() override { return std::make_shared<EmptyLocalLayout>(); }
};

}  // namespace

LocalLayoutFactory* LocalLayoutFactory::Fallback() {
  static EmptyLocalLayoutFactory* const factory = new EmptyLocalLayoutFactory;
  return factory;
}

std::shared_ptr<LocalLayout> LocalLayout::Create() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::shared_ptr<LocalLayout> local = LocalLayoutFactory::Get()->Make();
  if (local) local->Start();
  return local;
}

LocalLayout::~LocalLayout() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  generatorsByName_.clear();
  generators_.clear();
}

void LocalLayout::Start() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Generate();
}

void LocalLayout::AddGenerator(std::unique_ptr<LayoutGenerator> generator) {
  if (!generator) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  generatorsByName_.emplace(generator->GetName(), generator.get());
  if (generators_.empty()) {
    std::lock_guard<std::mutex> uri_lock(defaultUriMutex_);
    firstLayoutUri_ = generator->GetLayoutUri();
  }
  generators_.push_back(std::move(generator));
}

string16 LocalLayout::GetDefaultUri() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  string16 uri;
  if (Preferences::Instance()->Get(kLastLocalLayoutUriKey, &uri) && !uri.empty()) return uri;
  std::lock_guard<std::mutex> lock(defaultUriMutex_);
  return firstLayoutUri_;
}

void LocalLayout::AddSeparator(LayoutSubheader& section) {
  section.id = u"subheader:separator";
  section.stretch.set_value(true);
  section.offset = Offset(-16, 5);
  LayoutButton rule;
  rule.id = u"subheader:separator";
  rule.location = u"sb";
  rule.filledRect.rect.x = 0;
  rule.filledRect.rect.y = 0;
  rule.filledRect.rect.width = 2;
  rule.filledRect.rect.height = 1;
  rule.filledRect.color.baseColor = TSColor{0.5f, 0.5f, 0.5f, 1.0f};
  AddButtonToGroups(rule, section.buttons);
}

Layout LocalLayout::BuildLayout(const LayoutBase::Params& params) {
  const string16 path =
      params.uri.size() > kSchemeLength ? params.uri.substr(kSchemeLength) : string16();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  LayoutSubheader separator;
  LayoutSubheader items;
  LayoutList list;
  bool matched = false;
  for (const std::unique_ptr<LayoutGenerator>& generator : generators_) {
    const string16 name = generator->GetName();
    list.subheaders.push_back(generator->BuildLayout());
    if (matched || !BeginsWith(path, name)) continue;
    matched = true;
    AddSeparator(separator);
    generator->BuildItems(path.substr(name.size()), items);
  }
  if (matched && !items.IsEmpty()) {
    items.offset = Offset(-16, 5);
    list.subheaders.push_back(std::move(separator));
    list.subheaders.push_back(std::move(items));
    list.currentSubheader = list.subheaders.size() - 1;
  }
  Layout layout;
  layout.params = params;
  layout.list = std::move(list);
  return layout;
}

LocalFeedSource LocalLayout::ChooseFeed(const string16& path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const std::unique_ptr<LayoutGenerator>& generator : generators_) {
    const string16 name = generator->GetName();
    if (!BeginsWith(path, name)) continue;
    LocalFeedSource source = generator->GetFeedSource(path.substr(name.size()));
    if (!source.empty()) return source;
  }
  return LocalFeedSource();
}

void LocalLayout::BuildLayoutAsync(const LayoutBase::Params& params) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::shared_ptr<LocalLayout> self = weak_from_this().lock();
  if (!self) return;
  // The share is moved, never copied, into the delivery: the worker's task is
  // destroyed on the worker and must hold nothing by then.
  StartDetachedThread([self = std::move(self), params]() mutable {
    Layout layout = self->BuildLayout(params);
    ThreadQueue::Main()->Post([self = std::move(self), layout = std::move(layout)] {
      if (self->listener_) self->listener_->OnLocalLayoutReady(self.get(), layout);
    });
  });
}

void LocalLayout::OpenFeedAsync(const string16& path, const LayoutBase::Params& params) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::shared_ptr<LocalLayout> self = weak_from_this().lock();
  if (!self) return;
  LayoutBase::Params request = params;
  request.uri = EnsurePrefix(path, kLocalLayoutScheme);
  // The generators read the path after the scheme, also when the caller
  // passed it with one.
  string16 local_path = request.uri.substr(kSchemeLength);
  if (listener_) listener_->OnLocalLayoutRequested(this, request);
  StartDetachedThread([self = std::move(self), local_path, request]() mutable {
    LocalFeedSource source = self->ChooseFeed(local_path);
    ThreadQueue::Main()->Post(
        [self = std::move(self), source = std::move(source), request = std::move(request)] {
          if (!self->listener_) return;
          std::shared_ptr<ContentFeed> feed;
          if (!source.empty()) feed = CreateContentFeed(source.source, source.url);
          self->listener_->OnLocalLayoutFeed(self.get(), feed, request);
        });
  });
}

}  // namespace tesselo
