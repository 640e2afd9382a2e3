// libvistramastub.so's module entry for the previous browser generation:
// NSGetModule, and the set-up of the lower libraries' seams when the library
// is loaded.
#include "host/gecko-legacy/legacy_module.h"
#include "host/gecko-legacy/legacy_script.h"
#include "platform/linux/webkit/install_html_media_cells.h"

extern "C" nsresult NSGetModule(nsISupports* component_manager, const char* location,
                                nsIModule** result);

nsresult NSGetModule(nsISupports*, const char*, nsIModule** result) {
  return tesselo::MakeTesseloLegacyModule(result);
}

namespace {

// Before the browser asks for the module, so before start-up; the HTML
// cells' set-up wants the process while it has one thread.
[[maybe_unused]] const bool g_legacy_installed =
    (tesselo::InstallLegacyBuild(), tesselo::InstallHtmlMediaCells(), true);

}  // namespace
