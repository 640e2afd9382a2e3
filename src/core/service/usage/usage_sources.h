// Where the usage log, its upload and the configuration download read and
// write: the settings store, the service configuration and the folders. The
// process's objects use the process's; tests give their own.
#ifndef VISTRAMA_CORE_SERVICE_USAGE_USAGE_SOURCES_H_
#define VISTRAMA_CORE_SERVICE_USAGE_USAGE_SOURCES_H_

#include <cstdint>
#include <vector>

#include "core/foundation/string16.h"

namespace tesselo {

class FargroveConfig;
class Storage;

struct UsageSources {
  // Not owned; null: Storage::Instance().
  Storage* store = nullptr;
  // Not owned; null: FargroveConfig::Instance().
  FargroveConfig* config = nullptr;
  // The folder of the log files; empty: AppData's log folder.
  string16 logFolder;
  // The folder of the cached configuration; empty: AppData's data folder.
  string16 dataFolder;

  Storage* GetStore() const;
  FargroveConfig* GetConfig() const;
  // The log folder itself.
  string16 LogFolder() const;
  // `name` inside the log folder / the data folder.
  string16 LogFilePath(const string16& name) const;
  string16 DataFilePath(const string16& name) const;
};

// Writes `bytes` to a file of the log folder named `prefix` followed by the
// decimal milliseconds now (GetUnixTimeMs). The file is created exclusively:
// when that name is taken the number goes up by one until a free one is
// found, so two files of one millisecond never overwrite each other. True
// with *path set to the file written; false (path empty) when none could be.
bool WriteNewLogFile(const UsageSources& sources, const string16& prefix,
                     const std::vector<char>& bytes, string16* path);

// Whole-text numbers as the usage keys store them, read in the classic
// locale: an optional '-' (not for the unsigned form), digits, nothing else.
// False, *out untouched, for anything else or a value out of range.
bool ParseInt32Text(const string16& text, int32_t* out);
bool ParseInt64Text(const string16& text, int64_t* out);
bool ParseUint32Text(const string16& text, uint32_t* out);
// A finite decimal number ("1e999", "nan", "" are not).
bool ParseDoubleText(const string16& text, double* out);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_SERVICE_USAGE_USAGE_SOURCES_H_
