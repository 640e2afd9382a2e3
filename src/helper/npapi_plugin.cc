/*
 * Maps MIME types to plug-in libraries, loads a library on the first request for its type and
 * creates instances of it through NPP_New. A type has to be registered before GetForMimeType can
 * find its path, and NewInstance needs the entry points that Initialize copies. GetForMimeType
 * works under the registry mutex from lookup to finished load. Live instances are tracked in a
 * separate set with its own mutex, so FromHandle can resolve a handle while a library is still
 * initialising.
 */
#include "helper/npapi_plugin.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace tesselo {
namespace {

std::mutex& PluginRegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

// Guarded by PluginRegistryMutex().
std::map<std::string, std::string>& MimeRegistry() {
  // Allocated once and never deleted, so code still running at process exit cannot meet a
  // destroyed map. LoadedPlugins and LiveInstances do the same.
  static auto* registry = new std::map<std::string, std::string>;
  return *registry;
}
// Keyed by library path rather than MIME type: two types registered with one path share one
// plug-in object.
std::map<std::string, NPAPIPlugin*>& LoadedPlugins() {
  static auto* loaded = new std::map<std::string, NPAPIPlugin*>;
  return *loaded;
}
NPAPIPlugin*& ProcessPlugin() {
  static NPAPIPlugin* plugin = nullptr;
  return plugin;
}

// The live instances, so that a handle the plug-in passes is checked
// before its ndata is used.
std::mutex& LiveInstancesMutex() {
  static std::mutex mutex;
  return mutex;
}
std::set<const NPAPIInstance*>& LiveInstances() {
  static auto* live = new std::set<const NPAPIInstance*>;
  return *live;
}

}  // namespace

NPAPIInstance::NPAPIInstance(NPAPIPlugin* plugin, std::string movie_url)
    : plugin_(plugin), movieUrl_(std::move(movie_url)) {
  handle_.ndata = this;
  std::lock_guard<std::mutex> lock(LiveInstancesMutex());
  LiveInstances().insert(this);
}

NPAPIInstance::~NPAPIInstance() {
  // Runs while the instance is still in the live set, so a handle passed back during NPP_Destroy
  // resolves, with stopped() true. A derived override is out of reach from this destructor; a
  // subclass with its own Stop needs it called earlier.
  if (!stopped_) NPAPIInstance::Stop();
  std::lock_guard<std::mutex> lock(LiveInstancesMutex());
  LiveInstances().erase(this);
}

bool NPAPIInstance::Stop() {
  if (stopped_) return true;
  // Stopped first: whatever the plug-in asks during its destruction finds
  // the instance gone.
  stopped_ = true;
  // NPP_Destroy must not see a handle that NPP_New never accepted, so such an instance counts as
  // stopped successfully.
  if (!created_ || plugin_ == nullptr || plugin_->npp_destroy == nullptr) return true;
  NPSavedData* saved = nullptr;
  return plugin_->npp_destroy(&handle_, &saved) == NPERR_NO_ERROR;
}

bool NPAPIInstance::SendEvent(const NPEventRecord& /*event*/) { return false; }
bool NPAPIInstance::SetEventPoint(int32_t /*x*/, int32_t /*y*/) { return true; }

NPAPIInstance* NPAPIInstance::FromHandle(NPP handle) {
  if (handle == nullptr) return nullptr;
  auto* instance = static_cast<NPAPIInstance*>(handle->ndata);
  std::lock_guard<std::mutex> lock(LiveInstancesMutex());
  // The address is looked up before anything is read through it. The second test rejects a copied
  // NPP record that carries a live instance's ndata but lies at another address.
  if (LiveInstances().count(instance) == 0 || instance->handle() != handle) return nullptr;
  return instance;
}

NPError NPAPIInstance::GetURL(const char* /*url*/, const char* /*target*/) {
  return NPERR_GENERIC_ERROR;
}

NPError NPAPIInstance::PostURL(const char* /*url*/, const char* /*target*/, uint32_t /*length*/,
                               const char* /*buffer*/, NPBool /*file*/) {
  return NPERR_GENERIC_ERROR;
}

NPError NPAPIInstance::GetURLNotify(const char* /*url*/, const char* /*target*/, void* /*notify*/) {
  return NPERR_GENERIC_ERROR;
}

NPError NPAPIInstance::PostURLNotify(const char* /*url*/, const char* /*target*/,
                                     uint32_t /*length*/, const char* /*buffer*/, NPBool /*file*/,
                                     void* /*notify*/) {
  return NPERR_GENERIC_ERROR;
}

NPError NPAPIInstance::NewStream(NPMIMEType /*type*/, const char* /*target*/,
                                 NPStream** /*stream*/) {
  return NPERR_NO_ERROR;
}

int32_t NPAPIInstance::Write(NPStream* /*stream*/, int32_t /*length*/, void* /*buffer*/) {
  return 0;
}

NPError NPAPIInstance::DestroyStream(NPStream* /*stream*/, NPReason /*reason*/) {
  return NPERR_NO_ERROR;
}

// The pointer is good until the next set_user_agent or the end of the instance.
const char* NPAPIInstance::UserAgent() { return userAgent_.c_str(); }

NPError NPAPIInstance::GetValue(NPNVariable variable, void* value) {
  if (variable != NPNVsupportsCoreGraphicsBool || value == nullptr) return NPERR_GENERIC_ERROR;
  *static_cast<NPBool*>(value) = 1;
  return NPERR_NO_ERROR;
}

NPError NPAPIInstance::SetValue(NPPVariable variable, void* /*value*/) {
  return variable == NPPVpluginDrawingModel ? NPERR_NO_ERROR : NPERR_GENERIC_ERROR;
}

void NPAPIInstance::InvalidateRect(NPRect* /*rect*/) {}
void NPAPIInstance::InvalidateRegion(NPRegion /*region*/) {}
void NPAPIInstance::ForceRedraw() {}

void NPAPIPlugin::RegisterMimeType(const std::string& mime_type, const std::string& path) {
  std::lock_guard<std::mutex> lock(PluginRegistryMutex());
  // Replacing a path affects later lookups only; a plug-in loaded from the former path stays in
  // LoadedPlugins.
  MimeRegistry()[mime_type] = path;
}

void NPAPIPlugin::RegisterHostedPlugin(const std::string& folder) {
  RegisterMimeType(kHostedPluginMimeType, folder + "/" + kHostedPluginFileName);
}

// The lock is held through loading and NP_Initialize, and std::mutex is not recursive, so nothing
// reached from there may register or look up a type.
NPAPIPlugin* NPAPIPlugin::GetForMimeType(const std::string& mime_type) {
  std::lock_guard<std::mutex> lock(PluginRegistryMutex());
  const auto row = MimeRegistry().find(mime_type);
  if (row == MimeRegistry().end()) return nullptr;
  const std::string& path = row->second;
  const auto loaded = LoadedPlugins().find(path);
  if (loaded != LoadedPlugins().end()) return loaded->second;
  // One plug-in object per process: one already serving another library
  // is neither reinitialised nor deleted.
  if (ProcessPlugin() != nullptr) {
    // A process object without a row here serves no recorded library; the loop then falls through
    // and Instance(true) reuses it.
    for (const auto& [other_path, plugin] : LoadedPlugins()) {
      if (plugin == ProcessPlugin()) return nullptr;
    }
  }
  NPAPIPlugin* plugin = Instance(true);
  if (!plugin->Initialize(path)) {
    // Deleting the object drops its half-filled members, so the next request starts from a new
    // one.
    Instance(false);
    return nullptr;
  }
  LoadedPlugins()[path] = plugin;
  return plugin;
}

// Takes no lock itself; GetForMimeType calls it with the registry mutex held. Deletion leaves
// LoadedPlugins alone, so an object with a row there must not be deleted through here.
NPAPIPlugin* NPAPIPlugin::Instance(bool create) {
  NPAPIPlugin*& plugin = ProcessPlugin();
  if (create) {
    if (plugin == nullptr) plugin = new NPAPIPluginLinux;
    return plugin;
  }
  delete plugin;
  plugin = nullptr;
  return nullptr;
}

bool NPAPIPlugin::Initialize(const std::string& path) {
  if (!Load(path)) return false;
  if (npInitialize_(NPAPIBrowserFuncs()) != NPERR_NO_ERROR) return false;
  NPPluginFuncs funcs;
  std::memset(&funcs, 0, sizeof(funcs));
  // Set after the memset, which would clear it.
  funcs.size = kNPPluginFuncsSize;
  if (npGetEntryPoints_(&funcs) != NPERR_NO_ERROR) return false;
  // Reached only when both calls succeeded. An entry the plug-in did not fill is null from the
  // memset, even after success.
  npp_new = funcs.newp;
  npp_destroy = funcs.destroy;
  npp_setwindow = funcs.setwindow;
  npp_setvalue = funcs.setvalue;
  npp_handleevent = funcs.event;
  npp_newstream = funcs.newstream;
  npp_destroystream = funcs.destroystream;
  npp_writeready = funcs.writeready;
  npp_write = funcs.write;
  npp_urlnotify = funcs.urlnotify;
  return true;
}

std::unique_ptr<NPAPIInstance> NPAPIPlugin::CreateInstance(
    const std::string& mime_type, const std::string& movie_url,
    const std::map<std::string, std::string>& params) {
  return NewInstance(std::make_unique<NPAPIInstance>(this, movie_url), mime_type, params);
}

std::unique_ptr<NPAPIInstance> NPAPIPlugin::NewInstance(
    std::unique_ptr<NPAPIInstance> instance, const std::string& mime_type,
    const std::map<std::string, std::string>& params) {
  // NPP_New takes the count as int16_t, so 32767 parameters is the limit.
  if (instance == nullptr || npp_new == nullptr || params.size() > 0x7fff) return nullptr;
  // The map's order is the names' ascending order.
  std::vector<std::string> texts;
  // The pointers below lead into these strings, and a short string keeps its characters inside the
  // object, so a reallocation would leave them dangling. Two parameters need 2 * 2 + 1 = 5 slots:
  // two names, two values and the MIME type.
  texts.reserve(params.size() * 2 + 1);
  std::vector<char*> names;
  std::vector<char*> values;
  for (const auto& [name, value] : params) {
    texts.push_back(name);
    names.push_back(texts.back().data());
    texts.push_back(value);
    values.push_back(texts.back().data());
  }
  texts.push_back(mime_type);
  const NPError error =
      npp_new(texts.back().data(), instance->handle(), NP_EMBED,
              static_cast<int16_t>(params.size()), names.data(), values.data(), nullptr);
  // Returning destroys the instance; created_ is still false, so its destructor skips NPP_Destroy.
  if (error != NPERR_NO_ERROR) return nullptr;
  instance->set_created();
  return instance;
}

bool NPAPIPluginLinux::Load(const std::string& path) {
  // Never closed: the plug-in's code and data live as long as the process.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // RTLD_NOW resolves function symbols up front, so a library with missing ones fails here instead
  // of in a later call.
  if (library == nullptr) return false;
  npInitialize_ = reinterpret_cast<NP_InitializeFunc>(dlsym(library, "NP_Initialize"));
  npGetEntryPoints_ = reinterpret_cast<NP_GetEntryPointsFunc>(dlsym(library, "NP_GetEntryPoints"));
  return npInitialize_ != nullptr && npGetEntryPoints_ != nullptr;
}

}  // namespace tesselo
