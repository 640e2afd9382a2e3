// The component system's services as the engine library reaches them: the
// module record a library exports, services by contract id through the one C
// function the host program exports, observers, categories, the
// application's information, the script-context stack and the
// script-security manager. Declarations of the project's own; the host
// program implements them, the library only calls them. Main thread only.
#ifndef VISTRAMA_HOST_XPC_XPC_SERVICES_H_
#define VISTRAMA_HOST_XPC_XPC_SERVICES_H_

#include <string>
#include <vector>

#include "host/xpc/xpc_base.h"

// One prefix for every contract id of the system, the host's own services
// included.
#define XPC_CONTRACT_PREFIX "@vistrama.com"

inline constexpr char kXpcObserverServiceContract[] = XPC_CONTRACT_PREFIX "/xpc/observer-service;1";
inline constexpr char kXpcCategoryManagerContract[] = XPC_CONTRACT_PREFIX "/xpc/category-manager;1";
inline constexpr char kXpcThreadManagerContract[] = XPC_CONTRACT_PREFIX "/xpc/thread-manager;1";
inline constexpr char kXpcTimerContract[] = XPC_CONTRACT_PREFIX "/xpc/timer;1";
inline constexpr char kXpcFdWatchServiceContract[] = XPC_CONTRACT_PREFIX "/xpc/fd-watch;1";
inline constexpr char kXpcLoopTurnServiceContract[] = XPC_CONTRACT_PREFIX "/xpc/loop-turns;1";
inline constexpr char kXpcAppInfoContract[] = XPC_CONTRACT_PREFIX "/xpc/app-info;1";
inline constexpr char kXpcScriptContextStackContract[] =
    XPC_CONTRACT_PREFIX "/xpc/script-context-stack;1";
inline constexpr char kXpcScriptSecurityManagerContract[] =
    XPC_CONTRACT_PREFIX "/xpc/script-security-manager;1";
inline constexpr char kXpcVariantContract[] = XPC_CONTRACT_PREFIX "/xpc/variant;1";

// The module record a component library exports as the data symbol
// `NSModule` (version 2). Each table ends with an entry whose first field
// is null.
struct XpcModule {
  // Makes an object of the class: refuses a non-null `outer` with
  // NS_ERROR_NO_AGGREGATION; otherwise `*result` is the new object as `iid`.
  using Constructor = nsresult (*)(nsISupports* outer, const nsID& iid, void** result);

  struct ClassEntry {
    const nsID* cid;
    bool service;
    Constructor constructor;
  };
  struct ContractEntry {
    const char* contract_id;
    const nsID* cid;
  };
  struct CategoryEntry {
    const char* category;
    const char* entry;
    const char* value;
  };

  static constexpr int kVersion = 2;

  int version;
  const ClassEntry* classes;
  const ContractEntry* contracts;
  const CategoryEntry* categories;
  // Procedures of a module that needs them; null here.
  void* get_factory;
  nsresult (*load)();
  void (*unload)();
};

// Services by contract id. A service is made on the first request and kept
// by the manager until the host ends.
class XpcServiceManager : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("d50ab7e3-48a7-4df0-b444-89a8e6820aa8");
  virtual nsresult GetServiceByContractId(const char* contract_id, const nsID& iid,
                                          void** result) = 0;
  // A new instance of a class that is not a service (timers, variants).
  virtual nsresult CreateInstanceByContractId(const char* contract_id, const nsID& iid,
                                              void** result) = 0;
};

// The host program exports this one function (a dynamic list); a library
// finds it at load time. Declared weak: its address is null where no
// program defines it. Answers null from a host that gives no services.
extern "C" __attribute__((weak)) XpcServiceManager* XpcGetServiceManager();

class nsIObserver : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("d7c2171a-2bd8-4dc9-b923-a6c2d65636f2");
  virtual nsresult Observe(nsISupports* subject, const char* topic, const char16_t* data) = 0;
};

class nsIObserverService : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("ee6df8b0-4e93-4863-932b-7bcd087c0f25");
  // `weak` false: the service keeps a strong reference until removed.
  virtual nsresult AddObserver(nsIObserver* observer, const char* topic, bool weak) = 0;
  virtual nsresult RemoveObserver(nsIObserver* observer, const char* topic) = 0;
  virtual nsresult NotifyObservers(nsISupports* subject, const char* topic,
                                   const char16_t* data) = 0;
};

class nsICategoryManager : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("3f2526a4-9773-4dc5-bdc6-8e4102c9c135");
  virtual nsresult AddCategoryEntry(const char* category, const char* entry, const char* value,
                                    bool replace) = 0;
  // NS_ERROR_NOT_AVAILABLE when there is no such entry.
  virtual nsresult GetCategoryEntry(const char* category, const char* entry,
                                    std::string* value) = 0;
};

// The browser application's information.
class nsIXULAppInfo : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("3c495b69-d5ac-4a4c-9c95-1627fe9b27b2");
  // UTF-8.
  virtual nsresult GetVersion(std::string* version) = 0;
  virtual nsresult GetName(std::string* name) = 0;
};

// A page's script context, opaque to the library.
struct XpcScriptContext;

// The stack of script contexts the browser runs code in: a component pushes
// an empty entry (null) so that what it calls runs outside the calling page.
class nsIJSContextStack : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("ea6f8a96-712b-426b-9b4b-a9aa7ae44af2");
  virtual nsresult Push(XpcScriptContext* context) = 0;
  virtual nsresult Pop(XpcScriptContext** context) = 0;
  virtual nsresult Peek(XpcScriptContext** context) = 0;
};

class nsIURI : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("34f42976-9000-4708-a3ab-0214a0e32d24");
  // UTF-8.
  virtual nsresult GetSpec(std::string* address) = 0;
};

class nsIPrincipal : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("8706435b-25c1-4a05-93cb-ce47a955610b");
  // Null (NS_OK) for the browser's own code, which has no URL.
  virtual nsresult GetURI(nsIURI** uri) = 0;
};

class nsIScriptSecurityManager : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("3b4f80b2-490d-48b0-88bf-df6db150eab5");
  // The principal of the script that called into the component now; null
  // when no script is calling.
  virtual nsresult GetSubjectPrincipal(nsIPrincipal** principal) = 0;
};

// What a class tells the browser's script layer of itself.
class nsIClassInfo : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("a3c3b1f4-737c-490c-8d21-f37aac5713bd");
  static constexpr uint32_t kDomObject = 8;
  virtual nsresult GetInterfaces(std::vector<nsID>* interfaces) = 0;
  virtual nsresult GetFlags(uint32_t* flags) = 0;
  // NS_ERROR_NOT_AVAILABLE for a class without an id.
  virtual nsresult GetClassId(nsID* cid) = 0;
};

// Service `contract_id` as interface I, looked up anew at each use; null when
// the host gives no service manager or has no such service.
template <class I>
XpcPtr<I> XpcGetService(const char* contract_id) {
  XpcPtr<I> service;
  XpcServiceManager* manager = &XpcGetServiceManager != nullptr ? XpcGetServiceManager() : nullptr;
  if (manager == nullptr ||
      XpcFailed(manager->GetServiceByContractId(contract_id, I::kIID, service.ReceiveVoid())))
    service.reset();
  return service;
}

template <class I>
XpcPtr<I> XpcCreateInstance(const char* contract_id) {
  XpcPtr<I> instance;
  XpcServiceManager* manager = &XpcGetServiceManager != nullptr ? XpcGetServiceManager() : nullptr;
  if (manager == nullptr ||
      XpcFailed(manager->CreateInstanceByContractId(contract_id, I::kIID, instance.ReceiveVoid())))
    instance.reset();
  return instance;
}

#endif  // VISTRAMA_HOST_XPC_XPC_SERVICES_H_
