// The process's service configuration (FargroveConfig::Instance) as tests
// set it: a record made current the way a download is (LoadConfigBytes,
// without notify), and the built-in record made current again. Each change
// emits configChanged_, as a download does. Main thread.
#ifndef VISTRAMA_TESTS_SUPPORT_SERVICE_CONFIG_H_
#define VISTRAMA_TESTS_SUPPORT_SERVICE_CONFIG_H_

#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/file.h"
#include "core/foundation/utf.h"
#include "core/service/fargrove_config.h"
#include "core/service/message_files.h"

namespace tesselo {
namespace testing_support {

// `record` (given the cookie "test" when it has none) made current; false
// when the configuration refused it.
inline bool LoadServiceConfig(ClientConfig record) {
  if (!record.has_cookie()) record.set_cookie("test");
  std::vector<char> bytes;
  SerializeMessage(&bytes, record);
  return FargroveConfig::Instance()->LoadConfigBytes(bytes, false);
}

// A record of these search provider entries, with search hidden when asked.
inline bool SetServiceSearchProviders(const std::vector<ClientConfig_SearchProviderConfig>& entries,
                                      bool search_hidden = false) {
  ClientConfig record;
  for (const ClientConfig_SearchProviderConfig& entry : entries) {
    *record.add_search_provider_config() = entry;
  }
  if (search_hidden) record.mutable_search_config()->set_is_hidden(true);
  return LoadServiceConfig(record);
}

// The built-in record current again (the built-in record itself stays).
inline void ResetServiceConfig() { FargroveConfig::Instance()->SetCurrentConfig(nullptr); }

// `record` (with the cookie "default" when it has none) written as a text
// file at `path` and made the built-in and current record; false when it
// could not be written.
inline bool SetBuiltInServiceConfig(ClientConfig record, const std::string& path) {
  if (!record.has_cookie()) record.set_cookie("default");
  const std::string text = record.DebugString();
  if (!File::WriteFile(Utf8ToUtf16(path), text.data(), static_cast<int64_t>(text.size()))) {
    return false;
  }
  FargroveConfig::Instance()->LoadDefaultConfigFile(Utf8ToUtf16(path));
  return true;
}

// The all-defaults record built in and current again, as in a process
// without a default file.
inline void ResetBuiltInServiceConfig() {
  FargroveConfig::Instance()->LoadDefaultConfigFile(string16());
}

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_SERVICE_CONFIG_H_
