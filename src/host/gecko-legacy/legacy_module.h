// The older build's component module: the generic-module record of its three
// components (the DOM class-info extension, the manager service, the context
// class), the module made from it for NSGetModule, the manager's category
// registration and the extension that makes "TesseloContext" constructible
// from page script. Browser main thread only.
#ifndef VISTRAMA_HOST_GECKO_LEGACY_LEGACY_MODULE_H_
#define VISTRAMA_HOST_GECKO_LEGACY_LEGACY_MODULE_H_

#include "host/gecko/tesselo_interfaces.h"
#include "host/xpc/xpc_legacy.h"

namespace tesselo {

inline constexpr nsID kTesseloDomciExtensionCid = XpcId("0e994d21-949e-49a8-a2fa-35dfa2712804");
inline constexpr char kTesseloDomciExtensionContract[] =
    XPC_CONTRACT_PREFIX "/tesselo/domci-extension;1";

// The scriptable flags the context's class is registered with.
inline constexpr uint32_t kTesseloContextScriptableFlags = 0x0BEE1205;  // 200151557

// "tesselo_module", version 0x15000; its component table is filled by a
// static initializer of the library, before the browser asks for the module.
const XpcGenericModuleInfo& GetTesseloLegacyModuleInfo();

// What NSGetModule does: a new module over the record, one reference for
// the caller; NS_ERROR_OUT_OF_MEMORY when it cannot be made,
// NS_ERROR_NULL_POINTER for a null `result`.
nsresult MakeTesseloLegacyModule(nsIModule** result);

// The manager's registration procedure: asks the category manager to add,
// replacing, "app-startup"/"TesseloManager"/"service," + the manager's
// contract and "JavaScript DOM class"/"TesseloContext"/the extension's
// contract. NS_ERROR_UNEXPECTED without a category manager.
nsresult RegisterTesseloManagerCategories(const char* location,
                                          const XpcGenericComponentInfo* info);

// The DOM class-info extension: a reference count and nothing else.
class TesseloDomciExtension final : public XpcObject<nsIDOMCIExtension> {
 public:
  static nsresult Construct(nsISupports* outer, const nsID& iid, void** result);

  // Exactly "TesseloContext": registers the context's class with `manager`
  // (no constructor function, no prototype interface, [ITesseloContext],
  // kTesseloContextScriptableFlags, class interface exposed, the context's
  // class id) and answers NS_OK. Any other name, or no manager:
  // NS_ERROR_FAILURE, nothing registered.
  nsresult RegisterDOMCI(const char* name, nsIScriptNameSpaceManager* manager) override;

 private:
  ~TesseloDomciExtension() override = default;
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_GECKO_LEGACY_LEGACY_MODULE_H_
