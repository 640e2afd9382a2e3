// embed_table_probe EXTENSION_DIR FEED_SPEC: starts the engine library as
// the browser does and calls its exported tables directly, as a plug-in of
// another kind could: null and foreign controllers, a controller without a
// window, the posted feed, the exchanged invalidate callback, texts of no
// bytes, an ended controller. One line per finding.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "core/render/window_embedding.h"
#include "host/browserhost/xpc_host.h"
#include "host/browserhost/xpc_module_host.h"
#include "host/gecko/embed_api.h"
#include "platform/linux/main_loop_linux.h"

namespace {

using tesselo::UIController;

// Both tables are looked up once in main, before Probe runs; the helpers below use them without
// checking for null.
const EmbedApiTable* g_api = nullptr;
const EmbedApiMacTable* g_mac = nullptr;

// Both outputs start with values that are not an empty answer, so "null,0" can appear only if the
// entry wrote both of them. The length follows the text, as in "f=Home,6", which also tells a text
// of no bytes (",0") from a null one.
std::string TakeText(void (*entry)(UIController*, char**, size_t*), UIController* controller) {
  char* text = reinterpret_cast<char*>(1);
  size_t length = 99;
  entry(controller, &text, &length);
  std::string shown = text == nullptr ? "null," + std::to_string(length)
                                      : std::string(text, length) + "," + std::to_string(length);
  // The text came from the engine, so it goes back through the engine's own Free, after the copy
  // in shown is made. A null text takes the same path.
  g_api->Free(text);
  return shown;
}

// Two callbacks that do nothing: only their addresses matter, as PairName tells them apart by
// these.
void InvalidateA(void*, const EmbedRect*) {}
void InvalidateB(void*, const EmbedRect*) {}

const char* PairName(const EmbedInvalidateCallback& pair) {
  if (pair.function == nullptr) return pair.context == nullptr ? "empty" : "empty-with-context";
  if (pair.function == &InvalidateA) return "A";
  if (pair.function == &InvalidateB) return "B";
  return "other";
}

// Every entry that takes a controller, with `controller`; OpenWall only
// when `open` (last, as it makes a window).
void ProbeController(const char* name, UIController* controller, bool open) {
  const float quad[4] = {0, 0, 10, 10};
  const float point[2] = {1, 1};
  NPCocoaEvent event = {};
  event.type = NPCocoaEventMouseDown;
  tesselo::EmbedNSEvent native;
  native.type = tesselo::EmbedNSEvent::kLeftMouseDown;
  // Passed in holding A and printed at the end, so the line shows what the exchange left in the
  // pair; "A" is also what an entry that ignores the call would leave.
  EmbedInvalidateCallback pair = {&InvalidateA, nullptr};
  g_api->SetFeed(controller, "f=Home", 6);
  g_api->SetFeedOrigin(controller, "x", 1);
  g_api->ConnectFeedEvent(controller, nullptr, nullptr);
  g_api->DisconnectFeedEvent(controller, nullptr);
  g_mac->SetWindowGeometry(controller, quad, quad);
  g_mac->StopRenderTimer(controller);
  g_mac->StartRenderTimer(controller);
  g_mac->FocusChanged(controller, false);
  g_mac->SetInvalidateCallback(controller, &pair);
  const std::string feed = TakeText(g_api->GetFeed, controller);
  const std::string title = TakeText(g_api->GetFeedTitle, controller);
  const bool handled = g_mac->HandleCocoaEvent(controller, &event);
  const bool handled_native = g_mac->HandleEventAtPoint(controller, &native, point);
  const bool layer = g_mac->GetCALayer(controller) != nullptr;
  g_api->CloseWall(controller);
  const EmbedRect frame = {0, 0, 100, 100};
  // The && keeps OpenWall from being called at all when open is false.
  const bool opened = open && g_api->OpenWall(controller, nullptr, &frame);
  std::printf("%s feed=%s title=%s event=%d native=%d layer=%s exchange=%s open=%d\n", name,
              feed.c_str(), title.c_str(), handled, handled_native, layer ? "some" : "null",
              PairName(pair), opened);
}

// Findings go to the output, not to the status: 1 means only that no controller could be created,
// and a feed that never changes prints "timeout" and carries on.
int Probe(tesselo::MainLoopLinux* loop, const std::string& spec) {
  auto run_until = [loop](const std::function<bool()>& done) { return loop->RunUntil(done, 90); };
  std::printf("version %s\n", g_api->version);
  std::printf("reserved %s %s %s\n", g_api->FindCallingPage == nullptr ? "null" : "set",
              g_mac->reserved8 == nullptr ? "null" : "set",
              g_mac->reserved9 == nullptr ? "null" : "set");
  ProbeController("null", nullptr, true);
  // The address of a plain int stands for a controller the engine never made; reading it as a
  // UIController would reach past its four bytes.
  int foreign = 0;
  ProbeController("foreign", reinterpret_cast<UIController*>(&foreign), true);
  struct Location {
    const char* text;
    size_t length;
  };
  // The third text ends in the byte 0xff, which no valid UTF-8 contains, and counts as one byte
  // toward the 20. The last pairs a null pointer with a length that is not zero.
  const Location locations[] = {{"http://127.0.0.1:1/p", 20},
                                {"https://example.org/", 20},
                                {"http://127.0.0.1:1/\xff", 20},
                                {"", 0},
                                {nullptr, 5}};
  std::string trusted = "trusted";
  for (const Location& location : locations)
    trusted += g_api->IsTrustedLocation(location.text, location.length) ? " 1" : " 0";
  std::printf("%s\n", trusted.c_str());

  UIController* controller = g_api->CreateController();
  std::printf("create %s\n", controller != nullptr ? "ok" : "null");
  if (controller == nullptr) return 1;
  // Opening is left out here so that the controller still has no window when OpenWall is tried
  // below.
  ProbeController("no-window", controller, false);
  std::printf("feed %s\n", TakeText(g_api->GetFeed, controller).c_str());
  std::printf("title %s\n", TakeText(g_api->GetFeedTitle, controller).c_str());
  const EmbedRect frame = {0, 0, 0, 0};
  std::printf("open %d again %d\n", g_api->OpenWall(controller, nullptr, &frame),
              g_api->OpenWall(controller, nullptr, &frame));

  // The feed is applied later, by the main queue.
  g_api->SetFeedOrigin(controller, "", 0);
  g_api->SetFeed(controller, spec.data(), spec.size());
  // Read before the loop has run again, so this is the feed as it stands while the new one is
  // still waiting.
  std::printf("set-feed at-once %s\n", TakeText(g_api->GetFeed, controller).c_str());
  const bool changed =
      run_until([&] { return TakeText(g_api->GetFeed, controller) != "f=Home,6"; });
  std::printf("set-feed later %s %s\n", changed ? "changed" : "timeout",
              TakeText(g_api->GetFeed, controller).c_str());

  // Exchanged: what was installed comes back.
  EmbedInvalidateCallback pair = {&InvalidateA, nullptr};
  // The call overwrites pair, so its result is named at once and the pair refilled before the next
  // call. Installing B hands back A, and the empty pair at the end hands back B and leaves no
  // callback installed.
  g_mac->SetInvalidateCallback(controller, &pair);
  const std::string first = PairName(pair);
  pair = {&InvalidateB, nullptr};
  g_mac->SetInvalidateCallback(controller, &pair);
  const std::string second = PairName(pair);
  pair = {nullptr, nullptr};
  g_mac->SetInvalidateCallback(controller, &pair);
  std::printf("exchange %s %s %s\n", first.c_str(), second.c_str(), PairName(pair));

  // Sides beyond the renderer's limit are clamped; a sound size is taken.
  const float huge[4] = {0, 0, 1e9f, 30};
  g_mac->SetWindowGeometry(controller, huge, huge);
  // Fetched once and read again after the second geometry, so the layer has to stay the same
  // object when its size changes.
  const tesselo::EmbedLayer* layer = g_mac->GetCALayer(controller);
  std::printf("huge %dx%d\n", layer->width, layer->height);
  const float sound[4] = {0, 0, 64, 48};
  g_mac->SetWindowGeometry(controller, sound, sound);
  std::printf("sound %dx%d\n", layer->width, layer->height);

  int posted = 0;
  // A lambda without captures converts to the plain function pointer the table takes; the counter
  // travels as the context and must live until the task has run.
  g_api->PostToMainThread([](void* count) { ++*static_cast<int*>(count); }, &posted);
  g_api->PostToMainThread(nullptr, nullptr);
  // Taken before the loop runs: 0 shows that the task was queued, 1 would mean it ran inside the
  // call.
  const int at_once = posted;
  run_until([&] { return posted > 0; });
  std::printf("posted %d %d\n", at_once, posted);

  g_api->CloseWall(controller);
  g_api->DestroyController(controller);
  // The pointer is now only a value to hand to the entries; nothing in the probe reads through it.
  ProbeController("ended", controller, true);
  // Gives tasks posted by the calls above a turn of the loop before the probe reports success.
  loop->RunOnce(0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: embed_table_probe EXTENSION_DIR FEED_SPEC\n", stderr);
    return 2;
  }
  const std::string library = std::string(argv[1]) + "/libs/libvistrama.so";
  // Lives to the end of the process: the engine's workers may post late.
  static auto* loop = new tesselo::MainLoopLinux();
  static auto* host = new tesselo::XpcHost(loop);
  std::string error;
  const XpcModule* module = tesselo::LoadXpcModuleLibrary(library, &error);
  if (module == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  tesselo::StartXpcModule(host, *module, [](const std::string&) {});
  // RTLD_NOLOAD yields the copy that LoadXpcModuleLibrary has already loaded, so the tables found
  // are those of the module just started.
  void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  g_api = static_cast<const EmbedApiTable*>(dlsym(handle, "g_vistrama_functions"));
  g_mac = static_cast<const EmbedApiMacTable*>(dlsym(handle, "g_vistrama_functions_mac"));
  if (g_api == nullptr || g_mac == nullptr) return 1;
  const int status = Probe(loop, argv[2]);
  // The engine is told of the end first, then the loop is turned a few times so that work posted
  // in answer can still run.
  host->NotifyObservers("quit-application");
  for (int pass = 0; pass < 8; ++pass) loop->RunOnce(0);
  std::fflush(stdout);
  return status;
}
