// A browser page for the feeds tests: page script is the in-memory stand-in
// (stubs, object holder and script runner),
// objects registered by the test reach the page's waiters, and launchable
// changes are counted.
#ifndef VISTRAMA_TESTS_FEEDS_FAKE_BROWSER_PAGE_H_
#define VISTRAMA_TESTS_FEEDS_FAKE_BROWSER_PAGE_H_

#include <map>
#include <utility>
#include <vector>

#include "core/feeds/browser_page.h"
#include "core/foundation/in_memory_variant.h"

namespace tesselo {

class FakeBrowserPage : public BrowserPage {
 public:
  // With its page handler, like the host's pages.
  explicit FakeBrowserPage(const string16& url) : BrowserPage(url) { CreatePageHandler(); }

  VariantPtr WrapObject(const ObjectWrapperPtr& object) override { return stubs_.Wrap(object); }
  ObjectWrapperPtr GetObjectHolder() override {
    if (!holder_) holder_ = MakeInMemoryObjectHolder();
    return holder_;
  }
  bool EvaluatePageScript(const string16& text, const string16& source_name,
                          int first_line) override {
    return runner_.Evaluate(text, source_name, first_line, url(), holder_);
  }

  void WhenObjectAvailable(const string16& name, const ObjectCallback& callback) override {
    auto it = objects_.find(name);
    if (it == objects_.end()) {
      waiting_[name].push_back(callback);
    } else {
      callback(it->second);
    }
  }

  // As page script would: the first registration of a name counts.
  void RegisterObject(const string16& name, const VariantPtr& value) {
    if (!objects_.emplace(name, value).second) return;
    std::vector<ObjectCallback> callbacks = std::move(waiting_[name]);
    waiting_.erase(name);
    for (const ObjectCallback& callback : callbacks) callback(value);
  }

  int launchable_changes() const { return launchableChanges_; }

 protected:
  void OnLaunchableChanged() override { ++launchableChanges_; }

 private:
  InMemoryStubs stubs_;
  ObjectWrapperPtr holder_;
  InMemoryScriptRunner runner_;
  std::map<string16, VariantPtr> objects_;
  std::map<string16, std::vector<ObjectCallback>> waiting_;
  int launchableChanges_ = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_TESTS_FEEDS_FAKE_BROWSER_PAGE_H_
