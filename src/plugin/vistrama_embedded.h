// The plug-in object of one embedded wall: it binds to the engine the
// browser extension loaded into the process, makes its own wall controller
// through the engine's exported tables, opens the wall in the plug-in's
// area, forwards the window's geometry and events, hands the browser the
// wall's layer, offers page script "feed", "feedTitle", "version",
// "registerServices" and "toString", and turns the engine's feed events
// into page events of the plug-in's element.
//
// States: constructed (no controller), initialized (controller, wall open,
// feed events connected, invalidate callback installed), destroyed. The
// engine calls back only through the feed connection and the invalidate
// callback; both are removed before the wall is ended, so nothing of the
// engine reaches this object after teardown. Main thread only.
#ifndef VISTRAMA_PLUGIN_VISTRAMA_EMBEDDED_H_
#define VISTRAMA_PLUGIN_VISTRAMA_EMBEDDED_H_

#include "host/gecko/embed_api.h"
#include "plugin/np_plugin.h"

class VistramaEmbedded : public NSPlugin, public EmbedFeedReceiver {
 public:
  VistramaEmbedded();
  ~VistramaEmbedded() override;

  // 0 on success; NPERR_INVALID_URL for a page outside the trusted sites
  // (no controller is made); NPERR_GENERIC_ERROR when the engine is not
  // loaded, its tables are missing or of another build, or no controller
  // can be made.
  NPError Initialize() override;
  // The window's frame and clip, in the browser window's pixels.
  NPError SetWindow(NPWindow* window) override;
  // Always 0: the browser sees the event as not handled.
  int16_t SetEvent(NPCocoaEvent* event) override;
  // The wall's layer (an EmbedLayer of the engine); null without a wall.
  void* GetCALayer() override;

  // Script members: false, touching nothing, without a controller.
  bool GetFeed(NPVariant* result);
  bool SetFeed(const NPVariant* value);
  bool GetFeedTitle(NPVariant* result);
  // Only once the tables are bound.
  bool GetVersion(NPVariant* result);
  bool ToString(const NPVariant* args, uint32_t count, NPVariant* result);
  bool RegisterServices();

  // The engine's feed events (0 to 3): the matching page event, fired on a
  // later turn of the main thread; other values fire nothing.
  void OnFeedEvent(tesselo::UIController* controller, int event);
  // After each frame of the wall: the browser redraws {0, 0, width,
  // height} of `frame` (truncated); its origin is not used.
  void Invalidate(const EmbedRect& frame);

 private:
  // The text entries' answer as a browser string.
  bool ReturnEngineText(void (*entry)(tesselo::UIController*, char**, size_t*), NPVariant* result);

  // The tables this object's controller was made with; null until bound.
  const EmbedApiTable* api_ = nullptr;
  const EmbedApiMacTable* mac_ = nullptr;
  tesselo::UIController* controller_ = nullptr;
};

#endif  // VISTRAMA_PLUGIN_VISTRAMA_EMBEDDED_H_
