// TesseloHelper built for tests: the shipped program plus a hook that makes
// a bare instance of the test plug-in for each kMsgCreateInstance, and asks
// for its movie, so that streams run before hosted instances draw. The
// instance's parameters come from VISTRAMA_BARE_INSTANCE_PARAMS
// ("name=value;name=value").
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "helper/bridge_to_tesselo.h"
#include "helper/helper_program.h"
#include "helper/npapi_plugin.h"

namespace {

std::map<std::string, std::string> BareInstanceParams() {
  std::map<std::string, std::string> params;
  const char* text = std::getenv("VISTRAMA_BARE_INSTANCE_PARAMS");
  std::istringstream items(text != nullptr ? text : "");
  for (std::string item; std::getline(items, item, ';');) {
    const size_t equals = item.find('=');
    if (equals != std::string::npos) params[item.substr(0, equals)] = item.substr(equals + 1);
  }
  return params;
}

}  // namespace

int main(int argc, char** argv) {
  tesselo::BridgeToTesselo::SetBareInstanceHook(
      [](tesselo::BridgeToTesselo& bridge,
         const tesselo::CreateInstanceFields& fields) -> std::unique_ptr<tesselo::NPAPIInstance> {
        tesselo::NPAPIPlugin* plugin = tesselo::NPAPIPlugin::GetForMimeType(fields.mime_type);
        if (plugin == nullptr) return nullptr;
        auto instance =
            plugin->CreateInstance(fields.mime_type, fields.movie_url, BareInstanceParams());
        if (instance == nullptr) return nullptr;
        const int32_t id = fields.instance_id;
        const std::string url = fields.movie_url;
        bridge.QueueOutgoing(
            [&bridge, id, url] { bridge.RequestUrl(id, tesselo::kRequestMethodGet, url, {}, 77); });
        return instance;
      });
  return tesselo::RunTesseloHelper(argc, argv);
}
