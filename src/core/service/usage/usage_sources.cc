/*
 * Resolves where the usage code reads and writes, preferring an override and falling back to the
 * process-wide object or folder, and adds strict number parsing and log file creation. The
 * fallback is looked up at each call, not stored in the struct. WriteNewLogFile builds its names
 * through LogFilePath, so a log folder override redirects its files too. The four parsers share
 * ParseWhole, which assigns the output only on success.
 */
#include "core/service/usage/usage_sources.h"

#include <charconv>
#include <cmath>
#include <string>

#include "core/foundation/app_data.h"
#include "core/foundation/clock.h"
#include "core/foundation/file.h"
#include "core/foundation/storage.h"
#include "core/service/fargrove_config.h"
#include "core/service/log_text.h"

namespace tesselo {
namespace {

// More names than one process writes in a burst; past them the folder is
// taken to be unusable.
constexpr int kMaxNameAttempts = 1000;

// The text as ASCII; false when it holds anything else (or is too long to be
// a number).
bool AsciiNumberText(const string16& text, std::string* out) {
  // The longest 64-bit integer, "-9223372036854775808", takes 20 characters, so 64 leaves ample
  // room.
  if (text.empty() || text.size() > 64) return false;
  out->clear();
  for (char16 unit : text) {
    // Without this test the cast could turn a foreign character into a digit: 0x0131 would be cut
    // to 0x31, which is '1'.
    if (unit > 0x7f) return false;
    out->push_back(static_cast<char>(unit));
  }
  return true;
}

template <class T>
bool ParseWhole(const string16& text, T* out) {
  std::string ascii;
  if (!AsciiNumberText(text, &ascii)) return false;
  T value{};
  const char* end = ascii.data() + ascii.size();
  const auto [at, error] = std::from_chars(ascii.data(), end, value);
  // from_chars stops at the first character it cannot use, so "12a" gives 12 without an error;
  // only the end test refuses it.
  if (error != std::errc() || at != end) return false;
  *out = value;
  return true;
}

}  // namespace

Storage* UsageSources::GetStore() const { return store ? store : Storage::Instance(); }

FargroveConfig* UsageSources::GetConfig() const {
  return config ? config : FargroveConfig::Instance();
}

string16 UsageSources::LogFolder() const {
  return logFolder.empty() ? AppData::Get()->GetLogFolder() : logFolder;
}

string16 UsageSources::LogFilePath(const string16& name) const {
  if (logFolder.empty()) return AppData::Get()->GetLogFilePath(name);
  return logFolder + u"/" + name;
}

string16 UsageSources::DataFilePath(const string16& name) const {
  if (dataFolder.empty()) return AppData::Get()->GetDataFilePath(name);
  return dataFolder + u"/" + name;
}

bool WriteNewLogFile(const UsageSources& sources, const string16& prefix,
                     const std::vector<char>& bytes, string16* path) {
  path->clear();
  int64_t stamp = GetUnixTimeMs();
  // If the clock gives 5000 and the names ending in 5000 and 5001 are taken, the third attempt
  // writes 5002.
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt, ++stamp) {
    string16 number;
    if (!Int64ToString16(stamp, &number)) return false;
    const string16 candidate = sources.LogFilePath(prefix + number);
    bool taken = false;
    if (File::WriteExclusive(candidate, bytes.data(), static_cast<int64_t>(bytes.size()), &taken)) {
      *path = candidate;
      return true;
    }
    // The write failed for a reason other than the name, so a higher number would not help.
    if (!taken) return false;
  }
  return false;
}

bool ParseInt32Text(const string16& text, int32_t* out) { return ParseWhole(text, out); }

bool ParseInt64Text(const string16& text, int64_t* out) { return ParseWhole(text, out); }

bool ParseUint32Text(const string16& text, uint32_t* out) {
  // from_chars takes no sign for unsigned types, so "-1" is refused.
  return ParseWhole(text, out);
}

bool ParseDoubleText(const string16& text, double* out) {
  double value = 0.0;
  // from_chars reads "inf" and "nan" as valid doubles, hence the isfinite test.
  if (!ParseWhole(text, &value) || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

}  // namespace tesselo
