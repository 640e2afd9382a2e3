/*
 * Turns names, URLs and bitmaps into drawable parts, and cuts a part into the texture pieces of
 * stretchable images. Named parts go through one process-wide lookup function, held with a
 * generation counter that lets CachedAtlasImage notice a replacement. The nine-part and three-part
 * constructors read the part's edges, offset them by the insets or cap length, and build one quad
 * per piece. A transposed part has its axes swapped for that arithmetic and swapped again on each
 * piece.
 */
#include "core/render/ui_part.h"

#include <atomic>

#include "core/foundation/string_utils.h"
#include "core/foundation/utf.h"

namespace tesselo {
namespace {

constexpr char16_t kUIPartsPrefix[] = u"uiparts:";
// Must equal the length of the prefix above: Load matches the text, while FromUrl cuts by this
// count.
constexpr size_t kUIPartsPrefixLength = 8;

std::atomic<UIPartAtlasLookup> g_atlas_lookup{nullptr};
std::atomic<uint32_t> g_atlas_generation{0};

struct Edges {
  float left, top, right, bottom;
};

// The part's texture rectangle, read in atlas orientation.
Edges ReadEdges(const UIPart& part) {
  TexQuad tex = part.tex;
  if (part.transpose) tex.SwapAxes();
  // Corner 3 holds left and top, corner 2 the right edge and corner 0 the bottom.
  return Edges{tex.c[3].u, tex.c[3].v, tex.c[2].u, tex.c[0].v};
}

TexQuad MakeQuad(float left, float top, float right, float bottom, bool transpose) {
  TexQuad quad;
  quad.Set(left, top, right, bottom);
  if (transpose) quad.SwapAxes();
  return quad;
}

}  // namespace

UIPart::UIPart(const std::string& name) {
  const UIPartAtlasLookup lookup = g_atlas_lookup.load();
  UIPart found;
  // The lookup fills a temporary, so anything it wrote before returning false is dropped and the
  // part stays empty.
  if (lookup && lookup(name, &found)) *this = found;
}

// The prefix is not checked here; the first eight units are simply dropped, so "uiparts:close"
// looks up "close". A URL of eight units or fewer looks up the empty name.
UIPart UIPart::FromUrl(const string16& url) {
  const string16 name =
      url.size() > kUIPartsPrefixLength ? url.substr(kUIPartsPrefixLength) : string16();
  return UIPart(Utf16ToUtf8(name));
}

UIPart UIPart::Load(const string16& url, const TSSize& size) {
  if (StartsWithIgnoreCase(url, kUIPartsPrefix)) return FromUrl(url);
  UIPart part;
  part.bitmap = Bitmap::Load(url, string16(), size, 0);
  part.tex.Set(0.0f, 0.0f, size.w, size.h);
  part.size = size;
  return part;
}

UIPart UIPart::FromBitmap(const BitmapPtr& bitmap) {
  UIPart part;
  part.bitmap = bitmap;
  if (bitmap) {
    part.size = bitmap->size();
    part.tex.Set(0.0f, 0.0f, part.size.w, part.size.h);
  }
  return part;
}

bool operator==(const UIPart& a, const UIPart& b) {
  return a.bitmap == b.bitmap && TexQuad::Equals(a.tex, b.tex) && a.size == b.size &&
         a.transpose == b.transpose;
}

void SetUIPartAtlasLookup(UIPartAtlasLookup lookup) {
  // The lookup is stored before the counter moves. In the reverse order, a concurrent
  // CachedAtlasImage::Get could build from the old lookup, record the new generation and keep the
  // stale image. Installing the same lookup again leaves caches valid.
  if (g_atlas_lookup.exchange(lookup) != lookup) ++g_atlas_generation;
}

UIPartAtlasLookup GetUIPartAtlasLookup() { return g_atlas_lookup.load(); }

uint32_t GetUIPartAtlasGeneration() { return g_atlas_generation.load(); }

NinePartImage::NinePartImage(const UIPart& part, float left, float top, float right, float bottom)
    : bitmap(part.bitmap) {
  const Edges e = ReadEdges(part);
  // The -1 defaults are resolved before any edge is computed, so minWidth, minHeight and the
  // stored insets hold the real values.
  if (right == -1.0f) right = left;
  if (bottom == -1.0f) bottom = top;
  // For edges 0 and 30 with left 10 and right -1, the inner lines fall at 10 and 20 and minWidth
  // is 20.
  const float inner_left = e.left + left;
  const float inner_top = e.top + top;
  const float inner_right = e.right - right;
  const float inner_bottom = e.bottom - bottom;
  const bool t = part.transpose;
  pieces[kLeftEdge] = MakeQuad(e.left, inner_top, inner_left, inner_bottom, t);
  pieces[kTopEdge] = MakeQuad(inner_left, e.top, inner_right, inner_top, t);
  pieces[kRightEdge] = MakeQuad(inner_right, inner_top, e.right, inner_bottom, t);
  pieces[kBottomEdge] = MakeQuad(inner_left, inner_bottom, inner_right, e.bottom, t);
  pieces[kTopLeft] = MakeQuad(e.left, e.top, inner_left, inner_top, t);
  pieces[kTopRight] = MakeQuad(inner_right, e.top, e.right, inner_top, t);
  pieces[kBottomRight] = MakeQuad(inner_right, inner_bottom, e.right, e.bottom, t);
  pieces[kBottomLeft] = MakeQuad(e.left, inner_bottom, inner_left, e.bottom, t);
  pieces[kCentre] = MakeQuad(inner_left, inner_top, inner_right, inner_bottom, t);
  minWidth = left + right;
  minHeight = top + bottom;
  // False when opposite insets meet or cross on either axis; the kCentre quad is filled in
  // regardless.
  hasCentre = inner_left < inner_right && inner_top < inner_bottom;
  leftInset = left;
  topInset = top;
  rightInset = right;
  bottomInset = bottom;
}

ThreePartImage::ThreePartImage(const UIPart& part, bool is_vertical, float cap_length)
    : bitmap(part.bitmap), cap(cap_length), vertical(is_vertical ? 1 : 0) {
  const Edges e = ReadEdges(part);
  const bool t = part.transpose;
  // The caps are cut along the stretch axis only and span the part's full extent across it. A
  // horizontal part 40 wide with a cap of 12 splits at 12 and 28, with minWidth 24.
  const float c = cap_length;
  if (is_vertical) {
    pieces[kLeadingCap] = MakeQuad(e.left, e.top, e.right, e.top + c, t);
    pieces[kMiddle] = MakeQuad(e.left, e.top + c, e.right, e.bottom - c, t);
    pieces[kTrailingCap] = MakeQuad(e.left, e.bottom - c, e.right, e.bottom, t);
    minWidth = part.size.w;
    minHeight = 2.0f * c;
  } else {
    pieces[kLeadingCap] = MakeQuad(e.left, e.top, e.left + c, e.bottom, t);
    pieces[kMiddle] = MakeQuad(e.left + c, e.top, e.right - c, e.bottom, t);
    pieces[kTrailingCap] = MakeQuad(e.right - c, e.top, e.right, e.bottom, t);
    minWidth = 2.0f * c;
    minHeight = part.size.h;
  }
}

}  // namespace tesselo
