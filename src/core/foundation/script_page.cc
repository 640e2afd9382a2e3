/*
 * Keeps a map from id to live page, which a page enters when constructed and leaves through
 * Unregister, at the latest in its destructor. FindById and All read that map.
 * AddScriptEventListener stands apart: it passes a listener's stub function to a script target.
 */
#include "core/foundation/script_page.h"

#include <map>

#include "core/foundation/thread_check.h"

namespace tesselo {

namespace {

// Main thread only, like the pages themselves.
std::map<int, ScriptPage*>& LivePages() {
  // Never freed, so a page destroyed during process exit can still unregister.
  static auto* pages = new std::map<int, ScriptPage*>;
  return *pages;
}

int NextPageId() {
  static int next = 0;
  if (++next <= 0) next = 1;
  return next;
}

}  // namespace

ScriptPage::ScriptPage() : pageId_(NextPageId()) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  LivePages()[pageId_] = this;
}

ScriptPage::~ScriptPage() { Unregister(); }

// Erasing an absent id does nothing, so the destructor may follow an earlier call.
void ScriptPage::Unregister() { LivePages().erase(pageId_); }

ScriptPage* ScriptPage::FindById(int page_id) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  auto& pages = LivePages();
  auto it = pages.find(page_id);
  return it == pages.end() ? nullptr : it->second;
}

std::vector<ScriptPage*> ScriptPage::All() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::vector<ScriptPage*> pages;
  for (const auto& entry : LivePages()) pages.push_back(entry.second);
  return pages;
}

void AddScriptEventListener(const VariantPtr& target, const string16& event_name,
                            const ObjectWrapperPtr& listener, const string16& entry_name,
                            ScriptPage* page) {
  if (!target || !listener || !page) return;
  VariantPtr add = target->GetProperty(u"addEventListener");
  if (!add) return;
  VariantPtr stub = page->WrapObject(listener);
  // Without a stub the function is null, and the call is still made.
  VariantPtr function = stub ? stub->GetProperty(entry_name) : nullptr;
  add->Call(target, Variant::CreateArray({Variant::CreateString(event_name), function}), page);
}

}  // namespace tesselo
