// vistrama-viewer: plays the browser for one wall window. It installs the
// platform stand-ins, starts the engine, opens a controller on a feed or a
// folder and shows it in an X11 window, or draws it offscreen into a PNG
// file once the wall has settled.
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "core/channels/channels_controller_host.h"
#include "core/foundation/config_settings.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/utf.h"
#include "core/render/bitmap.h"
#include "core/render/window_factory.h"
#include "core/ui/screen/feed_controller.h"
#include "core/ui/screen/ui_controller.h"
#include "core/ui/screen/ui_controller_host.h"
#include "host/gecko/engine_startup.h"
#include "host/gecko/plugin.h"
#include "host/viewer/viewer_options.h"
#include "host/viewer/viewer_title.h"
#include "host/viewer/viewer_wall.h"
#include "platform/linux/channels/local_layout_posix.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/main_loop_linux.h"
#include "platform/linux/process_launcher.h"
#include "platform/linux/window_factory_linux.h"
#include "platform/linux/window_offscreen.h"
#include "platform/linux/window_x11.h"

namespace tesselo {
namespace {

constexpr double kFrameSeconds = 1.0 / 60;
constexpr int kFramesBeforeSettling = 2;
constexpr int kSettledFrames = 60;

// SIGINT or SIGTERM, once caught: the run ends as if the window had closed,
// so that the engine still shuts down and writes its last saves; main then
// ends the process by that signal. The handler is reset when it runs, so a
// second signal ends the process at once.
volatile sig_atomic_t g_stop_signal = 0;

void OnStopSignal(int signal_number) { g_stop_signal = signal_number; }

void CatchStopSignals() {
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void Fail(const std::string& message) {
  std::fprintf(stderr, "vistrama-viewer: %s\n", message.c_str());
}

// The folder of the running program, from /proc/self/exe.
std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) return ".";
  std::string folder(path, static_cast<size_t>(length));
  const size_t slash = folder.rfind('/');
  return slash == std::string::npos ? "." : folder.substr(0, slash);
}

std::string ResourceFolder(const std::string& program_folder) {
  std::unique_ptr<char, decltype(&free)> real(
      realpath((program_folder + "/../resources").c_str(), nullptr), &free);
  return real ? std::string(real.get()) : program_folder + "/../resources";
}

// The browser as the wall sees it: links are printed, and in a window the
// web ones go to the desktop's browser.
class ViewerHost : public ChannelsControllerHost {
 public:
  explicit ViewerHost(bool in_window) : inWindow_(in_window) {}
  void OpenUrl(const string16& url, bool in_new_tab, bool in_foreground, int flags) override {
    const std::string text = Utf16ToUtf8(url);
    std::printf("open %s\n", text.c_str());
    std::fflush(stdout);
    if (inWindow_ &&
        (StartsWithIgnoreCase(url, u"http://") || StartsWithIgnoreCase(url, u"https://"))) {
      ProcessLauncher::Get()->Launch({"xdg-open", text});
    }
  }

 private:
  bool inWindow_;
};

bool HasDisplay() {
  const char* display = getenv("DISPLAY");
  return display != nullptr && display[0] != '\0';
}

int Run(int argc, char** argv) {
  ViewerOptions options;
  std::string error;
  if (!ParseViewerOptions(argc, argv, &options, &error)) {
    Fail(error);
    std::fputs(ViewerUsage(), stderr);
    return kViewerUsage;
  }
  if (options.help) {
    std::fputs(ViewerUsage(), stdout);
    return kViewerDone;
  }
  const std::string program_folder = ProgramFolder();
  ViewerSource source;
  if (!ResolveViewerSource(options.source, program_folder + "/demo", &source, &error)) {
    Fail(error);
    return kViewerSourceFailed;
  }
  CatchStopSignals();
  const std::string shown = options.source.empty() ? source.folder : options.source;
  const bool picture = !options.png.empty() || !HasDisplay();
  // Without --png the picture goes to the current folder, named in full.
  std::string png = options.png;
  if (png.empty()) {
    char cwd[PATH_MAX];
    png = getcwd(cwd, sizeof(cwd)) != nullptr ? std::string(cwd) + "/wall.png" : "wall.png";
  }
  if (picture) {
    std::printf("rendering %s to %s (%dx%d)\n", shown.c_str(), png.c_str(), options.width,
                options.height);
  } else {
    std::printf("showing %s in a window\n", shown.c_str());
  }
  std::fflush(stdout);

  // All but the launcher's desktop entry, which belongs to the browser
  // component's installation.
  InstallLinuxPlatform(kAllLinuxServices & ~kLinuxShortcuts);
  // The sidebar's local places (Desktop, Home, Volumes).
  InstallLinuxLocalPlaces();
  MainLoopLinux loop;
  // Pictures are drawn offscreen even where there is a display.
  static WindowFactoryLinux offscreen_factory{std::string()};
  if (picture) WindowFactory::Install(&offscreen_factory);
  static ViewerHost host(!picture);
  UIControllerHost::Install(&host);

  const std::string resources = ResourceFolder(program_folder);
  SetResourceFolder(Utf8ToUtf16(resources));
  BitmapManager::SetResourcePathResolver(&ResolveInResourceFolder);
  ConfigSettings::Instance()->Set(u"Localization", u"File",
                                  Utf8ToUtf16(resources + "/strings.xml"));

  // Every way out from here on, errors included, shuts the engine down,
  // which writes the store worker's last saves. After the controller goes
  // (declared later), before the main loop does.
  struct ShutdownAtExit {
    ~ShutdownAtExit() { ShutdownEngine(); }
  } shutdown_at_exit;
  if (!EnsureEngineInitialized(EngineGlobals::Instance())) {
    Fail("the engine did not start");
    return kViewerEngineFailed;
  }
  // As the browser would set them: kept by the settings store for later runs.
  for (const ViewerPreference& preference : options.prefs)
    SetPreferenceUtf8(preference.key.c_str(), preference.value.c_str());
  std::unique_ptr<UIController> controller(CreateController());
  const TSRect frame{{0, 0},
                     {static_cast<float>(options.width), static_cast<float>(options.height)}};
  if (!controller->Open(nullptr, &frame)) {
    Fail(picture ? "no offscreen window (EGL)" : "no window on the display");
    return kViewerEngineFailed;
  }
  if (options.full_screen && !picture) controller->SetFullScreen(true);
  std::unique_ptr<ViewerTitleKeeper> title;
  if (auto* x11 = dynamic_cast<WindowX11*>(controller->GetWindow()); x11 != nullptr)
    title = std::make_unique<ViewerTitleKeeper>(controller.get(), x11, shown, source);
  controller->GetFeedController()->SetFeedSpec(source.feed_spec, string16());

  int result = kViewerDone;
  if (!picture) {
    // Until the window closes (a billion seconds: no limit that matters).
    // Closed from the desktop (the window manager's delete request) the X11
    // window is unmapped and marked closed but still counts as shown.
    loop.RunUntil(
        [&controller] {
          auto* x11 = dynamic_cast<WindowX11*>(controller->GetWindow());
          return !controller->IsWindowOpen() || (x11 != nullptr && x11->IsClosed()) ||
                 g_stop_signal != 0;
        },
        1e9);
  } else {
    auto* window = static_cast<WindowOffscreen*>(controller->GetWindow());
    window->UseSteppedClock();
    ViewerWallProbe probe(controller.get());
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(options.timeout_seconds);
    // The wall asks its feed for items in its first frames: before them an
    // empty feed that loads nothing has not failed yet. Once settled, the
    // wall is drawn for a further second so that fades and camera moves end.
    int frames = 0;
    int settled_frames = 0;
    while (settled_frames < kSettledFrames && std::chrono::steady_clock::now() < deadline &&
           g_stop_signal == 0) {
      // A frame with nothing to draw waits for the workers' results instead
      // of drawing the same picture again, which leaves them the CPU.
      loop.RunOnce(!window->NeedsRedraw() && settled_frames == 0 ? kFrameSeconds : 0.0);
      window->StepClock(kFrameSeconds);
      window->Tick();
      if (window->NeedsRedraw()) window->Render();
      ++frames;
      settled_frames = frames > kFramesBeforeSettling && probe.IsSettled() ? settled_frames + 1 : 0;
    }
    const bool settled = settled_frames >= kSettledFrames;
    if (g_stop_signal != 0) {
      // Stopped half way: no picture.
    } else if (probe.FeedFailed()) {
      Fail(probe.DescribeFailure(shown));
      result = kViewerSourceFailed;
    } else if (!window->SaveFramePng(png)) {
      Fail("cannot write " + png);
      result = kViewerEngineFailed;
    } else {
      const ViewerWallProbe::Counts counts = probe.CountThumbnails();
      std::printf("wrote %s: %d of %d visible thumbnails loaded\n", png.c_str(), counts.loaded,
                  counts.visible);
      if (!settled) {
        Fail("the wall did not settle within the timeout");
        result = kViewerTimedOut;
      }
    }
  }
  if (g_stop_signal != 0)
    Fail(g_stop_signal == SIGINT ? "stopped by SIGINT" : "stopped by SIGTERM");
  title.reset();
  controller->Close();
  controller.reset();
  return result;
}

}  // namespace
}  // namespace tesselo

int main(int argc, char** argv) {
  const int result = tesselo::Run(argc, argv);
  // Stopped by a signal: the engine is shut down by now; end as that signal
  // would have, for the shell or the parent that sent it.
  if (const int stop = tesselo::g_stop_signal; stop != 0) {
    std::fflush(nullptr);
    signal(stop, SIG_DFL);
    raise(stop);
  }
  return result;
}
