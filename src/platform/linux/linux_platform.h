// The one place the Linux implementations of the engine's platform services
// are installed. Each service is an interface that the engine library owning
// it declares (class X : public InstalledService<X>); the classes here
// implement them, and a program installs them once at start-up:
//
//   int main() { InstallLinuxPlatform(); ... }
//
// Tests install only the services they reach, or their own fakes with
// X::ScopedInstall.
#ifndef VISTRAMA_PLATFORM_LINUX_LINUX_PLATFORM_H_
#define VISTRAMA_PLATFORM_LINUX_LINUX_PLATFORM_H_

namespace tesselo {

// The services InstallLinuxPlatform can install, as bits.
enum LinuxService : unsigned {
  // HttpRequestFactory: libcurl, and file URLs from disk.
  kLinuxHttp = 1u << 0,
  // SystemFacts: locale, kernel release.
  kLinuxSystemFacts = 1u << 1,
  // AppData and BrowserStorage: the user's real folders and the persistent
  // store in the config folder.
  kLinuxUserFolders = 1u << 2,
  // Screens: XRandR, or one headless screen.
  kLinuxScreens = 1u << 3,
  // ImageDecoder: libjpeg-turbo, libpng, giflib, libwebp, libexif.
  kLinuxImageDecoder = 1u << 4,
  // FontFiles: fontconfig.
  kLinuxFontFiles = 1u << 5,
  // TextBreakLocator: ICU's line breaks.
  kLinuxTextBreaks = 1u << 6,
  // WindowFactory: X11 windows on $DISPLAY, offscreen windows without one.
  kLinuxWindows = 1u << 7,
  // FileRevealer: xdg-open on the folder of a file.
  kLinuxDesktop = 1u << 8,
  // EnginePlatform: start-up's platform steps (libxml2, the renderer probe).
  kLinuxEngine = 1u << 9,
  // Clipboard: the CLIPBOARD selection of $DISPLAY, process-local without
  // one. Programs with a main loop let it answer other clients (WatchOn).
  kLinuxClipboard = 1u << 10,
  // Shortcuts: the launcher's entry among the user's applications. It belongs
  // to an installation of the browser component; other programs leave it
  // out, and start-up then makes none.
  kLinuxShortcuts = 1u << 11,
  // Reachability: the routing table and the hosts file, never the DNS.
  kLinuxReachability = 1u << 12,
  // LaunchButton: an X11 window on $DISPLAY; none without a display.
  kLinuxLaunchButton = 1u << 13,
  kAllLinuxServices = ~0u,
};

// Installs the Linux implementation of each service in `services`; each is
// made on first use and never freed. Call before other threads use the
// services, and before any X connection is opened (Xlib is readied for
// threads here). Installing one again is harmless.
void InstallLinuxPlatform(unsigned services = kAllLinuxServices);

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_LINUX_PLATFORM_H_
