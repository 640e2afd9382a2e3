/*
 * Turns a thumbnail URL or fetched bytes into a decoded buffer with a stereo flag. The path inside
 * the URL supplies both the stereo test and the type hint. Each decode function clears the result
 * before its checks, so a failed call leaves no pixels from an earlier one.
 */
#include "core/render/bitmap_decode.h"

#include <string>

#include "core/foundation/file_url.h"
#include "core/foundation/path_util.h"
#include "core/foundation/string_utils.h"
#include "core/render/file_types.h"
#include "core/render/image_decoder.h"
#include "core/render/image_size.h"

namespace tesselo {

bool IsStereoImage(const string16& url, const string16* content_type) {
  const string16 path = FileUrlToPath(url);
  if (!path.empty() && IsStereoImageFile(path)) return true;
  // Also reached when the URL gives no path. The match is exact, so a type followed by parameters
  // fails.
  return content_type && (*content_type == u"image/x-jps" || *content_type == u"image/x-pns");
}

bool DecodeThumbnailUrl(const string16& url, DecodedImage* result) {
  *result = DecodedImage();
  if (!StartsWithIgnoreCase(url, kThumbnailUrlPrefix)) return false;
  // FileUrlToPath gives the path of any scheme's URL: only a file URL names
  // a local file.
  const string16 file_url = url.substr(string16(kThumbnailUrlPrefix).size());
  if (!StartsWithIgnoreCase(file_url, u"file:")) return false;
  const string16 path = FileUrlToPath(file_url);
  // An unparsable URL gives an empty path, which opens nothing.
  if (!ImageDecoder::Get()->LoadThumbnail(path, &result->buffer)) return false;
  result->stereo = !path.empty() && IsStereoImageFile(path);
  return true;
}

bool DecodeFetchedImage(const uint8_t* body, size_t length, const string16& url,
                        const string16* content_type, const TSSize& requested_size,
                        DecodedImage* result) {
  *result = DecodedImage();
  if (!body || length == 0) return false;
  const TSSize max_size = ScaleToFit(requested_size, GetMaxDecodeSize(), false, 1.0f);
  result->stereo = IsStereoImage(url, content_type);
  const string16 path = FileUrlToPath(url);
  std::string hint;
  if (!path.empty()) hint = GetUtiForFileName(path);
  // hint owns the text behind c_str() and must outlive this call; an empty hint goes in as null.
  result->buffer = ImageDecoder::Get()->DecodeData(
      body, length, hint.empty() ? nullptr : hint.c_str(), &max_size, &result->sourceSize);
  // stereo may be true even when decoding failed, so callers must go by the return value.
  return result->buffer != nullptr;
}

}  // namespace tesselo
