#include "core/render/glyph_font.h"

#include FT_BBOX_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_SIZES_H

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <list>
#include <mutex>
#include <shared_mutex>

#include "core/foundation/thread_check.h"
#include "core/render/font_files.h"
#include "core/render/window.h"

// Process-wide state behind one reader-writer lock (the cache lock):
//   faces (newest first), fonts (newest first), failed families, and each
//   font's glyph table, kerning cache and pages.
// Invariants:
// - a font enters the font list fully built (metrics and its first glyphs
//   made) and under exclusive access, so a family and size is made once;
// - glyph tables, kerning caches and pages only grow, and only under
//   exclusive access; readers under shared access see whole entries;
// - a cell, once used, keeps its glyph until exit;
// - a font whose cells do not fit a page has exactly one page, without cells;
// - a page's bitmap and its levels are made with the page (by whichever
//   thread needs it) and never replaced; cells are rendered into them under
//   exclusive access, and the main thread uploads them when drawing. A page's
//   dirty rectangle has its own lock, so that a cell rendered while the main
//   thread flushes is uploaded then or at the next flush.

namespace tesselo {

namespace {

struct FaceEntry {
  FontSpec spec;
  FT_Face face = nullptr;
  std::vector<uint8_t> bytes;
};

struct TextRenderer {
  std::shared_mutex lock;
  FT_Library library = nullptr;
  std::vector<std::string> fallbackNames;
  std::list<FaceEntry> faces;       // newest first
  std::list<GlyphFont*> fonts;      // newest first
  std::vector<std::string> failed;  // families that could not be made
};

// Never destroyed: fonts and faces live until the process ends.
TextRenderer& Renderer() {
  static TextRenderer* renderer = new TextRenderer;
  return *renderer;
}

// Fonts the thread holds acquired. The lock is taken shared once per thread,
// however many fonts it holds, so that moving to exclusive access (which
// gives up the one shared hold first) cannot wait on the thread itself.
thread_local int tAcquired = 0;

void EnterShared() {
  if (tAcquired++ == 0) Renderer().lock.lock_shared();
}

void LeaveShared() {
  if (--tAcquired == 0) Renderer().lock.unlock_shared();
}

void ToExclusive() {
  Renderer().lock.unlock_shared();
  Renderer().lock.lock();
}

void ToShared() {
  Renderer().lock.unlock();
  Renderer().lock.lock_shared();
}

// Exclusive access for one scope, entered from shared access.
class ExclusiveScope {
 public:
  ExclusiveScope() { ToExclusive(); }
  ~ExclusiveScope() { ToShared(); }
};

constexpr FT_Matrix kHalve = {0x8000, 0, 0, 0x8000};

// Layout units of the largest font size (about 35,000 face pixels, well
// inside FreeType's limits).
constexpr float kMaxFontSize = 10000.0f;

struct CellTarget {
  uint32_t* topLeft;
  int stride;
  int width;
  int height;
};

// Scan line y counts upwards from the bottom of the target.
void FillGlyphSpans(int y, int count, const FT_Span* spans, void* user) {
  const CellTarget& t = *static_cast<const CellTarget*>(user);
  const int row = t.height - 1 - y;
  if (row < 0 || row >= t.height) return;
  uint32_t* pixels = t.topLeft + static_cast<ptrdiff_t>(row) * t.stride;
  for (int i = 0; i < count; ++i) {
    const int x = spans[i].x;
    if (x < 0 || x >= t.width) continue;
    const uint32_t c = spans[i].coverage;
    const uint32_t pixel = c << 24 | c << 16 | c << 8 | c;
    const int to = std::min(t.width, x + static_cast<int>(spans[i].len));
    for (int p = x; p < to; ++p) pixels[p] = pixel;
  }
}

// Level-0 texels of empty room kept around a glyph's ink inside its cell,
// and drawn with it: a quad that ends exactly at the ink would drop the
// partly covered pixels at its edges (the tails of "g" and "j", a thin
// underscore) once the glyph is drawn small.
constexpr int kGlyphPadTexels = 8;

bool RenderLevel(FT_Outline* outline, const BitmapBufferPtr& level, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return true;
  if (!level || !level->pixels()) return false;
  const int width = static_cast<int>(level->width());
  const int height = static_cast<int>(level->height());
  x = std::clamp(x, 0, width);
  y = std::clamp(y, 0, height);
  w = std::min(w, width - x);
  h = std::min(h, height - y);
  if (w <= 0 || h <= 0) return true;
  // A free cell may hold pixels of a glyph that failed part-way.
  for (int r = 0; r < h; ++r) std::fill_n(level->row(y + r) + x, w, 0);
  CellTarget target{reinterpret_cast<uint32_t*>(level->row(y) + x),
                    static_cast<int>(level->allocated_width()), w, h};
  FT_Raster_Params params{};
  params.source = outline;
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT;
  params.gray_spans = &FillGlyphSpans;
  params.user = &target;
  return FT_Outline_Render(Renderer().library, outline, &params) == 0;
}

// Renders code point c of the size's face into the cell; exclusive access.
bool RenderCell(GlyphCell* cell, FT_Size size, uint32_t c) {
  FT_Face face = size->face;
  if (face->size != size && FT_Activate_Size(size) != 0) return false;
  const FT_UInt index = FT_Get_Char_Index(face, c);
  if (index == 0) return false;
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP) != 0) return false;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  FT_Glyph glyph = nullptr;
  if (FT_Get_Glyph(face->glyph, &glyph) != 0) return false;
  FT_Outline* outline = &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
  FT_Outline_Transform(outline, &kHalve);
  FT_BBox box{};
  FT_Outline_Get_BBox(outline, &box);
  cell->index = index;
  cell->advance = face->glyph->advance.x / 256.0f;
  cell->xMin = box.xMin / 128.0f;
  cell->yMin = box.yMin / 128.0f;
  cell->xMax = box.xMax / 128.0f;
  cell->yMax = box.yMax / 128.0f;
  // The ink, in whole texels, with the room around it that the cell has.
  const float ink_w = std::ceil(2 * (cell->xMax - cell->xMin));
  const float ink_h = std::ceil(2 * (cell->yMax - cell->yMin));
  const int pad = static_cast<int>(std::clamp(
      std::floor(std::min(cell->w - ink_w, cell->h - ink_h) / 2), 0.0f, float{kGlyphPadTexels}));
  cell->pad = pad / 2.0f;
  cell->tex.Set(cell->x, cell->y + cell->h - 2 * (cell->yMax - cell->yMin) - 2 * pad,
                cell->x + 2 * (cell->xMax - cell->xMin) + 2 * pad, cell->y + cell->h);
  FT_Outline_Translate(outline, -box.xMin + pad * 64, -box.yMin + pad * 64);
  // A page's levels are made with it and never replaced, so they are read
  // without the bitmap manager's lock.
  const MipChain& chain = cell->page->bitmap()->textures()->chain();
  bool ok =
      RenderLevel(outline, chain.levels[0], static_cast<int>(cell->x), static_cast<int>(cell->y),
                  static_cast<int>(cell->w), static_cast<int>(cell->h));
  for (int k = 1; ok && k <= chain.levelCount; ++k) {
    FT_Outline_Transform(outline, &kHalve);
    // The level's target reaches to the texel that holds the cell's lower
    // right corner, and the outline is moved by what the corner lies inside
    // that texel: the glyph then sits where the texture corners, scaled to
    // the level, say it does.
    const float scale = std::ldexp(1.0f, -k);
    const int left = static_cast<int>(scale * cell->x);
    const int top = static_cast<int>(scale * cell->y);
    const int right = static_cast<int>(std::ceil(scale * (cell->x + cell->w)));
    const int bottom = static_cast<int>(std::ceil(scale * (cell->y + cell->h)));
    const FT_Pos dx = static_cast<FT_Pos>(std::lround((scale * cell->x - left) * 64));
    const FT_Pos dy = static_cast<FT_Pos>(std::lround((bottom - scale * (cell->y + cell->h)) * 64));
    FT_Outline_Translate(outline, dx, dy);
    ok = RenderLevel(outline, chain.levels[k], left, top, right - left, bottom - top);
    FT_Outline_Translate(outline, -dx, -dy);
  }
  FT_Done_Glyph(glyph);
  if (!ok) return false;
  cell->page->AddDirty(TSRect{{cell->x, cell->y}, {cell->w, cell->h}});
  cell->used = true;
  return true;
}

FT_Face OpenFontFace(const FontSpec& spec) {
  TextRenderer& r = Renderer();
  if (!r.library) return nullptr;
  std::string path;
  std::vector<uint8_t> bytes;
  FontFiles::Get()->GetFontFilePath(spec, &path, &bytes);
  auto open = [&](FT_Long index, FT_Face* face) {
    if (!path.empty()) return FT_New_Face(r.library, path.c_str(), index, face);
    return FT_New_Memory_Face(r.library, bytes.data(), static_cast<FT_Long>(bytes.size()), index,
                              face);
  };
  if (path.empty() && bytes.empty()) return nullptr;
  FT_Face face = nullptr;
  if (open(0, &face) != 0) return nullptr;
  const FT_Long wanted =
      (spec.bold ? FT_STYLE_FLAG_BOLD : 0) | (spec.italic ? FT_STYLE_FLAG_ITALIC : 0);
  const FT_Long mask = FT_STYLE_FLAG_BOLD | FT_STYLE_FLAG_ITALIC;
  if ((face->style_flags & mask) != wanted) {
    for (FT_Long i = 1; i < face->num_faces; ++i) {
      FT_Face candidate = nullptr;
      if (open(i, &candidate) != 0) continue;
      if ((candidate->style_flags & mask) == wanted) {
        FT_Done_Face(face);
        face = candidate;
        break;
      }
      FT_Done_Face(candidate);
    }
  }
  if (face->size) FT_Done_Size(face->size);
  r.faces.push_front(FaceEntry{spec, face, std::move(bytes)});
  // Faces read from memory read the entry's bytes, which a list node keeps
  // in place.
  face->generic.data = &r.faces.front();
  return face;
}

GlyphFont* FindGlyphFont(const FontSpec& spec) {
  for (GlyphFont* font : Renderer().fonts) {
    if (font->spec().IsSameFont(spec, true)) return font;
  }
  return nullptr;
}

bool IsFailedFamily(const std::string& family) {
  const std::vector<std::string>& failed = Renderer().failed;
  return std::find(failed.begin(), failed.end(), family) != failed.end();
}

}  // namespace

// Exclusive access held. Makes the font and inserts it before the access is
// given up, so two threads cannot both make it.
GlyphFont* CreateGlyphFontLocked(const FontSpec& spec) {
  TextRenderer& r = Renderer();
  FT_Face face = nullptr;
  for (const FaceEntry& entry : r.faces) {
    if (entry.spec.IsSameFont(spec, false)) {
      face = entry.face;
      break;
    }
  }
  if (!face) face = OpenFontFace(spec);
  if (!face) return nullptr;
  FT_Size size = nullptr;
  if (FT_New_Size(face, &size) != 0) return nullptr;
  const FT_F26Dot6 char_size = static_cast<FT_F26Dot6>(166.4f * spec.size);
  if (FT_Activate_Size(size) != 0 || FT_Set_Char_Size(face, char_size, char_size, 96, 96) != 0) {
    FT_Done_Size(size);
    return nullptr;
  }
  GlyphFont* font = new GlyphFont(spec, size, face);
  r.fonts.push_front(font);
  return font;
}

// Shared access held on entry and on return.
GlyphFont* FindOrCreateGlyphFont(const FontSpec& spec) {
  // Sizes come from layout documents. One that cannot be a char size says
  // nothing about the family, so it is not remembered as failed.
  if (!(spec.size >= 0.0f && spec.size <= kMaxFontSize)) return nullptr;
  if (GlyphFont* font = FindGlyphFont(spec)) {
    font->refCount_.fetch_add(1);
    return font;
  }
  ToExclusive();
  GlyphFont* font = FindGlyphFont(spec);
  if (!font && !IsFailedFamily(spec.family)) {
    font = CreateGlyphFontLocked(spec);
    if (!font) Renderer().failed.push_back(spec.family);
  } else if (font) {
    font->refCount_.fetch_add(1);
  }
  ToShared();
  return font;
}

// ------------------------------------------------------------------ GlyphPage

GlyphPage::Layout GlyphPage::ComputeLayout(float max_glyph_width, float max_glyph_height) {
  Layout l;
  const int w = static_cast<int>(std::ceil(max_glyph_width));
  const int h = static_cast<int>(std::ceil(max_glyph_height));
  l.pitchX = 2 * (w + 16 - w % 16);
  l.pitchY = 2 * (h + 16 - h % 16);
  l.cellW = 2 * w;
  l.cellH = 2 * h;
  if (l.pitchX <= 0 || l.pitchY <= 0) return l;
  l.columns = 1024 / l.pitchX;
  if (l.columns == 0) return l;  // no column fits: a page without cells
  l.rows = std::min(1024 / l.pitchY, (400 + l.columns - 1) / l.columns);
  l.cellCount = l.rows * l.columns;
  return l;
}

GlyphPage::GlyphPage(GlyphFont* font)
    : GlyphPage(font, ComputeLayout(font->max_glyph_width(), font->max_glyph_height())) {}

GlyphPage::GlyphPage(GlyphFont* font, const Layout& l) : font_(font), cellCount_(l.cellCount) {
  if (cellCount_ > 0) {
    const TSSize size{static_cast<float>(l.pitchX * l.columns),
                      static_cast<float>(l.pitchY * l.rows)};
    bitmap_ = Bitmap::CreateBlank(size, Bitmap::kBitmapMipmaps | Bitmap::kBitmapKeepPixels);
    if (!bitmap_) cellCount_ = 0;
  }
  cells_.resize(static_cast<size_t>(cellCount_));
  for (int i = 0; i < cellCount_; ++i) {
    GlyphCell& cell = cells_[i];
    cell.page = this;
    cell.x = static_cast<float>((i % l.columns) * l.pitchX);
    cell.y = static_cast<float>((i / l.columns) * l.pitchY);
    cell.w = static_cast<float>(l.cellW);
    cell.h = static_cast<float>(l.cellH);
  }
}

GlyphCell* GlyphPage::FirstFreeCell() {
  for (GlyphCell& cell : cells_) {
    if (!cell.used) return &cell;
  }
  return nullptr;
}

TSRect GlyphPage::dirty() {
  std::lock_guard<std::mutex> hold(dirtyLock_);
  return dirty_;
}

void GlyphPage::AddDirty(const TSRect& rect) {
  std::lock_guard<std::mutex> hold(dirtyLock_);
  dirty_ = UnionRects(dirty_, rect);
}

void GlyphPage::FlushDirty() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  TSRect rect;
  {
    // Another thread may render a glyph meanwhile: its rectangle is either
    // taken here or left for the next flush, never lost.
    std::lock_guard<std::mutex> hold(dirtyLock_);
    rect = dirty_;
    dirty_ = TSRect{};
  }
  if (bitmap_ && rect.size.w >= FLT_EPSILON && rect.size.h >= FLT_EPSILON) {
    bitmap_->MarkRectDirty(rect);
  }
}

// ----------------------------------------------------------------- GlyphFont

GlyphFont* GlyphFont::Acquire(const FontSpec& spec) {
  EnterShared();
  GlyphFont* font = FindOrCreateGlyphFont(spec);
  if (!font) LeaveShared();
  return font;
}

void GlyphFont::Release() {
  refCount_.fetch_sub(1);
  LeaveShared();
}

GlyphFont::GlyphFont(const FontSpec& spec, FT_Size size, FT_Face face)
    : spec_(spec), size_(size), face_(face) {
  const FT_Size_Metrics& m = size->metrics;
  ascender_ = m.ascender / 256.0f;
  descender_ = -(m.descender / 256.0f);
  const float upem = face->units_per_EM ? static_cast<float>(face->units_per_EM) : 1.0f;
  const FT_BBox& bbox = face->bbox;
  maxGlyphWidth_ = m.x_ppem / 4.0f * ((bbox.xMax - bbox.xMin) / upem);
  maxGlyphHeight_ = m.y_ppem / 4.0f * ((bbox.yMax - bbox.yMin) / upem);
  hasKerning_ = FT_HAS_KERNING(face);
  glyphs_.reserve(100);
  // Still under exclusive access: the metric glyphs are made before the font
  // is visible to other threads.
  GlyphCell* x = CreateGlyphLocked('x');
  GlyphCell* y = CreateGlyphLocked('y');
  GlyphCell* cap = CreateGlyphLocked(0x1EAA);
  xHeight_ = x ? x->yMax : 0.0f;
  yTop_ = y ? y->yMax : 0.0f;
  capTop_ = cap ? cap->yMax : 0.0f;
  descent_ = y ? -y->yMin : m.y_ppem / 4.0f * (-bbox.yMin) / upem;
  ascent_ = cap ? cap->yMax : m.y_ppem / 4.0f * bbox.yMax / upem;
  lineHeight_ = ascent_ + descent_;
}

GlyphCell* GlyphFont::FindGlyph(uint32_t code_point) const {
  if (code_point < std::size(asciiGlyphs_)) return asciiGlyphs_[code_point];
  auto it = glyphs_.find(code_point);
  return it == glyphs_.end() ? nullptr : it->second;
}

GlyphCell* GlyphFont::GetGlyph(uint32_t code_point, bool allow_fallback) {
  // Entries are only added under exclusive access, so the shared access the
  // caller holds is enough to look up.
  if (GlyphCell* cell = FindGlyph(code_point)) return cell;
  GlyphCell* cell = CreateGlyph(code_point);
  if (!cell && allow_fallback) cell = GetFallbackGlyph(code_point);
  return cell;
}

GlyphCell* GlyphFont::CreateGlyph(uint32_t code_point) {
  ExclusiveScope exclusive;
  return CreateGlyphLocked(code_point);
}

GlyphCell* GlyphFont::CreateGlyphLocked(uint32_t code_point) {
  if (GlyphCell* cell = FindGlyph(code_point)) return cell;
  GlyphCell* cell = nullptr;
  for (GlyphPage* page : pages_) {
    if ((cell = page->FirstFreeCell())) break;
  }
  if (!cell) {
    if (pagesWithoutCells_) return nullptr;
    GlyphPage* page = new GlyphPage(this);
    pages_.push_back(page);
    if (page->cell_count() == 0) {
      pagesWithoutCells_ = true;
      return nullptr;
    }
    cell = page->FirstFreeCell();
  }
  if (!RenderCell(cell, size_, code_point)) return nullptr;
  AddGlyphLocked(code_point, cell);
  return cell;
}

GlyphCell* GlyphFont::GetFallbackGlyph(uint32_t code_point) {
  // The names are set once at start-up and then only read.
  for (const std::string& family : Renderer().fallbackNames) {
    if (family == spec_.family) continue;
    FontSpec spec = spec_;
    spec.family = family;
    GlyphFont* font = FindOrCreateGlyphFont(spec);
    if (!font) continue;
    GlyphCell* cell = font->GetGlyph(code_point, false);
    if (!cell) continue;
    ExclusiveScope exclusive;
    AddGlyphLocked(code_point, cell);
    return cell;
  }
  return nullptr;
}

void GlyphFont::AddGlyphLocked(uint32_t code_point, GlyphCell* cell) {
  const bool added = glyphs_.emplace(code_point, cell).second;
  if (added && code_point < std::size(asciiGlyphs_)) asciiGlyphs_[code_point] = cell;
}

float GlyphFont::GetKerning(uint32_t left_index, uint32_t right_index) {
  const uint64_t key = static_cast<uint64_t>(left_index) << 32 | right_index;
  auto it = kerning_.find(key);
  if (it != kerning_.end()) return it->second;
  ExclusiveScope exclusive;
  it = kerning_.find(key);
  if (it != kerning_.end()) return it->second;
  // Sizes share the face: kerning is scaled by the active one.
  float value = 0.0f;
  FT_Vector v{};
  if ((face_->size == size_ || FT_Activate_Size(size_) == 0) &&
      FT_Get_Kerning(face_, left_index, right_index, FT_KERNING_DEFAULT, &v) == 0) {
    value = v.x / 256.0f;
  }
  kerning_.emplace(key, value);
  return value;
}

TSSize GlyphFont::LayoutText(const std::string& text, size_t begin, size_t end,
                             const TSPoint& origin, const TSColor& colour, bool underline,
                             bool strikethrough, float* descent_out, GlyphRun* run) {
  end = std::min(end, text.size());
  float pen = origin.x;
  const GlyphCell* previous = nullptr;
  const char* pos = text.data() + std::min(begin, end);
  const char* const stop = text.data() + end;
  while (pos < stop) {
    uint32_t c = 0;
    if (DecodeUtf8(&pos, stop, &c) != kUtf8Ok) break;
    if (c == 160) {
      c = 32;
    } else if (c < 32 || c == 127 || (c >= 128 && c <= 159)) {
      c = 8203;
    }
    const GlyphCell* glyph = GetGlyph(c, true);
    if (!glyph) continue;
    if (hasKerning_ && previous) pen += GetKerning(previous->index, glyph->index);
    if (run) {
      run->AddGlyph(glyph, TSPoint{pen + glyph->xMin, origin.y + ascent_ - glyph->yMax}, colour);
    }
    pen += glyph->advance;
    previous = glyph;
  }
  if (run) {
    if (underline) {
      run->AddDecoration(
          TSRect{{origin.x, origin.y + ascent_ + 0.5f * descent_}, {pen - origin.x, 1.0f}}, colour);
    }
    if (strikethrough) {
      run->AddDecoration(TSRect{{origin.x, origin.y + ascent_ - 0.5f * xHeight_},
                                {pen - origin.x, (ascent_ - descent_) * 0.143f}},
                         colour);
    }
  }
  if (descent_out) *descent_out = descent_;
  return TSSize{pen, lineHeight_};
}

// ------------------------------------------------------------------ GlyphRun

void GlyphRun::AddGlyph(const GlyphCell* glyph, const TSPoint& position, const TSColor& colour) {
  GlyphBatch* batch = nullptr;
  for (GlyphBatch* b : batches_) {
    if (b->page() == glyph->page && std::memcmp(&b->colour(), &colour, sizeof(TSColor)) == 0) {
      batch = b;
      break;
    }
  }
  if (!batch) {
    batch = new GlyphBatch(glyph->page, colour);
    batches_.push_back(batch);
  }
  GlyphQuad quad;
  quad.x = position.x - glyph->pad;
  quad.y = position.y - glyph->pad;
  quad.w = glyph->xMax - glyph->xMin + 2 * glyph->pad;
  quad.h = glyph->yMax - glyph->yMin + 2 * glyph->pad;
  quad.tex = glyph->tex;
  batch->AddQuad(quad);
  placements_.push_back(GlyphPlacement{position.x, position.y, glyph});
}

void GlyphRun::AddDecoration(const TSRect& rect, const TSColor& colour) {
  decorations_.push_back(rect);
  coloured_.push_back(DecorationRect{colour, rect});
}

void GlyphRun::Draw(Window* window) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (GlyphBatch* batch : batches_) batch->Draw(window);
  for (const DecorationRect& d : coloured_) {
    TSColor c = d.colour;
    c.a *= 0.7f;
    window->SetColor(c);
    window->FillQuad(Quad::FromRect(d.rect));
  }
}

bool GlyphRun::Equals(const GlyphRun& other) const {
  if (placements_.size() != other.placements_.size()) return false;
  for (size_t i = 0; i < placements_.size(); ++i) {
    const GlyphPlacement& a = placements_[i];
    const GlyphPlacement& b = other.placements_[i];
    if (a.x != b.x || a.y != b.y || a.glyph != b.glyph) return false;
  }
  return decorations_ == other.decorations_;
}

void GlyphRun::SetColours(const TSColor& glyphs, const TSColor& decorations) {
  for (GlyphBatch* batch : batches_) batch->set_colour(glyphs);
  for (DecorationRect& d : coloured_) d.colour = decorations;
}

void GlyphRun::Clear() {
  placements_.clear();
  decorations_.clear();
  for (GlyphBatch* batch : batches_) delete batch;
  batches_.clear();
  coloured_.clear();
}

void GlyphBatch::Draw(Window* window) {
  window->SetColor(TSColor{colour_.r, colour_.g, colour_.b, 1.0f});
  page_->FlushDirty();
  if (!vertexBuffer_ && !quads_.empty()) {
    const VertexAttributeArray rects{1, sizeof(GlyphQuad), &quads_[0].x};
    const VertexAttributeArray tex{2, sizeof(GlyphQuad), &quads_[0].tex};
    vertexBuffer_ = std::make_unique<VertexBuffer>(rects, tex, static_cast<uint32_t>(quads_.size()),
                                                   page_->bitmap()->textures()->GetSize());
    vertexBuffer_->EnsureId();
  }
  if (vertexBuffer_) window->DrawResource(vertexBuffer_.get(), page_->bitmap());
}

// ---------------------------------------------------------------- free ones

void InitTextRenderer() {
  static std::once_flag once;
  std::call_once(once, [] {
    TextRenderer& r = Renderer();
    std::unique_lock<std::shared_mutex> hold(r.lock);
    if (FT_Init_FreeType(&r.library) != 0) r.library = nullptr;
    FontFiles::Get()->GetFallbackFontNames(&r.fallbackNames);
  });
}

int DecodeUtf8(const char** pos, const char* end, uint32_t* code_point) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(*pos);
  const unsigned char lead = p[0];
  int length;
  uint32_t value;
  if (lead < 0x80) {
    length = 1;
    value = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return kUtf8BadLead;
  }
  if (end - *pos < length) return kUtf8Truncated;
  for (int i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return kUtf8BadContinuation;
    value = value << 6 | (p[i] & 0x3F);
  }
  if ((length == 2 && value < 0x80) || (length == 3 && value < 0x800) ||
      (length == 4 && value < 0x10000)) {
    return kUtf8Overlong;
  }
  if ((value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF ||
      value > 0x10FFFF) {
    return kUtf8BadValue;
  }
  *code_point = value;
  *pos += length;
  return kUtf8Ok;
}

}  // namespace tesselo
