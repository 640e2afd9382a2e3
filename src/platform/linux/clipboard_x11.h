// The clipboard service on Linux: the X11 CLIPBOARD selection while a
// display can be reached, a text kept in the process otherwise.
#ifndef VISTRAMA_PLATFORM_LINUX_CLIPBOARD_X11_H_
#define VISTRAMA_PLATFORM_LINUX_CLIPBOARD_X11_H_

#include <cstddef>
#include <string>

#include "core/foundation/clipboard.h"

namespace tesselo {

class FdWatchLoop;

// Main thread only. Copying makes a small unmapped window of its own
// connection the selection's owner; other clients' requests are answered by
// ProcessEvents, which the main loop runs when the connection has input
// (WatchOn). Pasting from another client asks for UTF8_STRING and waits a
// bounded time for the answer; the answer is converted strictly.
class ClipboardX11 : public Clipboard {
 public:
  // The most text taken from another client, in bytes.
  static constexpr size_t kMaxTextBytes = 32u << 20;
  static constexpr double kDefaultAnswerWaitSeconds = 1.0;

  // Null: the display of $DISPLAY, opened on first use. Without a display
  // (none named, or it cannot be opened) the clipboard is process-local.
  explicit ClipboardX11(const char* display_name = nullptr,
                        double answer_wait_seconds = kDefaultAnswerWaitSeconds);
  ~ClipboardX11() override;
  ClipboardX11(const ClipboardX11&) = delete;
  ClipboardX11& operator=(const ClipboardX11&) = delete;

  // Another client's text must be valid UTF-8 without a NUL, at most
  // kMaxTextBytes, answered within the wait; anything else gives false.
  bool GetText(string16* out) override;
  bool SetText(const string16& text) override;

  // Answers pending selection requests; forgets the text once another
  // client owns the selection.
  void ProcessEvents();
  // Runs ProcessEvents whenever the connection has input. The loop must
  // outlive this clipboard or be unwatched first (WatchOn(nullptr)).
  void WatchOn(FdWatchLoop* loop);
  // Whether an X display is in use.
  bool HasDisplay();

 private:
  bool Open();
  void HandleEvent(void* event);
  void Answer(void* request);

  std::string displayName_;
  bool useDefaultDisplay_;
  bool triedOpen_ = false;
  double answerWaitSeconds_;
  void* display_ = nullptr;  // Display*
  unsigned long window_ = 0;
  unsigned long clipboardAtom_ = 0;
  unsigned long utf8Atom_ = 0;
  unsigned long targetsAtom_ = 0;
  unsigned long propertyAtom_ = 0;
  std::string ownedUtf8_;
  string16 ownedText_;
  bool owned_ = false;
  LocalClipboard local_;
  FdWatchLoop* loop_ = nullptr;
  int watchId_ = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_CLIPBOARD_X11_H_
