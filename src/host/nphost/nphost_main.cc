// vistrama-nphost [OPTIONS] EXTENSION_DIR PLUGIN [SCRIPT]: plays a 64-bit
// plug-in browser for the embedding plug-in. It starts the engine as the
// extension does (EXTENSION_DIR/libs/libvistrama.so by its module record,
// registration, "profile-after-change"), loads PLUGIN, gives it a browser
// table, and runs SCRIPT's lines: pages with a location (never fetched),
// their windows, script reads and writes of the plug-in's object, events.
// It answers the plug-in's event script with an event, records each
// dispatchEvent and each invalidation, and writes the wall's layer as PNG,
// read in the invalidation call (the engine keeps its context current then).
//
// Options: --engine FILE (load FILE in the global scope instead, with no
// registration), --no-engine, --np-version N (the table's version, major in
// the high byte), --no-async-call, --no-core-animation.
// Exit status: 0; 1 when the engine or the plug-in cannot be loaded; 2 for
// bad usage.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <dlfcn.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/foundation/thread_queue.h"
#include "core/render/window_embedding.h"
#include "helper/npapi/npapi_min.h"
#include "host/browserhost/xpc_host.h"
#include "host/browserhost/xpc_module_host.h"
#include "host/gecko/tesselo_interfaces.h"
#include "platform/linux/main_loop_linux.h"

namespace tesselo {
namespace {

constexpr char kUsage[] =
    "usage: vistrama-nphost [--engine FILE | --no-engine] [--np-version N] [--no-async-call] "
    "[--no-core-animation] EXTENSION_DIR PLUGIN [SCRIPT]\n";
constexpr char kMimeType[] = "application/x-vistrama-embedded";
// Evaluate compares these two pieces byte for byte, double spaces included, and takes whatever
// stands between them as the event's name. They must therefore match the script text that the
// plug-in sends.
constexpr char kEventScriptHead[] =
    "(function () {  var evt = document.createEvent('HTMLEvents');  evt.initEvent('";
constexpr char kEventScriptTail[] = "', true, true);  return evt;})();";
// Real seconds an await gives the engine (feeds load from the loopback).
constexpr double kPatienceSeconds = 90;

struct Options {
  std::string engine;
  bool noEngine = false;
  // The major version is in the high byte, so 27 means 0.27.
  uint16_t version = 27;
  bool asyncCall = true;
  bool coreAnimation = true;
  std::string extension;
  std::string plugin;
  std::string script;
};

struct Page;

// The browser's objects page script would see: the window, its location,
// the plug-in's element and the events the event script makes.
struct HostObject : NPObject {
  enum Kind { kWindow, kLocation, kElement, kEvent } kind = kWindow;
  std::string text;  // The location's href, the event's name.
  // Not owned. Null for the "object" value of a script line, which belongs to no page.
  Page* page = nullptr;
};

// One plug-in instance and what was observed of it. Its entry stays in the host's map after the
// instance is destroyed, so late calls of the plug-in still find it and can be counted.
struct Page {
  std::string name;
  std::string location;
  // Its address is the instance's identity towards the plug-in, so a Page must not move once the
  // instance is made; the map holds it by pointer.
  NPP_t npp = {};
  // True from just before the instance is created until its destroy call has returned.
  bool live = false;
  // Holds one reference, obtained from the plug-in on first use and given up in Destroy.
  NPObject* scriptable = nullptr;
  std::map<std::string, int> dispatched;
  uint64_t invalidations = 0;
  uint64_t invalidationsAfterDestroy = 0;
  NPRect lastRect = {};
  NPWindow window = {};
  // While set, an invalidation of the live page reads the layer into pixels.
  bool capture = false;
  // RGBA, top row first, without padding between rows. Empty means that nothing was captured since
  // the last "png" line began.
  std::vector<uint8_t> pixels;
  int pixelsWidth = 0;
  int pixelsHeight = 0;
};

class NpHost;
// The browser table and the object class hold plain function pointers that cannot carry a host, so
// their functions reach it through this pointer. The NpHost constructor sets it.
NpHost* g_host = nullptr;

// Identifiers: interned texts, never freed.
NPIdentifier Identifier(const std::string& name) {
  // Equal names give the same pointer, as the plug-in interface expects of identifiers. The map is
  // deliberately not destroyed at exit, so identifiers that a plug-in keeps stay valid to the end.
  static auto* names = new std::map<std::string, std::unique_ptr<std::string>>();
  auto& slot = (*names)[name];
  if (!slot) slot = std::make_unique<std::string>(name);
  return slot.get();
}

std::string IdentifierText(NPIdentifier id) {
  return id != nullptr ? *static_cast<std::string*>(id) : std::string();
}

NPString CopyString(const std::string& text) {
  // Allocated with malloc because HostReleaseVariantValue, or the plug-in through memfree, gives
  // it back with free. The extra byte keeps an empty text from asking for zero bytes; no
  // terminator is written, so the length is what counts.
  auto* bytes = static_cast<NPUTF8*>(std::malloc(text.size() + 1));
  std::memcpy(bytes, text.data(), text.size());
  return NPString{bytes, static_cast<uint32_t>(text.size())};
}

// The printed form of a script value.
std::string Describe(const NPVariant& value) {
  switch (value.type) {
    case NPVariantType_Void:
      return "void";
    case NPVariantType_Null:
      return "null";
    case NPVariantType_Bool:
      return value.value.boolValue ? "true" : "false";
    case NPVariantType_Int32:
      return std::to_string(value.value.intValue);
    case NPVariantType_Double:
      return std::to_string(value.value.doubleValue);
    case NPVariantType_String: {
      const NPString& s = value.value.stringValue;
      std::string out = "\"";
      for (uint32_t i = 0; i < s.UTF8Length; ++i) {
        const unsigned char c = static_cast<unsigned char>(s.UTF8Characters[i]);
        // Bytes outside printable ASCII and the backslash are written in hex, so each value stays
        // on one output line: a line feed becomes \x0a and a backslash \x5c.
        if (c >= 0x20 && c < 0x7f && c != '\\') {
          out.push_back(static_cast<char>(c));
        } else {
          char escape[8];
          std::snprintf(escape, sizeof(escape), "\\x%02x", c);
          out += escape;
        }
      }
      return out + "\"";
    }
    case NPVariantType_Object:
      return "object";
  }
  return "?";
}

// ---- The browser's functions ----

NPObject* HostCreateObject(NPP npp, NPClass* object_class) {
  // The class may bring its own allocator, for objects larger than an NPObject; otherwise a zeroed
  // plain one is made. Class and count are set here afterwards, so an allocator need not do it,
  // and the caller owns the one reference.
  if (object_class == nullptr) return nullptr;
  NPObject* object = object_class->allocate != nullptr
                         ? object_class->allocate(npp, object_class)
                         : static_cast<NPObject*>(std::calloc(1, sizeof(NPObject)));
  if (object == nullptr) return nullptr;
  object->_class = object_class;
  object->referenceCount = 1;
  return object;
}

NPObject* HostRetainObject(NPObject* object) {
  if (object != nullptr) ++object->referenceCount;
  return object;
}

void HostReleaseObject(NPObject* object) {
  // The last release ends the object by the class's deallocate, or by free, which matches the
  // calloc in HostCreateObject.
  if (object == nullptr || --object->referenceCount > 0) return;
  if (object->_class != nullptr && object->_class->deallocate != nullptr) {
    object->_class->deallocate(object);
  } else {
    std::free(object);
  }
}

void HostReleaseVariantValue(NPVariant* variant) {
  if (variant == nullptr) return;
  if (variant->type == NPVariantType_String) {
    std::free(const_cast<NPUTF8*>(variant->value.stringValue.UTF8Characters));
  } else if (variant->type == NPVariantType_Object) {
    HostReleaseObject(variant->value.objectValue);
  }
  // Marking the variant void makes a second release of it harmless.
  variant->type = NPVariantType_Void;
}

// Filled by the NpHost constructor, which therefore has to run before MakeHostObject. Its address
// also tells the browser's own objects from a plug-in's; Dispatch relies on that before it casts.
NPClass g_host_class = {};

// The cast holds because the class's allocate makes a HostObject. The caller receives the only
// reference and must release it or pass it on.
HostObject* MakeHostObject(HostObject::Kind kind, Page* page, std::string text) {
  auto* object = static_cast<HostObject*>(HostCreateObject(nullptr, &g_host_class));
  object->kind = kind;
  object->page = page;
  object->text = std::move(text);
  return object;
}

NPObject* HostAllocate(NPP, NPClass*) { return new HostObject(); }
void HostDeallocate(NPObject* object) { delete static_cast<HostObject*>(object); }

bool HostGetPropertyOfHost(NPObject* npobject, NPIdentifier name, NPVariant* result) {
  auto* object = static_cast<HostObject*>(npobject);
  const std::string property = IdentifierText(name);
  // A window carries its page's location as text and passes it to a new location object on every
  // read, so "window.location.href" takes two steps. The reference goes to the caller within the
  // result.
  if (object->kind == HostObject::kWindow && property == "location") {
    result->type = NPVariantType_Object;
    result->value.objectValue = MakeHostObject(HostObject::kLocation, object->page, object->text);
    return true;
  }
  if (object->kind == HostObject::kLocation && property == "href") {
    result->type = NPVariantType_String;
    result->value.stringValue = CopyString(object->text);
    return true;
  }
  return false;
}

bool HostInvokeOfHost(NPObject* npobject, NPIdentifier name, const NPVariant* args, uint32_t count,
                      NPVariant* result);

bool HostHasMethod(NPObject* object, NPIdentifier name) {
  return static_cast<HostObject*>(object)->kind == HostObject::kElement &&
         IdentifierText(name) == "dispatchEvent";
}

NPError HostGetValue(NPP instance, NPNVariable variable, void* value);
NPError HostSetValue(NPP instance, NPPVariable variable, void* value);

class NpHost {
 public:
  // host_ is built on loop_, so loop_ must stay declared before it.
  explicit NpHost(Options options) : options_(std::move(options)), host_(&loop_) {
    g_host = this;
    g_host_class.structVersion = NP_CLASS_STRUCT_VERSION;
    g_host_class.allocate = &HostAllocate;
    g_host_class.deallocate = &HostDeallocate;
    g_host_class.hasMethod = &HostHasMethod;
    g_host_class.invoke = &HostInvokeOfHost;
    g_host_class.getProperty = &HostGetPropertyOfHost;
  }
  ~NpHost() { g_host = nullptr; }

  // 0, or 1 when the engine cannot be loaded.
  int StartEngine() {
    // --no-engine wins over --engine when both are given.
    if (options_.noEngine) {
      std::printf("engine none\n");
      return 0;
    }
    if (!options_.engine.empty()) {
      // Global scope, so that a plug-in loaded afterwards can resolve symbols against this
      // library. The handle is not kept because the library stays loaded until the process ends.
      if (dlopen(options_.engine.c_str(), RTLD_NOW | RTLD_GLOBAL) == nullptr) {
        std::fprintf(stderr, "vistrama-nphost: cannot load %s: %s\n", options_.engine.c_str(),
                     dlerror());
        return 1;
      }
      std::printf("engine other\n");
      return 0;
    }
    std::string error;
    const XpcModule* module = LoadXpcModuleLibrary(EnginePath(), &error);
    if (module == nullptr) {
      std::fprintf(stderr, "vistrama-nphost: %s\n", error.c_str());
      return 1;
    }
    StartXpcModule(&host_, *module,
                   [](const std::string& line) { std::printf("%s\n", line.c_str()); });
    engineStarted_ = true;
    // Gives work that the start-up queued a chance to run before the plug-in is loaded.
    Drain();
    return 0;
  }

  // 0, or 1 when the plug-in cannot be loaded or lacks its entry points.
  int LoadPlugin() {
    // Local scope keeps the plug-in's symbols from serving libraries loaded later; its four entry
    // points are fetched by name instead.
    void* handle = dlopen(options_.plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      std::fprintf(stderr, "vistrama-nphost: cannot load %s: %s\n", options_.plugin.c_str(),
                   dlerror());
      return 1;
    }
    auto mime = reinterpret_cast<const char* (*)()>(dlsym(handle, "NP_GetMIMEDescription"));
    initialize_ = reinterpret_cast<NP_InitializeFunc>(dlsym(handle, "NP_Initialize"));
    getEntryPoints_ = reinterpret_cast<NP_GetEntryPointsFunc>(dlsym(handle, "NP_GetEntryPoints"));
    shutdown_ = reinterpret_cast<NP_ShutdownFunc>(dlsym(handle, "NP_Shutdown"));
    // All four are checked before the first one is called, so a library with a missing entry point
    // is turned away without having run any of them.
    if (mime == nullptr || initialize_ == nullptr || getEntryPoints_ == nullptr ||
        shutdown_ == nullptr) {
      std::fprintf(stderr, "vistrama-nphost: %s lacks its entry points\n", options_.plugin.c_str());
      return 1;
    }
    std::printf("mime %s\n", mime());
    FillBrowserTable();
    const NPError initialized = initialize_(&browser_);
    std::printf("initialize %d\n", initialized);
    // A refusal by the plug-in is a result to print, not a failure to load, hence the 0. ready_
    // stays false, so later script lines that need a page report an error.
    if (initialized != NPERR_NO_ERROR) return 0;
    pluginFuncs_ = {};
    const NPError entries = getEntryPoints_(&pluginFuncs_);
    std::printf("entrypoints %d size=%u version=%u urlnotify=%s\n", entries, pluginFuncs_.size,
                pluginFuncs_.version, pluginFuncs_.urlnotify != nullptr ? "yes" : "no");
    // Guards the use of pluginFuncs_ in Find and NewPage: its functions count as filled in only
    // once this is true.
    ready_ = entries == NPERR_NO_ERROR;
    return 0;
  }

  void RunScript(std::istream& script) {
    ForEachScriptLine(script, [this](const std::vector<std::string>& words) {
      Run(words);
      // Flushed after every line, so that the output up to that point is kept if the plug-in
      // brings the process down.
      std::fflush(stdout);
    });
  }

  // Ends things in a browser's order: live instances first, then the plug-in, then the engine. The
  // loop is drained after the instances and again after the engine was told, so calls still queued
  // can run, and invalidations they cause for dead pages enter the printed sum.
  void Quit() {
    for (auto& [name, page] : pages_) {
      if (page->live) Destroy(page.get());
    }
    Drain();
    if (shutdown_ != nullptr) std::printf("shutdown %d\n", shutdown_());
    if (engineStarted_) {
      host_.NotifyObservers("quit-application");
      Drain();
    }
    uint64_t after = 0;
    for (auto& [name, page] : pages_) after += page->invalidationsAfterDestroy;
    std::printf("quit invalidations-after-destroy=%llu\n", static_cast<unsigned long long>(after));
    std::fflush(stdout);
  }

  // ---- What the browser table's functions reach ----

  Page* PageOf(NPP instance) {
    // Found by comparing addresses, so the pointer is never followed; a null or unknown instance
    // simply finds no page. Destroyed pages are found as well, and InvalidateRect needs that.
    for (auto& [name, page] : pages_) {
      if (&page->npp == instance) return page.get();
    }
    return nullptr;
  }

  NPError GetValue(NPP instance, NPNVariable variable, void* value) {
    Page* page = PageOf(instance);
    switch (variable) {
      // Answered before the page is looked at, since a plug-in may ask this without an instance.
      case NPNVsupportsCoreAnimationBool:
        *static_cast<NPBool*>(value) = options_.coreAnimation;
        return NPERR_NO_ERROR;
      case NPNVWindowNPObject:
      case NPNVPluginElementNPObject:
        // The window and element objects belong to a page, so an unknown instance is an error.
        // Every request makes a new object, and its reference goes to the plug-in.
        if (page == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
        *static_cast<NPObject**>(value) = MakeHostObject(
            variable == NPNVWindowNPObject ? HostObject::kWindow : HostObject::kElement, page,
            page->location);
        return NPERR_NO_ERROR;
      default:
        return NPERR_GENERIC_ERROR;
    }
  }

  // Accepts only the choice of the Core Animation drawing model; every other setting is refused
  // with a generic error.
  NPError SetValue(NPP instance, NPPVariable variable, void* value) {
    if (variable == NPPVpluginDrawingModel &&
        reinterpret_cast<intptr_t>(value) == NPDrawingModelCoreAnimation)
      return NPERR_NO_ERROR;
    return NPERR_GENERIC_ERROR;
  }

  bool Evaluate(NPP instance, NPObject* object, NPString* script, NPVariant* result) {
    Page* page = PageOf(instance);
    // Built with the given length, because an NPString need not end in a zero.
    const std::string text =
        script != nullptr ? std::string(script->UTF8Characters, script->UTF8Length) : "";
    const size_t head = std::strlen(kEventScriptHead);
    const size_t tail = std::strlen(kEventScriptTail);
    // Only the known event script is accepted. The text has to be longer than head and tail
    // together, so the two cannot overlap and the name between them is at least one character
    // long.
    if (page == nullptr || text.size() <= head + tail || text.compare(0, head, kEventScriptHead) ||
        text.compare(text.size() - tail, tail, kEventScriptTail)) {
      std::printf("evaluate %s refused\n", page != nullptr ? page->name.c_str() : "?");
      return false;
    }
    // For a script that names the event "ready", the result is an event object with the text
    // "ready", which the plug-in then passes to dispatchEvent.
    result->type = NPVariantType_Object;
    result->value.objectValue =
        MakeHostObject(HostObject::kEvent, page, text.substr(head, text.size() - head - tail));
    return true;
  }

  bool Dispatch(HostObject* element, const NPVariant* args, uint32_t count, NPVariant* result) {
    // The class is compared before the cast below, because a plug-in may pass an object of its own
    // that is no HostObject.
    if (count != 1 || args[0].type != NPVariantType_Object ||
        args[0].value.objectValue->_class != &g_host_class)
      return false;
    auto* event = static_cast<HostObject*>(args[0].value.objectValue);
    if (event->kind != HostObject::kEvent) return false;
    Page* page = element->page;
    // Counted by name over the page's whole life; the "await" line compares against this total.
    ++page->dispatched[event->text];
    // The suffix shows that the plug-in dispatched while a get, set or call was still running,
    // rather than later from the loop.
    std::printf("dispatch %s %s%s\n", page->name.c_str(), event->text.c_str(),
                inScript_ ? " during-script" : "");
    result->type = NPVariantType_Bool;
    result->value.boolValue = true;
    return true;
  }

  void AsyncCall(NPP, void (*function)(void*), void* data) {
    // Queued for the main thread instead of being called here, so the function runs from the loop
    // and not inside the plug-in's own call.
    ThreadQueue::Main()->Post([function, data] { function(data); });
  }

  void InvalidateRect(NPP instance, NPRect* rect) {
    Page* page = PageOf(instance);
    if (page == nullptr) return;
    ++page->invalidations;
    // live is cleared only when the plug-in's destroy has returned, so an invalidation made within
    // destroy does not count as a late one.
    if (!page->live) ++page->invalidationsAfterDestroy;
    if (rect != nullptr) page->lastRect = *rect;
    // The layer is read here and not later from the loop, since this call is the moment when the
    // engine's context is current.
    if (page->capture && page->live) Capture(page);
  }

 private:
  std::string EnginePath() const { return options_.extension + "/libs/libvistrama.so"; }

  void FillBrowserTable() {
    browser_ = {};
    // Size and version tell the plug-in which entries it may use. The version comes from the
    // options, so an older browser can be played with the same table.
    browser_.size = kNPNetscapeFuncsSize;
    browser_.version = options_.version;
    browser_.getvalue = &HostGetValue;
    browser_.setvalue = &HostSetValue;
    browser_.memalloc = [](uint32_t size) -> void* { return std::malloc(size); };
    browser_.memfree = [](void* block) { std::free(block); };
    browser_.destroystream = [](NPP, NPStream* stream, NPReason reason) -> NPError {
      std::printf("destroystream %s %d\n", stream != nullptr ? stream->url : "?", reason);
      return NPERR_NO_ERROR;
    };
    browser_.invalidaterect = [](NPP instance, NPRect* rect) {
      g_host->InvalidateRect(instance, rect);
    };
    browser_.getstringidentifier = [](const NPUTF8* name) -> NPIdentifier {
      return name != nullptr ? Identifier(name) : nullptr;
    };
    browser_.utf8fromidentifier = [](NPIdentifier id) -> NPUTF8* {
      const std::string text = IdentifierText(id);
      // strdup allocates with malloc, which matches the memfree entry above.
      return static_cast<NPUTF8*>(strdup(text.c_str()));
    };
    // Identifiers are made from names alone; the table offers no integer ones.
    browser_.identifierisstring = [](NPIdentifier) { return true; };
    browser_.createobject = &HostCreateObject;
    browser_.retainobject = &HostRetainObject;
    browser_.releaseobject = &HostReleaseObject;
    browser_.releasevariantvalue = &HostReleaseVariantValue;
    // This entry, setproperty and invoke call the class's hook directly. A missing object or hook
    // answers false, as a browser would for a property that does not exist.
    browser_.getproperty = [](NPP, NPObject* object, NPIdentifier name, NPVariant* result) {
      return object != nullptr && object->_class->getProperty != nullptr &&
             object->_class->getProperty(object, name, result);
    };
    browser_.setproperty = [](NPP, NPObject* object, NPIdentifier name, const NPVariant* value) {
      return object != nullptr && object->_class->setProperty != nullptr &&
             object->_class->setProperty(object, name, value);
    };
    browser_.invoke = [](NPP, NPObject* object, NPIdentifier name, const NPVariant* args,
                         uint32_t count, NPVariant* result) {
      return object != nullptr && object->_class->invoke != nullptr &&
             object->_class->invoke(object, name, args, count, result);
    };
    browser_.evaluate = [](NPP instance, NPObject* object, NPString* script, NPVariant* result) {
      return g_host->Evaluate(instance, object, script, result);
    };
    // With --no-async-call the entry stays null from the clearing above, which is how a plug-in
    // recognizes a browser without it.
    if (options_.asyncCall) {
      browser_.pluginthreadasynccall = [](NPP instance, void (*function)(void*), void* data) {
        g_host->AsyncCall(instance, function, data);
      };
    }
  }

  void Drain() {
    // Several passes, because work run in one may queue more for the next. The fixed number keeps
    // an engine that always has something to do, such as an animation, from holding the host here.
    for (int pass = 0; pass < 8; ++pass) loop_.RunOnce(0);
  }

  Page* Find(const std::string& name) {
    auto found = pages_.find(name);
    // Also reports a missing page when the plug-in did not get ready, which keeps the commands
    // that use Find away from an unfilled function table.
    if (found == pages_.end() || !ready_) {
      std::printf("error: no page %s\n", name.c_str());
      return nullptr;
    }
    return found->second.get();
  }

  NPObject* Scriptable(Page* page) {
    // Asked for once and then kept, so all script lines of a page talk to the same object. A
    // destroyed page is not asked again and answers null.
    if (page->scriptable == nullptr && page->live) {
      NPObject* object = nullptr;
      if (pluginFuncs_.getvalue(&page->npp, NPPVpluginScriptableNPObject, &object) ==
          NPERR_NO_ERROR)
        page->scriptable = object;
    }
    return page->scriptable;
  }

  // A value of a script line: int:N, double:X, str:TEXT, repeat:N:C,
  // hex:BYTES, null, object.
  bool ParseValue(const std::string& word, NPVariant* value, std::string* bytes) {
    // Void serves as the mark for "a text": the branches that fill only bytes leave it, and the
    // end of the function turns it into a string.
    value->type = NPVariantType_Void;
    if (word.rfind("int:", 0) == 0) {
      value->type = NPVariantType_Int32;
      value->value.intValue = std::atoi(word.c_str() + 4);
    } else if (word.rfind("double:", 0) == 0) {
      value->type = NPVariantType_Double;
      value->value.doubleValue = std::atof(word.c_str() + 7);
    } else if (word.rfind("str:", 0) == 0) {
      *bytes = word.substr(4);
    } else if (word.rfind("repeat:", 0) == 0) {
      const size_t colon = word.find(':', 7);
      if (colon == std::string::npos) return false;
      // "repeat:3:x" gives "xxx": the count is read from position 7 up to the second colon, and
      // the character right after that colon is repeated.
      bytes->assign(std::strtoul(word.c_str() + 7, nullptr, 10), word[colon + 1]);
    } else if (word.rfind("hex:", 0) == 0) {
      // Two digits make one byte, so "hex:4142" gives "AB"; a single digit left over at the end is
      // ignored.
      for (size_t i = 4; i + 1 < word.size(); i += 2)
        bytes->push_back(static_cast<char>(std::strtoul(word.substr(i, 2).c_str(), nullptr, 16)));
    } else if (word == "null") {
      value->type = NPVariantType_Null;
    } else if (word == "object") {
      value->type = NPVariantType_Object;
      // Comes with a reference that the caller has to release, as the "set" line does after its
      // call.
      value->value.objectValue = MakeHostObject(HostObject::kEvent, nullptr, "value");
    } else {
      return false;
    }
    if (value->type == NPVariantType_Void) {
      value->type = NPVariantType_String;
      // The string points into the caller's bytes, which must outlive the value. It was not
      // allocated with malloc, so such a value must not be given to HostReleaseVariantValue.
      value->value.stringValue = NPString{bytes->data(), static_cast<uint32_t>(bytes->size())};
    }
    return true;
  }

  // Runs one script line. A command is chosen by its first word together with the number of words,
  // so a known command with a wrong count ends in the "bad line" report like an unknown one.
  // Plug-in errors are printed as results, and the script goes on.
  void Run(const std::vector<std::string>& words) {
    const std::string& command = words[0];
    if (command == "page" && words.size() == 3) {
      NewPage(words[1], words[2]);
    } else if (command == "window" && words.size() == 6) {
      Page* page = Find(words[1]);
      if (page == nullptr) return;
      NPWindow& window = page->window;
      window.x = std::atoi(words[2].c_str());
      window.y = std::atoi(words[3].c_str());
      // Read as a signed 64-bit number and then narrowed, so a script can also send extreme sizes:
      // -1 arrives as 4294967295.
      window.width = static_cast<uint32_t>(std::strtoll(words[4].c_str(), nullptr, 10));
      window.height = static_cast<uint32_t>(std::strtoll(words[5].c_str(), nullptr, 10));
      // The order is top, left, bottom, right, so height comes before width. These fields have 16
      // bits: a width of 65537 is clipped to 1 here, while window.width keeps the full number.
      window.clipRect = {0, 0, static_cast<uint16_t>(window.height),
                         static_cast<uint16_t>(window.width)};
      window.type = NPWindowTypeDrawable;
      std::printf("window %s %d\n", page->name.c_str(),
                  pluginFuncs_.setwindow(&page->npp, &window));
    } else if (command == "get" && words.size() == 3) {
      Page* page = Find(words[1]);
      NPObject* object = page != nullptr ? Scriptable(page) : nullptr;
      NPVariant result = {};
      result.type = NPVariantType_Void;
      // Set only around the plug-in's call, so that Dispatch can tell events sent during it from
      // later ones.
      inScript_ = true;
      const bool ok =
          object != nullptr && object->_class->getProperty(object, Identifier(words[2]), &result);
      inScript_ = false;
      std::printf("get %s %s %s %s\n", words[1].c_str(), words[2].c_str(), ok ? "true" : "false",
                  Describe(result).c_str());
      // Released only after success, and after Describe has read it; the content of a failed
      // result is not the host's to free.
      if (ok) HostReleaseVariantValue(&result);
    } else if (command == "set" && words.size() == 4) {
      Page* page = Find(words[1]);
      NPObject* object = page != nullptr ? Scriptable(page) : nullptr;
      NPVariant value = {};
      std::string bytes;
      if (object == nullptr || !ParseValue(words[3], &value, &bytes)) {
        std::printf("error: bad line: set\n");
        return;
      }
      inScript_ = true;
      const bool ok = object->_class->setProperty(object, Identifier(words[2]), &value);
      inScript_ = false;
      // Drops the host's own reference. A plug-in that wants to keep the object has to have
      // retained it during the call.
      if (value.type == NPVariantType_Object) HostReleaseObject(value.value.objectValue);
      std::printf("set %s %s %s\n", words[1].c_str(), words[2].c_str(), ok ? "true" : "false");
    } else if (command == "call" && words.size() == 3) {
      Page* page = Find(words[1]);
      NPObject* object = page != nullptr ? Scriptable(page) : nullptr;
      NPVariant result = {};
      result.type = NPVariantType_Void;
      inScript_ = true;
      // The method is asked for before it is invoked, as a browser does, so an unknown name prints
      // false without reaching invoke.
      const bool ok = object != nullptr &&
                      object->_class->hasMethod(object, Identifier(words[2])) &&
                      object->_class->invoke(object, Identifier(words[2]), nullptr, 0, &result);
      inScript_ = false;
      std::printf("call %s %s %s %s\n", words[1].c_str(), words[2].c_str(), ok ? "true" : "false",
                  Describe(result).c_str());
      if (ok) HostReleaseVariantValue(&result);
    } else if (command == "event" && words.size() >= 3) {
      Page* page = Find(words[1]);
      if (page == nullptr) return;
      NPCocoaEvent event = {};
      event.type = static_cast<NPCocoaEventType>(std::atoi(words[2].c_str()));
      // The position is optional; without both numbers the event carries zeros.
      if (words.size() >= 5) {
        event.data.mouse.pluginX = std::atof(words[3].c_str());
        event.data.mouse.pluginY = std::atof(words[4].c_str());
      }
      std::printf("event %s %d\n", page->name.c_str(), pluginFuncs_.event(&page->npp, &event));
    } else if (command == "getvalue" && words.size() == 3) {
      Page* page = Find(words[1]);
      if (page == nullptr) return;
      void* value = nullptr;
      // Takes any variable number, known to the plug-in or not, and prints only the error code.
      const NPError code = pluginFuncs_.getvalue(
          &page->npp, static_cast<NPPVariable>(std::atoi(words[2].c_str())), &value);
      std::printf("getvalue %s %s %d\n", page->name.c_str(), words[2].c_str(), code);
    } else if (command == "layer" && words.size() == 2) {
      Page* page = Find(words[1]);
      if (page == nullptr) return;
      const EmbedLayer* layer = Layer(page);
      if (layer == nullptr) {
        std::printf("layer %s none\n", page->name.c_str());
      } else {
        std::printf("layer %s %dx%d\n", page->name.c_str(), layer->width, layer->height);
      }
    } else if (command == "stream" && words.size() == 2) {
      Page* page = Find(words[1]);
      if (page == nullptr) return;
      // Offers a small stream and writes four bytes to it whatever newstream answered, so both
      // answers can be seen. The stream lives only for this line.
      NPStream stream = {};
      stream.url = "http://127.0.0.1/stream";
      uint16_t type = NP_NORMAL;
      const NPError made =
          pluginFuncs_.newstream(&page->npp, const_cast<char*>("text/plain"), &stream, 0, &type);
      char data[4] = {'d', 'a', 't', 'a'};
      const int32_t written = pluginFuncs_.write(&page->npp, &stream, 0, 4, data);
      std::printf("stream %s new=%d write=%d\n", page->name.c_str(), made, written);
    } else if (command == "nulls" && words.size() == 1) {
      NullCalls();
    } else if (command == "wait" && words.size() == 1) {
      Drain();
      std::printf("wait\n");
    } else if (command == "await" && words.size() >= 3) {
      Page* page = Find(words[1]);
      if (page == nullptr) return;
      const int count = words.size() > 3 ? std::atoi(words[3].c_str()) : 1;
      // Waits for a total, not for new events: with one "ready" already counted, "await p ready 2"
      // needs only one more. Reading through [] enters a zero for a name not seen yet.
      const bool done =
          loop_.RunUntil([&] { return page->dispatched[words[2]] >= count; }, kPatienceSeconds);
      std::printf("await %s %s %s\n", page->name.c_str(), words[2].c_str(),
                  done ? "ok" : "timeout");
    } else if (command == "frames" && words.size() == 3) {
      Page* page = Find(words[1]);
      if (page == nullptr) return;
      // Unlike "await", this counts from now: with 10 invalidations so far, "frames p 5" waits
      // until there are 15.
      const uint64_t target = page->invalidations + std::strtoull(words[2].c_str(), nullptr, 10);
      const bool done =
          loop_.RunUntil([&] { return page->invalidations >= target; }, kPatienceSeconds);
      std::printf("frames %s %s\n", page->name.c_str(), done ? "ok" : "timeout");
    } else if (command == "invalidations" && words.size() == 2) {
      Page* page = Find(words[1]);
      if (page == nullptr) return;
      std::printf("invalidations %s %llu after-destroy=%llu rect=%u,%u,%u,%u\n", page->name.c_str(),
                  static_cast<unsigned long long>(page->invalidations),
                  static_cast<unsigned long long>(page->invalidationsAfterDestroy),
                  page->lastRect.top, page->lastRect.left, page->lastRect.bottom,
                  page->lastRect.right);
    } else if (command == "png" && words.size() == 3) {
      Page* page = Find(words[1]);
      if (page == nullptr) return;
      // Emptied first, because non-empty pixels are the sign that a new picture has arrived. The
      // capture flag has to be set before the window is resent, as the plug-in may invalidate
      // within that call.
      page->pixels.clear();
      page->capture = true;
      // A still wall draws nothing: the window given one pixel taller and
      // back makes it draw a frame of its size.
      Resend(page, 1);
      Resend(page, 0);
      // The size is put back before waiting, so the frames drawn from then on have the page's own
      // size. Every invalidation up to the end of the wait overwrites the picture, so the last one
      // is written.
      const bool done = loop_.RunUntil([&] { return !page->pixels.empty(); }, kPatienceSeconds);
      page->capture = false;
      const bool written = done && WritePng(words[2], *page);
      std::printf("png %s %s %dx%d\n", page->name.c_str(), written ? "ok" : "fail",
                  page->pixelsWidth, page->pixelsHeight);
    } else if (command == "destroy" && words.size() == 2) {
      Page* page = Find(words[1]);
      // Keeps an instance from being destroyed twice; a second "destroy" line prints nothing.
      if (page == nullptr || !page->live) return;
      std::printf("destroy %s %d\n", page->name.c_str(), Destroy(page));
    } else if (command == "env" && words.size() == 2) {
      const char* value = std::getenv(words[1].c_str());
      std::printf("env %s %s\n", words[1].c_str(), value != nullptr ? value : "(unset)");
    } else if (command == "engine-loaded" && words.size() == 1) {
      // RTLD_NOLOAD only looks whether the library is already in the process. A successful look
      // adds a reference, which dlclose takes back at once, so the question does not change the
      // answer of later ones.
      void* handle = dlopen(EnginePath().c_str(), RTLD_LAZY | RTLD_NOLOAD);
      if (handle != nullptr) dlclose(handle);
      std::printf("engine-loaded %s\n", handle != nullptr ? "yes" : "no");
    } else {
      std::printf("error: bad line:");
      for (const std::string& word : words) std::printf(" %s", word.c_str());
      std::printf("\n");
    }
  }

  void NewPage(const std::string& name, const std::string& location) {
    // Names are not reused, even after a page was destroyed, because its entry with the counts is
    // still in the map.
    if (!ready_ || pages_.count(name) != 0) {
      std::printf("error: no plug-in or page %s again\n", name.c_str());
      return;
    }
    auto page = std::make_unique<Page>();
    page->name = name;
    page->location = location;
    page->live = true;
    Page* made = page.get();
    // Entered before the plug-in's newp is called: the plug-in may ask for its window or element
    // inside that call, and PageOf finds only pages in the map.
    pages_[name] = std::move(page);
    const NPError code = pluginFuncs_.newp(const_cast<char*>(kMimeType), &made->npp, NP_EMBED, 0,
                                           nullptr, nullptr, nullptr);
    std::printf("new %s %d\n", name.c_str(), code);
  }

  // As a browser ends an instance: the plug-in's object goes, then the
  // script objects the page still holds are invalidated and released.
  NPError Destroy(Page* page) {
    // The plug-in's destroy runs while the page is still live and its script object still held, so
    // code reached from there finds both in place.
    const NPError code = pluginFuncs_.destroy(&page->npp, nullptr);
    page->live = false;
    if (page->scriptable != nullptr) {
      // Invalidated before the release, so that an object which the plug-in itself still
      // references knows that its instance is gone.
      if (page->scriptable->_class->invalidate != nullptr)
        page->scriptable->_class->invalidate(page->scriptable);
      HostReleaseObject(page->scriptable);
      page->scriptable = nullptr;
    }
    return code;
  }

  // The page's last window again, `taller` pixels taller.
  void Resend(Page* page, uint32_t taller) {
    // A copy is changed, so page->window keeps the size the script gave and a later Resend starts
    // from it again.
    NPWindow window = page->window;
    window.height += taller;
    pluginFuncs_.setwindow(&page->npp, &window);
  }

  // The layer remains the plug-in's; the pointer is read right away and not stored. An error code
  // gives null.
  const EmbedLayer* Layer(Page* page) {
    void* layer = nullptr;
    if (pluginFuncs_.getvalue(&page->npp, NPPVpluginCoreAnimationLayer, &layer) != NPERR_NO_ERROR)
      return nullptr;
    return static_cast<const EmbedLayer*>(layer);
  }

  // Inside the invalidation: the engine's context is current.
  void Capture(Page* page) {
    const EmbedLayer* layer = Layer(page);
    if (layer == nullptr || layer->width <= 0 || layer->height <= 0) return;
    // The engine is in the middle of its own drawing, so its framebuffer binding is remembered and
    // put back after the read.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, layer->framebuffer);
    std::vector<uint8_t> rows(static_cast<size_t>(layer->width) * layer->height * 4);
    // Rows are packed without padding, which makes each one exactly width times 4 bytes, the
    // stride used below.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, layer->width, layer->height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    // GL's rows run bottom first.
    const size_t stride = static_cast<size_t>(layer->width) * 4;
    page->pixels.resize(rows.size());
    for (int y = 0; y < layer->height; ++y) {
      // In a layer 3 rows high, output row 0 is taken from GL row 2, row 1 from row 1 and row 2
      // from row 0.
      std::memcpy(page->pixels.data() + y * stride, rows.data() + (layer->height - 1 - y) * stride,
                  stride);
    }
    page->pixelsWidth = layer->width;
    page->pixelsHeight = layer->height;
  }

  static bool WritePng(const std::string& path, const Page& page) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // libpng reports an error by jumping back to this setjmp with a value other than zero. The
    // block is then skipped with ok still false, and the clean-up below runs either way.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
      png_init_io(png, file);
      png_set_IHDR(png, info, page.pixelsWidth, page.pixelsHeight, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                   PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      png_write_info(png, info);
      for (int y = 0; y < page.pixelsHeight; ++y) {
        png_write_row(png, page.pixels.data() + static_cast<size_t>(y) * page.pixelsWidth * 4);
      }
      png_write_end(png, nullptr);
      ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // fclose stands first so that the file is closed even when writing failed. Its result counts
    // too, since the last buffered bytes may reach the disk only here.
    return std::fclose(file) == 0 && ok;
  }

  // Every callback with a null instance, and the entry points with null
  // tables.
  void NullCalls() {
    // These calls are arguments of a single printf, and C++ does not fix the order in which
    // arguments are evaluated. The output has a fixed order, but the calls may run in another one,
    // so none of them may depend on a previous one.
    std::printf(
        "nulls new=%d destroy=%d setwindow=%d event=%d layer=%d script=%d stream=%d "
        "initialize=%d entrypoints=%d\n",
        pluginFuncs_.newp(const_cast<char*>(kMimeType), nullptr, NP_EMBED, 0, nullptr, nullptr,
                          nullptr),
        pluginFuncs_.destroy(nullptr, nullptr), pluginFuncs_.setwindow(nullptr, nullptr),
        pluginFuncs_.event(nullptr, nullptr),
        [&] {
          void* value = nullptr;
          return pluginFuncs_.getvalue(nullptr, NPPVpluginCoreAnimationLayer, &value);
        }(),
        [&] {
          void* value = nullptr;
          return pluginFuncs_.getvalue(nullptr, NPPVpluginScriptableNPObject, &value);
        }(),
        pluginFuncs_.newstream(nullptr, nullptr, nullptr, 0, nullptr), initialize_(nullptr),
        getEntryPoints_(nullptr));
  }

  Options options_;
  // Declared before host_, which gets its address in the constructor.
  MainLoopLinux loop_;
  XpcHost host_;
  bool engineStarted_ = false;
  bool ready_ = false;
  bool inScript_ = false;
  NP_InitializeFunc initialize_ = nullptr;
  NP_GetEntryPointsFunc getEntryPoints_ = nullptr;
  NP_ShutdownFunc shutdown_ = nullptr;
  NPNetscapeFuncs browser_ = {};
  NPPluginFuncs pluginFuncs_ = {};
  std::map<std::string, std::unique_ptr<Page>> pages_;
};

bool HostInvokeOfHost(NPObject* npobject, NPIdentifier name, const NPVariant* args, uint32_t count,
                      NPVariant* result) {
  auto* object = static_cast<HostObject*>(npobject);
  // Checked again here, since a plug-in can call invoke without asking hasMethod first.
  if (object->kind != HostObject::kElement || IdentifierText(name) != "dispatchEvent") return false;
  return g_host->Dispatch(object, args, count, result);
}

NPError HostGetValue(NPP instance, NPNVariable variable, void* value) {
  return g_host->GetValue(instance, variable, value);
}

NPError HostSetValue(NPP instance, NPPVariable variable, void* value) {
  return g_host->SetValue(instance, variable, value);
}

// Reads options and positional words in any order, starts the engine and then the plug-in, runs
// the script if there is one, and quits. Usage errors, an unreadable script among them, are
// settled before a library is loaded.
int Main(int argc, char** argv) {
  Options options;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--engine" && i + 1 < argc) {
      options.engine = argv[++i];
    } else if (arg == "--no-engine") {
      options.noEngine = true;
    } else if (arg == "--np-version" && i + 1 < argc) {
      // Base 0 accepts decimal and hexadecimal, so "27" and "0x1b" give the same version.
      options.version = static_cast<uint16_t>(std::strtoul(argv[++i], nullptr, 0));
    } else if (arg == "--no-async-call") {
      options.asyncCall = false;
    } else if (arg == "--no-core-animation") {
      options.coreAnimation = false;
    } else if (arg.rfind("--", 0) == 0) {
      std::fputs(kUsage, stderr);
      return 2;
    } else {
      rest.push_back(arg);
    }
  }
  if (rest.size() < 2 || rest.size() > 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  options.extension = rest[0];
  options.plugin = rest[1];
  std::ifstream script;
  if (rest.size() == 3) {
    script.open(rest[2]);
    if (!script) {
      std::fprintf(stderr, "vistrama-nphost: cannot read %s\n%s", rest[2].c_str(), kUsage);
      return 2;
    }
  }
  // Lives to the end of the process, as a browser's loop does: the engine's
  // workers may still post to the main thread after the quit.
  static NpHost* const host = new NpHost(options);
  // The engine goes first, so that it is already in the process when the plug-in is loaded and
  // initialized.
  if (host->StartEngine() != 0 || host->LoadPlugin() != 0) return 1;
  // Without a script the run still loads, initializes and shuts down the plug-in.
  if (script.is_open()) host->RunScript(script);
  host->Quit();
  return 0;
}

}  // namespace
}  // namespace tesselo

#ifdef VISTRAMA_NPHOST_UBSAN_SUPPRESSIONS
// Read by the undefined-behaviour checker at start-up; UBSAN_OPTIONS of the
// environment add to it.
extern "C" const char* __ubsan_default_options() {
  // The macro has to expand to a string literal, the path of the suppressions file, which the
  // compiler joins to the option's name.
  return "suppressions=" VISTRAMA_NPHOST_UBSAN_SUPPRESSIONS;
}
#endif

int main(int argc, char** argv) { return tesselo::Main(argc, argv); }
