// The project's own minimal declarations of the plug-in interface (NPAPI):
// the types, codes, records and the two function tables that the helper (the
// browser side of a hosted plug-in), the test plug-in and the embedding
// plug-in exchange. Only what those use is declared.
//
// Layout: every record is laid out as the interface publishes it for 64-bit
// processes (C layout, natural alignment): `NPPluginFuncs` is 136 bytes.
// The size fields the browser side writes are the interface's 32-bit figures
// (kNPNetscapeFuncsSize, kNPPluginFuncsSize); no side bounds a copy by a size
// field, every table is filled and read by field.
//
// Threads: the interface itself is single-threaded; every call runs on the
// thread the browser side calls the plug-in on, except what
// `pluginthreadasynccall` is for.
#ifndef VISTRAMA_HELPER_NPAPI_NPAPI_MIN_H_
#define VISTRAMA_HELPER_NPAPI_NPAPI_MIN_H_

#include <cstddef>
#include <cstdint>

extern "C" {

using NPBool = unsigned char;
using NPError = int16_t;
using NPReason = int16_t;
using NPMIMEType = char*;
using NPUTF8 = char;

// Error codes (NPError).
inline constexpr NPError NPERR_NO_ERROR = 0;
inline constexpr NPError NPERR_GENERIC_ERROR = 1;
inline constexpr NPError NPERR_INVALID_INSTANCE_ERROR = 2;
inline constexpr NPError NPERR_INVALID_FUNCTABLE_ERROR = 3;
inline constexpr NPError NPERR_MODULE_LOAD_FAILED_ERROR = 4;
inline constexpr NPError NPERR_OUT_OF_MEMORY_ERROR = 5;
inline constexpr NPError NPERR_INVALID_PLUGIN_ERROR = 6;
inline constexpr NPError NPERR_INVALID_PLUGIN_DIR_ERROR = 7;
inline constexpr NPError NPERR_INCOMPATIBLE_VERSION_ERROR = 8;
inline constexpr NPError NPERR_INVALID_PARAM = 9;
inline constexpr NPError NPERR_INVALID_URL = 10;
inline constexpr NPError NPERR_FILE_NOT_FOUND = 11;
inline constexpr NPError NPERR_NO_DATA = 12;
inline constexpr NPError NPERR_STREAM_NOT_SEEKABLE = 13;

// Why a stream ended (NPReason).
inline constexpr NPReason NPRES_DONE = 0;
inline constexpr NPReason NPRES_NETWORK_ERR = 1;
inline constexpr NPReason NPRES_USER_BREAK = 2;

// Instance modes (NPP_New).
inline constexpr uint16_t NP_EMBED = 1;
inline constexpr uint16_t NP_FULL = 2;

// Stream types (NPP_NewStream's stype).
inline constexpr uint16_t NP_NORMAL = 1;
inline constexpr uint16_t NP_SEEK = 2;
inline constexpr uint16_t NP_ASFILE = 3;
inline constexpr uint16_t NP_ASFILEONLY = 4;

// Variables the plug-in asks the browser for (NPN_GetValue).
enum NPNVariable : int32_t {
  NPNVWindowNPObject = 15,
  NPNVPluginElementNPObject = 16,
  NPNVsupportsCoreGraphicsBool = 2001,
  NPNVsupportsCoreAnimationBool = 2004,
  NPNVsupportsCocoaBool = 3001,
};

// Variables of the plug-in (NPP_GetValue, and NPN_SetValue of the plug-in).
enum NPPVariable : int32_t {
  NPPVpluginNameString = 1,
  NPPVpluginDescriptionString = 2,
  NPPVpluginWindowBool = 3,
  NPPVpluginTransparentBool = 4,
  NPPVpluginNeedsXEmbed = 14,
  NPPVpluginScriptableNPObject = 15,
  NPPVpluginDrawingModel = 1000,
  NPPVpluginCoreAnimationLayer = 1003,
};

// Drawing models (the value of NPPVpluginDrawingModel).
enum NPDrawingModel : int32_t {
  NPDrawingModelCoreGraphics = 1,
  NPDrawingModelCoreAnimation = 4,
};

// The instance handle: pdata belongs to the plug-in, ndata to the browser.
struct NPP_t {
  void* pdata;
  void* ndata;
};
using NPP = NPP_t*;

// A stream the browser delivers: pdata the plug-in's, ndata the browser's;
// `end` the expected length (0 when unknown); `headers` the response's
// header text (NUL-terminated) or null.
struct NPStream {
  void* pdata;
  void* ndata;
  const char* url;
  uint32_t end;
  uint32_t lastmodified;
  void* notifyData;
  const char* headers;
};

struct NPByteRange {
  int32_t offset;
  uint32_t length;
  NPByteRange* next;
};

struct NPSavedData {
  int32_t len;
  void* buf;
};

struct NPRect {
  uint16_t top;
  uint16_t left;
  uint16_t bottom;
  uint16_t right;
};

// A region is opaque to the interface.
using NPRegion = void*;

enum NPWindowType : int32_t {
  NPWindowTypeWindow = 1,
  NPWindowTypeDrawable = 2,
};

// The plug-in's area: `window` is the drawing target of the browser side
// (what it is depends on the drawing model), x/y/width/height in the page's
// pixels, the clip in the same space.
struct NPWindow {
  void* window;
  int32_t x;
  int32_t y;
  uint32_t width;
  uint32_t height;
  NPRect clipRect;
  NPWindowType type;
};

// The hosted plug-in's drawing target, handed as NPWindow::window: a
// bitmap of width x height premultiplied 0xAARRGGBB pixels, rows from the
// top, `bytesPerRow` apart, that the plug-in draws into during an update
// event; and the off-screen window the area belongs to (a WindowRef of the
// helper's window layer, or null when none could be made).
struct NPDrawableRecord {
  uint32_t* pixels;
  int32_t width;
  int32_t height;
  int32_t bytesPerRow;
  void* window;
};

// The classic event record the hosted plug-in's NPP_HandleEvent takes:
// 16 bytes packed to 2, `where` in movie pixels (v = y, h = x).
#pragma pack(push, 2)
struct NPEventRecord {
  uint16_t what;
  uint32_t message;
  uint32_t when;
  int16_t whereV;
  int16_t whereH;
  uint16_t modifiers;
};
#pragma pack(pop)
static_assert(sizeof(NPEventRecord) == 16);

// Its kinds (`what`) and the active bit of an activate event's modifiers.
inline constexpr uint16_t kNPNullEvent = 0;
inline constexpr uint16_t kNPMouseDownEvent = 1;
inline constexpr uint16_t kNPMouseUpEvent = 2;
inline constexpr uint16_t kNPKeyDownEvent = 3;
inline constexpr uint16_t kNPKeyUpEvent = 4;
inline constexpr uint16_t kNPUpdateEvent = 6;
inline constexpr uint16_t kNPActivateEvent = 8;
inline constexpr uint16_t kNPGetFocusEvent = 31;
inline constexpr uint16_t kNPActiveFlag = 1;

// The helper's native event record, handed to NPP_HandleEvent: the kind, a
// code (key code or button) and the position in the plug-in's area.
struct NPEvent {
  uint32_t type;
  uint32_t code;
  uint32_t modifiers;
  int32_t x;
  int32_t y;
};

// The browser's event record of the embedding plug-in.
enum NPCocoaEventType : int32_t {
  NPCocoaEventDrawRect = 1,
  NPCocoaEventMouseDown,
  NPCocoaEventMouseUp,
  NPCocoaEventMouseMoved,
  NPCocoaEventMouseEntered,
  NPCocoaEventMouseExited,
  NPCocoaEventMouseDragged,
  NPCocoaEventKeyDown,
  NPCocoaEventKeyUp,
  NPCocoaEventFlagsChanged,
  NPCocoaEventFocusChanged,
  NPCocoaEventWindowFocusChanged,
  NPCocoaEventScrollWheel,
  NPCocoaEventTextInput,
};

// A text of the browser's event record; opaque to the interface.
struct NPNSString;

struct NPCocoaEvent {
  NPCocoaEventType type;
  uint32_t version;
  union {
    struct {
      uint32_t modifierFlags;
      double pluginX;
      double pluginY;
      int32_t buttonNumber;
      int32_t clickCount;
      double deltaX;
      double deltaY;
      double deltaZ;
    } mouse;
    struct {
      uint32_t modifierFlags;
      NPNSString* characters;
      NPNSString* charactersIgnoringModifiers;
      NPBool isARepeat;
      uint16_t keyCode;
    } key;
    struct {
      NPBool hasFocus;
    } focus;
    struct {
      void* context;
      double x;
      double y;
      double width;
      double height;
    } draw;
    struct {
      NPNSString* text;
    } text;
  } data;
};

// Scripting.
using NPIdentifier = void*;

struct NPString {
  const NPUTF8* UTF8Characters;
  uint32_t UTF8Length;
};

struct NPObject;

enum NPVariantType : int32_t {
  NPVariantType_Void = 0,
  NPVariantType_Null = 1,
  NPVariantType_Bool = 2,
  NPVariantType_Int32 = 3,
  NPVariantType_Double = 4,
  NPVariantType_String = 5,
  NPVariantType_Object = 6,
};

struct NPVariant {
  NPVariantType type;
  union {
    bool boolValue;
    int32_t intValue;
    double doubleValue;
    NPString stringValue;
    NPObject* objectValue;
  } value;
};

using NPAllocateFunctionPtr = NPObject* (*)(NPP npp, struct NPClass* aClass);
using NPDeallocateFunctionPtr = void (*)(NPObject* npobj);
using NPInvalidateFunctionPtr = void (*)(NPObject* npobj);
using NPHasMethodFunctionPtr = bool (*)(NPObject* npobj, NPIdentifier name);
using NPInvokeFunctionPtr = bool (*)(NPObject* npobj, NPIdentifier name, const NPVariant* args,
                                     uint32_t argCount, NPVariant* result);
using NPInvokeDefaultFunctionPtr = bool (*)(NPObject* npobj, const NPVariant* args,
                                            uint32_t argCount, NPVariant* result);
using NPHasPropertyFunctionPtr = bool (*)(NPObject* npobj, NPIdentifier name);
using NPGetPropertyFunctionPtr = bool (*)(NPObject* npobj, NPIdentifier name, NPVariant* result);
using NPSetPropertyFunctionPtr = bool (*)(NPObject* npobj, NPIdentifier name,
                                          const NPVariant* value);
using NPRemovePropertyFunctionPtr = bool (*)(NPObject* npobj, NPIdentifier name);
using NPEnumerationFunctionPtr = bool (*)(NPObject* npobj, NPIdentifier** value, uint32_t* count);
using NPConstructFunctionPtr = bool (*)(NPObject* npobj, const NPVariant* args, uint32_t argCount,
                                        NPVariant* result);

// The class structure version whose callbacks run up to `construct`.
inline constexpr uint32_t NP_CLASS_STRUCT_VERSION = 3;

struct NPClass {
  uint32_t structVersion;
  NPAllocateFunctionPtr allocate;
  NPDeallocateFunctionPtr deallocate;
  NPInvalidateFunctionPtr invalidate;
  NPHasMethodFunctionPtr hasMethod;
  NPInvokeFunctionPtr invoke;
  NPInvokeDefaultFunctionPtr invokeDefault;
  NPHasPropertyFunctionPtr hasProperty;
  NPGetPropertyFunctionPtr getProperty;
  NPSetPropertyFunctionPtr setProperty;
  NPRemovePropertyFunctionPtr removeProperty;
  NPEnumerationFunctionPtr enumerate;
  NPConstructFunctionPtr construct;
};

// The object header every script object starts with.
struct NPObject {
  NPClass* _class;
  uint32_t referenceCount;
};

// Opaque records the tables name.
struct NPPrint;

// The plug-in's functions (NPPluginFuncs entries).
using NPP_NewProc = NPError (*)(NPMIMEType pluginType, NPP instance, uint16_t mode, int16_t argc,
                                char* argn[], char* argv[], NPSavedData* saved);
using NPP_DestroyProc = NPError (*)(NPP instance, NPSavedData** save);
using NPP_SetWindowProc = NPError (*)(NPP instance, NPWindow* window);
using NPP_NewStreamProc = NPError (*)(NPP instance, NPMIMEType type, NPStream* stream,
                                      NPBool seekable, uint16_t* stype);
using NPP_DestroyStreamProc = NPError (*)(NPP instance, NPStream* stream, NPReason reason);
using NPP_StreamAsFileProc = void (*)(NPP instance, NPStream* stream, const char* fname);
using NPP_WriteReadyProc = int32_t (*)(NPP instance, NPStream* stream);
using NPP_WriteProc = int32_t (*)(NPP instance, NPStream* stream, int32_t offset, int32_t len,
                                  void* buffer);
using NPP_PrintProc = void (*)(NPP instance, NPPrint* platformPrint);
using NPP_HandleEventProc = int16_t (*)(NPP instance, void* event);
using NPP_URLNotifyProc = void (*)(NPP instance, const char* url, NPReason reason,
                                   void* notifyData);
using NPP_GetValueProc = NPError (*)(NPP instance, NPPVariable variable, void* ret_value);
using NPP_SetValueProc = NPError (*)(NPP instance, NPNVariable variable, void* value);
using NPP_GotFocusProc = NPBool (*)(NPP instance, int32_t direction);
using NPP_LostFocusProc = void (*)(NPP instance);

struct NPPluginFuncs {
  uint16_t size;
  uint16_t version;
  NPP_NewProc newp;
  NPP_DestroyProc destroy;
  NPP_SetWindowProc setwindow;
  NPP_NewStreamProc newstream;
  NPP_DestroyStreamProc destroystream;
  NPP_StreamAsFileProc asfile;
  NPP_WriteReadyProc writeready;
  NPP_WriteProc write;
  NPP_PrintProc print;
  NPP_HandleEventProc event;
  NPP_URLNotifyProc urlnotify;
  void* javaClass;
  NPP_GetValueProc getvalue;
  NPP_SetValueProc setvalue;
  NPP_GotFocusProc gotfocus;
  NPP_LostFocusProc lostfocus;
};

// The browser's functions (NPNetscapeFuncs entries).
using NPN_GetURLProc = NPError (*)(NPP instance, const char* url, const char* window);
using NPN_PostURLProc = NPError (*)(NPP instance, const char* url, const char* window, uint32_t len,
                                    const char* buf, NPBool file);
using NPN_RequestReadProc = NPError (*)(NPStream* stream, NPByteRange* rangeList);
using NPN_NewStreamProc = NPError (*)(NPP instance, NPMIMEType type, const char* window,
                                      NPStream** stream);
using NPN_WriteProc = int32_t (*)(NPP instance, NPStream* stream, int32_t len, void* buffer);
using NPN_DestroyStreamProc = NPError (*)(NPP instance, NPStream* stream, NPReason reason);
using NPN_StatusProc = void (*)(NPP instance, const char* message);
using NPN_UserAgentProc = const char* (*)(NPP instance);
using NPN_MemAllocProc = void* (*)(uint32_t size);
using NPN_MemFreeProc = void (*)(void* ptr);
using NPN_MemFlushProc = uint32_t (*)(uint32_t size);
using NPN_ReloadPluginsProc = void (*)(NPBool reloadPages);
using NPN_GetJavaEnvProc = void* (*)();
using NPN_GetJavaPeerProc = void* (*)(NPP instance);
using NPN_GetURLNotifyProc = NPError (*)(NPP instance, const char* url, const char* target,
                                         void* notifyData);
using NPN_PostURLNotifyProc = NPError (*)(NPP instance, const char* url, const char* target,
                                          uint32_t len, const char* buf, NPBool file,
                                          void* notifyData);
using NPN_GetValueProc = NPError (*)(NPP instance, NPNVariable variable, void* ret_value);
using NPN_SetValueProc = NPError (*)(NPP instance, NPPVariable variable, void* value);
using NPN_InvalidateRectProc = void (*)(NPP instance, NPRect* rect);
using NPN_InvalidateRegionProc = void (*)(NPP instance, NPRegion region);
using NPN_ForceRedrawProc = void (*)(NPP instance);
using NPN_GetStringIdentifierProc = NPIdentifier (*)(const NPUTF8* name);
using NPN_GetStringIdentifiersProc = void (*)(const NPUTF8** names, int32_t nameCount,
                                              NPIdentifier* identifiers);
using NPN_GetIntIdentifierProc = NPIdentifier (*)(int32_t intid);
using NPN_IdentifierIsStringProc = bool (*)(NPIdentifier identifier);
using NPN_UTF8FromIdentifierProc = NPUTF8* (*)(NPIdentifier identifier);
using NPN_IntFromIdentifierProc = int32_t (*)(NPIdentifier identifier);
using NPN_CreateObjectProc = NPObject* (*)(NPP npp, NPClass* aClass);
using NPN_RetainObjectProc = NPObject* (*)(NPObject* obj);
using NPN_ReleaseObjectProc = void (*)(NPObject* obj);
using NPN_InvokeProc = bool (*)(NPP npp, NPObject* obj, NPIdentifier methodName,
                                const NPVariant* args, uint32_t argCount, NPVariant* result);
using NPN_InvokeDefaultProc = bool (*)(NPP npp, NPObject* obj, const NPVariant* args,
                                       uint32_t argCount, NPVariant* result);
using NPN_EvaluateProc = bool (*)(NPP npp, NPObject* obj, NPString* script, NPVariant* result);
using NPN_GetPropertyProc = bool (*)(NPP npp, NPObject* obj, NPIdentifier propertyName,
                                     NPVariant* result);
using NPN_SetPropertyProc = bool (*)(NPP npp, NPObject* obj, NPIdentifier propertyName,
                                     const NPVariant* value);
using NPN_RemovePropertyProc = bool (*)(NPP npp, NPObject* obj, NPIdentifier propertyName);
using NPN_HasPropertyProc = bool (*)(NPP npp, NPObject* obj, NPIdentifier propertyName);
using NPN_HasMethodProc = bool (*)(NPP npp, NPObject* obj, NPIdentifier propertyName);
using NPN_ReleaseVariantValueProc = void (*)(NPVariant* variant);
using NPN_SetExceptionProc = void (*)(NPObject* obj, const NPUTF8* message);
using NPN_PushPopupsEnabledStateProc = void (*)(NPP npp, NPBool enabled);
using NPN_PopPopupsEnabledStateProc = void (*)(NPP npp);
using NPN_EnumerateProc = bool (*)(NPP npp, NPObject* obj, NPIdentifier** identifier,
                                   uint32_t* count);
using NPN_PluginThreadAsyncCallProc = void (*)(NPP instance, void (*func)(void*), void* userData);
using NPN_ConstructProc = bool (*)(NPP npp, NPObject* obj, const NPVariant* args, uint32_t argCount,
                                   NPVariant* result);
// Entries after `construct` that nothing here calls.
using NPN_UnusedProc = void (*)();

struct NPNetscapeFuncs {
  uint16_t size;
  uint16_t version;
  NPN_GetURLProc geturl;
  NPN_PostURLProc posturl;
  NPN_RequestReadProc requestread;
  NPN_NewStreamProc newstream;
  NPN_WriteProc write;
  NPN_DestroyStreamProc destroystream;
  NPN_StatusProc status;
  NPN_UserAgentProc uagent;
  NPN_MemAllocProc memalloc;
  NPN_MemFreeProc memfree;
  NPN_MemFlushProc memflush;
  NPN_ReloadPluginsProc reloadplugins;
  NPN_GetJavaEnvProc getJavaEnv;
  NPN_GetJavaPeerProc getJavaPeer;
  NPN_GetURLNotifyProc geturlnotify;
  NPN_PostURLNotifyProc posturlnotify;
  NPN_GetValueProc getvalue;
  NPN_SetValueProc setvalue;
  NPN_InvalidateRectProc invalidaterect;
  NPN_InvalidateRegionProc invalidateregion;
  NPN_ForceRedrawProc forceredraw;
  NPN_GetStringIdentifierProc getstringidentifier;
  NPN_GetStringIdentifiersProc getstringidentifiers;
  NPN_GetIntIdentifierProc getintidentifier;
  NPN_IdentifierIsStringProc identifierisstring;
  NPN_UTF8FromIdentifierProc utf8fromidentifier;
  NPN_IntFromIdentifierProc intfromidentifier;
  NPN_CreateObjectProc createobject;
  NPN_RetainObjectProc retainobject;
  NPN_ReleaseObjectProc releaseobject;
  NPN_InvokeProc invoke;
  NPN_InvokeDefaultProc invokeDefault;
  NPN_EvaluateProc evaluate;
  NPN_GetPropertyProc getproperty;
  NPN_SetPropertyProc setproperty;
  NPN_RemovePropertyProc removeproperty;
  NPN_HasPropertyProc hasproperty;
  NPN_HasMethodProc hasmethod;
  NPN_ReleaseVariantValueProc releasevariantvalue;
  NPN_SetExceptionProc setexception;
  NPN_PushPopupsEnabledStateProc pushpopupsenabledstate;
  NPN_PopPopupsEnabledStateProc poppopupsenabledstate;
  NPN_EnumerateProc enumerate;
  NPN_PluginThreadAsyncCallProc pluginthreadasynccall;
  NPN_ConstructProc construct;
  NPN_UnusedProc getvalueforurl;
  NPN_UnusedProc setvalueforurl;
  NPN_UnusedProc getauthenticationinfo;
  NPN_UnusedProc scheduletimer;
  NPN_UnusedProc unscheduletimer;
  NPN_UnusedProc popupcontextmenu;
  NPN_UnusedProc convertpoint;
  NPN_UnusedProc handleevent;
  NPN_UnusedProc unfocusinstance;
};

// The plug-in library's entry points, looked up by these names.
using NP_InitializeFunc = NPError (*)(NPNetscapeFuncs* browserFuncs);
using NP_GetEntryPointsFunc = NPError (*)(NPPluginFuncs* pluginFuncs);
using NP_ShutdownFunc = NPError (*)();

}  // extern "C"

// The figures the browser side writes into the size and version fields.
inline constexpr uint16_t kNPNetscapeFuncsSize = 220;
inline constexpr uint16_t kNPNetscapeFuncsVersion = 12;
inline constexpr uint16_t kNPPluginFuncsSize = 68;

// Two 16-bit fields padded to a pointer, then the entries.
static_assert(sizeof(NPPluginFuncs) == 136, "NPPluginFuncs is laid out as the 64-bit interface");
static_assert(offsetof(NPPluginFuncs, newp) == 8 && offsetof(NPPluginFuncs, lostfocus) == 128);
// The 32-bit figures are the same entries at four bytes each.
static_assert(kNPPluginFuncsSize == 4 + 4 * ((sizeof(NPPluginFuncs) - 8) / sizeof(void*)));
static_assert(kNPNetscapeFuncsSize == 4 + 4 * ((sizeof(NPNetscapeFuncs) - 8) / sizeof(void*)));

#endif  // VISTRAMA_HELPER_NPAPI_NPAPI_MIN_H_
