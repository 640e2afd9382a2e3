#include "core/foundation/gzip.h"

#include <zlib.h>
#include <boost/iostreams/device/back_inserter.hpp>
#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>

#include <algorithm>
#include <exception>
#include <ios>

namespace tesselo {

namespace io = boost::iostreams;

namespace {
constexpr std::streamsize kStreamBufferBytes = 4096;
}  // namespace

void GzipString(const std::string& data, std::string* out) {
  out->clear();
  try {
    io::gzip_params params(io::gzip::default_compression, io::gzip::deflated,
                           io::gzip::default_window_bits, io::gzip::default_mem_level,
                           io::gzip::default_strategy, "", "", 0);
    io::filtering_ostream stream;
    stream.push(io::gzip_compressor(params, kStreamBufferBytes), kStreamBufferBytes);
    stream.push(io::back_inserter(*out), kStreamBufferBytes);
    // Only once the chain is complete: an incomplete chain reads as bad.
    stream.exceptions(std::ios::badbit | std::ios::failbit);
    stream.write(data.data(), static_cast<std::streamsize>(data.size()));
    stream.reset();  // Flushes and closes the chain: writes the footer.
  } catch (const std::exception&) {
    out->clear();
  }
}

bool GunzipString(const std::string& data, std::string* out, size_t max_bytes) {
  out->clear();
  // zlib itself, not the stream filter: zlib checks both the CRC and the
  // length recorded in each member's trailer.
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
  const auto* next = reinterpret_cast<const Bytef*>(data.data());
  size_t left = data.size();
  char buffer[kStreamBufferBytes];
  bool ok = false;
  while (true) {
    if (z.avail_in == 0) {
      if (left == 0) break;  // Ended inside a member, or no member at all.
      const size_t take = std::min<size_t>(left, 1u << 30);
      z.next_in = const_cast<Bytef*>(next);
      z.avail_in = static_cast<uInt>(take);
      next += take;
      left -= take;
    }
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof(buffer);
    const int result = inflate(&z, Z_NO_FLUSH);
    const size_t got = sizeof(buffer) - z.avail_out;
    if (got > max_bytes - out->size()) break;
    out->append(buffer, got);
    if (result == Z_STREAM_END) {
      // Another member may follow; anything else there is an error.
      if (z.avail_in == 0 && left == 0) {
        ok = true;
        break;
      }
      if (inflateReset(&z) != Z_OK) break;
      continue;
    }
    if (result != Z_OK && !(result == Z_BUF_ERROR && z.avail_in == 0)) break;
  }
  inflateEnd(&z);
  if (!ok) out->clear();
  return ok;
}

}  // namespace tesselo
