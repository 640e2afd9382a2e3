/*
 * Describes three components in one static record and serves them to the browser through an
 * nsIModule object. MakeTesseloLegacyModule wraps the record; the browser then calls RegisterSelf,
 * which walks the table and runs the manager's category hook, and CreateInstance, which picks a
 * constructor by class id. One category entry names the extension's contract, and RegisterDOMCI on
 * that extension supplies the class data for the context. The record and its table are shared by
 * every module object made here.
 */
#include "host/gecko-legacy/legacy_module.h"

#include <cstring>
#include <new>
#include <string>

#include "host/gecko/tesselo_context.h"
#include "host/gecko/tesselo_manager.h"

namespace tesselo {
namespace {

constexpr uint32_t kComponentCount = 3;

// Filled before main by the initializer below, as the browser reads the
// table only after loading the library.
XpcGenericComponentInfo g_components[kComponentCount];

nsresult ConstructModule() { return NS_OK; }

// Reached from the module object's destructor, so the class info shared by the contexts is
// released along with the module.
void DestructModule() { TesseloContext::ReleaseSharedClassInfo(); }

// Holds the address of g_components, not a copy, so the rows assigned later by the initializer
// below are seen through it.
XpcGenericModuleInfo g_module_info = {
    kXpcGenericModuleVersion, "tesselo_module", g_components,
    kComponentCount,          &ConstructModule, &DestructModule,
};

// Must stay below g_components: objects in one source file are initialized in order of definition.
// Only the manager has a registration hook, because its hook adds the category entries for the
// context as well.
const bool g_components_filled = [] {
  g_components[0] = {"TesseloDomciExtension", kTesseloDomciExtensionCid,
                     kTesseloDomciExtensionContract, &TesseloDomciExtension::Construct, nullptr};
  g_components[1] = {"TesseloManager", kTesseloManagerCid, kTesseloManagerContract,
                     &TesseloManager::Construct, &RegisterTesseloManagerCategories};
  g_components[2] = {"TesseloContext", kTesseloContextCid, kTesseloContextContract,
                     &TesseloContext::Construct, nullptr};
  return true;
}();

// The generic module over a record: registers its components, makes their
// objects, runs the record's destructor when the last reference goes.
class TesseloLegacyModule final : public XpcObject<nsIModule> {
 public:
  explicit TesseloLegacyModule(const XpcGenericModuleInfo* info) : info_(info) {}

  // Stops at the first failure and returns its code; components registered before it are not taken
  // back. A component's hook runs only after its own class is registered.
  nsresult RegisterSelf(nsIComponentRegistrar* registrar, const char* location) override {
    if (registrar == nullptr) return NS_ERROR_NULL_POINTER;
    for (uint32_t i = 0; i < info_->component_count; ++i) {
      const XpcGenericComponentInfo& component = info_->components[i];
      nsresult result =
          registrar->RegisterComponent(component.cid, component.description, component.contract_id);
      if (XpcFailed(result)) return result;
      if (component.register_self != nullptr) {
        result = component.register_self(location, &component);
        if (XpcFailed(result)) return result;
      }
    }
    return NS_OK;
  }

  nsresult CreateInstance(const nsID& cid, nsISupports* outer, const nsID& iid,
                          void** result) override {
    if (result == nullptr) return NS_ERROR_NULL_POINTER;
    *result = nullptr;
    for (uint32_t i = 0; i < info_->component_count; ++i) {
      const XpcGenericComponentInfo& component = info_->components[i];
      // The constructor's answer is returned as it is, and `outer` is passed on unchecked, so each
      // constructor decides about aggregation itself.
      if (component.cid.Equals(cid)) return component.constructor(outer, iid, result);
    }
    return NS_ERROR_FACTORY_NOT_REGISTERED;
  }

 private:
  ~TesseloLegacyModule() override {
    if (info_->destructor != nullptr) info_->destructor();
  }

  const XpcGenericModuleInfo* const info_;
};

}  // namespace

const XpcGenericModuleInfo& GetTesseloLegacyModuleInfo() {
  (void)g_components_filled;
  return g_module_info;
}

nsresult MakeTesseloLegacyModule(nsIModule** result) {
  if (result == nullptr) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  const XpcGenericModuleInfo& info = GetTesseloLegacyModuleInfo();
  auto* module = new (std::nothrow) TesseloLegacyModule(&info);
  if (module == nullptr) return NS_ERROR_OUT_OF_MEMORY;
  const nsresult constructed = info.constructor != nullptr ? info.constructor() : NS_OK;
  // The reference is taken before the result is examined so that a failed start can be undone with
  // Release. That path also runs the record's destructor, which therefore has to cope with a
  // constructor that did not succeed.
  module->AddRef();
  if (XpcFailed(constructed)) {
    module->Release();
    return constructed;
  }
  *result = module;
  return NS_OK;
}

nsresult RegisterTesseloManagerCategories(const char*, const XpcGenericComponentInfo*) {
  XpcPtr<nsICategoryManager> categories =
      XpcGetService<nsICategoryManager>(kXpcCategoryManagerContract);
  if (!categories) return NS_ERROR_UNEXPECTED;
  // The "service," prefix makes the browser fetch the manager as a service at startup, so it is
  // the shared instance and not a separate object.
  const std::string service = std::string("service,") + kTesseloManagerContract;
  const nsresult result =
      categories->AddCategoryEntry("app-startup", "TesseloManager", service.c_str(), true);
  if (XpcFailed(result)) return result;
  return categories->AddCategoryEntry("JavaScript DOM class", "TesseloContext",
                                      kTesseloDomciExtensionContract, true);
}

nsresult TesseloDomciExtension::Construct(nsISupports* outer, const nsID& iid, void** result) {
  if (result == nullptr) return NS_ERROR_NULL_POINTER;
  *result = nullptr;
  if (outer != nullptr) return NS_ERROR_NO_AGGREGATION;
  auto* extension = new (std::nothrow) TesseloDomciExtension();
  if (extension == nullptr) return NS_ERROR_OUT_OF_MEMORY;
  // This temporary reference keeps the object alive during QueryInterface. On success the caller's
  // reference remains after Release; if the interface is unknown, Release drops the last one and
  // the object goes.
  extension->AddRef();
  const nsresult answer = extension->QueryInterface(iid, result);
  extension->Release();
  return answer;
}

nsresult TesseloDomciExtension::RegisterDOMCI(const char* name,
                                              nsIScriptNameSpaceManager* manager) {
  // Bytewise and whole: a prefix, a longer name or another case is not it.
  if (name == nullptr || std::strcmp(name, "TesseloContext") != 0 || manager == nullptr)
    return NS_ERROR_FAILURE;
  // The list ends with null in place of a count, and static storage keeps the array valid after
  // this call returns.
  static const nsID* const kInterfaces[] = {&ITesseloContext::kIID, nullptr};
  manager->RegisterDOMCIData("TesseloContext", nullptr, nullptr, kInterfaces,
                             kTesseloContextScriptableFlags, true, &kTesseloContextCid);
  return NS_OK;
}

}  // namespace tesselo
