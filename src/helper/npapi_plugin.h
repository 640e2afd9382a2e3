// The browser side of the hosted plug-in: the loaded plug-in library
// (NPAPIPlugin, loaded by NPAPIPluginLinux), the MIME registry that names
// it, and the hosted instance's base (NPAPIInstance) that the browser
// function table forwards to through the instance handle.
//
// Threads: plug-ins are loaded and called on the helper's task thread only;
// the registry may be filled from the main thread before (it is locked).
#ifndef VISTRAMA_HELPER_NPAPI_PLUGIN_H_
#define VISTRAMA_HELPER_NPAPI_PLUGIN_H_

#include <map>
#include <memory>
#include <string>

#include "helper/npapi/npapi_min.h"

namespace tesselo {

class NPAPIPlugin;

// The MIME type the hosted plug-in plays, and its library's file name in
// the helper's folder.
inline constexpr char kHostedPluginMimeType[] = "application/x-shockwave-flash";
inline constexpr char kHostedPluginFileName[] = "libnptestmovie.so";

// One instance of the plug-in. It owns its handle (ndata = this object) and
// is owned by whoever created it; destroying a created instance calls
// NPP_Destroy first. The virtual operations are the browser entries of
// one instance; this base answers them as an instance that hosts nothing.
class NPAPIInstance {
 public:
  NPAPIInstance(NPAPIPlugin* plugin, std::string movie_url);
  virtual ~NPAPIInstance();
  NPAPIInstance(const NPAPIInstance&) = delete;
  NPAPIInstance& operator=(const NPAPIInstance&) = delete;

  // The instance of a handle the plug-in passed: null for a null handle or
  // one whose ndata is not an instance of this process.
  static NPAPIInstance* FromHandle(NPP handle);

  NPP handle() { return &handle_; }
  NPAPIPlugin* plugin() const { return plugin_; }
  const std::string& movie_url() const { return movieUrl_; }
  void set_user_agent(std::string user_agent) { userAgent_ = std::move(user_agent); }
  // Set by CreateInstance once NPP_New succeeded.
  void set_created() { created_ = true; }
  bool stopped() const { return stopped_; }

  // NPP_Destroy (once, when NPP_New had succeeded), then stopped; true when
  // it answered NPERR_NO_ERROR (or there was nothing to destroy).
  virtual bool Stop();
  // Input for the plug-in: an event record in movie pixels, and the point
  // the bridge hands over ahead of it. Nothing here.
  virtual bool SendEvent(const NPEventRecord& event);
  virtual bool SetEventPoint(int32_t x, int32_t y);

  // Requests: no relay here, every request fails.
  virtual NPError GetURL(const char* url, const char* target);
  virtual NPError PostURL(const char* url, const char* target, uint32_t length, const char* buffer,
                          NPBool file);
  virtual NPError GetURLNotify(const char* url, const char* target, void* notify);
  virtual NPError PostURLNotify(const char* url, const char* target, uint32_t length,
                                const char* buffer, NPBool file, void* notify);
  // Streams from the plug-in: none is made; accepted, nothing written.
  virtual NPError NewStream(NPMIMEType type, const char* target, NPStream** stream);
  virtual int32_t Write(NPStream* stream, int32_t length, void* buffer);
  virtual NPError DestroyStream(NPStream* stream, NPReason reason);
  // The user agent given to set_user_agent (empty until then).
  virtual const char* UserAgent();
  // NPNVsupportsCoreGraphicsBool: true; every other variable:
  // NPERR_GENERIC_ERROR, the value untouched.
  virtual NPError GetValue(NPNVariable variable, void* value);
  // NPPVpluginDrawingModel is accepted whatever the model; every other
  // variable: NPERR_GENERIC_ERROR.
  virtual NPError SetValue(NPPVariable variable, void* value);
  // The render step of the hosted instance; nothing here.
  virtual void InvalidateRect(NPRect* rect);
  virtual void InvalidateRegion(NPRegion region);
  virtual void ForceRedraw();

 private:
  NPAPIPlugin* const plugin_;
  const std::string movieUrl_;
  std::string userAgent_;
  NPP_t handle_{};
  bool created_ = false;
  bool stopped_ = false;
};

// One loaded plug-in library and the ten entry points it gave.
class NPAPIPlugin {
 public:
  virtual ~NPAPIPlugin() = default;

  // Enters or replaces the library path of a MIME type.
  static void RegisterMimeType(const std::string& mime_type, const std::string& path);
  // The registry's one row of the helper: the hosted type to the plug-in in
  // `folder` (the helper's own folder).
  static void RegisterHostedPlugin(const std::string& folder);
  // The loaded plug-in of the type's library, loaded and initialised on
  // first use; null for an unregistered type or when loading or
  // initialising fails (a later request tries again).
  static NPAPIPlugin* GetForMimeType(const std::string& mime_type);
  // The process's plug-in object: created when missing with `create`,
  // deleted (null answered) without it.
  static NPAPIPlugin* Instance(bool create);

  // Opens the library and finds NP_Initialize and NP_GetEntryPoints.
  virtual bool Load(const std::string& path) = 0;
  // Load, NP_Initialize with the browser table, NP_GetEntryPoints into a
  // zeroed table; true when both answered NPERR_NO_ERROR. NP_Shutdown is
  // never called: the library stays loaded for the process.
  bool Initialize(const std::string& path);

  // A new instance: NPP_New (NP_EMBED) with the parameters in ascending
  // order of their names. Null, nothing left, when NPP_New fails. The
  // caller owns the instance.
  std::unique_ptr<NPAPIInstance> CreateInstance(const std::string& mime_type,
                                                const std::string& movie_url,
                                                const std::map<std::string, std::string>& params);
  // The same for an instance the caller made (of this plug-in): NPP_New on
  // its handle; null, the instance deleted, when NPP_New fails.
  std::unique_ptr<NPAPIInstance> NewInstance(std::unique_ptr<NPAPIInstance> instance,
                                             const std::string& mime_type,
                                             const std::map<std::string, std::string>& params);

  // The kept entry points (null until Initialize succeeded).
  NPP_NewProc npp_new = nullptr;
  NPP_DestroyProc npp_destroy = nullptr;
  NPP_SetWindowProc npp_setwindow = nullptr;
  NPP_SetValueProc npp_setvalue = nullptr;  // kept, never called
  NPP_HandleEventProc npp_handleevent = nullptr;
  NPP_NewStreamProc npp_newstream = nullptr;
  NPP_DestroyStreamProc npp_destroystream = nullptr;
  NPP_WriteReadyProc npp_writeready = nullptr;
  NPP_WriteProc npp_write = nullptr;
  NPP_URLNotifyProc npp_urlnotify = nullptr;

 protected:
  NP_InitializeFunc npInitialize_ = nullptr;
  NP_GetEntryPointsFunc npGetEntryPoints_ = nullptr;
};

// The plug-in loaded with the dynamic loader (RTLD_LOCAL), never closed.
class NPAPIPluginLinux : public NPAPIPlugin {
 public:
  bool Load(const std::string& path) override;
};

// The process's browser function table: zeroed and filled on first use,
// then the same record; size kNPNetscapeFuncsSize, version
// kNPNetscapeFuncsVersion, pluginthreadasynccall and later entries null.
NPNetscapeFuncs* NPAPIBrowserFuncs();

// The user agent the browser side gives without an instance.
inline constexpr char kNPAPIDefaultUserAgent[] =
    "Mozilla/5.0 (Macintosh; U; Intel Mac OS X; en-US; rv:1.8.1.12) Gecko/20080201 "
    "Firefox/2.0.0.12";

}  // namespace tesselo

#endif  // VISTRAMA_HELPER_NPAPI_PLUGIN_H_
