// The interfaces between the engine's browser component and the browser
// extension's script: the manager service the extension calls, the context
// class page script constructs, and the extension's helper component the
// engine calls back. The slot order is binding for both sides; the ids are
// the product's own.
#ifndef VISTRAMA_HOST_GECKO_TESSELO_INTERFACES_H_
#define VISTRAMA_HOST_GECKO_TESSELO_INTERFACES_H_

#include <string>

#include "host/xpc/xpc_base.h"
#include "host/xpc/xpc_dom.h"
#include "host/xpc/xpc_services.h"
#include "host/xpc/xpc_variant.h"

namespace tesselo {

inline constexpr nsID kTesseloManagerCid = XpcId("dd6a8880-35d1-41df-97a5-06ac2d418ead");
inline constexpr nsID kTesseloContextCid = XpcId("ed156bc8-273c-47f7-ae2c-a3a698f958bb");
inline constexpr char kTesseloManagerContract[] = XPC_CONTRACT_PREFIX "/tesselo/manager;1";
inline constexpr char kTesseloContextContract[] = XPC_CONTRACT_PREFIX "/tesselo/context;1";
inline constexpr char kJsHelperContract[] = XPC_CONTRACT_PREFIX "/tesselo/jshelper;1";

// Install modes of the uninstall notice.
inline constexpr int kInstallModeDisable = 3;
inline constexpr int kInstallModeUninstall = 4;

// Called by the extension's script. Slots 3 to 9.
class ITesseloManager : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("c1a13ce0-fd6e-4275-9882-6ede6f15e4dc");
  virtual nsresult AddPage(nsIDOMWindow* window, nsIDOMDocument* document) = 0;
  virtual nsresult NotifyPageEvent(nsIDOMDocument* document) = 0;
  virtual nsresult RemovePage(nsIDOMDocument* document) = 0;
  virtual nsresult UpdateButtonState(nsIDOMWindow* window, nsIDOMDocument* document) = 0;
  virtual nsresult LaunchSelectedPage() = 0;
  virtual nsresult OnDisable() = 0;
  virtual nsresult OnUninstall() = 0;
};

// Constructed by page script ("new TesseloContext()"). Slots 3 to 14.
class ITesseloContext : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("1f4f811e-d951-400f-b986-c8d0a2443dd7");
  virtual nsresult GetVersion(std::u16string* version) = 0;
  virtual nsresult GetDocument(nsIDOMDocument** document) = 0;
  virtual nsresult SetDocument(nsIDOMDocument* document) = 0;
  virtual nsresult Launch(const std::u16string& url, const std::u16string& k,
                          const std::u16string& v) = 0;
  virtual nsresult SetLogin(const std::u16string& user_id, const std::u16string& session_key,
                            const std::u16string& secret_key) = 0;
  virtual nsresult GetPref(const std::u16string& key, std::u16string* value) = 0;
  virtual nsresult SetPref(const std::u16string& key, const std::u16string& value) = 0;
  virtual nsresult RegisterObject(const std::u16string& name, nsIVariant* value) = 0;
  virtual nsresult Invoke(nsIVariant* id, const std::u16string& method, nsIVariant* arguments,
                          nsIVariant** result) = 0;
  virtual nsresult SetProperty(nsIVariant* id, const std::u16string& name, nsIVariant* value) = 0;
  virtual nsresult GetObject(const std::u16string& name, nsIVariant** value) = 0;
  virtual nsresult GetEmptyText(std::u16string* text) = 0;
};

// The extension's helper component, looked up at each use. Slots 3 to 10.
class IJsHelper : public nsISupports {
 public:
  static constexpr nsID kIID = XpcId("4c3c3655-e6b6-4664-aab1-e7ba6e315e12");
  // The install folder, absolute, without a final "/".
  virtual nsresult GetExtensionPath(std::u16string* path) = 0;
  virtual nsresult GetSelectedWindow(nsIDOMDocument** document) = 0;
  virtual nsresult OpenUrl(const std::u16string& url, bool first, bool second) = 0;
  // `state`: "launchable" or "default".
  virtual nsresult SetButtonState(nsIDOMWindow* window, nsIDOMDocument* document,
                                  const std::u16string& state) = 0;
  // A non-zero handle on success.
  virtual nsresult LoadUrl(const std::u16string& url, uint64_t* handle) = 0;
  virtual nsresult ReleaseLoad(uint64_t handle) = 0;
  virtual nsresult IsLoadForWindow(uint64_t handle, nsIDOMDocument* document, bool* result) = 0;
  virtual nsresult GetUserAgent(nsIDOMWindow* window, std::u16string* user_agent) = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_GECKO_TESSELO_INTERFACES_H_
