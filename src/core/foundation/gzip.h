// gzip (RFC 1952) compression and decompression of byte strings. Any thread.
#ifndef VISTRAMA_CORE_FOUNDATION_GZIP_H_
#define VISTRAMA_CORE_FOUNDATION_GZIP_H_

#include <cstddef>
#include <string>

namespace tesselo {

// Empties `out` and fills it with one complete gzip member holding `data`:
// default level, 15-bit window, memory level 8, no file name or comment,
// modification time 0. On a library failure `out` is left empty.
void GzipString(const std::string& data, std::string* out);

// Largest output GunzipString gives by default.
constexpr size_t kDefaultMaxGunzipBytes = size_t{64} << 20;

// Decompresses one or more gzip members into `out`. Returns false with `out`
// emptied when the data is not gzip, is corrupt or truncated, or would
// decompress to more than `max_bytes`.
bool GunzipString(const std::string& data, std::string* out,
                  size_t max_bytes = kDefaultMaxGunzipBytes);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_GZIP_H_
