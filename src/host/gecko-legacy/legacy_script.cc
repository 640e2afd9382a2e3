#include "host/gecko-legacy/legacy_script.h"

#include <map>
#include <string>

#include "core/foundation/host_generation.h"
#include "core/foundation/utf.h"
#include "core/foundation/variant.h"
#include "core/render/builtin_effects.h"
#include "core/render/gpu_effect.h"
#include "host/gecko/embed_api.h"
#include "host/gecko/tesselo_context.h"
#include "host/gecko/tesselo_manager.h"
#include "host/gecko/web_page.h"

namespace tesselo {

namespace {

constexpr char kEvaluationFile[] = "vistrama";
constexpr uint32_t kEvaluationLine = 1;
constexpr uint32_t kDefaultScriptVersion = 0;

XpcPtr<nsIScriptSecurityManagerLegacy> GetSecurityManager() {
  XpcServiceManager* manager = &XpcGetServiceManager != nullptr ? XpcGetServiceManager() : nullptr;
  if (manager == nullptr) return nullptr;
  for (const nsID& iid :
       {nsIScriptSecurityManagerLegacy::kIID, nsIScriptSecurityManagerLegacy::kOtherIID}) {
    XpcPtr<nsIScriptSecurityManagerLegacy> security;
    if (XpcSucceeded(manager->GetServiceByContractId(kXpcScriptSecurityManagerContract, iid,
                                                     security.ReceiveVoid())) &&
        security) {
      return security;
    }
  }
  return nullptr;
}

// The script context of each page's own script that last made a context,
// by page id: where the engine's calls into the page are evaluated when no
// script of the page is calling. Never destroyed, like the pages' registry.
std::map<int, XpcPtr<nsIScriptContextLegacy>>& PageScriptContexts() {
  static auto* contexts = new std::map<int, XpcPtr<nsIScriptContextLegacy>>();
  return *contexts;
}

// Drops the contexts of pages that are gone, so none is kept past its page.
void ForgetGonePages() {
  std::erase_if(PageScriptContexts(),
                [](const auto& entry) { return WebPage::FindById(entry.first) == nullptr; });
}

}  // namespace

XpcPtr<nsIScriptContextLegacy> GetCallingScriptContext() {
  XpcPtr<nsIJSContextStackLegacy> stack =
      XpcGetService<nsIJSContextStackLegacy>(kXpcScriptContextStackContract);
  if (!stack) return nullptr;
  XpcJsContext* top = nullptr;
  if (XpcFailed(stack->Peek(&top)) || top == nullptr) return nullptr;
  if ((top->options & kXpcJsOptionPrivateIsNsISupports) == 0 || top->private_data == nullptr)
    return nullptr;
  return XpcQuery<nsIScriptContextLegacy>(static_cast<nsISupports*>(top->private_data));
}

XpcPtr<nsIDOMWindow> GetCallingWindow() {
  XpcPtr<nsIScriptContextLegacy> context = GetCallingScriptContext();
  if (!context) return nullptr;
  XpcPtr<nsISupports> global;
  if (XpcFailed(context->GetGlobalObject(global.Receive())) || !global) return nullptr;
  return XpcQuery<nsIDOMWindow>(global.get());
}

XpcPtr<nsIDOMDocument> GetCallingDocument() {
  XpcPtr<nsIDOMWindow> window = GetCallingWindow();
  if (!window) return nullptr;
  XpcPtr<nsIDOMDocument> document;
  if (XpcFailed(window->GetDocument(document.Receive()))) return nullptr;
  return document;
}

string16 GetCallerUrl() {
  // A script that is not a page's (the browser's own, an empty entry, none)
  // has no URL here, whatever principal the security manager reports.
  if (!GetCallingWindow()) return string16();
  XpcPtr<nsIScriptSecurityManagerLegacy> security = GetSecurityManager();
  if (!security) return string16();
  XpcPtr<nsIPrincipal> principal;
  if (XpcFailed(security->GetSubjectPrincipal(principal.Receive()))) return string16();
  return PrincipalUrl(principal.get());
}

bool EvaluateScript(nsIScriptContextLegacy* context, const string16& text) {
  if (context == nullptr) return false;
  // The page's own principal: the script runs as the page's, never with the
  // browser's rights inside the page.
  XpcPtr<nsISupports> global;
  if (XpcFailed(context->GetGlobalObject(global.Receive())) || !global) return false;
  XpcPtr<nsIScriptObjectPrincipal> owner = XpcQuery<nsIScriptObjectPrincipal>(global.get());
  XpcPtr<nsIPrincipal> principal;
  if (!owner || XpcFailed(owner->GetPrincipal(principal.Receive())) || !principal) return false;
  std::u16string value;
  bool undefined = false;
  const nsresult result = context->EvaluateString(std::u16string(text.data(), text.size()),
                                                  principal.get(), kEvaluationFile, kEvaluationLine,
                                                  kDefaultScriptVersion, &value, &undefined);
  return XpcSucceeded(result) && undefined;
}

void BindLegacyContext(TesseloContext* context) {
  if (context == nullptr) return;
  XpcPtr<nsIDOMDocument> document = GetCallingDocument();
  if (!document) return;
  context->SetDocument(document.get());
  WebPage* page = TesseloManager::FindPage(document.get());
  if (page == nullptr) return;
  ForgetGonePages();
  PageScriptContexts()[page->page_id()] = GetCallingScriptContext();
}

bool EvaluateLegacyPageScript(WebPage* page, const string16& text) {
  if (page == nullptr) return false;
  ForgetGonePages();
  // The page's own script calling now; else the context the page's script
  // last made a context from. Another page's script never runs it.
  XpcPtr<nsIScriptContextLegacy> context;
  XpcPtr<nsIDOMDocument> calling = GetCallingDocument();
  if (calling && TesseloManager::FindPage(calling.get()) == page) {
    context = GetCallingScriptContext();
  } else {
    auto found = PageScriptContexts().find(page->page_id());
    if (found != PageScriptContexts().end()) context = found->second;
  }
  return EvaluateScript(context.get(), text);
}

void LegacyFindCallingPage(void*) {
  XpcPtr<nsIDOMDocument> document = GetCallingDocument();
  if (document) (void)TesseloManager::FindPage(document.get());
}

// Every seam the older build sets when it is loaded, in one place.
void InstallLegacyBuild() {
  TesseloContext::SetBuildHooks({&BindLegacyContext, &GetCallerUrl});
  SetGpuEffectTableFiller(&RegisterBuiltInEffects);
  SetHostGeneration(kLegacyHostGeneration);
  SetVariantCallScript(kLegacyVariantCallScript);
  WebPage::SetScriptEvaluator(&EvaluateLegacyPageScript);
  SetEmbedFindCallingPage(&LegacyFindCallingPage);
}

}  // namespace tesselo
