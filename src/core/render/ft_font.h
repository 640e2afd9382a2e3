// The widget toolkit's fonts: one FreeType face at one pixel size and style,
// with a Unicode character map, loaded glyph outlines, advances with kerning
// and a rasteriser that draws one character into the pixels of a bitmap.
//
// Coordinates: pixels of the target, origin top-left, y downwards; a pen sits
// on the baseline.
#ifndef VISTRAMA_CORE_RENDER_FT_FONT_H_
#define VISTRAMA_CORE_RENDER_FT_FONT_H_

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/foundation/string16.h"
#include "core/render/geometry.h"
#include "core/render/text_drawing.h"

namespace tesselo {

class Bitmap;
class FtFont;

// Style bits, FreeType's face style flags.
enum FtStyle : int {
  kFtStyleItalic = 1,
  kFtStyleBold = 2,
};

// FreeType's tag of the Unicode character map ("unic").
constexpr uint32_t kFtEncodingUnicode = FT_ENCODING_UNICODE;

// Error kept by a font for a character it found no glyph for.
constexpr int32_t kFtErrorNoGlyph = 19;

// The widget fonts' FreeType library and their cache. Made on first use and
// destroyed at process exit, deleting every cached font first.
class FtLibrary {
 public:
  static FtLibrary& Instance();
  virtual ~FtLibrary();

  FT_Library library() const { return library_; }
  int32_t error() const { return error_; }

 private:
  friend class FtFont;
  friend class FtFace;
  FtLibrary();
  void DeleteFonts();

  FT_Library library_ = nullptr;
  int32_t error_ = 0;
  // Opening and closing faces changes the library's face list.
  std::mutex faceLock_;
  // The font cache in creation order; fonts are never removed before exit.
  std::mutex cacheLock_;
  std::vector<FtFont*> cache_;
};

class FtFace;

// One size object of a face; the values are those last set successfully.
class FtSize {
 public:
  virtual ~FtSize() = default;

  // Char size in points (26.6 is applied here) at the given dpi. Setting the
  // current values again returns at once.
  bool Set(FtFace* face, int char_size, int x_resolution, int y_resolution);
  // Size metrics in pixels; 0 without a size.
  float GetAscender() const;
  float GetDescender() const;

  FtFace* face() const { return face_; }
  FT_Size size() const { return size_; }
  int32_t error() const { return error_; }

 private:
  FtFace* face_ = nullptr;
  FT_Size size_ = nullptr;
  int32_t charSize_ = 0;
  int32_t xResolution_ = 0;
  int32_t yResolution_ = 0;
  int32_t error_ = 0;
};

// One face of a font file. With a style, the file's faces are searched for
// one whose style flags match; face 0 stays when none does.
class FtFace {
 public:
  FtFace(const std::string& utf8_path, int style);
  virtual ~FtFace();
  FtFace(const FtFace&) = delete;
  FtFace& operator=(const FtFace&) = delete;

  // The face's glyph slot, or null on error. Caller holds the font's lock.
  FT_GlyphSlot LoadGlyph(uint32_t glyph_index, int32_t load_flags);
  // Kerning in pixels (unfitted); (0, 0) without kerning, for index 0, or on
  // error.
  TSPoint GetKerning(uint32_t left_index, uint32_t right_index);
  FtSize& SetSize(int size, int resolution);

  FT_Face face() const { return face_; }
  const FtSize& size() const { return size_; }
  // The style bits (italic, bold) of the opened face; 0 without a face.
  int style() const;
  long glyph_count() const { return glyphCount_; }
  bool has_kerning() const { return hasKerning_; }
  int32_t error() const { return error_; }

 private:
  FtLibrary* owner_;
  FT_Face face_ = nullptr;
  FtSize size_;
  long glyphCount_ = 0;
  bool hasKerning_ = false;
  int32_t error_ = 0;
};

// The face's character map and the owning font's slot of each character.
class FtCharMap {
 public:
  explicit FtCharMap(FtFace* face);
  virtual ~FtCharMap() = default;

  bool SelectEncoding(uint32_t encoding);
  uint32_t encoding() const { return encoding_; }
  int GetSlot(uint32_t character) const;
  void SetSlot(uint32_t character, int slot);
  uint32_t GetGlyphIndex(uint32_t character) const;
  int32_t error() const { return error_; }

 private:
  uint32_t encoding_ = 0;
  FtFace* face_;
  std::map<uint32_t, int> slots_;
  int32_t error_ = 0;
};

// A loaded glyph: its advance and a copy of its outline, moved so that it
// never reaches left of the pen. A glyph that failed to load is empty.
class FtGlyph {
 public:
  // slot may be null (failed load).
  explicit FtGlyph(FT_GlyphSlot slot);
  virtual ~FtGlyph();
  FtGlyph(const FtGlyph&) = delete;
  FtGlyph& operator=(const FtGlyph&) = delete;

  // Draws the outline into level 0 of target at the pen (baseline_offset:
  // pixels from the baseline to the line's bottom) unless the advance lies
  // wholly outside the clip's columns. Returns the advance.
  TSPoint Render(Bitmap* target, const TSRect& clip, const TSPoint& pen, const float colour[4],
                 float baseline_offset);

  float advance_x() const { return advanceX_; }
  float advance_y() const { return advanceY_; }
  const FT_Outline* outline() const { return hasOutline_ ? &outline_ : nullptr; }
  int32_t error() const { return error_; }

 private:
  FT_Library library_ = nullptr;
  float advanceX_ = 0.0f;
  float advanceY_ = 0.0f;
  int32_t error_ = 0;
  bool hasOutline_ = false;
  FT_Outline outline_{};
};

// One cached font. Every operation may be called from any thread: the cache
// and each font's glyph table are guarded.
class FtFont {
 public:
  // Runs of text set one after another on one line, each in its own colour
  // and style bits (the font id and size stay the list's font's).
  struct TextList {
    struct Run {
      string16 text;
      TSColor colour;
      int style = 0;
    };
    void Add(const string16& text, const TSColor& colour, int style) {
      runs.push_back(Run{text, colour, style});
    }
    std::vector<Run> runs;
  };

  // The cached font with these values, made and cached on first request.
  // Never null; a font whose file did not open draws and measures nothing.
  static FtFont* Get(int font_id, int pixel_size, int style, uint32_t encoding);
  // Deletes every cached font (the library does it at exit).
  static void DeleteAll();

  virtual ~FtFont();
  FtFont(const FtFont&) = delete;
  FtFont& operator=(const FtFont&) = delete;

  uint32_t GetEncoding() const;
  float GetAscender() const { return size_.GetAscender(); }
  // Ascender minus descender (the descender is negative).
  float GetLineHeight() const { return size_.GetAscender() - size_.GetDescender(); }
  float GetLineSpacing() const { return GetLineHeight(); }

  // Makes sure the UTF-16 unit has a glyph (this font's, or the fallback
  // font's for a character this face lacks); false when neither face has it.
  bool LoadGlyph(uint32_t character);
  // Advance plus kerning towards next, rounded to whole pixels; 0 when the
  // character has no glyph.
  float GetAdvance(uint32_t character, uint32_t next);
  // Draws the character into target at *pen (on the baseline) within clip and
  // moves the pen. Only the low 16 bits of the characters count.
  void RenderChar(uint32_t character, uint32_t next, Bitmap* target, const TSRect& clip,
                  TSPoint* pen, const float colour[4]);

  // The pen advance of [begin, end): each character's GetAdvance towards the
  // next (the last towards none); characters without a glyph add nothing.
  float GetTextAdvance(const char16* begin, const char16* end);

  // DrawTextInRect over the whole text (text_drawing.h). Returns the laid-out
  // size.
  static TSSize DrawString(FtFont* font, const string16& text, Bitmap* target, const TSRect& rect,
                           const TSColor* colour, int flags);
  // DrawString with the request's values (no colour when its vector is empty).
  static TSSize DrawRequest(const TextDrawRequest& request);
  // DrawRequest under the process-wide font lock, the one path that
  // serialises drawing. Any thread.
  static void DrawTextLocked(const TextDrawRequest& request);

  int font_id() const { return fontId_; }
  int pixel_size() const { return pixelSize_; }
  // Face style or-ed with the synthetic bits.
  int GetEffectiveStyle() const { return face_.style() | syntheticStyle_; }
  // kFtStyleItalic (oblique) and kFtStyleBold that are made by transforming
  // outlines because the face lacks them.
  int synthetic_style() const { return syntheticStyle_; }
  const FtFace& face() const { return face_; }
  int32_t error() const;

 private:
  FtFont(int font_id, int pixel_size, int style, uint32_t encoding);
  FtGlyph* MakeGlyph(uint32_t glyph_index);
  bool LoadGlyphLocked(uint32_t character);
  FtGlyph* GlyphOf(uint32_t character) const;
  void ClearGlyphs();

  int fontId_;
  int pixelSize_;
  int requestedStyle_;
  uint32_t requestedEncoding_;
  FtFace face_;
  FtSize size_;
  FtCharMap* charMap_ = nullptr;
  std::vector<FtGlyph*> glyphs_;
  int32_t error_ = 0;
  int syntheticStyle_ = 0;
  bool hasGlyphTable_ = false;
  // Guards the glyph table, the character map's slots and the face (FreeType
  // faces are single-threaded).
  mutable std::recursive_mutex lock_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_FT_FONT_H_
