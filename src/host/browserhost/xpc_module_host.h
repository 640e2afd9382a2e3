// The engine library as the browser starts it: loaded once and kept to the
// end of the process, its module record read, its classes, contracts and
// categories registered, the services of "profile-after-change" made and
// the topic sent. Shared by the programs that play the browser.
#ifndef VISTRAMA_HOST_BROWSERHOST_XPC_MODULE_HOST_H_
#define VISTRAMA_HOST_BROWSERHOST_XPC_MODULE_HOST_H_

#include <functional>
#include <istream>
#include <map>
#include <string>
#include <vector>

#include "host/browserhost/xpc_host.h"
#include "host/xpc/xpc_base.h"
#include "host/xpc/xpc_legacy.h"
#include "host/xpc/xpc_services.h"

namespace tesselo {

// Loads `path` (RTLD_NOW, local scope, never unloaded) and reads its
// "NSModule" record. On failure `error` says why: "cannot load PATH: REASON"
// or "PATH has no module record", and null is returned.
const XpcModule* LoadXpcModuleLibrary(const std::string& path, std::string* error);

// The previous generation's entry: loads `path` as above and asks its
// "NSGetModule" for the module (one reference, the caller's). On failure
// `error` says "cannot load PATH: REASON" or "PATH has no module".
XpcPtr<nsIModule> LoadXpcLegacyModuleLibrary(const std::string& path, std::string* error);

// Registers `module` with `host`, adds its categories and makes each service
// a "profile-after-change" entry names, registered under its contract; then
// sends the topic and returns the services made, by contract. `report` is
// told one line for each category ("category CATEGORY ENTRY VALUE"), each
// service made ("service CONTRACT 0xCODE") and the topic ("topic
// profile-after-change"). Loop thread.
std::map<std::string, XpcPtr<nsISupports>> StartXpcModule(
    XpcHost* host, const XpcModule& module, const std::function<void(const std::string&)>& report);

// Calls `run` with the words of each line of a host program's script,
// skipping empty lines and those starting with '#'.
void ForEachScriptLine(std::istream& script,
                       const std::function<void(const std::vector<std::string>&)>& run);

}  // namespace tesselo

#endif  // VISTRAMA_HOST_BROWSERHOST_XPC_MODULE_HOST_H_
