// GIF through giflib: the first frame on its canvas, transparent where the
// graphic control block says so, row by row through the row scaler
// (interlaced frames whole, under the lower cap).
#include "platform/linux/image_codecs.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/linux/image_decode_plan.h"

namespace tesselo {
namespace {

// Decodes the first frame of an in-memory GIF. DecodeGif hands giflib a cursor over the caller's
// bytes, which GifRead advances, and walks the records up to the first image descriptor. It then
// checks sizes, builds a 256-entry BGRA palette and passes DecodeFrameOnCanvas a callback that
// turns palette indices into pixels. giflib reads strictly forward, so these steps cannot be
// reordered. Failures up to that hand-over return null.
struct GifSource {
  const uint8_t* data;
  size_t length;
  size_t position;
};

// Near the end this returns fewer bytes than asked, which giflib takes as a read error. position
// never passes length, so the subtraction cannot wrap.
int GifRead(GifFileType* gif, GifByteType* out, int count) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  if (count <= 0) return 0;
  const size_t n = std::min(static_cast<size_t>(count), source->length - source->position);
  std::memcpy(out, source->data + source->position, n);
  source->position += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

}  // namespace

BitmapBufferPtr DecodeGif(const uint8_t* data, size_t length, const TSSize* max_size,
                          TSSize* image_size) {
  GifSource source{data, length, 0};
  int error = 0;
  // giflib keeps the pointer to source, so source is declared first and outlives the handle.
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, GifRead, &error));
  if (!gif) return nullptr;

  // Records up to the first image; a graphic control block before it gives
  // the transparent index.
  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return nullptr;
    if (type == IMAGE_DESC_RECORD_TYPE) break;
    if (type != EXTENSION_RECORD_TYPE) return nullptr;  // End without an image.
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return nullptr;
    // block[0] is the sub-block's byte count; at least 4 makes block[4], the transparent index,
    // readable. A later control block without the flag resets the index to -1.
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
      transparent = (block[1] & 1) ? block[4] : -1;
    }
    // The remaining sub-blocks must be consumed before the next record type can be read.
    while (block) {
      if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return nullptr;
    }
  }
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return nullptr;
  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* colors = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!colors || !colors->Colors) return nullptr;
  const uint64_t left = static_cast<uint64_t>(std::max(frame.Left, 0));
  const uint64_t top = static_cast<uint64_t>(std::max(frame.Top, 0));
  const uint64_t frame_width = static_cast<uint64_t>(std::max(frame.Width, 0));
  const uint64_t frame_height = static_cast<uint64_t>(std::max(frame.Height, 0));
  uint64_t canvas_width = static_cast<uint64_t>(std::max(gif->SWidth, 0));
  uint64_t canvas_height = static_cast<uint64_t>(std::max(gif->SHeight, 0));
  // With no usable screen size the canvas just reaches the frame's far edges: left 10 and width 20
  // give 30.
  if (canvas_width == 0 || canvas_height == 0) {
    canvas_width = left + frame_width;
    canvas_height = top + frame_height;
  }
  if (!CheckSourceSize(frame_width, frame_height,
                       frame.Interlace ? kMaxBufferedPixels : kMaxImagePixels) ||
      !CheckSourceSize(canvas_width, canvas_height, kMaxImagePixels)) {
    return nullptr;
  }

  // Indices past the colour map stay 0, fully clear, and a byte index cannot leave the table.
  uint32_t palette[256] = {};
  for (int i = 0; i < 256 && i < colors->ColorCount; ++i) {
    const GifColorType& c = colors->Colors[i];
    palette[i] = 0xFF000000u | (static_cast<uint32_t>(c.Red) << 16) |
                 (static_cast<uint32_t>(c.Green) << 8) | c.Blue;
  }
  if (transparent >= 0) palette[transparent] = 0;

  // Frame rows as palette indices: all of them for an interlaced frame,
  // otherwise one at a time.
  std::vector<GifByteType> indices;
  if (frame.Interlace) {
    indices.resize(frame_width * frame_height);
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      // For 10 rows the passes fill 0 8, then 4, then 2 6, then 1 3 5 7 9.
      for (uint64_t y = kStart[pass]; y < frame_height; y += kStep[pass]) {
        if (DGifGetLine(gif.get(), &indices[y * frame_width], static_cast<int>(frame_width)) ==
            GIF_ERROR) {
          return nullptr;
        }
      }
    }
  } else {
    indices.resize(frame_width);
  }

  const FrameRowWriter write_row = [&](uint64_t frame_y, uint32_t* out, uint64_t count) {
    const GifByteType* line = nullptr;
    if (frame.Interlace) {
      line = &indices[frame_y * frame_width];
    } else {
      // frame_y is ignored here, so rows must be requested once each, from the top down. The full
      // line is read even when count is smaller, which keeps the stream at a row boundary.
      if (DGifGetLine(gif.get(), indices.data(), static_cast<int>(frame_width)) == GIF_ERROR) {
        return false;
      }
      line = indices.data();
    }
    for (uint64_t x = 0; x < count; ++x) out[x] = palette[line[x]];
    return true;
  };
  return DecodeFrameOnCanvas({canvas_width, canvas_height, left, top, frame_width, frame_height},
                             write_row, max_size, image_size);
}

}  // namespace tesselo
