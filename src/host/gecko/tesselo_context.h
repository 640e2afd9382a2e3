// The class page script constructs ("new TesseloContext()") to talk to the
// engine: bound to its page through the "document" attribute, it reads and
// writes engine preferences for trusted callers. Browser main thread only;
// the count is plain.
#ifndef VISTRAMA_HOST_GECKO_TESSELO_CONTEXT_H_
#define VISTRAMA_HOST_GECKO_TESSELO_CONTEXT_H_

#include <string>

#include "core/foundation/string16.h"
#include "host/gecko/tesselo_interfaces.h"

namespace tesselo {

// The most bytes of a preference's UTF-8 form GetPref gives.
inline constexpr size_t kContextPrefMaxBytes = 127;

class TesseloContext final : public XpcObject<ITesseloContext> {
 public:
  // The module's constructor: makes sure the host object exists first.
  static nsresult Construct(nsISupports* outer, const nsID& iid, void** result);

  TesseloContext() = default;

  // What a library changes in every context: `bind` runs on each new
  // context before it is handed out (null: nothing; the current build binds
  // through the "document" attribute); `caller_url` gives the URL the trust
  // checks are made with (null: the security manager's subject principal's).
  // Set when the library is loaded, before any context is made.
  struct BuildHooks {
    void (*bind)(TesseloContext* context) = nullptr;
    string16 (*caller_url)() = nullptr;
  };
  static void SetBuildHooks(const BuildHooks& hooks);

  // Releases the class information shared by every context, when one was
  // made (a module's unloading); the next query makes a new one.
  static void ReleaseSharedClassInfo();

  // Also answers nsIClassInfo with the object shared by every context.
  nsresult QueryInterface(const nsID& iid, void** result) override;

  // ITesseloContext.
  nsresult GetVersion(std::u16string* version) override;
  nsresult GetDocument(nsIDOMDocument** document) override;
  // Also gives the page registered for `document`, if any, the script
  // context of the document's window (DomDocumentFirefox).
  nsresult SetDocument(nsIDOMDocument* document) override;
  nsresult Launch(const std::u16string& url, const std::u16string& k,
                  const std::u16string& v) override;
  nsresult SetLogin(const std::u16string& user_id, const std::u16string& session_key,
                    const std::u16string& secret_key) override;
  nsresult GetPref(const std::u16string& key, std::u16string* value) override;
  nsresult SetPref(const std::u16string& key, const std::u16string& value) override;
  nsresult RegisterObject(const std::u16string& name, nsIVariant* value) override;
  nsresult Invoke(nsIVariant* id, const std::u16string& method, nsIVariant* arguments,
                  nsIVariant** result) override;
  nsresult SetProperty(nsIVariant* id, const std::u16string& name, nsIVariant* value) override;
  nsresult GetObject(const std::u16string& name, nsIVariant** value) override;
  nsresult GetEmptyText(std::u16string* text) override;

  XpcScriptContext* script_context() const { return scriptContext_; }

 private:
  ~TesseloContext() override = default;

  XpcScriptContext* scriptContext_ = nullptr;
  XpcPtr<nsIDOMDocument> document_;
};

// The URL of a principal's URI, from UTF-8; empty for none, a principal
// without a URI or a spec that is not UTF-8.
string16 PrincipalUrl(nsIPrincipal* principal);

// Whether the script calling into the component now comes from a trusted
// site (local-machine URLs not allowed); code without a URL is not.
bool IsTrustedCaller();

// The longest start of `utf8` of at most `max_bytes` bytes that ends at a
// code-point boundary.
std::string CutUtf8(const std::string& utf8, size_t max_bytes);

// Pushes an empty entry on the browser's script-context stack for its
// lifetime, so that what runs meanwhile runs outside the calling page.
// Without the stack service nothing is pushed and ok() is false.
class EmptyScriptContextScope {
 public:
  EmptyScriptContextScope();
  ~EmptyScriptContextScope();
  EmptyScriptContextScope(const EmptyScriptContextScope&) = delete;
  EmptyScriptContextScope& operator=(const EmptyScriptContextScope&) = delete;
  bool ok() const { return pushed_; }

 private:
  XpcPtr<nsIJSContextStack> stack_;
  bool pushed_ = false;
};

}  // namespace tesselo

#endif  // VISTRAMA_HOST_GECKO_TESSELO_CONTEXT_H_
