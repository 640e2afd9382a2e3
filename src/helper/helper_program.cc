#include "helper/helper_program.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "helper/bridge_to_tesselo.h"
#include "helper/npapi_plugin.h"
#include "host/flashbridge/ipc/peer_probe.h"

namespace tesselo {
namespace {

// The watchdog's period in milliseconds when the environment shortens it
// (tests); the period of the protocol otherwise.
std::chrono::steady_clock::duration WatchdogPeriod() {
  const std::chrono::steady_clock::duration standard = std::chrono::seconds(30);
  const char* text = std::getenv("VISTRAMA_HELPER_WATCHDOG_MS");
  if (text == nullptr || *text == '\0') return standard;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 1 || value > 30000) return standard;
  return std::chrono::milliseconds(value);
}

// The folder of the program's own file: the plug-in lives beside it.
std::string ProgramFolder() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) return ".";
  const std::string text(path, static_cast<size_t>(length));
  const size_t slash = text.rfind('/');
  return slash == std::string::npos ? "." : text.substr(0, slash);
}

}  // namespace

int RunTesseloHelper(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Missing the TesseloHelper id\n", stdout);
    return kHelperExitUsage;
  }
  // The helper ends with the engine (with the engine's thread that started
  // it); an engine already gone leaves nothing to serve.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (!ParentPeerProbe().IsAlive()) return 0;

  NPAPIPlugin::RegisterHostedPlugin(ProgramFolder());
  BridgeToTesselo::Options options;
  options.receiver.watchdog_period = WatchdogPeriod();
  const BridgeToTesselo::RunResult result = BridgeToTesselo::Instance(options)->Run(argv[1]);
  const int status = ExitStatusFor(result);
  if (status == kHelperExitInterprocessError) {
    std::fputs(
        "\nTesseloHelper:\nThis application is for use with the Tesselo application.\nIt does "
        "not run on its own.\n\n",
        stdout);
  }
  std::fflush(stdout);
  return status;
}

}  // namespace tesselo
