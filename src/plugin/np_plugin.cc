// The plug-in library's entry points, the instance callbacks and the script
// class. Every callback with a null instance, or an instance without its
// object, answers NPERR_INVALID_INSTANCE_ERROR and does nothing.
#include "plugin/np_plugin.h"

#include <cstring>

// Zeroed until NP_Initialize fills it, so a wrapper called earlier takes its failure path instead
// of calling through a null pointer.
NPNetscapeFuncs gNetscapeFuncs = {};

namespace {

constexpr uint16_t kPluginFuncsSize = 136;
constexpr uint16_t kPluginApiMinor = 25;
// Browser minor versions: the first with the Java, notify and URLNotify
// entries, and the last without the scripting ones.
constexpr int kMinorWithNotify = 9;
constexpr int kLastMinorWithoutScripting = 13;

// The version packs major and minor into one number: 0x001b reads as major 0, minor 27.
int BrowserMajor() { return gNetscapeFuncs.version >> 8; }
int BrowserMinor() { return gNetscapeFuncs.version & 0xff; }

// pdata is set by NPP_New and cleared by NPP_Destroy, so null here means that the instance has no
// object yet or has lost it.
NSPlugin* PluginOf(NPP instance) {
  return instance != nullptr ? static_cast<NSPlugin*>(instance->pdata) : nullptr;
}

// The script object: the browser's header, then the instance's object
// (null once that is gone).
struct NSPluginScriptObject : NPObject {
  // Not owned. It is cleared by ScriptInvalidate or by ~NSPlugin, whichever comes first, because
  // the browser may keep the script object longer than the instance lives.
  NSPlugin* plugin;
};

// The downcast holds only for objects made by ScriptAllocate, so these callbacks must be used with
// no class but g_npclass.
NSPlugin* ScriptPlugin(NPObject* object) {
  return object != nullptr ? static_cast<NSPluginScriptObject*>(object)->plugin : nullptr;
}

// Runs inside NPN_CreateObject. Registering the new object with the plug-in is what lets ~NSPlugin
// find it later and cut the link. An instance without its object still gets a script object, one
// that answers false to everything.
NPObject* ScriptAllocate(NPP instance, NPClass*) {
  auto* object = new NSPluginScriptObject();
  object->plugin = PluginOf(instance);
  if (object->plugin != nullptr) object->plugin->AddScriptObject(object);
  return object;
}

// Unregisters before deleting, so the plug-in's set never holds a freed pointer. When the link is
// already cut there is nothing to unregister and only the memory is freed.
void ScriptDeallocate(NPObject* object) {
  if (NSPlugin* plugin = ScriptPlugin(object)) plugin->ForgetScriptObject(object);
  delete static_cast<NSPluginScriptObject*>(object);
}

// Cuts the link from both sides but leaves the memory to ScriptDeallocate, which then finds a null
// plug-in and does not touch it.
void ScriptInvalidate(NPObject* object) {
  if (NSPlugin* plugin = ScriptPlugin(object)) plugin->ForgetScriptObject(object);
  if (object != nullptr) static_cast<NSPluginScriptObject*>(object)->plugin = nullptr;
}

// LookupMethod returns an empty function for an unknown name, and converting that to bool gives
// false.
bool ScriptHasMethod(NPObject* object, NPIdentifier name) {
  NSPlugin* plugin = ScriptPlugin(object);
  return plugin != nullptr && static_cast<bool>(plugin->LookupMethod(name));
}

bool ScriptInvoke(NPObject* object, NPIdentifier name, const NPVariant* args, uint32_t count,
                  NPVariant* result) {
  NSPlugin* plugin = ScriptPlugin(object);
  if (plugin == nullptr || result == nullptr) return false;
  // A copy is held for the length of the call, so the function survives even if its table entry is
  // replaced while it runs. `result` was checked above, so registered methods may write to it
  // without a test of their own.
  const NSPlugin::Method method = plugin->LookupMethod(name);
  return method ? method(args, count, result) : false;
}

bool ScriptInvokeDefault(NPObject*, const NPVariant*, uint32_t, NPVariant*) { return false; }

// One half of the pair is enough: a read-only property, entered with an empty setter, exists here,
// can be read, and makes ScriptSetProperty return false.
bool ScriptHasProperty(NPObject* object, NPIdentifier name) {
  NSPlugin* plugin = ScriptPlugin(object);
  if (plugin == nullptr) return false;
  const NSPlugin::Property property = plugin->LookupProperty(name);
  return property.first || property.second;
}

bool ScriptGetProperty(NPObject* object, NPIdentifier name, NPVariant* result) {
  NSPlugin* plugin = ScriptPlugin(object);
  if (plugin == nullptr || result == nullptr) return false;
  const NSPlugin::Property property = plugin->LookupProperty(name);
  // The getter fills `result` itself; when it returns false, or there is none, the browser is told
  // that the read failed.
  return property.first ? property.first(result) : false;
}

bool ScriptSetProperty(NPObject* object, NPIdentifier name, const NPVariant* value) {
  NSPlugin* plugin = ScriptPlugin(object);
  if (plugin == nullptr || value == nullptr) return false;
  const NSPlugin::Property property = plugin->LookupProperty(name);
  return property.second ? property.second(value) : false;
}

bool ScriptRemoveProperty(NPObject*, NPIdentifier) { return false; }
bool ScriptEnumerate(NPObject*, NPIdentifier**, uint32_t*) { return false; }
bool ScriptConstruct(NPObject*, const NPVariant*, uint32_t, NPVariant*) { return false; }

}  // namespace

// The initializer is positional, so the entries must stay in the order in which NPClass declares
// them. NPP_GetValue passes this class to the browser, which from then on calls back through these
// pointers.
NPClass g_npclass = {
    NP_CLASS_STRUCT_VERSION, &ScriptAllocate,    &ScriptDeallocate,     &ScriptInvalidate,
    &ScriptHasMethod,        &ScriptInvoke,      &ScriptInvokeDefault,  &ScriptHasProperty,
    &ScriptGetProperty,      &ScriptSetProperty, &ScriptRemoveProperty, &ScriptEnumerate,
    &ScriptConstruct,
};

// ---- The browser's functions ----

NPError NPN_GetValue(NPP instance, NPNVariable variable, void* value) {
  if (gNetscapeFuncs.getvalue == nullptr) return NPERR_GENERIC_ERROR;
  return gNetscapeFuncs.getvalue(instance, variable, value);
}

NPError NPN_SetValue(NPP instance, NPPVariable variable, void* value) {
  if (gNetscapeFuncs.setvalue == nullptr) return NPERR_GENERIC_ERROR;
  return gNetscapeFuncs.setvalue(instance, variable, value);
}

NPError NPN_DestroyStream(NPP instance, NPStream* stream, NPReason reason) {
  if (gNetscapeFuncs.destroystream == nullptr) return NPERR_GENERIC_ERROR;
  return gNetscapeFuncs.destroystream(instance, stream, reason);
}

void NPN_InvalidateRect(NPP instance, NPRect* rect) {
  if (gNetscapeFuncs.invalidaterect != nullptr) gNetscapeFuncs.invalidaterect(instance, rect);
}

void* NPN_MemAlloc(uint32_t size) {
  return gNetscapeFuncs.memalloc != nullptr ? gNetscapeFuncs.memalloc(size) : nullptr;
}

void NPN_MemFree(void* block) {
  if (gNetscapeFuncs.memfree != nullptr) gNetscapeFuncs.memfree(block);
}

NPIdentifier NPN_GetStringIdentifier(const NPUTF8* name) {
  if (gNetscapeFuncs.getstringidentifier == nullptr) return nullptr;
  return gNetscapeFuncs.getstringidentifier(name);
}

// With g_npclass the browser calls back into ScriptAllocate before this returns, so the instance's
// pdata must already be set for the new object to be linked.
NPObject* NPN_CreateObject(NPP instance, NPClass* object_class) {
  if (gNetscapeFuncs.createobject == nullptr) return nullptr;
  return gNetscapeFuncs.createobject(instance, object_class);
}

void NPN_ReleaseObject(NPObject* object) {
  if (gNetscapeFuncs.releaseobject != nullptr && object != nullptr)
    gNetscapeFuncs.releaseobject(object);
}

bool NPN_Evaluate(NPP instance, NPObject* object, NPString* script, NPVariant* result) {
  if (gNetscapeFuncs.evaluate == nullptr) return false;
  return gNetscapeFuncs.evaluate(instance, object, script, result);
}

bool NPN_GetProperty(NPP instance, NPObject* object, NPIdentifier name, NPVariant* result) {
  if (gNetscapeFuncs.getproperty == nullptr) return false;
  return gNetscapeFuncs.getproperty(instance, object, name, result);
}

bool NPN_Invoke(NPP instance, NPObject* object, NPIdentifier name, const NPVariant* args,
                uint32_t count, NPVariant* result) {
  if (gNetscapeFuncs.invoke == nullptr) return false;
  return gNetscapeFuncs.invoke(instance, object, name, args, count, result);
}

void NPN_ReleaseVariantValue(NPVariant* variant) {
  if (gNetscapeFuncs.releasevariantvalue != nullptr && variant != nullptr)
    gNetscapeFuncs.releasevariantvalue(variant);
}

void NPN_PluginThreadAsyncCall(NPP instance, void (*function)(void*), void* data) {
  if (gNetscapeFuncs.pluginthreadasynccall != nullptr)
    gNetscapeFuncs.pluginthreadasynccall(instance, function, data);
}

// Each output is optional; a null pointer is skipped. The browser's numbers are 0 until
// NP_Initialize has stored its table.
void NPN_Version(int* plugin_major, int* plugin_minor, int* netscape_major, int* netscape_minor) {
  if (plugin_major != nullptr) *plugin_major = 0;
  if (plugin_minor != nullptr) *plugin_minor = kPluginApiMinor;
  if (netscape_major != nullptr) *netscape_major = BrowserMajor();
  if (netscape_minor != nullptr) *netscape_minor = BrowserMinor();
}

// The bytes must come from the browser's allocator because the browser releases a string result
// with its own free function. Zero length, null text and a failed allocation all give the same
// null, zero-length string, so callers cannot tell them apart.
NPString NewNPString(const char* text, uint32_t length) {
  NPString string = {nullptr, 0};
  if (length == 0 || text == nullptr) return string;
  auto* copy = static_cast<NPUTF8*>(NPN_MemAlloc(length));
  if (copy == nullptr) return string;
  std::memcpy(copy, text, length);
  string.UTF8Characters = copy;
  string.UTF8Length = length;
  return string;
}

// The terminator is not counted: "abc" gives three bytes. Null text is passed on with length 0,
// which avoids calling strlen on it.
NPString NewNPString(const char* text) {
  return NewNPString(text, text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0);
}

// ---- NSPlugin ----

const char* const NSPlugin::kPageEventNames[5] = {"FeedChanged", "FeedUpdated", "FeedRedirected",
                                                  "SelectedItemChanged", "EmbedInitialized"};

// Requires an object made with new, as Create does. The virtual destructor runs the derived part
// first; the caller must not touch the object afterwards.
void NSPlugin::Release() { delete this; }

// Returns by value, so the caller's function does not depend on the map entry staying in place.
NSPlugin::Method NSPlugin::LookupMethod(NPIdentifier name) const {
  auto found = methods_.find(name);
  return found != methods_.end() ? found->second : Method();
}

// An unknown name gives a pair with both halves empty, which the script callbacks read as "no such
// property".
NSPlugin::Property NSPlugin::LookupProperty(NPIdentifier name) const {
  auto found = properties_.find(name);
  return found != properties_.end() ? found->second : Property();
}

NPError NSPlugin::SetWindow(NPWindow*) { return NPERR_NO_ERROR; }
int16_t NSPlugin::SetEvent(NPCocoaEvent*) { return 0; }
NPError NSPlugin::SetDrawingModel(void*) { return NPERR_NO_ERROR; }
void* NSPlugin::GetCALayer() { return nullptr; }

// The derived destructor has already run here. Script objects that outlive the instance get a null
// link, so their later calls return false and their deallocation does not reach back into this
// object.
NSPlugin::~NSPlugin() {
  npp_ = nullptr;
  for (NPObject* object : scriptObjects_)
    static_cast<NSPluginScriptObject*>(object)->plugin = nullptr;
}

void NSPlugin::AddMethod(NPIdentifier name, Method method) {
  // A null identifier is what NPN_GetStringIdentifier gives without a browser entry. Dropping it
  // keeps unrelated names from sharing one null key; a repeated name replaces the earlier
  // function.
  if (name != nullptr) methods_[name] = std::move(method);
}

void NSPlugin::AddProperty(NPIdentifier name, Property property) {
  if (name != nullptr) properties_[name] = std::move(property);
}

namespace {

// What travels through the browser as the untyped data pointer. The weak pointer tells whether the
// plug-in object still exists without keeping it alive.
struct NSPluginAsyncCall {
  std::weak_ptr<int> alive;
  std::function<void()> task;
};

}  // namespace

void NSPlugin::RunAsync(std::function<void()> task) {
  // Checked before allocating: once the record is handed over, only RunCallback frees it, so none
  // may be made that the browser would never receive.
  if (npp_ == nullptr || gNetscapeFuncs.pluginthreadasynccall == nullptr || !task) return;
  auto* call = new NSPluginAsyncCall{alive_, std::move(task)};
  NPN_PluginThreadAsyncCall(npp_, &NSPlugin::RunCallback, call);
}

void NSPlugin::RunCallback(void* data) {
  // Takes ownership back at once, so the record is freed whether or not the task runs.
  std::unique_ptr<NSPluginAsyncCall> call(static_cast<NSPluginAsyncCall*>(data));
  // The task usually captures the plug-in's raw pointer. alive_ goes away with the plug-in, so an
  // expired weak pointer means that the capture dangles and the task must be skipped.
  if (call != nullptr && !call->alive.expired()) call->task();
}

// Walks window, then location, then href through the browser's script interface, going one step
// deeper only when the last one gave the expected type. The text is copied into `href` before its
// variant is released, since releasing frees the browser's bytes.
std::string NSPlugin::location() {
  std::string href;
  NPObject* window = nullptr;
  if (npp_ == nullptr || NPN_GetValue(npp_, NPNVWindowNPObject, &window) != NPERR_NO_ERROR ||
      window == nullptr)
    return href;
  NPVariant location = {};
  location.type = NPVariantType_Void;
  if (NPN_GetProperty(npp_, window, NPN_GetStringIdentifier("location"), &location)) {
    if (location.type == NPVariantType_Object && location.value.objectValue != nullptr) {
      NPVariant value = {};
      value.type = NPVariantType_Void;
      if (NPN_GetProperty(npp_, location.value.objectValue, NPN_GetStringIdentifier("href"),
                          &value)) {
        if (value.type == NPVariantType_String && value.value.stringValue.UTF8Characters != nullptr)
          href.assign(value.value.stringValue.UTF8Characters, value.value.stringValue.UTF8Length);
        NPN_ReleaseVariantValue(&value);
      }
    }
    NPN_ReleaseVariantValue(&location);
  }
  // NPN_GetValue hands out the window with a reference for the caller, so it is given back on
  // every path that got one.
  NPN_ReleaseObject(window);
  return href;
}

// Has the browser evaluate a small script that builds the event, then calls dispatchEvent on the
// element with it. This can run page handlers before it returns, which is why the callers in the
// plug-in go through RunAsync.
void NSPlugin::FireEvent(const std::string& name) {
  bool known = false;
  // Exact comparison with the fixed names means that no quote or other script syntax can enter the
  // text built below.
  for (const char* event_name : kPageEventNames) known = known || name == event_name;
  if (!known || npp_ == nullptr) return;
  NPObject* element = nullptr;
  if (NPN_GetValue(npp_, NPNVPluginElementNPObject, &element) != NPERR_NO_ERROR ||
      element == nullptr)
    return;
  const std::string text =
      "(function () {  var evt = document.createEvent('HTMLEvents');  evt.initEvent('" + name +
      "', true, true);  return evt;})();";
  // Borrows the bytes of `text`, which must stay alive and unchanged until NPN_Evaluate returns.
  // These bytes are not browser memory and are not released as such.
  NPString script = {text.data(), static_cast<uint32_t>(text.size())};
  NPVariant event = {};
  event.type = NPVariantType_Void;
  if (NPN_Evaluate(npp_, element, &script, &event)) {
    NPVariant ignored = {};
    ignored.type = NPVariantType_Void;
    if (NPN_Invoke(npp_, element, NPN_GetStringIdentifier("dispatchEvent"), &event, 1, &ignored))
      NPN_ReleaseVariantValue(&ignored);
    // The event was owned here through the evaluation result. It is released only after
    // dispatchEvent has used it as an argument, and also when that call fails.
    NPN_ReleaseVariantValue(&event);
  }
  NPN_ReleaseObject(element);
}

// ---- Instance callbacks ----

const char* NPP_GetMIMEDescription() { return NSPlugin::kMimeTypesHandled; }

NPError NPP_Initialize() { return NPERR_NO_ERROR; }

void NPP_Shutdown() {}

// Settles the drawing model with the browser before creating anything, so a browser without Core
// Animation is turned away with no object to clean up.
NPError NPP_New(NPMIMEType mime_type, NPP instance, uint16_t mode, int16_t argc, char* argn[],
                char* argv[], NPSavedData* saved) {
  if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  // Starts as false, so a browser that reports success without writing an answer counts as not
  // supporting it.
  NPBool core_animation = false;
  if (NPN_GetValue(instance, NPNVsupportsCoreAnimationBool, &core_animation) != NPERR_NO_ERROR ||
      !core_animation)
    return NPERR_INCOMPATIBLE_VERSION_ERROR;
  if (NPN_SetValue(instance, NPPVpluginDrawingModel,
                   reinterpret_cast<void*>(static_cast<intptr_t>(NPDrawingModelCoreAnimation))) !=
      NPERR_NO_ERROR)
    return NPERR_INCOMPATIBLE_VERSION_ERROR;
  NSPlugin* plugin = NSPlugin::Create(mime_type, instance, mode, argc, argn, argv, saved);
  if (plugin == nullptr) return NPERR_OUT_OF_MEMORY_ERROR;
  // The handle and pdata must both be set before Initialize: it may read the page address and
  // defer calls, which need npp_, and callbacks arriving meanwhile find the object through pdata.
  // The constructor therefore runs without a handle.
  plugin->npp_ = instance;
  instance->pdata = plugin;
  return plugin->Initialize();
}

NPError NPP_Destroy(NPP instance, NPSavedData**) {
  NSPlugin* plugin = PluginOf(instance);
  if (plugin == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  plugin->Release();
  // Release has freed the object, so the pointer is cleared; a later callback for this instance
  // then gets the invalid-instance answer instead of a dangling pointer.
  instance->pdata = nullptr;
  return NPERR_NO_ERROR;
}

NPError NPP_SetWindow(NPP instance, NPWindow* window) {
  NSPlugin* plugin = PluginOf(instance);
  if (plugin == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  return plugin->SetWindow(window);
}

int16_t NPP_HandleEvent(NPP instance, void* event) {
  NSPlugin* plugin = PluginOf(instance);
  if (plugin == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  return plugin->SetEvent(static_cast<NPCocoaEvent*>(event));
}

// The browser passes an untyped `value` whose real type depends on `variable`, so each case must
// cast to the type NPAPI sets for it. Name and description need no instance; the script object and
// the layer do.
NPError NPP_GetValue(NPP instance, NPPVariable variable, void* value) {
  if (value == nullptr) return NPERR_GENERIC_ERROR;
  switch (variable) {
    case NPPVpluginNameString:
      *static_cast<const char**>(value) = NSPlugin::kPluginName;
      return NPERR_NO_ERROR;
    case NPPVpluginDescriptionString:
      *static_cast<const char**>(value) = NSPlugin::kPluginDescription;
      return NPERR_NO_ERROR;
    case NPPVpluginNeedsXEmbed:
      *static_cast<NPBool*>(value) = true;
      return NPERR_NO_ERROR;
    case NPPVpluginScriptableNPObject: {
      // Tested first because ScriptAllocate would otherwise make an object linked to nothing. Each
      // request makes a new script object, and the reference it starts with passes to the browser.
      if (PluginOf(instance) == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
      NPObject* object = NPN_CreateObject(instance, &g_npclass);
      *static_cast<NPObject**>(value) = object;
      if (object == nullptr) return NPERR_OUT_OF_MEMORY_ERROR;
      return NPERR_NO_ERROR;
    }
    case NPPVpluginCoreAnimationLayer: {
      NSPlugin* plugin = PluginOf(instance);
      if (plugin == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
      *static_cast<void**>(value) = plugin->GetCALayer();
      return NPERR_NO_ERROR;
    }
    default:
      return NPERR_GENERIC_ERROR;
  }
}

NPError NPP_SetValue(NPP, NPNVariable, void*) { return NPERR_GENERIC_ERROR; }

// Streams are refused: the first write ends them.
NPError NPP_NewStream(NPP instance, NPMIMEType, NPStream*, NPBool, uint16_t*) {
  if (PluginOf(instance) == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  return NPERR_NO_ERROR;
}

NPError NPP_DestroyStream(NPP instance, NPStream*, NPReason) {
  if (PluginOf(instance) == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  return NPERR_NO_ERROR;
}

// Ends the stream as soon as the browser asks how much it may send, so normally no data arrives at
// all. NPP_Write does the same should data come anyway.
int32_t NPP_WriteReady(NPP instance, NPStream* stream) {
  if (PluginOf(instance) != nullptr) NPN_DestroyStream(instance, stream, NPRES_DONE);
  return -1;
}

int32_t NPP_Write(NPP instance, NPStream* stream, int32_t, int32_t, void*) {
  if (PluginOf(instance) != nullptr) NPN_DestroyStream(instance, stream, NPRES_DONE);
  return -1;
}

void NPP_StreamAsFile(NPP, NPStream*, const char*) {}
void NPP_URLNotify(NPP, const char*, NPReason, void*) {}
void NPP_Print(NPP, NPPrint*) {}

// ---- Library entry points ----

extern "C" {

__attribute__((visibility("default"))) NPError NP_Initialize(NPNetscapeFuncs* browser) {
  if (browser == nullptr) return NPERR_INVALID_FUNCTABLE_ERROR;
  // For example, version 27 passes with major 0, while 0x0100 has major 1 and is refused.
  if ((browser->version >> 8) != 0) return NPERR_INCOMPATIBLE_VERSION_ERROR;
  const int minor = browser->version & 0xff;
  // Page events are fired only through deferred calls: a browser that
  // cannot defer them is not served.
  if (minor <= kLastMinorWithoutScripting || browser->pluginthreadasynccall == nullptr)
    return NPERR_INCOMPATIBLE_VERSION_ERROR;
  // Starts from zero and is filled entry by entry, so entries not copied stay null and their
  // wrappers fail cleanly. Reading by minor version matters because an older browser's table may
  // end before the later entries.
  NPNetscapeFuncs copy = {};
  copy.size = browser->size;
  copy.version = browser->version;
  copy.geturl = browser->geturl;
  copy.posturl = browser->posturl;
  copy.requestread = browser->requestread;
  copy.newstream = browser->newstream;
  copy.write = browser->write;
  copy.destroystream = browser->destroystream;
  copy.status = browser->status;
  copy.uagent = browser->uagent;
  copy.memalloc = browser->memalloc;
  copy.memfree = browser->memfree;
  copy.memflush = browser->memflush;
  copy.reloadplugins = browser->reloadplugins;
  copy.getvalue = browser->getvalue;
  copy.setvalue = browser->setvalue;
  copy.invalidaterect = browser->invalidaterect;
  copy.invalidateregion = browser->invalidateregion;
  copy.forceredraw = browser->forceredraw;
  if (minor >= kMinorWithNotify) {
    copy.getJavaEnv = browser->getJavaEnv;
    copy.getJavaPeer = browser->getJavaPeer;
    copy.geturlnotify = browser->geturlnotify;
    copy.posturlnotify = browser->posturlnotify;
  }
  if (minor > kLastMinorWithoutScripting) {
    copy.getstringidentifier = browser->getstringidentifier;
    copy.getstringidentifiers = browser->getstringidentifiers;
    copy.getintidentifier = browser->getintidentifier;
    copy.identifierisstring = browser->identifierisstring;
    copy.utf8fromidentifier = browser->utf8fromidentifier;
    copy.intfromidentifier = browser->intfromidentifier;
    copy.createobject = browser->createobject;
    copy.retainobject = browser->retainobject;
    copy.releaseobject = browser->releaseobject;
    copy.invoke = browser->invoke;
    copy.invokeDefault = browser->invokeDefault;
    copy.evaluate = browser->evaluate;
    copy.getproperty = browser->getproperty;
    copy.setproperty = browser->setproperty;
    copy.removeproperty = browser->removeproperty;
    copy.hasproperty = browser->hasproperty;
    copy.hasmethod = browser->hasmethod;
    copy.releasevariantvalue = browser->releasevariantvalue;
    copy.setexception = browser->setexception;
    copy.enumerate = browser->enumerate;
    copy.pluginthreadasynccall = browser->pluginthreadasynccall;
  }
  // Stored only after all checks have passed, so a refused browser leaves the previous table in
  // place.
  gNetscapeFuncs = copy;
  return NPP_Initialize();
}

// Clears the whole table first, so entries not set below are null for the browser.
__attribute__((visibility("default"))) NPError NP_GetEntryPoints(NPPluginFuncs* funcs) {
  if (funcs == nullptr) return NPERR_INVALID_FUNCTABLE_ERROR;
  *funcs = NPPluginFuncs{};
  funcs->size = kPluginFuncsSize;
  funcs->version = kPluginApiMinor;
  funcs->newp = &NPP_New;
  funcs->destroy = &NPP_Destroy;
  funcs->setwindow = &NPP_SetWindow;
  funcs->newstream = &NPP_NewStream;
  funcs->destroystream = &NPP_DestroyStream;
  funcs->asfile = &NPP_StreamAsFile;
  funcs->writeready = &NPP_WriteReady;
  funcs->write = &NPP_Write;
  funcs->print = &NPP_Print;
  funcs->event = &NPP_HandleEvent;
  // Depends on the version stored by NP_Initialize. Called before it, the minor version reads 0
  // and this entry stays null.
  if (BrowserMinor() >= kMinorWithNotify) funcs->urlnotify = &NPP_URLNotify;
  funcs->javaClass = nullptr;
  funcs->getvalue = &NPP_GetValue;
  funcs->setvalue = &NPP_SetValue;
  return NPERR_NO_ERROR;
}

__attribute__((visibility("default"))) NPError NP_Shutdown() {
  NPP_Shutdown();
  return NPERR_NO_ERROR;
}

// How a host of this platform learns the plug-in's type.
__attribute__((visibility("default"))) const char* NP_GetMIMEDescription() {
  return NPP_GetMIMEDescription();
}

}  // extern "C"
