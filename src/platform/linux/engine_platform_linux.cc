/*
 * Brings the Linux side of the engine up and down and writes desktop entries for links. Start-up
 * primes libxml2, records the texture limit, arms the hide watch and tries the scroll watcher;
 * shut-down disarms the watch and joins the watcher. Creating a shortcut checks the name and
 * converts the strings before it touches the disk, then makes a new file or replaces the old one.
 * The members have no lock and rely on the main-thread checks.
 */
#include "platform/linux/engine_platform_linux.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/foundation/file.h"
#include "core/foundation/file_system.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "core/render/image_size.h"
#include "platform/linux/system_info_linux.h"
#include "platform/linux/xdg_folders.h"

namespace tesselo {

namespace {

// A string value of a desktop entry: backslash and the line characters are
// escaped, a leading blank is kept with "\s", other controls are dropped.
std::string EscapeValue(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case ' ':
        // Only the first blank needs "\s", because readers strip blanks after the equals sign: " a
        // b" becomes "\sa b".
        out += i == 0 ? "\\s" : " ";
        break;
      default:
        // c is unsigned, so the bytes of a multi-byte UTF-8 character (0x80 and up) pass through
        // unchanged.
        if (c >= 0x20 && c != 0x7F) out += static_cast<char>(c);
        break;
    }
  }
  return out;
}

bool IsPlainFileName(const std::string& name) {
  // With '/' refused below, the name cannot leave the folder. 200 characters plus ".desktop" make
  // 208, under the usual 255-byte limit for a file name.
  if (name.empty() || name[0] == '.' || name.size() > 200) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Writes a new file; fails on any existing entry, a symbolic link included.
bool WriteNewFile(const std::string& path, const std::string& text) {
  // O_EXCL makes the existence test and the creation one step, so no other process can slip a file
  // in between.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // A write may take only part of the text: if 60 of 100 bytes go out, the next round starts at
    // byte 60 and asks for 40.
    done += static_cast<size_t>(n);
  }
  // After a short write the && skips this close and the branch below closes instead, so the
  // descriptor is closed exactly once on either path.
  const bool ok = done == text.size() && close(fd) == 0;
  if (!ok) {
    if (done != text.size()) close(fd);
    // A partial file left behind would make every later attempt without overwrite fail on O_EXCL.
    unlink(path.c_str());
  }
  return ok;
}

}  // namespace

EnginePlatformLinux::EnginePlatformLinux(std::string display_name)
    : displayName_(std::move(display_name)) {}

EnginePlatformLinux::~EnginePlatformLinux() = default;

void EnginePlatformLinux::PlatformInitialize() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  xmlInitParser();
  SetMaxTextureSize(static_cast<size_t>(ProbeRendererInfo()));
  watchingWillHide_ = true;
  // Once per process run of start-up: a watcher that could not start is not
  // tried again.
  if (!watcherStarted_) {
    // Set before the display is looked at, so a run without a display also counts as the one
    // attempt.
    watcherStarted_ = true;
    const char* env = std::getenv("DISPLAY");
    if (!displayName_.empty() || (env != nullptr && env[0] != '\0')) {
      watcher_ = std::make_unique<ScrollWatcherX11>();
      if (!watcher_->Start(displayName_)) watcher_.reset();
    }
  }
}

void EnginePlatformLinux::PlatformShutdown() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // watcherStarted_ stays set: a later PlatformInitialize restores the hide watch but starts no
  // new watcher.
  watchingWillHide_ = false;
  // Stopped and joined here: a watcher left running would outlive the
  // library that holds its code.
  if (watcher_ != nullptr) watcher_->Stop();
  watcher_.reset();
}

void EnginePlatformLinux::SetRemoteListening(bool listening) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  remoteListening_ = listening;
}

void EnginePlatformLinux::NotifyApplicationWillHide() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!watchingWillHide_) return;
  // A copy: leaving full screen may run engine code that sets the handler.
  const Task handler = will_hide_handler();
  if (handler) handler();
}

void EnginePlatformLinux::FillSystemArchInfo(ClientInfo_SystemArchInfo* info) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The qualified name selects the free function; unqualified, the call would find this member and
  // recurse without end.
  tesselo::FillSystemArchInfo(info);
}

std::string DesktopLinkEntry(const std::string& title, const std::string& url) {
  // Both values are escaped so that neither can add a line to the entry: a title of A, newline, B
  // stays on one line as "Name=A\nB".
  return "[Desktop Entry]\nVersion=1.0\nType=Link\nName=" + EscapeValue(title) +
         "\nURL=" + EscapeValue(url) + "\n";
}

bool ShortcutsXdg::CreateDesktopShortcut(const string16& url, const string16& title) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return false;
}

bool ShortcutsXdg::CreateStartMenuShortcut(const string16& url, const string16& name,
                                           const string16& title, bool overwrite) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::string name8, url8, title8;
  if (!ConvertUtf16ToUtf8(name, &name8) || !IsPlainFileName(name8)) return false;
  if (!ConvertUtf16ToUtf8(url, &url8) || !ConvertUtf16ToUtf8(title, &title8)) return false;
  const std::string data_home = GetXdgDataHome();
  if (data_home.empty()) return false;
  const std::string folder = data_home + "/applications";
  if (!CreateDirectories(Utf8ToUtf16(folder))) return false;
  const std::string path = folder + "/" + name8 + ".desktop";
  const std::string text = DesktopLinkEntry(title8, url8);
  if (!overwrite) return WriteNewFile(path, text);
  return File::WriteFile(Utf8ToUtf16(path), text.data(), static_cast<int64_t>(text.size()));
}

}  // namespace tesselo
