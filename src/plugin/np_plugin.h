// The generic half of the embedding plug-in: the browser's function table
// and the wrappers over it, the base of the one object per plug-in instance
// with its tables of script methods and properties, and the script class
// that shows that object to page script.
//
// Threads: every function here runs on the browser's main thread; RunAsync
// is the only way work is deferred, and it comes back on that thread.
#ifndef VISTRAMA_PLUGIN_NP_PLUGIN_H_
#define VISTRAMA_PLUGIN_NP_PLUGIN_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "helper/npapi/npapi_min.h"

// The browser's table as NP_Initialize copied it (entries by the browser's
// minor version; the rest null), and the script class.
extern NPNetscapeFuncs gNetscapeFuncs;
extern NPClass g_npclass;

// The browser's functions. Each answers as its entry does, or, when the
// browser gave no such entry, fails: an error code, false, null or nothing.
NPError NPN_GetValue(NPP instance, NPNVariable variable, void* value);
NPError NPN_SetValue(NPP instance, NPPVariable variable, void* value);
NPError NPN_DestroyStream(NPP instance, NPStream* stream, NPReason reason);
void NPN_InvalidateRect(NPP instance, NPRect* rect);
void* NPN_MemAlloc(uint32_t size);
void NPN_MemFree(void* block);
NPIdentifier NPN_GetStringIdentifier(const NPUTF8* name);
NPObject* NPN_CreateObject(NPP instance, NPClass* object_class);
void NPN_ReleaseObject(NPObject* object);
bool NPN_Evaluate(NPP instance, NPObject* object, NPString* script, NPVariant* result);
bool NPN_GetProperty(NPP instance, NPObject* object, NPIdentifier name, NPVariant* result);
bool NPN_Invoke(NPP instance, NPObject* object, NPIdentifier name, const NPVariant* args,
                uint32_t count, NPVariant* result);
void NPN_ReleaseVariantValue(NPVariant* variant);
void NPN_PluginThreadAsyncCall(NPP instance, void (*function)(void*), void* data);
// The plug-in's version (0, 25) and the browser table's (high and low byte).
void NPN_Version(int* plugin_major, int* plugin_minor, int* netscape_major, int* netscape_minor);

// A copy of `length` bytes in the browser's memory (NPN_MemAlloc), without a
// terminator; empty when the memory cannot be had. The browser frees it.
NPString NewNPString(const char* text, uint32_t length);
NPString NewNPString(const char* text);

// The object of one plug-in instance. Created by NPP_New (Create), given its
// instance handle at once, destroyed by NPP_Destroy (Release).
class NSPlugin {
 public:
  using Method = std::function<bool(const NPVariant* args, uint32_t count, NPVariant* result)>;
  using Getter = std::function<bool(NPVariant* result)>;
  using Setter = std::function<bool(const NPVariant* value)>;
  using Property = std::pair<Getter, Setter>;

  static constexpr char kPluginName[] = "Vistrama";
  static constexpr char kPluginDescription[] = "Vistrama plugin";
  static constexpr char kMimeTypesHandled[] =
      "application/x-vistrama-embedded:vistrama:Vistrama embedded in a tab";

  // The concrete object of an instance (the page's parameters are not
  // read); the caller owns it and ends it with Release.
  static NSPlugin* Create(NPMIMEType mime_type, NPP instance, uint16_t mode, int16_t argc,
                          char* argn[], char* argv[], NPSavedData* saved);

  NSPlugin(const NSPlugin&) = delete;
  NSPlugin& operator=(const NSPlugin&) = delete;

  // Deletes the object.
  virtual void Release();
  // Copies of the registered functions; empty when none is registered.
  virtual Method LookupMethod(NPIdentifier name) const;
  virtual Property LookupProperty(NPIdentifier name) const;
  // Called once, right after construction: an NPAPI error code.
  virtual NPError Initialize() = 0;
  virtual NPError SetWindow(NPWindow* window);
  virtual int16_t SetEvent(NPCocoaEvent* event);
  virtual NPError SetDrawingModel(void* model);
  // The layer the browser shows; the object keeps it. Null in the base.
  virtual void* GetCALayer();
  // Clears npp_; script objects still held by the browser lose their
  // object and answer nothing from then on.
  virtual ~NSPlugin();

  // Enter or replace a table entry.
  void AddMethod(NPIdentifier name, Method method);
  void AddProperty(NPIdentifier name, Property property);
  // Asks the browser to run `task` on a later turn of the main thread; it
  // is dropped, never run, when this object is gone by then or the browser
  // cannot defer calls.
  void RunAsync(std::function<void()> task);
  // The page's address (window.location.href) as UTF-8; empty when any step
  // fails.
  std::string location();
  // Fires the page event `name` at the plug-in's element (bubbling,
  // cancelable). Only the five names of kPageEventNames are fired: the name
  // becomes script text.
  void FireEvent(const std::string& name);
  static const char* const kPageEventNames[5];

  // The instance's script objects: made by g_npclass, forgotten when the
  // browser deallocates them.
  void AddScriptObject(NPObject* object) { scriptObjects_.insert(object); }
  void ForgetScriptObject(NPObject* object) { scriptObjects_.erase(object); }

  NPP npp_ = nullptr;

 protected:
  NSPlugin() = default;

 private:
  static void RunCallback(void* data);

  std::map<NPIdentifier, Method> methods_;
  std::map<NPIdentifier, Property> properties_;
  std::set<NPObject*> scriptObjects_;
  // Held by this object alone; deferred calls keep a weak copy.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

#endif  // VISTRAMA_PLUGIN_NP_PLUGIN_H_
