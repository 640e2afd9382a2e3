#include "core/foundation/gzip.h"

#include <boost/iostreams/device/array.hpp>
#include <boost/iostreams/device/back_inserter.hpp>
#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>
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
  try {
    io::filtering_istream stream;
    stream.push(io::gzip_decompressor(io::gzip::default_window_bits, kStreamBufferBytes),
                kStreamBufferBytes);
    stream.push(io::array_source(data.data(), data.size()), kStreamBufferBytes);
    stream.exceptions(std::ios::badbit);
    char buffer[kStreamBufferBytes];
    while (true) {
      stream.read(buffer, kStreamBufferBytes);
      const auto got = static_cast<size_t>(stream.gcount());
      if (got > max_bytes - out->size()) {
        out->clear();
        return false;
      }
      out->append(buffer, got);
      if (got < static_cast<size_t>(kStreamBufferBytes)) break;
    }
  } catch (const std::exception&) {
    out->clear();
    return false;
  }
  return true;
}

}  // namespace tesselo
