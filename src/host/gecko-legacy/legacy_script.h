// How the older build finds the script that calls into it: the script
// context on top of the browser's context stack, its window and document,
// the caller's URL; and how it evaluates script in a page. Browser main
// thread only. Missing services give none, empty or false.
#ifndef VISTRAMA_HOST_GECKO_LEGACY_LEGACY_SCRIPT_H_
#define VISTRAMA_HOST_GECKO_LEGACY_LEGACY_SCRIPT_H_

#include "core/foundation/string16.h"
#include "host/xpc/xpc_dom.h"
#include "host/xpc/xpc_legacy.h"

namespace tesselo {

class TesseloContext;
class WebPage;

// The script context of the context on top of the stack, when its options
// say its private data is an nsISupports; otherwise (an empty entry, no
// stack, no context) null.
XpcPtr<nsIScriptContextLegacy> GetCallingScriptContext();

// The calling script context's global object as a window, or null.
XpcPtr<nsIDOMWindow> GetCallingWindow();

// That window's document, or null.
XpcPtr<nsIDOMDocument> GetCallingDocument();

// The URL of the calling page's script: the security manager's (asked
// under either interface id) subject principal's URI, only while a page's
// own script context is on top of the stack. Empty, so untrusted, when no
// page calls or any step fails.
string16 GetCallerUrl();

// Evaluates `text` in `context` under the principal of the context's own
// page (never the browser's), file "vistrama", line 1, the default version;
// true when it ran and gave undefined. False for a null context or one
// without a page principal.
bool EvaluateScript(nsIScriptContextLegacy* context, const string16& text);

// Binds a new context to its caller: the calling document (when a page's
// script context is on top of the stack) becomes its document, so its
// methods find the page through it, and a registered page's script context
// is kept for EvaluateLegacyPageScript (while the page lives). A context
// made outside a page stays unbound.
void BindLegacyContext(TesseloContext* context);

// This build's page-script evaluation (WebPage::SetScriptEvaluator):
// EvaluateScript in the page's own script context, the one calling now when
// it is the page's, else the one kept when the page's script last made a
// context. False without either (another page's script never runs it).
bool EvaluateLegacyPageScript(WebPage* page, const string16& text);

// Entry 14 of this build's exported table: finds the page of the calling
// document and does nothing more; any argument (null included) is ignored.
void LegacyFindCallingPage(void* argument);

// The call script of this build: it needs no document, as a context binds
// itself to its calling page.
inline constexpr const char16_t* kLegacyVariantCallScript = kXpcLegacyCallScript;

// Sets what the older build changes in the lower libraries: the effect
// table's filler, the generation text ("ff36"), the call script and how page
// script is evaluated (EvaluateLegacyPageScript), and the contexts' binding
// and caller URL (BindLegacyContext, GetCallerUrl). Run by the library's
// static initializer.
void InstallLegacyBuild();

// The older build's generation text.
inline constexpr char16_t kLegacyHostGeneration[] = u"ff36";

}  // namespace tesselo

#endif  // VISTRAMA_HOST_GECKO_LEGACY_LEGACY_SCRIPT_H_
