// A page whose script the engine calls and to which it hands engine objects.
// The host's page object is one; on this platform page script is stood in for
// by InMemoryScriptPage (in_memory_variant.h), driven from C++.
#ifndef VISTRAMA_CORE_FOUNDATION_SCRIPT_PAGE_H_
#define VISTRAMA_CORE_FOUNDATION_SCRIPT_PAGE_H_

#include <memory>
#include <vector>

#include "core/foundation/object_wrapper.h"
#include "core/foundation/string16.h"
#include "core/foundation/variant.h"

namespace tesselo {

// Every live page has a process-wide id, given at construction (never 0) and
// dropped by the destructor, so that objects that outlive a page find it gone.
// Main thread only.
class ScriptPage {
 public:
  ScriptPage();
  ScriptPage(const ScriptPage&) = delete;
  ScriptPage& operator=(const ScriptPage&) = delete;
  virtual ~ScriptPage();

  // The live page with that id; null when there is none.
  static ScriptPage* FindById(int page_id);
  // Every live page, in id order.
  static std::vector<ScriptPage*> All();

  int page_id() const { return pageId_; }
  // The page's URL; feeds page-trust decisions.
  virtual string16 GetUrl() const = 0;
  // The script stub standing for `object` in this page: made once per object
  // and page, reused afterwards; empty when it cannot be made. The stub keeps
  // the object alive as long as the page script holds the stub.
  virtual VariantPtr WrapObject(const ObjectWrapperPtr& object) = 0;

  // What Variant::Call goes through. The page's built-in "objectHolder":
  // "set" keeps the first element of its arguments, "get" answers it; script
  // names it by the integer 0. Null when the page has none.
  virtual ObjectWrapperPtr GetObjectHolder() = 0;
  // Evaluates `text` as a script of the page, with the page's own principal
  // (never a privileged one), under `source_name` from `first_line`. True when
  // it ran to its end; false when the page cannot run script or the script
  // failed.
  virtual bool EvaluatePageScript(const string16& text, const string16& source_name,
                                  int first_line) = 0;

 protected:
  // Takes the page out of the registry before the destructor does: a page
  // whose teardown tells others it is gone calls this first, so that they no
  // longer find it.
  void Unregister();

 private:
  const int pageId_;
};

// When `target` gives "addEventListener", calls it (this = target) in `page`
// with `event_name` and the function `entry_name` of the listener's stub;
// nothing otherwise.
void AddScriptEventListener(const VariantPtr& target, const string16& event_name,
                            const ObjectWrapperPtr& listener, const string16& entry_name,
                            ScriptPage* page);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_SCRIPT_PAGE_H_
