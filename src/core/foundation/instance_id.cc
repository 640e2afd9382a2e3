/*
 * Gives the process one stable 16-byte identity and its text form. GetInstanceId fills a cached
 * text through FormatInstanceId when it is empty and hands out copies; FormatInstanceId takes its
 * bytes from LoadInstanceIdBytes, which reads the store and makes an id when the stored text does
 * not decode. Only GetInstanceId and the test reset touch the cache.
 */
#include "core/foundation/instance_id.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "core/foundation/base64.h"
#include "core/foundation/uuid.h"

namespace tesselo {
namespace {

constexpr char kInstanceIdKey[] = "InstanceId";
constexpr size_t kIdBytes = 16;

std::mutex g_cache_mutex;
string16* g_cached_id = nullptr;  // Never freed once made.

}  // namespace

string16 GetInstanceId() {
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  if (!g_cached_id) g_cached_id = new string16;
  // The lock is held across the store access, so threads racing on the first call all get the text
  // that one of them loaded.
  if (g_cached_id->empty()) *g_cached_id = FormatInstanceId(BrowserStorage::Get());
  return *g_cached_id;
}

void ResetInstanceIdForTesting() {
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  if (g_cached_id) g_cached_id->clear();
}

namespace {

bool DecodeId(const std::string& stored, unsigned char id[16]) {
  const std::string bytes = Base64Decode(stored, '=');
  if (bytes.size() != kIdBytes) return false;
  std::memcpy(id, bytes.data(), kIdBytes);
  return true;
}

}  // namespace

bool LoadInstanceIdBytes(BrowserStorage* store, unsigned char id[16]) {
  std::string stored;
  if (!store->Get(kInstanceIdKey, &stored)) stored.clear();
  if (DecodeId(stored, id)) return true;
  // Processes starting together may each make an id: the store keeps the one
  // written first, and every process reads back and uses that one.
  GenerateUuid(id);
  std::string kept;
  // The expected value is the text read above, so damaged text is replaced as well as an absent
  // entry.
  store->CompareAndSet(kInstanceIdKey, stored, Base64Encode(id, kIdBytes, '='), &kept);
  // DecodeId writes `id` only on success: when `kept` is empty or damaged, the generated bytes
  // stay in place.
  DecodeId(kept, id);
  return true;
}

string16 FormatInstanceId(BrowserStorage* store) {
  unsigned char b[kIdBytes];
  LoadInstanceIdBytes(store, b);
  char words[4][9];
  for (int k = 0; k < 4; ++k) {
    // The first byte goes highest, so bytes 01 02 03 04 print as "01020304".
    const unsigned long word = (static_cast<unsigned long>(b[4 * k]) << 24) |
                               (static_cast<unsigned long>(b[4 * k + 1]) << 16) |
                               (static_cast<unsigned long>(b[4 * k + 2]) << 8) |
                               static_cast<unsigned long>(b[4 * k + 3]);
    std::snprintf(words[k], sizeof(words[k]), "%08lx", word);
  }
  const std::string w1 = words[1], w2 = words[2];
  const std::string text = std::string(words[0]) + "-" + w1.substr(0, 4) + "-" + w1.substr(4) +
                           "-" + w2.substr(0, 4) + "-" + w2.substr(4) + words[3];
  return string16(text.begin(), text.end());
}

}  // namespace tesselo
