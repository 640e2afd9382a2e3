// The previous browser generation's side of the component system, as the
// older engine library (libvistramastub) and the browser-host's legacy mode
// share it: the module entry point and its generic-module record, the
// component registrar, DOM class-info extensions and their registration,
// script contexts reached through a context stack of raw script-engine
// contexts, principals of script objects, and the security manager with its
// two interface ids. Declarations of the project's own; header-only, main
// thread only, plain reference counts.
#ifndef VISTRAMA_HOST_XPC_XPC_LEGACY_H_
#define VISTRAMA_HOST_XPC_XPC_LEGACY_H_

#include <cstdint>
#include <string>

#include "host/xpc/xpc_base.h"
#include "host/xpc/xpc_services.h"

// What the host registers a module's components with.
class nsIComponentRegistrar : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("9fdfe05e-61f2-429e-b3cc-7e417a2f1e09");
  virtual nsresult RegisterComponent(const nsID& cid, const char* description,
                                     const char* contract_id) = 0;
};

// A loaded module: its components' registration and their objects.
class nsIModule : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("2c5f23a2-7fe4-4813-9e0f-8d7e78af057a");
  // Registers every component with `registrar` and runs each component's
  // registration procedure; the first failure ends it.
  virtual nsresult RegisterSelf(nsIComponentRegistrar* registrar, const char* location) = 0;
  // A new object of class `cid` as `iid` (the component's constructor).
  virtual nsresult CreateInstance(const nsID& cid, nsISupports* outer, const nsID& iid,
                                  void** result) = 0;
};

// The generic-module record a library fills; the module made from it keeps
// a pointer to it.
struct XpcGenericComponentInfo {
  using Constructor = nsresult (*)(nsISupports* outer, const nsID& iid, void** result);
  using RegisterProc = nsresult (*)(const char* location, const XpcGenericComponentInfo* info);
  const char* description;
  nsID cid;
  const char* contract_id;
  Constructor constructor;
  RegisterProc register_self;  // null: none
};

struct XpcGenericModuleInfo {
  uint32_t version;
  const char* name;
  const XpcGenericComponentInfo* components;
  uint32_t component_count;
  nsresult (*constructor)();  // null: none
  void (*destructor)();       // null: none
};

inline constexpr uint32_t kXpcGenericModuleVersion = 0x15000;

// The one entry point of an older library: a new module, one reference
// for the caller.
using XpcGetModuleProc = nsresult (*)(nsISupports* component_manager, const char* location,
                                      nsIModule** result);

// The contract of the host's name-space manager.
inline constexpr char kXpcNameSpaceManagerContract[] =
    XPC_CONTRACT_PREFIX "/xpc/script-name-space-manager;1";

// Where a DOM class-info extension registers the classes page script may
// construct.
class nsIScriptNameSpaceManager : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("829681bd-2a51-4d89-808d-592f9fae2819");
  // `interfaces` ends with a null entry. `constructor_function` and
  // `prototype_interface` may be null.
  virtual nsresult RegisterDOMCIData(const char* name, void* constructor_function,
                                     const nsID* prototype_interface, const nsID* const* interfaces,
                                     uint32_t scriptable_flags, bool has_class_interface,
                                     const nsID* constructor_cid) = 0;
};

// A component the "JavaScript DOM class" category names; the browser calls
// it with each class name it has not resolved.
class nsIDOMCIExtension : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("481e30f0-6f8e-49a7-b11e-129c8d23fb11");
  virtual nsresult RegisterDOMCI(const char* name, nsIScriptNameSpaceManager* manager) = 0;
};

// A raw script-engine context as the older stack holds it: its options and
// its private data (an nsISupports when the options carry
// kXpcJsOptionPrivateIsNsISupports).
struct XpcJsContext {
  uint32_t options = 0;
  void* private_data = nullptr;
};
inline constexpr uint32_t kXpcJsOptionPrivateIsNsISupports = 8;

// The older stack of script-engine contexts; null entries are the empty
// entries components push.
class nsIJSContextStackLegacy : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("38c1a5f7-4579-438d-98dc-b3924ad2f3cb");
  virtual nsresult Peek(XpcJsContext** context) = 0;
  virtual nsresult Push(XpcJsContext* context) = 0;
  virtual nsresult Pop(XpcJsContext** context) = 0;
};

// A page's script context: its global object (the page's window) and
// evaluation.
class nsIScriptContextLegacy : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("0a0413d7-16f3-4866-9ee7-b6a2415ffc76");
  virtual nsresult GetGlobalObject(nsISupports** global) = 0;
  // Evaluates `script` with `principal`; `*undefined` tells whether the
  // value was undefined, `*result` its text otherwise.
  virtual nsresult EvaluateString(const std::u16string& script, nsIPrincipal* principal,
                                  const char* file, uint32_t line, uint32_t version,
                                  std::u16string* result, bool* undefined) = 0;
};

// What a script global (a window) answers: its own principal.
class nsIScriptObjectPrincipal : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("ea5d6125-4f2b-4bc7-8bf6-facbc83aeadd");
  virtual nsresult GetPrincipal(nsIPrincipal** principal) = 0;
};

// The older security manager, which a browser answers under one of two
// interface ids (they differ between minor versions; the slots agree).
class nsIScriptSecurityManagerLegacy : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("2ee21e43-55cf-4fe2-97ac-07bb77771bfc");
  static constexpr nsID kOtherIID = XpcId("debbf3dd-f588-4361-acd1-1709e4ea9117");
  virtual nsresult GetSubjectPrincipal(nsIPrincipal** principal) = 0;
  virtual nsresult GetSystemPrincipal(nsIPrincipal** principal) = 0;
};

// The script the older library evaluates in a page to call one of the page's
// functions: a context takes the (function, this, arguments) triple from the
// object holder (object 0), applies it and gives the holder the result.
inline constexpr char16_t kXpcLegacyCallScript[] =
    u"(function() {    var c = new TesseloContext(),        a = c.invoke(0, 'get', null);    "
    u"c.invoke(0, 'set', a[0].apply(a[1], a[2]));})();";

#endif  // VISTRAMA_HOST_XPC_XPC_LEGACY_H_
