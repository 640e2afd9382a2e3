// What the service tests share: a scripted random source, a host that
// records version notices, and record encoding.
#ifndef VISTRAMA_TESTS_SERVICE_SERVICE_TEST_SUPPORT_H_
#define VISTRAMA_TESTS_SERVICE_SERVICE_TEST_SUPPORT_H_

#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/string16.h"
#include "core/service/message_files.h"
#include "core/service/service_host.h"
#include "core/service/service_random.h"

namespace tesselo {
namespace testing_support {

// Answers the queued numbers in order, then 0; counts its draws.
class ScriptedRandom : public ServiceRandom {
 public:
  uint32_t Next() override {
    ++draws;
    if (values.empty()) return 0;
    const uint32_t value = values.front();
    values.pop_front();
    return value;
  }
  // Queues the number that DrawPercent turns into `percent` (0 to 99.999).
  void QueueDraw(double percent) {
    values.push_back(static_cast<uint32_t>(std::llround(percent * 1000.0)));
  }

  std::deque<uint32_t> values;
  int draws = 0;
};

class RecordingServiceHost : public ServiceHost {
 public:
  struct Notice {
    string16 version;
    string16 url;
    string16 signature;
  };
  void OnVersionUpdateAvailable(const string16& new_version, const string16& update_url,
                                const string16& binary_signature) override {
    notices.push_back({new_version, update_url, binary_signature});
  }
  string16 GetBrowserVersion() override { return u"test-browser"; }

  std::vector<Notice> notices;
};

inline std::vector<char> Encode(const google::protobuf::Message& record) {
  std::vector<char> bytes;
  SerializeMessage(&bytes, record);
  return bytes;
}

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SERVICE_SERVICE_TEST_SUPPORT_H_
