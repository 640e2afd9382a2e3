// The clipboard against a private Xvfb: a second X connection on a thread of
// the test owns CLIPBOARD and answers (or not) with chosen bytes, or asks
// for the text this process copied.
#include "platform/linux/clipboard_x11.h"

// Before Xlib, whose None macro would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core/foundation/utf.h"
#include "support/xvfb_server.h"

namespace tesselo {
namespace {

using testing_support::XvfbServer;

// Another client on its own connection and thread.
// For clipboards whose owners answer: a loaded machine may take seconds to
// move megabytes, and the wait itself has a test of its own.
constexpr double kPatientWaitSeconds = 60.0;

class OtherClient {
 public:
  explicit OtherClient(const std::string& display_name) {
    display_ = XOpenDisplay(display_name.c_str());
    if (display_ == nullptr) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    XSync(display_, False);
  }
  ~OtherClient() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

  // Owns CLIPBOARD and answers each UTF8_STRING request with `bytes` (typed
  // `type`), or never answers when `answer` is false.
  void Own(std::string bytes, bool answer = true, Atom type = None) {
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    XSync(display_, False);
    const Atom answer_type = type == None ? utf8_ : type;
    thread_ = std::thread([this, bytes = std::move(bytes), answer, answer_type] {
      while (!stop_) {
        if (XPending(display_) == 0) {
          pollfd p{ConnectionNumber(display_), POLLIN, 0};
          poll(&p, 1, 20);
          continue;
        }
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != SelectionRequest || !answer) continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XChangeProperty(display_, request.requestor, request.property, answer_type, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<int>(bytes.size()));
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.property = request.property;
        reply.xselection.time = request.time;
        XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
        XFlush(display_);
      }
    });
  }

  // Asks the selection's owner for UTF8_STRING and reads the answer; the
  // owner's events are run by `pump` meanwhile (same thread as the owner).
  bool Request(const std::function<void()>& pump, std::string* out) {
    const Atom property = XInternAtom(display_, "TEST_PASTE", False);
    XConvertSelection(display_, clipboard_, utf8_, property, window_, CurrentTime);
    XFlush(display_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      pump();
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != SelectionNotify) continue;
        if (event.xselection.property == None) return false;
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(display_, window_, property, 0, 1 << 24, True, AnyPropertyType, &type,
                           &format, &items, &after, &data);
        out->assign(reinterpret_cast<char*>(data), items);
        XFree(data);
        return type == utf8_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  Display* display_ = nullptr;
  ::Window window_ = 0;
  Atom clipboard_ = None;
  Atom utf8_ = None;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class ClipboardX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!server_.Start(&why)) GTEST_SKIP() << why;
    // The server resets when its last client leaves; one stays connected.
    keeper_ = XOpenDisplay(server_.display().c_str());
    ASSERT_NE(keeper_, nullptr);
  }
  void TearDown() override {
    if (keeper_ != nullptr) XCloseDisplay(keeper_);
  }
  XvfbServer server_;
  Display* keeper_ = nullptr;
};

TEST_F(ClipboardX11Test, PastesWhatAnotherClientOwns) {
  const std::string several_megabytes(3u << 20, 'z');
  const struct Case {
    const char* name;
    std::string bytes;
    bool pasted;
  } cases[] = {
      {"text", "caf\xC3\xA9 \xE2\x9C\x93", true}, {"several megabytes", several_megabytes, true},
      {"invalid UTF-8", "ab\xC3(", false},        {"overlong form", "\xC0\xAF", false},
      {"a NUL", std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipboardX11 clipboard(server_.display().c_str(), kPatientWaitSeconds);
    ASSERT_TRUE(clipboard.HasDisplay());
    OtherClient other(server_.display());
    ASSERT_TRUE(other.ok());
    other.Own(c.bytes);
    string16 got = u"before";
    EXPECT_EQ(clipboard.GetText(&got), c.pasted);
    if (c.pasted) {
      // Not EXPECT_EQ: a mismatch would print megabytes.
      EXPECT_TRUE(got == Utf8ToUtf16(c.bytes)) << "pasted " << got.size() << " units";
    }
  }
}

TEST_F(ClipboardX11Test, WrongTypesAndSilentOwnersPasteNothing) {
  {
    ClipboardX11 clipboard(server_.display().c_str());
    OtherClient other(server_.display());
    ASSERT_TRUE(other.ok());
    other.Own("text", true, XA_STRING);
    string16 got;
    EXPECT_FALSE(clipboard.GetText(&got));
  }
  ClipboardX11 clipboard(server_.display().c_str(), 0.3);
  OtherClient other(server_.display());
  ASSERT_TRUE(other.ok());
  other.Own("never sent", false);
  string16 got;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(clipboard.GetText(&got));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(ClipboardX11Test, CopiedTextIsServedToOtherClientsAndReadBack) {
  ClipboardX11 clipboard(server_.display().c_str(), kPatientWaitSeconds);
  string16 got;
  EXPECT_FALSE(clipboard.GetText(&got));  // nobody owns it yet
  ASSERT_TRUE(clipboard.SetText(u"copied \u00e9"));
  ASSERT_TRUE(clipboard.GetText(&got));
  EXPECT_EQ(got, u"copied \u00e9");
  OtherClient other(server_.display());
  ASSERT_TRUE(other.ok());
  std::string bytes;
  EXPECT_TRUE(other.Request([&] { clipboard.ProcessEvents(); }, &bytes));
  EXPECT_EQ(bytes, "copied \xC3\xA9");
  // Once another client owns it, ours is forgotten.
  other.Own("theirs");
  ASSERT_TRUE(clipboard.GetText(&got));
  EXPECT_EQ(got, u"theirs");
}

TEST(ClipboardX11NoDisplayTest, KeepsTheTextInTheProcess) {
  ClipboardX11 clipboard(":-1");
  EXPECT_FALSE(clipboard.HasDisplay());
  string16 got;
  EXPECT_FALSE(clipboard.GetText(&got));
  EXPECT_TRUE(clipboard.SetText(u"local"));
  ASSERT_TRUE(clipboard.GetText(&got));
  EXPECT_EQ(got, u"local");
}

}  // namespace
}  // namespace tesselo
