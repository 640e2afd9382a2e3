// Image decoding for Linux: JPEG through libjpeg-turbo (scaled in the DCT),
// PNG through libpng, GIF through giflib (first frame), WebP through libwebp
// (scaled while decoding; first frame of an animation), EXIF orientation
// through libexif. The bytes' signature picks the codec (image_codecs.h);
// the sizes they decode to are planned in one place (image_decode_plan.h).
#include "platform/linux/image_decoder_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/foundation/utf.h"
#include "platform/linux/image_codecs.h"
#include "platform/linux/image_exif.h"

namespace tesselo {
namespace {

// Formats and their signatures.
enum class ImageFormat { kUnknown, kJpeg, kPng, kGif, kWebp };

// Each length test comes before the bytes it guards, so input too short for a signature ends as
// kUnknown. Only the signature is examined; the rest is left to the codec.
ImageFormat SniffFormat(const uint8_t* data, size_t length) {
  if (length >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    return ImageFormat::kJpeg;
  }
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (length >= 8 && std::memcmp(data, kPng, 8) == 0) return ImageFormat::kPng;
  if (length >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0)) {
    return ImageFormat::kGif;
  }
  // Bytes 4 to 7 hold the RIFF chunk size, which differs from file to file, so they are skipped.
  if (length >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) {
    return ImageFormat::kWebp;
  }
  return ImageFormat::kUnknown;
}

// Loads the whole file. An empty path, a path that does not convert, anything but a regular file,
// an empty file or one above kMaxEncodedBytes gives false.
bool ReadFile(const string16& path, std::vector<uint8_t>* bytes) {
  std::string native;
  if (path.empty() || !ConvertUtf16ToUtf8(path, &native)) return false;
  const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  // The checks use the open descriptor, so they describe the very file that is read even if the
  // path is replaced meanwhile.
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
            static_cast<uint64_t>(info.st_size) <= kMaxEncodedBytes;
  if (ok) {
    bytes->resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes->size()) {
      // One read may return less than was asked for, hence the loop. The end of a file that has
      // shrunk, or an error, stops it, and the bytes read so far are kept.
      const ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    bytes->resize(done);
    ok = done > 0;
  }
  close(fd);
  return ok;
}

}  // namespace

// The orientation override reaches the JPEG codec only; the other formats ignore it.
BitmapBufferPtr DecodeImageBytes(const uint8_t* bytes, size_t length, const TSSize* max_size,
                                 int orientation_override, TSSize* source_size) {
  if (!bytes || length == 0) return nullptr;
  switch (SniffFormat(bytes, length)) {
    case ImageFormat::kJpeg:
      return DecodeJpeg(bytes, length, max_size, orientation_override, source_size);
    case ImageFormat::kPng:
      return DecodePng(bytes, length, max_size, source_size);
    case ImageFormat::kGif:
      return DecodeGif(bytes, length, max_size, source_size);
    case ImageFormat::kWebp:
      return DecodeWebp(bytes, length, max_size, source_size);
    case ImageFormat::kUnknown:
      break;
  }
  return nullptr;
}

// The type hint is ignored, since the signature decides. The 0 leaves a JPEG's own orientation in
// force.
BitmapBufferPtr ImageDecoderLinux::DecodeData(const uint8_t* bytes, size_t length,
                                              const char* /*type_hint*/, const TSSize* max_size,
                                              TSSize* source_size) {
  return DecodeImageBytes(bytes, length, max_size, 0, source_size);
}

BitmapBufferPtr ImageDecoderLinux::DecodeFile(const string16& path, const TSSize* max_size) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, &bytes)) return nullptr;
  return DecodeImageBytes(bytes.data(), bytes.size(), max_size, 0, nullptr);
}

// Tries a JPEG's embedded thumbnail first, which spares decoding the full image, and falls back to
// the image itself. On failure the buffer is left null.
bool ImageDecoderLinux::LoadThumbnail(const string16& path, BitmapBufferPtr* buffer) {
  buffer->reset();
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, &bytes)) return false;
  const TSSize box{kThumbnailEdge, kThumbnailEdge};
  if (SniffFormat(bytes.data(), bytes.size()) == ImageFormat::kJpeg) {
    ExifFacts facts;
    // The thumbnail must itself be a JPEG, because only that codec honours the orientation passed
    // below. ReadJpegExif gives 1 or more, so it replaces whatever the thumbnail declares.
    if (ReadJpegExif(bytes.data(), bytes.size(), true, &facts) && !facts.thumbnail.empty() &&
        SniffFormat(facts.thumbnail.data(), facts.thumbnail.size()) == ImageFormat::kJpeg) {
      // The embedded thumbnail is stored like the image: turn it the same way.
      *buffer = DecodeImageBytes(facts.thumbnail.data(), facts.thumbnail.size(), &box,
                                 facts.orientation, nullptr);
      // A thumbnail smaller than the box is accepted as it is; one that does not decode leads to
      // the full image.
      if (*buffer) return true;
    }
  }
  *buffer = DecodeImageBytes(bytes.data(), bytes.size(), &box, 0, nullptr);
  return *buffer != nullptr;
}

}  // namespace tesselo
