/*
 * Turns characters into FreeType outlines and draws them as coloured pixels, through fonts cached
 * by id, pixel size, style and encoding. A request goes from the cache to a font, which opens a
 * face, sets its size and selects a character map, then makes glyphs only as characters are
 * measured or drawn. A glyph copies its advance and outline out of the face's single glyph slot,
 * which the next load overwrites. Drawing rasterises that copy and passes runs of covered pixels
 * to a callback that writes into the bitmap. Measuring and drawing share one glyph table under the
 * font's lock.
 */
#include "core/render/ft_font.h"

#include FT_BBOX_H

#include <algorithm>
#include <cmath>

#include "core/foundation/utf.h"
#include "core/render/bitmap.h"
#include "core/render/font_files.h"

// Fonts are made on first request and kept until the library goes at process
// exit. Invariants:
// - glyph slot 0 of a font with a glyph table is always null, so a character
//   whose slot is 0 has no glyph yet; slot -1 marks a character that neither
//   this face nor the fallback has (it draws and advances nothing);
// - a glyph, once stored, stays at its slot until exit (pointers to it stay
//   valid without the lock);
// - locks are taken in the order font -> fallback font -> cache -> face list,
//   never the other way round (the fallback font, id 1, never falls back).

namespace tesselo {

namespace {

constexpr int kStyleMask = kFtStyleItalic | kFtStyleBold;

// Reaches FillSpans through FreeType's user pointer. It only borrows the buffer and the colour, so
// both must outlive the FT_Outline_Render call.
struct SpanTarget {
  BitmapBufferBase<int>* target;
  TSPoint pen;
  float baselineOffset;
  const float* colour;
};

// y counts scan lines upwards from the baseline.
void FillSpans(int y, int count, const FT_Span* spans, void* user) {
  const SpanTarget& t = *static_cast<const SpanTarget*>(user);
  const int width = static_cast<int>(t.target->width());
  const int height = static_cast<int>(t.target->height());
  const int pen_x = static_cast<int>(t.pen.x);
  const int bottom = static_cast<int>(t.pen.y + t.baselineOffset);
  // A line wholly above the target (its bottom at or above row 0) has no row
  // to land in.
  if (bottom <= 0) return;
  // With pen.y 20 and baselineOffset 4, bottom is 24: y 0 gives r 4 and row 19, just above the
  // baseline, and y -1 gives row 20. The clamp moves scan lines beyond the text line to its edge:
  // y -6 gives r -2, raised to 0, and so row 23.
  const int r = std::clamp(bottom - static_cast<int>(t.pen.y) + y, 0, bottom - 1);
  const int row = (bottom - 1) - r;
  if (row < 0 || row >= height) return;
  int* pixels = t.target->row(static_cast<uint32_t>(row));
  for (int i = 0; i < count; ++i) {
    const float a = spans[i].coverage / 255.0f * t.colour[3];
    // The channels are multiplied by the final alpha before packing: coverage 51 with colour alpha
    // 0.5 gives a = 0.1, and a full red channel is then packed as 0.1.
    const uint32_t pixel = PackColor(t.colour[0] * a, t.colour[1] * a, t.colour[2] * a, a);
    // The rasteriser gets no clip box, so the span is cut to the target's columns here; a span
    // wholly outside leaves from >= to and writes nothing.
    const int from = std::max(spans[i].x + pen_x, 0);
    const int to = std::min(spans[i].x + pen_x + static_cast<int>(spans[i].len), width);
    // Covered pixels are replaced, not blended with what the target held.
    for (int x = from; x < to; ++x) pixels[x] = static_cast<int>(pixel);
  }
}

}  // namespace

// ---------------------------------------------------------------- FtLibrary

FtLibrary& FtLibrary::Instance() {
  static FtLibrary instance;
  return instance;
}

// A failed start is only recorded; an FtFace opened later finds library_ null and takes over this
// error.
FtLibrary::FtLibrary() { error_ = FT_Init_FreeType(&library_); }

// Fonts reach the library through their own pointers here, not through
// Instance(), which is being torn down.
FtLibrary::~FtLibrary() {
  // Fonts go first because closing a face and freeing an outline both need the library to be
  // alive.
  DeleteFonts();
  if (library_) FT_Done_FreeType(library_);
}

// Pointers handed out by FtFont::Get dangle after this call. The list is taken out under the lock
// and the fonts are deleted after its release, so cacheLock_ is not held while ~FtFace takes
// faceLock_.
void FtLibrary::DeleteFonts() {
  std::vector<FtFont*> fonts;
  {
    std::lock_guard<std::mutex> hold(cacheLock_);
    fonts.swap(cache_);
  }
  for (FtFont* font : fonts) delete font;
}

// ------------------------------------------------------------------- FtSize

bool FtSize::Set(FtFace* face, int char_size, int x_resolution, int y_resolution) {
  // Only the three numbers are compared, not the face, so an FtSize has to stay with one face, as
  // it does through FtFace::SetSize.
  if (char_size == charSize_ && x_resolution == xResolution_ && y_resolution == yResolution_) {
    return error_ == 0;
  }
  FT_Face ft_face = face ? face->face() : nullptr;
  // FreeType takes the size in 1/64 point: 16 becomes 1024, which at 72 dpi is an em of 16 pixels.
  error_ = ft_face ? FT_Set_Char_Size(ft_face, static_cast<FT_F26Dot6>(char_size) * 64,
                                      static_cast<FT_F26Dot6>(char_size) * 64,
                                      static_cast<FT_UInt>(x_resolution),
                                      static_cast<FT_UInt>(y_resolution))
                   : FT_Err_Invalid_Face_Handle;
  if (error_ == 0) {
    face_ = face;
    // The FT_Size belongs to the face, so this pointer, and the one in a copied FtSize, is valid
    // only while the face is open.
    size_ = ft_face->size;
    charSize_ = char_size;
    xResolution_ = x_resolution;
    yResolution_ = y_resolution;
    return true;
  }
  // Forgetting the numbers as well makes a repeat of the failed request try FreeType again instead
  // of stopping at the comparison above.
  face_ = nullptr;
  size_ = nullptr;
  charSize_ = xResolution_ = yResolution_ = 0;
  return false;
}

float FtSize::GetAscender() const { return size_ ? size_->metrics.ascender / 64.0f : 0.0f; }

float FtSize::GetDescender() const { return size_ ? size_->metrics.descender / 64.0f : 0.0f; }

// ------------------------------------------------------------------- FtFace

FtFace::FtFace(const std::string& utf8_path, int style) : owner_(&FtLibrary::Instance()) {
  FtLibrary& lib = *owner_;
  // Held through the whole search, since each candidate that is opened or closed changes the
  // library.
  std::lock_guard<std::mutex> hold(lib.faceLock_);
  if (!lib.library_) {
    error_ = lib.error_ ? lib.error_ : FT_Err_Invalid_Library_Handle;
    return;
  }
  error_ = FT_New_Face(lib.library_, utf8_path.c_str(), 0, &face_);
  if (error_ != 0) {
    face_ = nullptr;
    return;
  }
  // Both style bits must match exactly: a request for bold (2) passes over a bold italic face (3).
  // If no face matches, face 0 stays open and FtFont makes up the missing bits itself.
  if ((face_->style_flags & kStyleMask) != style) {
    for (FT_Long i = 1; i < face_->num_faces; ++i) {
      FT_Face candidate = nullptr;
      // A candidate that fails to open is skipped without touching error_, because face 0 is still
      // usable.
      if (FT_New_Face(lib.library_, utf8_path.c_str(), i, &candidate) != 0) continue;
      if ((candidate->style_flags & kStyleMask) == style) {
        // The old face is closed before the candidate takes its place, so the destructor has just
        // one face to close.
        FT_Done_Face(face_);
        face_ = candidate;
        break;
      }
      FT_Done_Face(candidate);
    }
  }
  glyphCount_ = face_->num_glyphs;
  hasKerning_ = FT_HAS_KERNING(face_);
}

FtFace::~FtFace() {
  if (!face_) return;
  std::lock_guard<std::mutex> hold(owner_->faceLock_);
  FT_Done_Face(face_);
}

int FtFace::style() const { return face_ ? static_cast<int>(face_->style_flags & kStyleMask) : 0; }

// The returned slot belongs to the face and is overwritten by the next load, so its contents must
// be copied before then.
FT_GlyphSlot FtFace::LoadGlyph(uint32_t glyph_index, int32_t load_flags) {
  if (!face_) return nullptr;
  error_ = FT_Load_Glyph(face_, glyph_index, load_flags);
  return error_ == 0 ? face_->glyph : nullptr;
}

TSPoint FtFace::GetKerning(uint32_t left_index, uint32_t right_index) {
  // Index 0 stands for a character this face lacks, such as one drawn from the fallback font, so
  // no kerning applies to it. This return leaves error_ from the previous call in place.
  if (!face_ || !hasKerning_ || left_index == 0 || right_index == 0) return TSPoint{};
  FT_Vector v{};
  error_ = FT_Get_Kerning(face_, left_index, right_index, FT_KERNING_UNFITTED, &v);
  if (error_ != 0) return TSPoint{};
  // FreeType gives 1/64 pixels: a value of -32 is -0.5 pixel.
  return TSPoint{v.x / 64.0f, v.y / 64.0f};
}

FtSize& FtFace::SetSize(int size, int resolution) {
  size_.Set(this, size, resolution, resolution);
  return size_;
}

// ---------------------------------------------------------------- FtCharMap

FtCharMap::FtCharMap(FtFace* face) : face_(face) {
  FT_Face f = face_->face();
  if (!f) return;
  // Without a current map error_ stays 0 and encoding_ is 0, which lets FtFont still try
  // SelectEncoding. If selecting Unicode fails, the face's first map is used but error_ keeps the
  // failure, and FtFont then creates no glyph table.
  if (f->charmap) {
    error_ = FT_Select_Charmap(f, FT_ENCODING_UNICODE);
    if (error_ != 0 && f->num_charmaps > 0) FT_Set_Charmap(f, f->charmaps[0]);
  }
  encoding_ = f->charmap ? static_cast<uint32_t>(f->charmap->encoding) : 0u;
}

bool FtCharMap::SelectEncoding(uint32_t encoding) {
  // An encoding_ of 0 means that no encoding is recorded as selected, so it never counts as a
  // match.
  if (encoding_ != 0 && encoding == encoding_) return true;
  FT_Face f = face_->face();
  error_ =
      f ? FT_Select_Charmap(f, static_cast<FT_Encoding>(encoding)) : FT_Err_Invalid_Face_Handle;
  encoding_ = error_ == 0 ? encoding : 0u;
  // Slots recorded under the previous map may stand for other glyphs, so they are dropped even
  // when the selection fails.
  slots_.clear();
  return error_ == 0;
}

int FtCharMap::GetSlot(uint32_t character) const {
  auto it = slots_.find(character);
  return it == slots_.end() ? 0 : it->second;
}

void FtCharMap::SetSlot(uint32_t character, int slot) { slots_[character] = slot; }

uint32_t FtCharMap::GetGlyphIndex(uint32_t character) const {
  FT_Face f = face_->face();
  return f ? FT_Get_Char_Index(f, character) : 0u;
}

// ------------------------------------------------------------------ FtGlyph

FtGlyph::FtGlyph(FT_GlyphSlot slot) {
  // A null slot leaves an empty glyph with zero advance, which is still a valid object to store.
  if (!slot) return;
  advanceX_ = slot->advance.x / 64.0f;
  advanceY_ = slot->advance.y / 64.0f;
  // Other formats keep their advance, so they move the pen but draw nothing.
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return;
  const FT_Outline& source = slot->outline;
  library_ = FtLibrary::Instance().library();
  error_ =
      FT_Outline_New(library_, static_cast<FT_UInt>(source.n_points), source.n_contours, &outline_);
  if (error_ != 0) return;
  // Set as soon as the outline is allocated, so that the destructor frees it even if the copy
  // fails.
  hasOutline_ = true;
  error_ = FT_Outline_Copy(&source, &outline_);
  FT_BBox box{};
  FT_Outline_Get_BBox(&outline_, &box);
  // Moves the outline right by its overhang: an xMin of -64 shifts it by one pixel. The advance
  // does not change.
  if (box.xMin < 0) FT_Outline_Translate(&outline_, -box.xMin, 0);
}

FtGlyph::~FtGlyph() {
  if (hasOutline_) FT_Outline_Done(library_, &outline_);
}

TSPoint FtGlyph::Render(Bitmap* target, const TSRect& clip, const TSPoint& pen,
                        const float colour[4], float baseline_offset) {
  const TSPoint advance{advanceX_, advanceY_};
  const float left = clip.origin.x;
  const float right = clip.origin.x + clip.size.w;
  // The clip decides only whether the glyph is drawn; it does not cut pixels. With columns 10 to
  // 50, a pen at 5 and an advance of 8, the end at 13 lies inside and the whole glyph is drawn.
  // Rows are tested by RenderChar.
  const bool start_in = pen.x >= left && pen.x <= right;
  const bool end_in = pen.x + advanceX_ >= left && pen.x + advanceX_ <= right;
  if (!start_in && !end_in) return advance;
  if (!hasOutline_ || !colour || !target) return advance;
  // Held for the duration of the drawing.
  const BitmapPtr hold(target);
  const BitmapBufferPtr pixels = target->GetLevelBuffer(0);
  if (!pixels || !pixels->pixels()) return advance;
  SpanTarget span_target{pixels.get(), pen, baseline_offset, colour};
  FT_Raster_Params params{};
  params.source = &outline_;
  // Direct mode makes FreeType call gray_spans for the covered runs instead of filling a bitmap of
  // its own.
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT;
  params.gray_spans = &FillSpans;
  params.user = &span_target;
  error_ = FT_Outline_Render(library_, &outline_, &params);
  return advance;
}

// ------------------------------------------------------------------- FtFont

FtFont* FtFont::Get(int font_id, int pixel_size, int style, uint32_t encoding) {
  FtLibrary& lib = FtLibrary::Instance();
  // Held over both the search and the creation, so two threads asking for the same new font get
  // one object. The constructor takes faceLock_ inside it, which keeps the lock order.
  std::lock_guard<std::mutex> hold(lib.cacheLock_);
  for (FtFont* font : lib.cache_) {
    if (font->fontId_ != font_id || font->pixelSize_ != pixel_size) continue;
    // A font whose face lacks the request (no file, another style, no such
    // encoding) is found by the request too; otherwise every call would add
    // another copy of it.
    if ((font->GetEffectiveStyle() == style && font->GetEncoding() == encoding) ||
        (font->requestedStyle_ == style && font->requestedEncoding_ == encoding)) {
      return font;
    }
  }
  FtFont* font = new FtFont(font_id, pixel_size, style, encoding);
  lib.cache_.push_back(font);
  return font;
}

void FtFont::DeleteAll() { FtLibrary::Instance().DeleteFonts(); }

FtFont::FtFont(int font_id, int pixel_size, int style, uint32_t encoding)
    : fontId_(font_id),
      pixelSize_(pixel_size),
      requestedStyle_(style),
      requestedEncoding_(encoding),
      face_(Utf16ToUtf8(FontFiles::Get()->GetSystemFontFile(font_id)), style) {
  error_ = face_.error();
  if (!face_.face()) return;
  // Only bits that were requested and are missing are synthesised: asking for 3 from a face with
  // style 2 sets italic alone, and the effective style becomes 3.
  if ((style & kFtStyleBold) && !(face_.style() & kFtStyleBold)) syntheticStyle_ |= kFtStyleBold;
  if ((style & kFtStyleItalic) && !(face_.style() & kFtStyleItalic)) {
    syntheticStyle_ |= kFtStyleItalic;
  }
  // At 72 dpi the size in points is the size in pixels.
  size_ = face_.SetSize(pixel_size, 72);
  // The map keeps a pointer to face_, which stays valid because a font cannot be copied.
  charMap_ = new FtCharMap(&face_);
  error_ = charMap_->error();
  if (error_ == 0) {
    // If this fails the glyph table is still created and error_ keeps the failure; lookups go on
    // with the map that the FtCharMap constructor left selected.
    charMap_->SelectEncoding(encoding);
    glyphs_.push_back(nullptr);
    hasGlyphTable_ = true;
    error_ = charMap_->error();
  }
}

// Runs before the members are destroyed, so the glyphs and the character map are gone before face_
// closes.
FtFont::~FtFont() { ClearGlyphs(); }

void FtFont::ClearGlyphs() {
  for (FtGlyph* glyph : glyphs_) delete glyph;
  glyphs_.clear();
  delete charMap_;
  charMap_ = nullptr;
}

// The encoding is fixed before the font enters the cache, so the cache can
// read it without taking the font's lock.
uint32_t FtFont::GetEncoding() const { return charMap_ ? charMap_->encoding() : 0u; }

int32_t FtFont::error() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return error_;
}

// Needs the font's lock and a non-null charMap_. Slots 0 and -1 both give null, so callers that
// must tell them apart ask GetSlot.
FtGlyph* FtFont::GlyphOf(uint32_t character) const {
  const int slot = charMap_->GetSlot(character);
  return slot > 0 && static_cast<size_t>(slot) < glyphs_.size() ? glyphs_[slot] : nullptr;
}

bool FtFont::LoadGlyph(uint32_t character) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return LoadGlyphLocked(character);
}

// Looks for a stored glyph, then the -1 mark, then this face, then the fallback font. A glyph made
// by the fallback goes into this font's table and is owned here, so the fallback's own table does
// not change.
bool FtFont::LoadGlyphLocked(uint32_t character) {
  if (!charMap_ || !hasGlyphTable_) return false;
  if (GlyphOf(character)) return true;
  if (charMap_->GetSlot(character) < 0) return false;
  const uint32_t index = charMap_->GetGlyphIndex(character);
  FtGlyph* glyph = nullptr;
  if (index != 0) {
    glyph = MakeGlyph(index);
  } else if (fontId_ != 1) {
    // Get takes the cache lock only for the lookup and releases it before the fallback's lock is
    // taken. That lock is needed because MakeGlyph uses the fallback face's slot.
    FtFont* fallback = Get(1, pixelSize_, GetEffectiveStyle(), GetEncoding());
    std::lock_guard<std::recursive_mutex> hold(fallback->lock_);
    const uint32_t fallback_index =
        fallback->charMap_ ? fallback->charMap_->GetGlyphIndex(character) : 0u;
    // Index 0 is the face's missing-character box, not the character.
    if (fallback_index != 0) glyph = fallback->MakeGlyph(fallback_index);
  }
  if (!glyph) {
    // An error already recorded is kept.
    if (error_ == 0) error_ = kFtErrorNoGlyph;
    // The mark makes the next request for this character return at once, without searching both
    // faces again.
    charMap_->SetSlot(character, -1);
    return false;
  }
  // Slot 0 is taken, so the first glyph makes the size 2 and gets slot 1.
  glyphs_.push_back(glyph);
  charMap_->SetSlot(character, static_cast<int>(glyphs_.size() - 1));
  return true;
}

// Style changes are made in the face's slot before FtGlyph copies it. The result is never null: a
// failed load gives an empty glyph, which is stored like any other and so is not loaded again.
FtGlyph* FtFont::MakeGlyph(uint32_t glyph_index) {
  FT_GlyphSlot slot = face_.LoadGlyph(glyph_index, FT_LOAD_NO_BITMAP);
  error_ = face_.error();
  if (slot && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (syntheticStyle_ & kFtStyleItalic) {
      // A horizontal shear of 0.375.
      FT_Matrix shear{0x10000, 0x6000, 0, 0x10000};
      // Each point moves right by 0.375 of its height: 16 pixels above the baseline moves 6
      // pixels. Points below the baseline move left.
      FT_Outline_Transform(&slot->outline, &shear);
    }
    if (syntheticStyle_ & kFtStyleBold) {
      FT_Face f = face_.face();
      // One twenty-fourth of the em in 1/64 pixels: a 24-pixel em is about 1536 units, giving 64,
      // or one pixel. It depends on the size having been set on the face.
      const FT_Pos strength = FT_MulFix(f->units_per_EM, f->size->metrics.y_scale) / 24;
      FT_BBox before{}, after{};
      FT_Outline_Get_CBox(&slot->outline, &before);
      FT_Outline_Embolden(&slot->outline, strength);
      FT_Outline_Get_CBox(&slot->outline, &after);
      const FT_Pos dx = after.xMax - before.xMax;
      const FT_Pos dy = after.yMax - before.yMax;
      // The advance grows by as much as the right edge moved, to keep room for the thicker
      // outline. A zero advance stays zero, so a glyph that does not move the pen still does not.
      if (slot->advance.x) slot->advance.x += dx;
      if (slot->advance.y) slot->advance.y += dy;
      // FtGlyph reads only the advance and the outline; these lines keep the slot's own metrics in
      // step with them.
      slot->metrics.width += dx;
      slot->metrics.height += dy;
      slot->metrics.horiBearingY += dy;
      slot->metrics.horiAdvance += dx;
      slot->metrics.vertBearingX -= dx / 2;
      slot->metrics.vertBearingY += dy;
      slot->metrics.vertAdvance += dy;
    }
  }
  return new FtGlyph(slot);
}

// Kerning comes from this face's indices, so a character taken from the fallback font gets none.
float FtFont::GetAdvance(uint32_t character, uint32_t next) {
  character &= 0xFFFF;
  next &= 0xFFFF;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!charMap_) return 0.0f;
  const uint32_t left = charMap_->GetGlyphIndex(character);
  const uint32_t right = charMap_->GetGlyphIndex(next);
  if (!LoadGlyphLocked(character)) return 0.0f;
  // Rounding each character keeps the pen on whole pixels: 7.4 with kerning -0.8 is 6.6 and gives
  // 7.
  return std::round(GlyphOf(character)->advance_x() + face_.GetKerning(left, right).x);
}

void FtFont::RenderChar(uint32_t character, uint32_t next, Bitmap* target, const TSRect& clip,
                        TSPoint* pen, const float colour[4]) {
  character &= 0xFFFF;
  next &= 0xFFFF;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!LoadGlyphLocked(character)) return;
  const TSPoint kerning =
      face_.GetKerning(charMap_->GetGlyphIndex(character), charMap_->GetGlyphIndex(next));
  FtGlyph* glyph = GlyphOf(character);
  TSPoint advance;
  if (face_.error() == 0 && glyph) {
    const float ascender = size_.GetAscender();
    const float descender = size_.GetDescender();
    // FreeType measures upwards and the target downwards, hence the subtractions: with pen y 20,
    // ascender 15 and descender -4, the line runs from 5 to 24.
    const float top = pen->y - ascender;
    const float bottom = pen->y - descender;
    const float clip_top = clip.origin.y;
    const float clip_bottom = clip.origin.y + clip.size.h;
    const bool top_in = top >= clip_top && top <= clip_bottom;
    const bool bottom_in = bottom >= clip_top && bottom <= clip_bottom;
    // If neither edge is inside the clip, Render is not called and advance stays zero, so the pen
    // moves by the rounded kerning alone. Passing -descender gives FillSpans the distance from the
    // baseline to the line's bottom.
    if (top_in || bottom_in) advance = glyph->Render(target, clip, *pen, colour, -descender);
  }
  pen->x += std::round(advance.x + kerning.x);
  pen->y -= std::round(advance.y + kerning.y);
}

// Adds up values that are already rounded, so no fractions build up. The font's lock is taken for
// each character, not for the whole run.
float FtFont::GetTextAdvance(const char16* begin, const char16* end) {
  float advance = 0.0f;
  for (const char16* p = begin; p < end; ++p) advance += GetAdvance(*p, p + 1 < end ? p[1] : 0);
  return advance;
}

TSSize FtFont::DrawString(FtFont* font, const string16& text, Bitmap* target, const TSRect& rect,
                          const TSColor* colour, int flags) {
  return DrawTextInRect(font, text.data(), text.data() + text.size(), BitmapPtr(target), rect,
                        colour, flags);
}

TSSize FtFont::DrawRequest(const TextDrawRequest& request) {
  // Without a target nothing is laid out, and the size returned is zero.
  if (!request.target) return TSSize{};
  TSColor colour;
  const bool has_colour = request.colour.size() >= 4;
  if (has_colour) {
    colour = TSColor{request.colour[0], request.colour[1], request.colour[2], request.colour[3]};
  }
  // kTextLocked is removed here, so DrawTextInRect never receives it from this path.
  return DrawString(request.font, request.text, request.target.get(), request.rect,
                    has_colour ? &colour : nullptr, request.flags & ~kTextLocked);
}

void FtFont::DrawTextLocked(const TextDrawRequest& request) {
  // Shared by all fonts and taken before the font locks used in drawing, so a caller must not
  // already hold one of those. Being recursive, it lets the same thread enter again.
  static std::recursive_mutex font_lock;
  std::lock_guard<std::recursive_mutex> hold(font_lock);
  DrawRequest(request);
}

}  // namespace tesselo
