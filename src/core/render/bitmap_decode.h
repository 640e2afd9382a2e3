// The decode step of the bitmap manager's worker: what to decode for a
// fetched body or a local thumbnail, how large, with which type hint, and
// whether the image is a stereo pair. Worker thread (any thread); no lock is
// held or taken.
#ifndef VISTRAMA_CORE_RENDER_BITMAP_DECODE_H_
#define VISTRAMA_CORE_RENDER_BITMAP_DECODE_H_

#include <cstddef>
#include <cstdint>

#include "core/foundation/string16.h"
#include "core/render/bitmap_buffer.h"
#include "core/render/geometry.h"

namespace tesselo {

struct DecodedImage {
  BitmapBufferPtr buffer;
  // The image's own size (fetched images only; zero for thumbnails).
  TSSize sourceSize;
  bool stereo = false;
};

// The prefix of local thumbnail URLs: "thumbnail:" and a file URL.
inline constexpr char16_t kThumbnailUrlPrefix[] = u"thumbnail:";

// A stereo pair: the URL's path ends in ".jps" or ".pns" (any case), or, when
// it does not, `content_type` (null when the header could not be read) is
// exactly "image/x-jps" or "image/x-pns".
bool IsStereoImage(const string16& url, const string16* content_type);

// For "thumbnail:" and a file URL (both matched in any case): the file's
// thumbnail (at most 256 pixels), stereo by the file name. False when the URL
// lacks the prefix, what follows is not a file URL, or no thumbnail can be
// made.
bool DecodeThumbnailUrl(const string16& url, DecodedImage* result);

// For a fetched body: decoded at `requested_size` reduced to fit the screen
// and texture limits (GetMaxDecodeSize), never enlarged, with the type hint of
// the URL's file name. False for a null or empty body or undecodable bytes.
bool DecodeFetchedImage(const uint8_t* body, size_t length, const string16& url,
                        const string16* content_type, const TSSize& requested_size,
                        DecodedImage* result);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_BITMAP_DECODE_H_
