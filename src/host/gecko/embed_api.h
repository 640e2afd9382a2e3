// The C interface the engine library exports for the embedding plug-in, which
// shares the browser's process but links nothing of the engine: two tables of
// function pointers, found by name (g_vistrama_functions,
// g_vistrama_functions_mac) and called by position. The order and width of
// the entries are the binary interface between the two; both sides build
// from this header, and a table whose version text is not kEmbedApiVersion
// belongs to another build and must not be called.
//
// Text crosses as UTF-8 byte ranges (pointer and length, no terminator).
// Blocks the engine returns are malloc blocks, given back through Free.
// Every entry runs on the browser's main thread, which is the engine's.
#ifndef VISTRAMA_HOST_GECKO_EMBED_API_H_
#define VISTRAMA_HOST_GECKO_EMBED_API_H_

#include <cstddef>

#include "core/foundation/build_version.h"
#include "core/foundation/sigslot.h"
#include "helper/npapi/npapi_min.h"

namespace tesselo {
class UIController;
class FeedController;
struct EmbedLayer;
struct EmbedNSEvent;
}  // namespace tesselo

// The version text of the build; entry 0 of g_vistrama_functions.
inline constexpr const char* kEmbedApiVersion = tesselo::kBuildVersionUtf8;

// A rectangle in the window's pixels (origin top-left), laid out as the
// engine's TSRect: origin x, y, then width, height.
struct EmbedRect {
  float x;
  float y;
  float width;
  float height;
};

// The function told after each frame of the embedded wall, with the window
// frame; `context` is the caller's. An empty pair has a null function.
struct EmbedInvalidateCallback {
  void (*function)(void* context, const EmbedRect* frame);
  void* context;
};

// The receiver of a wall's feed events: the plug-in's object derives from
// it. The engine connects RelayFeedEvent to the controller's feed signal;
// it calls `feedMethod_` of the receiver with the controller and the event
// (0 feed changed, 1 updated, 2 redirected, 3 selected item changed). The
// connection ends when either side is destroyed or on DisconnectFeedEvent.
class EmbedFeedReceiver : public sigslot::has_slots<> {
 public:
  using Method = void (EmbedFeedReceiver::*)(tesselo::UIController* controller, int event);

  // The engine's slot; instantiated by the engine with its event type.
  template <class Event>
  void RelayFeedEvent(tesselo::FeedController*, Event event) {
    if (feedMethod_ != nullptr) (this->*feedMethod_)(feedController_, static_cast<int>(event));
  }

  // Set by ConnectFeedEvent: one method and one controller per receiver.
  Method feedMethod_ = nullptr;
  tesselo::UIController* feedController_ = nullptr;
};

// g_vistrama_functions. Entries taking a controller accept only one that
// CreateController made and DestroyController has not ended (others and null
// do nothing, or answer false and empty text); the feed entries reach the
// controller's feed through it.
struct EmbedApiTable {
  // 0: the engine's version text, NUL-terminated.
  const char* version;
  // 1, 2: malloc and free.
  void* (*Alloc)(size_t size);
  void (*Free)(void* block);
  // 3: starts the engine once, then a new controller; null when none can be
  // made. 4: the controller is deleted by a task on the main queue.
  tesselo::UIController* (*CreateController)();
  void (*DestroyController)(tesselo::UIController* controller);
  // 5: opens the embedded wall (frame in screen pixels; null or empty: the
  // default size) and starts its frame timer; true when it is open already,
  // false in full screen or when no window can be made.
  bool (*OpenWall)(tesselo::UIController* controller, void* parent, const EmbedRect* frame);
  // 6: ends the feed and closes the window, both logged as mode 0.
  void (*CloseWall)(tesselo::UIController* controller);
  // 7: posts the feed description to the main queue, with the origin of
  // entry 15; it is applied after the call returns.
  void (*SetFeed)(tesselo::UIController* controller, const char* utf8, size_t length);
  // 8, 9: the feed description ("f=Home" without a feed) and the title, as a
  // malloc block of exactly *length bytes (null or a unique block for 0).
  void (*GetFeed)(tesselo::UIController* controller, char** text, size_t* length);
  void (*GetFeedTitle)(tesselo::UIController* controller, char** text, size_t* length);
  // 10, 11: connects `method` of `receiver` to the controller's feed events;
  // removes the receiver's connections to them.
  void (*ConnectFeedEvent)(tesselo::UIController* controller, EmbedFeedReceiver* receiver,
                           EmbedFeedReceiver::Method method);
  void (*DisconnectFeedEvent)(tesselo::UIController* controller, EmbedFeedReceiver* receiver);
  // 12: runs task(context) on the main queue, later.
  void (*PostToMainThread)(void (*task)(void* context), void* context);
  // 13: whether the location is one of the trusted sites or of the local
  // machine.
  bool (*IsTrustedLocation)(const char* utf8, size_t length);
  // 14: null in libvistrama; the older build's (SetEmbedFindCallingPage)
  // finds the page of the calling document and has no further effect, any
  // argument (null included) ignored.
  void (*FindCallingPage)(void* argument);
  // 15: the location of the page the controller's wall is bound to, which
  // SetFeed passes as the origin of each description ("about:blank", never
  // trusted, until it is set).
  void (*SetFeedOrigin)(tesselo::UIController* controller, const char* utf8, size_t length);
};

// g_vistrama_functions_mac. Every entry does nothing, or answers false or
// null, for a controller without a window.
struct EmbedApiMacTable {
  // 0: frame {x, y, width, height} of the plug-in area and clip {left, top,
  // width, height} of its visible part, in the browser window's pixels;
  // sides above the renderer's texture limit are clamped to it.
  void (*SetWindowGeometry)(tesselo::UIController* controller, const float frame[4],
                            const float clip[4]);
  // 1, 2: the embedded window's frame timer.
  void (*StopRenderTimer)(tesselo::UIController* controller);
  void (*StartRenderTimer)(tesselo::UIController* controller);
  // 3: whether the window took the browser's event.
  bool (*HandleCocoaEvent)(tesselo::UIController* controller, const NPCocoaEvent* event);
  // 4: a native event at a point of the window (pixels, origin top-left).
  bool (*HandleEventAtPoint)(tesselo::UIController* controller, const tesselo::EmbedNSEvent* event,
                             const float point[2]);
  // 5: false clears the window's keyboard focus; true does nothing.
  void (*FocusChanged)(tesselo::UIController* controller, bool focused);
  // 6: the embedded window's layer, valid while the window lives.
  const tesselo::EmbedLayer* (*GetCALayer)(tesselo::UIController* controller);
  // 7: exchanges the window's invalidate callback with *callback: the new
  // pair is called after every frame (the window's GL context current
  // during the call), and *callback receives the pair installed before
  // (empty when it was none). An empty pair removes the callback.
  void (*SetInvalidateCallback)(tesselo::UIController* controller,
                                EmbedInvalidateCallback* callback);
  // 8, 9: none.
  void* reserved8;
  void* reserved9;
};

static_assert(sizeof(EmbedApiTable) == 16 * sizeof(void*) && sizeof(EmbedApiTable) == 128);
static_assert(sizeof(EmbedApiMacTable) == 10 * sizeof(void*) && sizeof(EmbedApiMacTable) == 80);
static_assert(offsetof(EmbedApiTable, version) == 0 && offsetof(EmbedApiTable, Alloc) == 8 &&
              offsetof(EmbedApiTable, Free) == 16 &&
              offsetof(EmbedApiTable, CreateController) == 24 &&
              offsetof(EmbedApiTable, DestroyController) == 32 &&
              offsetof(EmbedApiTable, OpenWall) == 40 && offsetof(EmbedApiTable, CloseWall) == 48 &&
              offsetof(EmbedApiTable, SetFeed) == 56 && offsetof(EmbedApiTable, GetFeed) == 64 &&
              offsetof(EmbedApiTable, GetFeedTitle) == 72 &&
              offsetof(EmbedApiTable, ConnectFeedEvent) == 80 &&
              offsetof(EmbedApiTable, DisconnectFeedEvent) == 88 &&
              offsetof(EmbedApiTable, PostToMainThread) == 96 &&
              offsetof(EmbedApiTable, IsTrustedLocation) == 104 &&
              offsetof(EmbedApiTable, FindCallingPage) == 112 &&
              offsetof(EmbedApiTable, SetFeedOrigin) == 120);
static_assert(offsetof(EmbedApiMacTable, SetWindowGeometry) == 0 &&
              offsetof(EmbedApiMacTable, StopRenderTimer) == 8 &&
              offsetof(EmbedApiMacTable, StartRenderTimer) == 16 &&
              offsetof(EmbedApiMacTable, HandleCocoaEvent) == 24 &&
              offsetof(EmbedApiMacTable, HandleEventAtPoint) == 32 &&
              offsetof(EmbedApiMacTable, FocusChanged) == 40 &&
              offsetof(EmbedApiMacTable, GetCALayer) == 48 &&
              offsetof(EmbedApiMacTable, SetInvalidateCallback) == 56 &&
              offsetof(EmbedApiMacTable, reserved8) == 64 &&
              offsetof(EmbedApiMacTable, reserved9) == 72);

// The engine library's definitions.
extern "C" {
extern EmbedApiTable g_vistrama_functions;
extern EmbedApiMacTable g_vistrama_functions_mac;
}

namespace tesselo {

// Fills entry 14 of g_vistrama_functions (null empties it). A library sets it
// when it is loaded, before any plug-in reads the table; main thread.
void SetEmbedFindCallingPage(void (*entry)(void* argument));

}  // namespace tesselo

#endif  // VISTRAMA_HOST_GECKO_EMBED_API_H_
