/*
 * Gives a page a builder object whose buildStub2 function turns lists of names into a stub with
 * one callable entry per name. An entry keeps just the page's id, a weak reference to its stub and
 * the name. Each call looks up the page, the stub and the engine object afresh, then goes to the
 * object's method or to the callback held in its property.
 */
#include "host/gecko/in_memory_page_script.h"

#include "core/foundation/in_memory_variant.h"
#include "core/foundation/thread_check.h"
#include "host/gecko/web_page.h"

namespace tesselo {

namespace {

// Calls the entry `name` of the engine object behind `stub` on the page.
VariantPtr CallEngineObject(int page_id, const std::weak_ptr<Variant>& stub, const string16& name,
                            bool is_method, const VariantList& args) {
  WebPage* page = WebPage::FindById(page_id);
  VariantPtr self = stub.lock();
  ObjectWrapperPtr object = page && self ? page->FindWrapperForStub(self) : nullptr;
  if (!object) return nullptr;
  if (is_method) {
    auto method = object->GetMethod(name);
    return method ? method(Variant::CreateArray(args)) : nullptr;
  }
  auto callback = object->GetProperty(name);
  // A callback's return value is dropped: the page gets null, unlike for a method.
  if (callback) callback(Variant::CreateArray(args));
  return nullptr;
}

VariantPtr BuildStub(int page_id, const VariantList& args) {
  InMemoryVariantPtr stub = InMemoryVariant::Object();
  // The stub owns its functions, so a strong reference captured in them would form a cycle that is
  // never freed.
  std::weak_ptr<Variant> weak = stub;
  // Callbacks first: a name that is both is served as a method.
  for (size_t list = 2; list-- > 0;) {
    const bool is_method = list == 0;
    // args[0] lists methods and args[1] callbacks. A list that is absent or not an array counts as
    // empty, so a call with one argument builds a stub of methods alone.
    VariantPtr names = list < args.size() ? args[list] : nullptr;
    const size_t count = names && names->GetType() == Variant::kTypeArray ? names->GetLength() : 0;
    for (size_t i = 0; i < count; ++i) {
      VariantPtr entry = names->GetElement(i);
      if (!entry) continue;
      const string16 name = entry->GetString();
      stub->SetProperty(
          name, InMemoryVariant::MakeFunction([page_id, weak, name, is_method](
                                                  const VariantPtr&, const VariantList& call_args) {
            return CallEngineObject(page_id, weak, name, is_method, call_args);
          }));
    }
  }
  return stub;
}

}  // namespace

void InstallInMemoryPageScript(WebPage* page) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!page) return;
  InMemoryVariantPtr builder = InMemoryVariant::Object();
  const int page_id = page->page_id();
  builder->SetProperty(u"buildStub2", InMemoryVariant::MakeFunction(
                                          [page_id](const VariantPtr&, const VariantList& args) {
                                            return BuildStub(page_id, args);
                                          }));
  page->RegisterObject(u"stubBuilder", builder);
}

}  // namespace tesselo
