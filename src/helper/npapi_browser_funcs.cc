// The browser function table handed to the plug-in. Each instance entry
// checks the handle first: a null or unknown one answers
// NPERR_INVALID_INSTANCE_ERROR (or its entry's empty value).
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "helper/npapi_plugin.h"

namespace tesselo {
namespace {

NPError BrowserGetURL(NPP npp, const char* url, const char* target) {
  NPAPIInstance* instance = NPAPIInstance::FromHandle(npp);
  return instance != nullptr ? instance->GetURL(url, target) : NPERR_INVALID_INSTANCE_ERROR;
}

NPError BrowserPostURL(NPP npp, const char* url, const char* target, uint32_t length,
                       const char* buffer, NPBool file) {
  NPAPIInstance* instance = NPAPIInstance::FromHandle(npp);
  return instance != nullptr ? instance->PostURL(url, target, length, buffer, file)
                             : NPERR_INVALID_INSTANCE_ERROR;
}

NPError BrowserRequestRead(NPStream* /*stream*/, NPByteRange* /*ranges*/) {
  return NPERR_GENERIC_ERROR;
}

NPError BrowserNewStream(NPP npp, NPMIMEType type, const char* target, NPStream** stream) {
  NPAPIInstance* instance = NPAPIInstance::FromHandle(npp);
  return instance != nullptr ? instance->NewStream(type, target, stream)
                             : NPERR_INVALID_INSTANCE_ERROR;
}

int32_t BrowserWrite(NPP npp, NPStream* stream, int32_t length, void* buffer) {
  NPAPIInstance* instance = NPAPIInstance::FromHandle(npp);
  return instance != nullptr ? instance->Write(stream, length, buffer) : 0;
}

NPError BrowserDestroyStream(NPP npp, NPStream* stream, NPReason reason) {
  NPAPIInstance* instance = NPAPIInstance::FromHandle(npp);
  return instance != nullptr ? instance->DestroyStream(stream, reason)
                             : NPERR_INVALID_INSTANCE_ERROR;
}

void BrowserStatus(NPP /*npp*/, const char* /*message*/) {}

const char* BrowserUserAgent(NPP npp) {
  NPAPIInstance* instance = NPAPIInstance::FromHandle(npp);
  return instance != nullptr ? instance->UserAgent() : kNPAPIDefaultUserAgent;
}

void* BrowserMemAlloc(uint32_t size) { return std::malloc(size); }
void BrowserMemFree(void* pointer) { std::free(pointer); }
uint32_t BrowserMemFlush(uint32_t /*size*/) { return 0; }
void BrowserReloadPlugins(NPBool /*reload_pages*/) {}
void* BrowserGetJavaEnv() { return nullptr; }
void* BrowserGetJavaPeer(NPP /*npp*/) { return nullptr; }

NPError BrowserGetURLNotify(NPP npp, const char* url, const char* target, void* notify) {
  NPAPIInstance* instance = NPAPIInstance::FromHandle(npp);
  return instance != nullptr ? instance->GetURLNotify(url, target, notify)
                             : NPERR_INVALID_INSTANCE_ERROR;
}

NPError BrowserPostURLNotify(NPP npp, const char* url, const char* target, uint32_t length,
                             const char* buffer, NPBool file, void* notify) {
  NPAPIInstance* instance = NPAPIInstance::FromHandle(npp);
  return instance != nullptr ? instance->PostURLNotify(url, target, length, buffer, file, notify)
                             : NPERR_INVALID_INSTANCE_ERROR;
}

NPError BrowserGetValue(NPP npp, NPNVariable variable, void* value) {
  NPAPIInstance* instance = NPAPIInstance::FromHandle(npp);
  return instance != nullptr ? instance->GetValue(variable, value) : NPERR_INVALID_INSTANCE_ERROR;
}

NPError BrowserSetValue(NPP npp, NPPVariable variable, void* value) {
  NPAPIInstance* instance = NPAPIInstance::FromHandle(npp);
  return instance != nullptr ? instance->SetValue(variable, value) : NPERR_INVALID_INSTANCE_ERROR;
}

void BrowserInvalidateRect(NPP npp, NPRect* rect) {
  if (NPAPIInstance* instance = NPAPIInstance::FromHandle(npp)) instance->InvalidateRect(rect);
}

void BrowserInvalidateRegion(NPP npp, NPRegion region) {
  if (NPAPIInstance* instance = NPAPIInstance::FromHandle(npp)) instance->InvalidateRegion(region);
}

void BrowserForceRedraw(NPP npp) {
  if (NPAPIInstance* instance = NPAPIInstance::FromHandle(npp)) instance->ForceRedraw();
}

// Scripting is not offered: every entry answers its empty value.
NPIdentifier BrowserGetStringIdentifier(const NPUTF8* /*name*/) { return nullptr; }
void BrowserGetStringIdentifiers(const NPUTF8** /*names*/, int32_t /*count*/,
                                 NPIdentifier* /*identifiers*/) {}
NPIdentifier BrowserGetIntIdentifier(int32_t /*value*/) { return nullptr; }
bool BrowserIdentifierIsString(NPIdentifier /*identifier*/) { return false; }
NPUTF8* BrowserUTF8FromIdentifier(NPIdentifier /*identifier*/) { return nullptr; }
int32_t BrowserIntFromIdentifier(NPIdentifier /*identifier*/) { return 0; }
NPObject* BrowserCreateObject(NPP /*npp*/, NPClass* /*object_class*/) { return nullptr; }
NPObject* BrowserRetainObject(NPObject* /*object*/) { return nullptr; }
void BrowserReleaseObject(NPObject* /*object*/) {}
bool BrowserInvoke(NPP /*npp*/, NPObject* /*object*/, NPIdentifier /*method*/,
                   const NPVariant* /*args*/, uint32_t /*count*/, NPVariant* /*result*/) {
  return false;
}
bool BrowserInvokeDefault(NPP /*npp*/, NPObject* /*object*/, const NPVariant* /*args*/,
                          uint32_t /*count*/, NPVariant* /*result*/) {
  return false;
}
bool BrowserEvaluate(NPP /*npp*/, NPObject* /*object*/, NPString* /*script*/,
                     NPVariant* /*result*/) {
  return false;
}
bool BrowserGetProperty(NPP /*npp*/, NPObject* /*object*/, NPIdentifier /*name*/,
                        NPVariant* /*result*/) {
  return false;
}
bool BrowserSetProperty(NPP /*npp*/, NPObject* /*object*/, NPIdentifier /*name*/,
                        const NPVariant* /*value*/) {
  return false;
}
bool BrowserRemoveProperty(NPP /*npp*/, NPObject* /*object*/, NPIdentifier /*name*/) {
  return false;
}
bool BrowserHasProperty(NPP /*npp*/, NPObject* /*object*/, NPIdentifier /*name*/) { return false; }
bool BrowserHasMethod(NPP /*npp*/, NPObject* /*object*/, NPIdentifier /*name*/) { return false; }
void BrowserReleaseVariantValue(NPVariant* /*variant*/) {}
void BrowserSetException(NPObject* /*object*/, const NPUTF8* /*message*/) {}
void BrowserPushPopupsEnabledState(NPP /*npp*/, NPBool /*enabled*/) {}
void BrowserPopPopupsEnabledState(NPP /*npp*/) {}
bool BrowserEnumerate(NPP /*npp*/, NPObject* /*object*/, NPIdentifier** /*identifiers*/,
                      uint32_t* /*count*/) {
  return false;
}

void FillBrowserFuncs(NPNetscapeFuncs& funcs) {
  std::memset(&funcs, 0, sizeof(funcs));
  funcs.size = kNPNetscapeFuncsSize;
  funcs.version = kNPNetscapeFuncsVersion;
  funcs.geturl = BrowserGetURL;
  funcs.posturl = BrowserPostURL;
  funcs.requestread = BrowserRequestRead;
  funcs.newstream = BrowserNewStream;
  funcs.write = BrowserWrite;
  funcs.destroystream = BrowserDestroyStream;
  funcs.status = BrowserStatus;
  funcs.uagent = BrowserUserAgent;
  funcs.memalloc = BrowserMemAlloc;
  funcs.memfree = BrowserMemFree;
  funcs.memflush = BrowserMemFlush;
  funcs.reloadplugins = BrowserReloadPlugins;
  funcs.getJavaEnv = BrowserGetJavaEnv;
  funcs.getJavaPeer = BrowserGetJavaPeer;
  funcs.geturlnotify = BrowserGetURLNotify;
  funcs.posturlnotify = BrowserPostURLNotify;
  funcs.getvalue = BrowserGetValue;
  funcs.setvalue = BrowserSetValue;
  funcs.invalidaterect = BrowserInvalidateRect;
  funcs.invalidateregion = BrowserInvalidateRegion;
  funcs.forceredraw = BrowserForceRedraw;
  funcs.getstringidentifier = BrowserGetStringIdentifier;
  funcs.getstringidentifiers = BrowserGetStringIdentifiers;
  funcs.getintidentifier = BrowserGetIntIdentifier;
  funcs.identifierisstring = BrowserIdentifierIsString;
  funcs.utf8fromidentifier = BrowserUTF8FromIdentifier;
  funcs.intfromidentifier = BrowserIntFromIdentifier;
  funcs.createobject = BrowserCreateObject;
  funcs.retainobject = BrowserRetainObject;
  funcs.releaseobject = BrowserReleaseObject;
  funcs.invoke = BrowserInvoke;
  funcs.invokeDefault = BrowserInvokeDefault;
  funcs.evaluate = BrowserEvaluate;
  funcs.getproperty = BrowserGetProperty;
  funcs.setproperty = BrowserSetProperty;
  funcs.removeproperty = BrowserRemoveProperty;
  funcs.hasproperty = BrowserHasProperty;
  funcs.hasmethod = BrowserHasMethod;
  funcs.releasevariantvalue = BrowserReleaseVariantValue;
  funcs.setexception = BrowserSetException;
  funcs.pushpopupsenabledstate = BrowserPushPopupsEnabledState;
  funcs.poppopupsenabledstate = BrowserPopPopupsEnabledState;
  funcs.enumerate = BrowserEnumerate;
  // pluginthreadasynccall and every later entry stay null.
}

}  // namespace

NPNetscapeFuncs* NPAPIBrowserFuncs() {
  static NPNetscapeFuncs funcs;
  static std::once_flag filled;
  std::call_once(filled, [] { FillBrowserFuncs(funcs); });
  return &funcs;
}

}  // namespace tesselo
