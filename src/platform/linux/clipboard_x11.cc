/*
 * Offers and fetches UTF-8 text through an X11 selection, falling back to an in-process clipboard
 * when no display opens. The connection is opened lazily by Open, and its event queue is shared:
 * ProcessEvents drains it for the watch loop, while GetText reads the same queue itself until its
 * answer arrives. Both pass other events to HandleEvent, which drops the held text on losing the
 * selection or has Answer serve a requestor. Held text therefore reaches other clients only while
 * one of these two is being run.
 */
#include "platform/linux/clipboard_x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/foundation/fd_watch_loop.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"

namespace tesselo {

namespace {

// The header keeps X types as void* and unsigned long and does not include Xlib, so the casts are
// made here.
Display* AsDisplay(void* display) { return static_cast<Display*>(display); }

// A requestor may vanish before its answer lands; its errors must not end
// the process (Xlib's default handler exits).
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

ClipboardX11::ClipboardX11(const char* display_name, double answer_wait_seconds)
    : displayName_(display_name != nullptr ? display_name : ""),
      useDefaultDisplay_(display_name == nullptr),
      answerWaitSeconds_(answer_wait_seconds) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
}

ClipboardX11::~ClipboardX11() {
  // The watch's callback captures this and its descriptor belongs to the connection, so the watch
  // has to go before the connection closes.
  WatchOn(nullptr);
  if (display_ != nullptr) {
    XDestroyWindow(AsDisplay(display_), window_);
    XCloseDisplay(AsDisplay(display_));
  }
}

bool ClipboardX11::HasDisplay() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return Open();
}

bool ClipboardX11::Open() {
  // One attempt is made per object. After a failure each later call returns false at once, so the
  // clipboard stays process-local even if a display appears afterwards.
  if (triedOpen_) return display_ != nullptr;
  triedOpen_ = true;
  Display* display = XOpenDisplay(useDefaultDisplay_ ? nullptr : displayName_.c_str());
  if (display == nullptr) return false;
  display_ = display;
  // The window is never mapped. It exists to own the selection and to receive converted data as a
  // property.
  window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  clipboardAtom_ = XInternAtom(display, "CLIPBOARD", False);
  utf8Atom_ = XInternAtom(display, "UTF8_STRING", False);
  targetsAtom_ = XInternAtom(display, "TARGETS", False);
  propertyAtom_ = XInternAtom(display, "VISTRAMA_CLIPBOARD", False);
  XFlush(display);
  return true;
}

void ClipboardX11::WatchOn(FdWatchLoop* loop) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The old watch is removed before anything else, so switching loops leaves no second callback,
  // and a null loop or a missing display ends with no watch at all.
  if (loop_ != nullptr) loop_->RemoveWatch(watchId_);
  loop_ = nullptr;
  watchId_ = 0;
  if (loop == nullptr || !Open()) return;
  loop_ = loop;
  watchId_ = loop->AddWatch(ConnectionNumber(AsDisplay(display_)), POLLIN,
                            [this](short) { ProcessEvents(); });
}

bool ClipboardX11::SetText(const string16& text) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!Open()) return local_.SetText(text);
  std::string utf8;
  if (!ConvertUtf16ToUtf8(text, &utf8)) return false;
  Display* display = AsDisplay(display_);
  XSetSelectionOwner(display, clipboardAtom_, window_, CurrentTime);
  // XSetSelectionOwner returns no result of its own, so asking for the owner is how a refused
  // claim is noticed. The members below change only after this check, so a failed call leaves the
  // held text as it was.
  if (XGetSelectionOwner(display, clipboardAtom_) != window_) return false;
  ownedUtf8_ = std::move(utf8);
  ownedText_ = text;
  owned_ = true;
  XFlush(display);
  return true;
}

bool ClipboardX11::GetText(string16* out) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!Open()) return local_.GetText(out);
  Display* display = AsDisplay(display_);
  // Handles a SelectionClear that is already waiting, so owned_ is current before it is tested.
  // HandleEvent ignores SelectionNotify, so an answer that arrived after an earlier call timed out
  // is discarded here too.
  ProcessEvents();
  const ::Window owner = XGetSelectionOwner(display, clipboardAtom_);
  if (owner == None) return false;
  // Our own text comes straight from memory, with no conversion request to ourselves.
  if (owner == window_) {
    if (!owned_) return false;
    *out = ownedText_;
    return true;
  }
  // Removes what an earlier, timed-out request may have left, so that it cannot be read as this
  // answer.
  XDeleteProperty(display, window_, propertyAtom_);
  XConvertSelection(display, clipboardAtom_, utf8Atom_, propertyAtom_, window_, CurrentTime);
  XFlush(display);
  // Wait for the owner's answer, answering requests to us meanwhile.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(answerWaitSeconds_));
  bool answered = false;
  Atom answer_property = None;
  while (!answered) {
    // Xlib may already have moved events from the socket into its own queue, where poll cannot see
    // them. The queue is therefore emptied before each sleep; XPending also flushes pending
    // output.
    while (!answered && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == SelectionNotify && event.xselection.requestor == window_ &&
          event.xselection.selection == clipboardAtom_) {
        answered = true;
        answer_property = event.xselection.property;
      } else {
        HandleEvent(&event);
      }
    }
    if (answered) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Less than one millisecond left is truncated to 0 and counts as timed out.
    if (left.count() <= 0) return false;
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    // Sleeps at most 100 ms at a time: with 1000 ms left it waits up to 100, with 40 left up to
    // 40. The result can be ignored because the loop checks the queue and the deadline again.
    poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
  }
  // A property of None is the owner's refusal, for instance when it cannot supply UTF8_STRING.
  if (answer_property == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long bytes_after = 0;
  unsigned char* data = nullptr;
  // Lengths are in 32-bit units; one more unit than allowed shows an
  // oversized answer through bytes_after.
  const int rc = XGetWindowProperty(display, window_, propertyAtom_, 0, kMaxTextBytes / 4, True,
                                    AnyPropertyType, &type, &format, &items, &bytes_after, &data);
  // Format 8 makes items a byte count, which the length check and the conversion below depend on.
  bool ok = rc == Success && data != nullptr && type == utf8Atom_ && format == 8 &&
            bytes_after == 0 && items <= kMaxTextBytes;
  if (ok) {
    const char* bytes = reinterpret_cast<const char*>(data);
    ok = std::memchr(bytes, 0, items) == nullptr && ConvertUtf8ToUtf16(bytes, items, out);
  }
  if (data != nullptr) XFree(data);
  // XGetWindowProperty deletes the property only when it was read to its end, so an oversized
  // answer would otherwise stay on the window.
  XDeleteProperty(display, window_, propertyAtom_);
  return ok;
}

void ClipboardX11::ProcessEvents() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (display_ == nullptr) return;
  Display* display = AsDisplay(display_);
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    HandleEvent(&event);
  }
}

void ClipboardX11::HandleEvent(void* event_pointer) {
  XEvent* event = static_cast<XEvent*>(event_pointer);
  if (event->type == SelectionClear && event->xselectionclear.selection == clipboardAtom_) {
    owned_ = false;
    ownedUtf8_.clear();
    ownedText_.clear();
  } else if (event->type == SelectionRequest) {
    Answer(&event->xselectionrequest);
  }
}

void ClipboardX11::Answer(void* request_pointer) {
  const XSelectionRequestEvent* request = static_cast<XSelectionRequestEvent*>(request_pointer);
  Display* display = AsDisplay(display_);
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = display;
  reply.requestor = request->requestor;
  reply.selection = request->selection;
  reply.target = request->target;
  reply.time = request->time;
  // None means refusal. It stays unless a branch below stores data, and the reply is sent either
  // way so that the requestor is not left waiting.
  reply.property = None;
  // Obsolete clients name no property: the target is used.
  const Atom property = request->property != None ? request->property : request->target;
  // A text that does not fit one request is not offered (no incremental
  // transfer).
  const size_t max_bytes =
      static_cast<size_t>(XExtendedMaxRequestSize(display) > 0 ? XExtendedMaxRequestSize(display)
                                                               : XMaxRequestSize(display)) *
          4 -
      64;
  // The handler is global to the process, so it is replaced just for this exchange and put back at
  // the end.
  XErrorHandler previous = XSetErrorHandler(IgnoreXError);
  if (owned_ && request->selection == clipboardAtom_) {
    if (request->target == targetsAtom_) {
      // Xlib takes format 32 data as an array of long, even where long has 64 bits; Atom has that
      // width.
      const Atom targets[2] = {targetsAtom_, utf8Atom_};
      XChangeProperty(display, request->requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(targets), 2);
      reply.property = property;
    } else if (request->target == utf8Atom_ && ownedUtf8_.size() <= max_bytes) {
      // With a request limit of 65535 four-byte units, max_bytes is 65535 * 4 - 64 = 262076. A
      // longer text skips this branch and is refused.
      XChangeProperty(display, request->requestor, property, utf8Atom_, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(ownedUtf8_.data()),
                      static_cast<int>(ownedUtf8_.size()));
      reply.property = property;
    }
  }
  XEvent event{};
  event.xselection = reply;
  XSendEvent(display, request->requestor, False, NoEventMask, &event);
  // Errors arrive asynchronously. Waiting for the server here delivers those caused by the calls
  // above while IgnoreXError is still installed.
  XSync(display, False);
  XSetErrorHandler(previous);
}

}  // namespace tesselo
