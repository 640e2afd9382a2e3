// Interface images: a part of a bitmap drawn at a natural size (an atlas part
// or a URL image), and the nine-part and three-part records that stretch a
// part without distorting its borders.
#ifndef VISTRAMA_CORE_RENDER_UI_PART_H_
#define VISTRAMA_CORE_RENDER_UI_PART_H_

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "core/foundation/string16.h"
#include "core/render/bitmap.h"
#include "core/render/geometry.h"
#include "core/render/quad.h"

namespace tesselo {

struct UIPart {
  BitmapPtr bitmap;  // Null for an empty part.
  // The rectangle of the bitmap to draw, in level-0 pixels.
  TexQuad tex;
  TSSize size;
  bool transpose = false;  // Lies rotated in the atlas: texture axes swapped.

  UIPart() = default;
  // The atlas part of that name; an empty part when the atlas lacks it.
  explicit UIPart(const std::string& name);

  // "uiparts:" and a part name.
  static UIPart FromUrl(const string16& url);
  // "uiparts:" (any case) gives the atlas part; any other URL starts a load
  // (flags 0) and draws `size` from the image's top-left corner.
  static UIPart Load(const string16& url, const TSSize& size);
  // The whole bitmap at its size; a null bitmap gives an empty part.
  static UIPart FromBitmap(const BitmapPtr& bitmap);
};

bool operator==(const UIPart& a, const UIPart& b);

// Finds a part of the interface-parts atlas by name. Without a lookup every
// name gives the empty part. Any thread.
using UIPartAtlasLookup = bool (*)(const std::string& name, UIPart* part);
void SetUIPartAtlasLookup(UIPartAtlasLookup lookup);
UIPartAtlasLookup GetUIPartAtlasLookup();
// Changes whenever SetUIPartAtlasLookup installs another lookup.
uint32_t GetUIPartAtlasGeneration();

// An image made of atlas parts by `make` on the first Get, and made again on
// a Get after the lookup changed (the engine sets it once; tests install
// atlases of their own). Any thread; the reference Get returns lasts until
// the lookup changes.
template <class Image>
class CachedAtlasImage {
 public:
  explicit CachedAtlasImage(Image (*make)()) : make_(make) {}

  const Image& Get() {
    std::lock_guard<std::mutex> hold(mutex_);
    const uint32_t generation = GetUIPartAtlasGeneration();
    if (!image_ || generation != generation_) {
      image_.emplace(make_());
      generation_ = generation;
    }
    return *image_;
  }

 private:
  Image (*const make_)();
  std::mutex mutex_;
  std::optional<Image> image_;
  uint32_t generation_ = 0;
};

// Fixed corners, edges stretched along one axis, the centre along both.
struct NinePartImage {
  enum Piece {
    kLeftEdge = 0,
    kTopEdge,
    kRightEdge,
    kBottomEdge,
    kTopLeft,
    kTopRight,
    kBottomRight,
    kBottomLeft,
    kCentre,
    kPieceCount
  };

  // A right inset of -1 means the left one, a bottom inset of -1 the top one.
  NinePartImage(const UIPart& part, float left, float top, float right, float bottom);

  BitmapPtr bitmap;
  TexQuad pieces[kPieceCount];
  bool hasCentre = false;
  float minWidth = 0.0f;
  float minHeight = 0.0f;
  float leftInset = 0.0f;
  float topInset = 0.0f;
  float rightInset = 0.0f;
  float bottomInset = 0.0f;
};

// Two fixed caps and a stretched middle.
struct ThreePartImage {
  enum Piece { kLeadingCap = 0, kMiddle, kTrailingCap, kPieceCount };

  ThreePartImage(const UIPart& part, bool vertical, float cap);

  BitmapPtr bitmap;
  TexQuad pieces[kPieceCount];
  float minWidth = 0.0f;
  float minHeight = 0.0f;
  float cap = 0.0f;
  int vertical = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_UI_PART_H_
