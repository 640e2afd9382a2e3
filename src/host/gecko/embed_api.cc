// The engine's side of the exported C interface.
//
// The controllers the table made are kept in a registry (controller, serial
// number, origin) from CreateController to DestroyController; every entry
// that takes a controller looks it up there first, so null, foreign and
// ended controllers reach nothing. A posted SetFeed carries the serial
// number and is dropped when the controller it was for is gone, even if a
// new one took its address. The origin is never empty: an empty origin would
// count as the engine's own.
#include "host/gecko/embed_api.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>

#include "core/foundation/thread_check.h"
#include "core/foundation/thread_queue.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/utf.h"
#include "core/render/geometry.h"
#include "core/render/image_size.h"
#include "core/render/stats_log.h"
#include "core/render/window.h"
#include "core/render/window_embedding.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/ui_controller.h"
#include "host/gecko/engine_startup.h"

namespace tesselo {
namespace {

// EmbedRect promises the plug-in the layout of TSRect. Checking the size and the offset of each of
// the four floats makes a reordered member stop the build instead of swapping, say, y and width at
// run time.
static_assert(std::is_standard_layout_v<TSRect> && sizeof(TSRect) == sizeof(EmbedRect));
static_assert(offsetof(TSRect, origin) + offsetof(TSPoint, x) == offsetof(EmbedRect, x) &&
              offsetof(TSRect, origin) + offsetof(TSPoint, y) == offsetof(EmbedRect, y) &&
              offsetof(TSRect, size) + offsetof(TSSize, w) == offsetof(EmbedRect, width) &&
              offsetof(TSRect, size) + offsetof(TSSize, h) == offsetof(EmbedRect, height));

constexpr char16 kUntrustedOrigin[] = u"about:blank";

struct EmbedControllerRecord {
  uint64_t serial = 0;
  string16 origin;
};

// Allocated on first use and never deleted, so no destructor at process exit can take the map away
// from a late call.
std::map<UIController*, EmbedControllerRecord>& EmbedControllers() {
  static auto* controllers = new std::map<UIController*, EmbedControllerRecord>();
  return *controllers;
}

// Compares the address without dereferencing it, so a stale pointer can be passed in. The record
// returned lives inside the map: it stays valid while other controllers come and go, but not past
// the erase of its own.
EmbedControllerRecord* FindEmbedController(UIController* controller) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (controller == nullptr) return nullptr;
  auto found = EmbedControllers().find(controller);
  return found == EmbedControllers().end() ? nullptr : &found->second;
}

// The registry is asked before the controller is touched. Null means an unknown controller or one
// without a feed controller, and callers treat both alike.
FeedController* FindEmbedFeedController(UIController* controller) {
  return FindEmbedController(controller) != nullptr ? controller->GetFeedController() : nullptr;
}

Window* FindEmbedWindow(UIController* controller) {
  return FindEmbedController(controller) != nullptr ? controller->GetWindow() : nullptr;
}

// False for a null range of nonzero length and for malformed UTF-8.
bool EmbedTextToUtf16(const char* utf8, size_t length, string16* text) {
  // Emptied first so that the early returns leave no old text behind. A null pointer with length 0
  // is a valid empty text; a null pointer with length 5 is refused.
  text->clear();
  if (length == 0) return true;
  if (utf8 == nullptr) return false;
  return ConvertUtf8ToUtf16(utf8, length, text);
}

// Does nothing unless both outputs are given: a block handed over without its length could not be
// read. The length counts UTF-8 bytes without a terminator, so the single unit u"é" gives 2.
void EmbedHandText(const string16& value, char** text, size_t* length) {
  if (text == nullptr || length == nullptr) return;
  const std::string utf8 = Utf16ToUtf8(value);
  *length = utf8.size();
  *text = nullptr;
  // Leaves null and 0 without calling malloc, whose answer for size 0 may be null or a unique
  // block.
  if (utf8.empty()) return;
  *text = static_cast<char*>(std::malloc(utf8.size()));
  // A failed allocation looks the same to the caller as an empty text.
  if (*text == nullptr) {
    *length = 0;
    return;
  }
  std::memcpy(*text, utf8.data(), utf8.size());
}

// Resets each output on its own, so a caller that passed just one still gets it cleared, unlike in
// EmbedHandText.
void EmbedNoText(char** text, size_t* length) {
  if (text != nullptr) *text = nullptr;
  if (length != nullptr) *length = 0;
}

// ---- g_vistrama_functions ----

void* EmbedAlloc(size_t size) { return std::malloc(size); }

// Blocks made by this library's malloc have to come back to the same allocator, which is why the
// caller does not free them itself. Null is accepted.
void EmbedFree(void* block) { std::free(block); }

UIController* EmbedCreateController() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  static uint64_t next_serial = 1;
  UIController* controller = CreateController();
  if (controller == nullptr) return nullptr;
  // The serial is taken anew even when the address has been seen before. If controller 4 is
  // destroyed and the next one lands on its address with serial 5, a feed posted for 4 no longer
  // matches and is dropped.
  EmbedControllers()[controller] = {next_serial++, kUntrustedOrigin};
  return controller;
}

void EmbedDestroyController(UIController* controller) {
  if (FindEmbedController(controller) == nullptr) return;
  // Erased before the deletion is requested, so calls arriving until the deletion runs find
  // nothing, and a second destroy ends at the lookup above instead of deleting twice.
  EmbedControllers().erase(controller);
  UIController::DeleteOnMainThread(controller);
}

bool EmbedOpenWall(UIController* controller, void* parent, const EmbedRect* frame) {
  if (FindEmbedController(controller) == nullptr) return false;
  // Tested before the open window, so full screen answers false even when a window is open.
  if (controller->IsFullScreenMode()) return false;
  // An open wall counts as success, but the parent and frame of this call are ignored.
  if (controller->IsWindowOpen()) return true;
  const TSRect rect =
      frame != nullptr ? TSRect{{frame->x, frame->y}, {frame->width, frame->height}} : TSRect{};
  if (!controller->Open(parent, frame != nullptr ? &rect : nullptr)) return false;
  // The embedded layer draws on its own, as the host's layers do: its frame
  // timer runs from the start.
  if (Window* window = controller->GetWindow()) window->StartRenderTimer();
  return true;
}

void EmbedCloseWall(UIController* controller) {
  if (FindEmbedController(controller) == nullptr) return;
  // The modes are set ahead of Close so that what it logs carries them.
  if (StatsLog* log = controller->GetStatsLog()) {
    log->SetEndFeedMode(static_cast<EndFeedMode>(0));
    log->SetCloseMode(static_cast<CloseMode>(0));
  }
  controller->Close();
}

void EmbedSetFeed(UIController* controller, const char* utf8, size_t length) {
  const EmbedControllerRecord* record = FindEmbedController(controller);
  string16 spec;
  if (record == nullptr || !EmbedTextToUtf16(utf8, length, &spec)) return;
  // The text is already converted, so the caller's bytes need to last only for this call. The
  // origin is captured now as well: a later EmbedSetFeedOrigin does not change the origin of a
  // description already waiting in the queue.
  ThreadQueue::Main()->Post(
      [controller, serial = record->serial, spec = std::move(spec), origin = record->origin] {
        const EmbedControllerRecord* now = FindEmbedController(controller);
        if (now == nullptr || now->serial != serial) return;
        if (FeedController* feeds = controller->GetFeedController())
          feeds->SetFeedSpec(spec, origin);
      });
}

void EmbedGetFeed(UIController* controller, char** text, size_t* length) {
  FeedController* feeds = FindEmbedFeedController(controller);
  // The outputs are cleared even for an unknown controller, so the caller never reads or frees a
  // leftover pointer.
  if (feeds == nullptr) return EmbedNoText(text, length);
  EmbedHandText(feeds->GetFeedSpec(), text, length);
}

void EmbedGetFeedTitle(UIController* controller, char** text, size_t* length) {
  FeedController* feeds = FindEmbedFeedController(controller);
  if (feeds == nullptr) return EmbedNoText(text, length);
  EmbedHandText(feeds->GetFeedTitle(), text, length);
}

void EmbedDisconnectFeedEvent(UIController* controller, EmbedFeedReceiver* receiver) {
  FeedController* feeds = FindEmbedFeedController(controller);
  if (feeds == nullptr || receiver == nullptr) return;
  // The link is recorded on both sides, so both are undone: the signal drops the receiver, then
  // the receiver forgets the signal. Leaving either half would keep a reference to a partner that
  // may end first.
  feeds->feedEvent_.drop_receiver(receiver);
  receiver->forget_sender(&feeds->feedEvent_);
  // Disconnecting from a controller other than the one the receiver is bound to leaves its present
  // binding working.
  if (receiver->feedController_ == controller) {
    receiver->feedMethod_ = nullptr;
    receiver->feedController_ = nullptr;
  }
}

void EmbedConnectFeedEvent(UIController* controller, EmbedFeedReceiver* receiver,
                           EmbedFeedReceiver::Method method) {
  FeedController* feeds = FindEmbedFeedController(controller);
  if (feeds == nullptr || receiver == nullptr || method == nullptr) return;
  // One connection per receiver: a second call replaces the first.
  if (receiver->feedController_ != nullptr)
    EmbedDisconnectFeedEvent(receiver->feedController_, receiver);
  // Both fields are set after the disconnect, which may clear them, and before the connect, so
  // that the first relayed event already finds its method and controller.
  receiver->feedMethod_ = method;
  receiver->feedController_ = controller;
  feeds->feedEvent_.connect(receiver,
                            &EmbedFeedReceiver::RelayFeedEvent<FeedController::FeedEvent>);
}

// The task cannot be cancelled and nothing here owns the context, so the caller has to keep it
// valid until the task has run.
void EmbedPostToMainThread(void (*task)(void* context), void* context) {
  if (task == nullptr) return;
  ThreadQueue::Main()->Post([task, context] { task(context); });
}

bool EmbedIsTrustedLocation(const char* utf8, size_t length) {
  string16 location;
  if (!EmbedTextToUtf16(utf8, length, &location)) return false;
  // The second argument lets the local machine count as trusted too. Malformed text has already
  // answered false.
  return IsTrustedUrl(location, true);
}

void EmbedSetFeedOrigin(UIController* controller, const char* utf8, size_t length) {
  EmbedControllerRecord* record = FindEmbedController(controller);
  string16 origin;
  if (record == nullptr) return;
  // Bad or empty text falls back to the untrusted origin instead of keeping the previous one, so a
  // failed update cannot leave an earlier page's trust in place.
  if (!EmbedTextToUtf16(utf8, length, &origin) || origin.empty()) origin = kUntrustedOrigin;
  record->origin = std::move(origin);
}

// ---- g_vistrama_functions_mac ----

// A side the drawable may take: at most the renderer's texture limit. NaN
// and negative sides pass unchanged (the window stores and never applies
// them).
float EmbedClampSide(float side) {
  const size_t limit = GetMaxTextureSize();
  // With a limit of 0 the window's own largest side applies alone, otherwise the smaller of the
  // two. For a limit of 4096 below the window's maximum, a side of 5000 becomes 4096 and 300 stays
  // 300.
  const float largest = limit > 0 ? std::min(static_cast<float>(limit), Window::kLargestFrameSide)
                                  : Window::kLargestFrameSide;
  return side > largest ? largest : side;
}

void EmbedSetWindowGeometry(UIController* controller, const float frame[4], const float clip[4]) {
  Window* window = FindEmbedWindow(controller);
  if (window == nullptr || frame == nullptr || clip == nullptr) return;
  // Each array holds an origin and then two sides, and only the sides are clamped. The clip is
  // clamped on its own and is not cut to the frame here.
  const TSRect frame_rect{{frame[0], frame[1]},
                          {EmbedClampSide(frame[2]), EmbedClampSide(frame[3])}};
  const TSRect clip_rect{{clip[0], clip[1]}, {EmbedClampSide(clip[2]), EmbedClampSide(clip[3])}};
  window->SetGeometry(frame_rect, clip_rect);
}

void EmbedStopRenderTimer(UIController* controller) {
  if (Window* window = FindEmbedWindow(controller)) window->StopRenderTimer();
}

void EmbedStartRenderTimer(UIController* controller) {
  if (Window* window = FindEmbedWindow(controller)) window->StartRenderTimer();
}

// The browser's record as the window reads it. Its texts are opaque to the
// interface, so key events carry their key code and no characters.
EmbedCocoaEvent EmbedEventFromNp(const NPCocoaEvent& np) {
  EmbedCocoaEvent event;
  event.type = static_cast<int>(np.type);
  // The record's data is a union, so the type decides which member may be read. Scroll events use
  // the mouse member, which holds their deltas; kinds not listed pass on their type alone.
  switch (np.type) {
    case NPCocoaEventMouseDown:
    case NPCocoaEventMouseUp:
    case NPCocoaEventMouseMoved:
    case NPCocoaEventMouseEntered:
    case NPCocoaEventMouseExited:
    case NPCocoaEventMouseDragged:
    case NPCocoaEventScrollWheel:
      event.modifierFlags = np.data.mouse.modifierFlags;
      event.pluginX = np.data.mouse.pluginX;
      event.pluginY = np.data.mouse.pluginY;
      event.buttonNumber = np.data.mouse.buttonNumber;
      event.clickCount = np.data.mouse.clickCount;
      event.deltaX = np.data.mouse.deltaX;
      event.deltaY = np.data.mouse.deltaY;
      break;
    case NPCocoaEventKeyDown:
    case NPCocoaEventKeyUp:
    case NPCocoaEventFlagsChanged:
      event.modifierFlags = np.data.key.modifierFlags;
      event.isARepeat = np.data.key.isARepeat != 0;
      event.keyCode = np.data.key.keyCode;
      break;
    default:
      break;
  }
  return event;
}

bool EmbedHandleCocoaEvent(UIController* controller, const NPCocoaEvent* event) {
  Window* window = FindEmbedWindow(controller);
  if (window == nullptr || event == nullptr) return false;
  return window->HandleCocoaEvent(EmbedEventFromNp(*event));
}

bool EmbedHandleEventAtPoint(UIController* controller, const EmbedNSEvent* event,
                             const float point[2]) {
  Window* window = FindEmbedWindow(controller);
  if (window == nullptr || event == nullptr || point == nullptr) return false;
  return window->HandleEventAtPoint(*event, TSPoint{point[0], point[1]});
}

void EmbedFocusChanged(UIController* controller, bool focused) {
  Window* window = FindEmbedWindow(controller);
  if (window != nullptr && !focused) window->SetFocus(nullptr);
}

const EmbedLayer* EmbedGetCALayer(UIController* controller) {
  Window* window = FindEmbedWindow(controller);
  return window != nullptr ? window->GetEmbedLayer() : nullptr;
}

// The window's callback made of a caller's pair; recognised when it comes
// back, so that the pair can be handed back.
struct EmbedInvalidateThunk {
  // Kept by value, so the caller's struct may go away after the exchange, but the context must
  // stay valid for as long as the pair is installed.
  EmbedInvalidateCallback pair;
  void operator()(const TSRect& frame) const {
    // Lives only during the call; a function that needs the frame later must copy it.
    const EmbedRect rect{frame.origin.x, frame.origin.y, frame.size.w, frame.size.h};
    pair.function(pair.context, &rect);
  }
};

void EmbedSetInvalidateCallback(UIController* controller, EmbedInvalidateCallback* callback) {
  if (callback == nullptr) return;
  Window* window = FindEmbedWindow(controller);
  // The same struct is input and output, so the pair is copied before it is emptied. Emptying it
  // early makes every later path without a previous pair answer with an empty one.
  const EmbedInvalidateCallback given = *callback;
  *callback = EmbedInvalidateCallback{nullptr, nullptr};
  if (window == nullptr) return;
  InvalidateCallback exchanged;
  if (given.function != nullptr) exchanged = EmbedInvalidateThunk{given};
  // Exchanges in place: the new callback goes in and the former one comes back in the same
  // variable. An empty function object removes the callback.
  window->SetInvalidateCallback(&exchanged);
  // target answers null when there was no callback or it was not made from a pair, and then
  // *callback stays empty. Installing a first pair returns an empty one, and installing a second
  // returns the first.
  if (const auto* previous = exchanged.target<EmbedInvalidateThunk>()) *callback = previous->pair;
}

}  // namespace
}  // namespace tesselo

// Filled by position, so the order must follow EmbedApiTable. The null entry is FindCallingPage,
// which SetEmbedFindCallingPage writes later, so the table cannot be const.
EmbedApiTable g_vistrama_functions = {
    kEmbedApiVersion,
    &tesselo::EmbedAlloc,
    &tesselo::EmbedFree,
    &tesselo::EmbedCreateController,
    &tesselo::EmbedDestroyController,
    &tesselo::EmbedOpenWall,
    &tesselo::EmbedCloseWall,
    &tesselo::EmbedSetFeed,
    &tesselo::EmbedGetFeed,
    &tesselo::EmbedGetFeedTitle,
    &tesselo::EmbedConnectFeedEvent,
    &tesselo::EmbedDisconnectFeedEvent,
    &tesselo::EmbedPostToMainThread,
    &tesselo::EmbedIsTrustedLocation,
    nullptr,
    &tesselo::EmbedSetFeedOrigin,
};

void tesselo::SetEmbedFindCallingPage(void (*entry)(void* argument)) {
  g_vistrama_functions.FindCallingPage = entry;
}

// The stop and start entries have the same type, so swapping them would still compile. The two
// nulls at the end fill the reserved entries.
EmbedApiMacTable g_vistrama_functions_mac = {
    &tesselo::EmbedSetWindowGeometry,
    &tesselo::EmbedStopRenderTimer,
    &tesselo::EmbedStartRenderTimer,
    &tesselo::EmbedHandleCocoaEvent,
    &tesselo::EmbedHandleEventAtPoint,
    &tesselo::EmbedFocusChanged,
    &tesselo::EmbedGetCALayer,
    &tesselo::EmbedSetInvalidateCallback,
    nullptr,
    nullptr,
};
