/*
 * Supplies the fallback decoder, which fails every request, so callers meet an ordinary decode
 * failure.
 */
#include "core/render/image_decoder.h"

namespace tesselo {
namespace {

class NoImageDecoder : public ImageDecoder {
 public:
  BitmapBufferPtr DecodeData(const uint8_t*, size_t, const char*, const TSSize*, TSSize*) override {
    return nullptr;
  }
  BitmapBufferPtr DecodeFile(const string16&, const TSSize*) override { return nullptr; }
  bool LoadThumbnail(const string16&, BitmapBufferPtr* buffer) override {
    buffer->reset();
    return false;
  }
};

}  // namespace

ImageDecoder* ImageDecoder::Fallback() {
  // Created on first use and never deleted.
  static ImageDecoder* const none = new NoImageDecoder;
  return none;
}

}  // namespace tesselo
