/*
 * Connects one plug-in instance to the Vistrama engine already present in the process, without
 * loading it. Initialize binds the engine's tables, checks them and the page, then creates the
 * controller that the window, event, layer and feed calls work on; before that they do nothing or
 * fail. Script reaches the engine through functions the constructor registers in the base class's
 * tables. Engine events travel the other way, as deferred page events, and invalidations go to the
 * browser. The destructor undoes the connections before destroying the controller.
 */
#include "plugin/vistrama_embedded.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Both tables, shared by every instance and looked up again by each
// initialization.
const EmbedApiTable* g_embed_api = nullptr;
const EmbedApiMacTable* g_embed_api_mac = nullptr;

// RTLD_NOLOAD makes dlopen return a handle only for a library already in the process; RTLD_LAZY is
// there because dlopen requires a binding mode.
constexpr int kDlopenIfLoaded = RTLD_LAZY | RTLD_NOLOAD;

// Looks both tables up: in the file VISTRAMA_LIBRARY_PATH names when that
// file is already loaded (never loading it), else in the process's default
// scope. False when the file is not loaded or a table is missing.
bool BindEngineTables() {
  // Cleared first, so after a failed lookup neither pointer keeps a value from an earlier one;
  // further down both are set or none.
  g_embed_api = nullptr;
  g_embed_api_mac = nullptr;
  void* api = nullptr;
  void* mac = nullptr;
  if (const char* path = std::getenv("VISTRAMA_LIBRARY_PATH")) {
    // Even with RTLD_NOLOAD a successful dlopen adds a reference, which the dlclose below gives
    // back.
    void* handle = dlopen(path, kDlopenIfLoaded);
    if (handle == nullptr) return false;
    api = dlsym(handle, "g_vistrama_functions");
    mac = dlsym(handle, "g_vistrama_functions_mac");
    // The engine stays loaded by its owner.
    dlclose(handle);
  } else {
    api = dlsym(RTLD_DEFAULT, "g_vistrama_functions");
    mac = dlsym(RTLD_DEFAULT, "g_vistrama_functions_mac");
  }
  if (api == nullptr || mac == nullptr) return false;
  g_embed_api = static_cast<const EmbedApiTable*>(api);
  g_embed_api_mac = static_cast<const EmbedApiMacTable*>(mac);
  return true;
}

void InvalidateThunk(void* context, const EmbedRect* frame) {
  if (frame != nullptr) static_cast<VistramaEmbedded*>(context)->Invalidate(*frame);
}

// A side as NPRect holds it: truncated, NaN and negative as 0.
uint16_t RectSide(float side) {
  // Written as a negated test because every comparison with NaN is false, so NaN lands here too.
  // Examples: -3 gives 0, 12.9 gives 12, 70000 gives 65535; the upper bound keeps the cast in
  // range.
  if (!(side > 0)) return 0;
  if (side >= 65535.0f) return 65535;
  return static_cast<uint16_t>(side);
}

void SetStringResult(NPVariant* result, NPString string) {
  result->type = NPVariantType_String;
  result->value.stringValue = string;
}

}  // namespace

NSPlugin* NSPlugin::Create(NPMIMEType, NPP, uint16_t, int16_t, char*[], char*[], NPSavedData*) {
  return new VistramaEmbedded();
}

// Runs before npp_ is set, so it may only do work that needs no instance handle, such as asking
// for identifiers. The lambdas hold a raw `this`, which is sound because the tables holding them
// belong to the same object.
VistramaEmbedded::VistramaEmbedded() {
  AddMethod(NPN_GetStringIdentifier("toString"),
            [this](const NPVariant* args, uint32_t count, NPVariant* result) {
              return ToString(args, count, result);
            });
  AddProperty(NPN_GetStringIdentifier("feed"),
              {[this](NPVariant* result) { return GetFeed(result); },
               [this](const NPVariant* value) { return SetFeed(value); }});
  AddProperty(NPN_GetStringIdentifier("feedTitle"),
              {[this](NPVariant* result) { return GetFeedTitle(result); }, Setter()});
  AddProperty(NPN_GetStringIdentifier("version"),
              {[this](NPVariant* result) { return GetVersion(result); }, Setter()});
  AddMethod(NPN_GetStringIdentifier("registerServices"),
            [this](const NPVariant*, uint32_t, NPVariant* result) {
              result->type = NPVariantType_Void;
              return RegisterServices();
            });
}

VistramaEmbedded::~VistramaEmbedded() {
  // A controller exists only if Initialize had set api_ and mac_ before it, so this one test
  // covers all three. Both callbacks are taken away before the wall is closed, so that closing
  // cannot call into a half-destroyed object.
  if (controller_ != nullptr) {
    EmbedInvalidateCallback none = {nullptr, nullptr};
    mac_->SetInvalidateCallback(controller_, &none);
    api_->DisconnectFeedEvent(controller_, this);
    api_->CloseWall(controller_);
    api_->DestroyController(controller_);
    controller_ = nullptr;
  }
}

NPError VistramaEmbedded::Initialize() {
  if (!BindEngineTables()) return NPERR_GENERIC_ERROR;
  // A table of another build is never called: its entries may differ.
  if (g_embed_api->version == nullptr || std::strcmp(g_embed_api->version, kEmbedApiVersion) != 0)
    return NPERR_GENERIC_ERROR;
  // Kept per instance, because another instance's initialization resets the shared pointers while
  // this one is still running.
  api_ = g_embed_api;
  mac_ = g_embed_api_mac;
  const std::string page = location();
  // The page is checked before a controller exists, so a refusal leaves nothing in the engine to
  // undo. An address that could not be read arrives here as an empty text.
  if (!api_->IsTrustedLocation(page.data(), page.size())) return NPERR_INVALID_URL;
  controller_ = api_->CreateController();
  if (controller_ == nullptr) return NPERR_GENERIC_ERROR;
  // Every feed this wall is given carries the page's origin.
  api_->SetFeedOrigin(controller_, page.data(), page.size());
  api_->ConnectFeedEvent(controller_, this,
                         static_cast<EmbedFeedReceiver::Method>(&VistramaEmbedded::OnFeedEvent));
  const EmbedRect frame = {0, 0, 0, 0};
  api_->OpenWall(controller_, nullptr, &frame);
  EmbedInvalidateCallback callback = {&InvalidateThunk, this};
  mac_->SetInvalidateCallback(controller_, &callback);
  // Deferred because NPP_New has not returned yet; page handlers run on a later turn, and not at
  // all if the instance is gone by then.
  RunAsync([this] { FireEvent("EmbedInitialized"); });
  return NPERR_NO_ERROR;
}

NPError VistramaEmbedded::SetWindow(NPWindow* window) {
  if (controller_ == nullptr || window == nullptr) return NPERR_NO_ERROR;
  const float frame[4] = {static_cast<float>(window->x), static_cast<float>(window->y),
                          static_cast<float>(window->width), static_cast<float>(window->height)};
  const NPRect& clip = window->clipRect;
  // Turns edges into origin and size: left 10, top 20, right 310, bottom 220 become 10, 20, 300,
  // 200.
  const float clip_rect[4] = {static_cast<float>(clip.left), static_cast<float>(clip.top),
                              static_cast<float>(clip.right - clip.left),
                              static_cast<float>(clip.bottom - clip.top)};
  mac_->SetWindowGeometry(controller_, frame, clip_rect);
  return NPERR_NO_ERROR;
}

int16_t VistramaEmbedded::SetEvent(NPCocoaEvent* event) {
  if (controller_ != nullptr && event != nullptr) mac_->HandleCocoaEvent(controller_, event);
  return 0;
}

void* VistramaEmbedded::GetCALayer() {
  if (controller_ == nullptr) return nullptr;
  return const_cast<tesselo::EmbedLayer*>(mac_->GetCALayer(controller_));
}

// Shared by the getters: the engine allocates the text, it is copied into browser memory, and the
// original goes back through the engine's own Free, also when it is too long to return. In that
// case `result` stays untouched and the read fails.
bool VistramaEmbedded::ReturnEngineText(void (*entry)(tesselo::UIController*, char**, size_t*),
                                        NPVariant* result) {
  if (controller_ == nullptr || result == nullptr) return false;
  char* text = nullptr;
  size_t length = 0;
  entry(controller_, &text, &length);
  // A script string holds at most 2^32 - 1 bytes.
  const bool fits = length <= UINT32_MAX;
  if (fits) SetStringResult(result, NewNPString(text, static_cast<uint32_t>(length)));
  api_->Free(text);
  return fits;
}

bool VistramaEmbedded::GetFeed(NPVariant* result) {
  // api_ is tested first because the entry is read from the table before ReturnEngineText can
  // check anything.
  return api_ != nullptr && ReturnEngineText(api_->GetFeed, result);
}

bool VistramaEmbedded::SetFeed(const NPVariant* value) {
  if (controller_ == nullptr || value == nullptr || value->type != NPVariantType_String)
    return false;
  const NPString& text = value->value.stringValue;
  // An empty string may come with a null pointer and is passed on as an empty feed; only a
  // non-zero length without bytes is refused. The length goes along because script strings have no
  // terminator.
  if (text.UTF8Length > 0 && text.UTF8Characters == nullptr) return false;
  api_->SetFeed(controller_, text.UTF8Characters, text.UTF8Length);
  return true;
}

bool VistramaEmbedded::GetFeedTitle(NPVariant* result) {
  return api_ != nullptr && ReturnEngineText(api_->GetFeedTitle, result);
}

bool VistramaEmbedded::GetVersion(NPVariant* result) {
  // Needs only the table, not a controller, so the version can be read even when the page was
  // refused.
  if (api_ == nullptr || result == nullptr) return false;
  SetStringResult(result, NewNPString(api_->version));
  return true;
}

bool VistramaEmbedded::ToString(const NPVariant*, uint32_t, NPVariant* result) {
  SetStringResult(result, NewNPString("[Vistrama Object]"));
  return true;
}

bool VistramaEmbedded::RegisterServices() { return false; }

void VistramaEmbedded::OnFeedEvent(tesselo::UIController*, int event) {
  // The first four page events are the engine's, in its order.
  if (event < 0 || event >= 4) return;
  // The event number is used directly as an index, so the order of kPageEventNames must match the
  // engine's numbering. The fifth name is left to Initialize.
  const std::string name = kPageEventNames[event];
  RunAsync([this, name] { FireEvent(name); });
}

void VistramaEmbedded::Invalidate(const EmbedRect& frame) {
  if (npp_ == nullptr) return;
  // NPRect is ordered top, left, bottom, right, so height comes before width: a frame 640 wide and
  // 480 high gives {0, 0, 480, 640}.
  NPRect rect = {0, 0, RectSide(frame.height), RectSide(frame.width)};
  NPN_InvalidateRect(npp_, &rect);
}
