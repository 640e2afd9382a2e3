// Draws the interface art of the engine, reproducibly: every part of the
// interface-parts atlas (flat shapes in a dark theme, drawn with 4x4
// supersampling), packed into "uiparts.png" with its list "uiparts.tpb" in
// the text format of UIParts.proto, plus "adpanel.logo.png" and
// "images/transparent-pixel.png", the launch button's "launch.png" and
// "launch.down.png", and the photo library's navigation-bar icon
// "images/site.iphoto.png".
//
//   make_ui_art <output folder>
//
// Texture corners are texels from the image's top-left, y down. A part marked
// transposed is stored mirrored about its diagonal: on-screen (x, y) lies at
// atlas (left + y, top + x).
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/write_png.h"

namespace {

struct Color {
  float r, g, b, a;
};

constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kInk{0.92f, 0.93f, 0.95f, 1};     // icons on dark ground
constexpr Color kInkDown{0.55f, 0.78f, 1.0f, 1};  // icons of pressed states
constexpr Color kAccent{0.25f, 0.55f, 0.95f, 1};  // selection, lit states
constexpr Color kDark{0.16f, 0.17f, 0.19f, 1};
constexpr Color kMid{0.30f, 0.32f, 0.35f, 1};
constexpr Color kLight{0.45f, 0.47f, 0.50f, 1};
constexpr Color kGreen{0.30f, 0.70f, 0.35f, 1};
constexpr Color kYellow{0.95f, 0.78f, 0.20f, 1};

Color WithAlpha(Color c, float a) { return Color{c.r, c.g, c.b, c.a * a}; }
Color Mix(Color a, Color b, float t) {
  return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
               a.a + (b.a - a.a) * t};
}

using Shape = std::function<bool(float x, float y)>;

// Premultiplied RGBA floats, rows top first.
class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h * 4, 0.0f) {}
  int w() const { return w_; }
  int h() const { return h_; }

  // Paints `color(x, y)` over every pixel in proportion to the share of its
  // 16 sample points inside `shape`.
  void Paint(const Shape& shape, const std::function<Color(float, float)>& color) {
    for (int y = 0; y < h_; ++y) {
      for (int x = 0; x < w_; ++x) {
        int inside = 0;
        for (int sy = 0; sy < 4; ++sy) {
          for (int sx = 0; sx < 4; ++sx) {
            inside += shape(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4);
          }
        }
        if (inside == 0) continue;
        Color c = color(x + 0.5f, y + 0.5f);
        Over(x, y, c, inside / 16.0f);
      }
    }
  }
  void Fill(const Shape& shape, Color c) {
    Paint(shape, [c](float, float) { return c; });
  }
  // Top colour at y0, bottom colour at y1.
  void Gradient(const Shape& shape, Color top, Color bottom, float y0, float y1) {
    Paint(shape, [=](float, float y) {
      return Mix(top, bottom, std::clamp((y - y0) / (y1 - y0), 0.0f, 1.0f));
    });
  }
  void Over(int x, int y, Color c, float coverage) {
    float* p = &px_[(static_cast<size_t>(y) * w_ + x) * 4];
    const float a = c.a * coverage;
    p[0] = c.r * a + p[0] * (1 - a);
    p[1] = c.g * a + p[1] * (1 - a);
    p[2] = c.b * a + p[2] * (1 - a);
    p[3] = a + p[3] * (1 - a);
  }
  const float* At(int x, int y) const { return &px_[(static_cast<size_t>(y) * w_ + x) * 4]; }
  float* At(int x, int y) { return &px_[(static_cast<size_t>(y) * w_ + x) * 4]; }

  // 8-bit straight-alpha RGBA, as PNG wants it.
  std::vector<unsigned char> Rgba() const {
    std::vector<unsigned char> out(px_.size());
    for (size_t i = 0; i < px_.size(); i += 4) {
      const float a = px_[i + 3];
      for (int k = 0; k < 3; ++k) {
        const float straight = a > 0 ? px_[i + k] / a : 0.0f;
        out[i + k] =
            static_cast<unsigned char>(std::lround(std::clamp(straight, 0.0f, 1.0f) * 255));
      }
      out[i + 3] = static_cast<unsigned char>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255));
    }
    return out;
  }

 private:
  int w_, h_;
  std::vector<float> px_;
};

// ---- Shapes, in part pixels (x right, y down) ----

Shape Rect(float x0, float y0, float x1, float y1) {
  return [=](float x, float y) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
}
Shape RRect(float x0, float y0, float x1, float y1, float r) {
  return [=](float x, float y) {
    if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
    const float cx = std::clamp(x, x0 + r, x1 - r);
    const float cy = std::clamp(y, y0 + r, y1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
  };
}
Shape Circle(float cx, float cy, float r) {
  return [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}
Shape Ring(float cx, float cy, float r_out, float r_in) {
  return [=](float x, float y) {
    const float d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return d <= r_out * r_out && d >= r_in * r_in;
  };
}
Shape Polygon(std::vector<std::pair<float, float>> points) {
  return [points](float x, float y) {
    bool inside = false;
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
      const auto [xi, yi] = points[i];
      const auto [xj, yj] = points[j];
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
  };
}
// A stroke of width `w` with round ends.
Shape Line(float x0, float y0, float x1, float y1, float w) {
  return [=](float x, float y) {
    const float dx = x1 - x0, dy = y1 - y0;
    const float len2 = dx * dx + dy * dy;
    float t = len2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    const float px = x0 + t * dx - x, py = y0 + t * dy - y;
    return px * px + py * py <= w * w / 4;
  };
}
Shape Union(std::vector<Shape> shapes) {
  return [shapes](float x, float y) {
    for (const Shape& s : shapes)
      if (s(x, y)) return true;
    return false;
  };
}
Shape Minus(Shape a, Shape b) {
  return [a, b](float x, float y) { return a(x, y) && !b(x, y); };
}

// ---- A 5x7 pixel font for the few words the art spells ----

struct Glyph {
  char c;
  const char* rows[7];
};
const Glyph kGlyphs[] = {
    {'A', {"01110", "10001", "10001", "11111", "10001", "10001", "10001"}},
    {'B', {"11110", "10001", "10001", "11110", "10001", "10001", "11110"}},
    {'C', {"01110", "10001", "10000", "10000", "10000", "10001", "01110"}},
    {'D', {"11110", "10001", "10001", "10001", "10001", "10001", "11110"}},
    {'E', {"11111", "10000", "10000", "11110", "10000", "10000", "11111"}},
    {'F', {"11111", "10000", "10000", "11110", "10000", "10000", "10000"}},
    {'H', {"10001", "10001", "10001", "11111", "10001", "10001", "10001"}},
    {'I', {"01110", "00100", "00100", "00100", "00100", "00100", "01110"}},
    {'K', {"10001", "10010", "10100", "11000", "10100", "10010", "10001"}},
    {'L', {"10000", "10000", "10000", "10000", "10000", "10000", "11111"}},
    {'M', {"10001", "11011", "10101", "10101", "10001", "10001", "10001"}},
    {'N', {"10001", "11001", "10101", "10011", "10001", "10001", "10001"}},
    {'R', {"11110", "10001", "10001", "11110", "10100", "10010", "10001"}},
    {'S', {"01111", "10000", "10000", "01110", "00001", "00001", "11110"}},
    {'T', {"11111", "00100", "00100", "00100", "00100", "00100", "00100"}},
    {'V', {"10001", "10001", "10001", "10001", "10001", "01010", "00100"}},
    {'W', {"10001", "10001", "10001", "10101", "10101", "10101", "01010"}},
    {'?', {"01110", "10001", "00001", "00010", "00100", "00000", "00100"}},
    {'!', {"00100", "00100", "00100", "00100", "00100", "00000", "00100"}},
    {'1', {"00100", "01100", "00100", "00100", "00100", "00100", "01110"}},
    {'2', {"01110", "10001", "00001", "00010", "00100", "01000", "11111"}},
};

const Glyph* FindGlyph(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return &g;
  return nullptr;
}

float TextWidth(const std::string& text, float scale) {
  return text.empty() ? 0 : (text.size() * 6 - 1) * scale;
}

// The text's pixels, `scale` part pixels per font pixel, top-left at (x, y).
Shape Text(const std::string& text, float x, float y, float scale) {
  return [=](float px, float py) {
    const int col = static_cast<int>(std::floor((px - x) / scale));
    const int row = static_cast<int>(std::floor((py - y) / scale));
    if (col < 0 || row < 0 || row >= 7) return false;
    const size_t index = col / 6;
    if (index >= text.size() || col % 6 == 5) return false;
    const Glyph* g = FindGlyph(text[index]);
    return g && g->rows[row][col % 6] == '1';
  };
}
Shape CenteredText(const Canvas& c, const std::string& text, float scale) {
  return Text(text, std::round((c.w() - TextWidth(text, scale)) / 2),
              std::round((c.h() - 7 * scale) / 2), scale);
}

// ---- Icons: drawn into the box (x, y, s, s) ----

using Icon = std::function<Shape(float x, float y, float s)>;

Shape PlayIcon(float x, float y, float s) {
  return Polygon({{x + s * 0.25f, y + s * 0.15f},
                  {x + s * 0.85f, y + s * 0.5f},
                  {x + s * 0.25f, y + s * 0.85f}});
}
Shape PauseIcon(float x, float y, float s) {
  return Union({Rect(x + s * 0.22f, y + s * 0.18f, x + s * 0.42f, y + s * 0.82f),
                Rect(x + s * 0.58f, y + s * 0.18f, x + s * 0.78f, y + s * 0.82f)});
}
Shape NextIcon(float x, float y, float s) {
  return Union({Polygon({{x + s * 0.2f, y + s * 0.2f},
                         {x + s * 0.68f, y + s * 0.5f},
                         {x + s * 0.2f, y + s * 0.8f}}),
                Rect(x + s * 0.68f, y + s * 0.2f, x + s * 0.8f, y + s * 0.8f)});
}
Shape PrevIcon(float x, float y, float s) {
  return Union({Polygon({{x + s * 0.8f, y + s * 0.2f},
                         {x + s * 0.32f, y + s * 0.5f},
                         {x + s * 0.8f, y + s * 0.8f}}),
                Rect(x + s * 0.2f, y + s * 0.2f, x + s * 0.32f, y + s * 0.8f)});
}
Shape SkipIcon(float x, float y, float s) {
  return Union({Polygon({{x + s * 0.12f, y + s * 0.22f},
                         {x + s * 0.5f, y + s * 0.5f},
                         {x + s * 0.12f, y + s * 0.78f}}),
                Polygon({{x + s * 0.5f, y + s * 0.22f},
                         {x + s * 0.88f, y + s * 0.5f},
                         {x + s * 0.5f, y + s * 0.78f}})});
}
Shape ArrowLeftIcon(float x, float y, float s) {
  return Union({Line(x + s * 0.25f, y + s * 0.5f, x + s * 0.8f, y + s * 0.5f, s * 0.14f),
                Line(x + s * 0.25f, y + s * 0.5f, x + s * 0.48f, y + s * 0.27f, s * 0.14f),
                Line(x + s * 0.25f, y + s * 0.5f, x + s * 0.48f, y + s * 0.73f, s * 0.14f)});
}
Shape ChevronIcon(float x, float y, float s, bool down) {
  if (down) {
    return Polygon({{x + s * 0.2f, y + s * 0.35f},
                    {x + s * 0.8f, y + s * 0.35f},
                    {x + s * 0.5f, y + s * 0.7f}});
  }
  return Polygon(
      {{x + s * 0.35f, y + s * 0.2f}, {x + s * 0.7f, y + s * 0.5f}, {x + s * 0.35f, y + s * 0.8f}});
}
Shape UpIcon(float x, float y, float s) {
  return Polygon(
      {{x + s * 0.2f, y + s * 0.68f}, {x + s * 0.8f, y + s * 0.68f}, {x + s * 0.5f, y + s * 0.3f}});
}
Shape CrossIcon(float x, float y, float s) {
  return Union({Line(x + s * 0.28f, y + s * 0.28f, x + s * 0.72f, y + s * 0.72f, s * 0.14f),
                Line(x + s * 0.72f, y + s * 0.28f, x + s * 0.28f, y + s * 0.72f, s * 0.14f)});
}
Shape GridIcon(float x, float y, float s) {
  std::vector<Shape> cells;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      cells.push_back(Rect(x + s * (0.18f + 0.23f * i), y + s * (0.18f + 0.23f * j),
                           x + s * (0.36f + 0.23f * i), y + s * (0.36f + 0.23f * j)));
  return Union(cells);
}
Shape FullScreenIcon(float x, float y, float s) {
  const float a = 0.2f, b = 0.42f, w = s * 0.11f;
  std::vector<Shape> strokes;
  for (int cx = 0; cx < 2; ++cx) {
    for (int cy = 0; cy < 2; ++cy) {
      const float px = x + s * (cx ? 1 - a : a), py = y + s * (cy ? 1 - a : a);
      const float dx = (cx ? -1 : 1) * s * (b - a), dy = (cy ? -1 : 1) * s * (b - a);
      strokes.push_back(Line(px, py, px + dx, py, w));
      strokes.push_back(Line(px, py, px, py + dy, w));
    }
  }
  return Union(strokes);
}
// Four corners pointing inwards: leave full screen.
Shape LeaveFullScreenIcon(float x, float y, float s) {
  const float a = 0.16f, b = 0.38f, w = s * 0.11f;
  std::vector<Shape> strokes;
  for (int cx = 0; cx < 2; ++cx) {
    for (int cy = 0; cy < 2; ++cy) {
      const float px = x + s * (cx ? 1 - b : b), py = y + s * (cy ? 1 - b : b);
      const float dx = (cx ? 1 : -1) * s * (b - a), dy = (cy ? 1 : -1) * s * (b - a);
      strokes.push_back(Line(px, py, px + dx, py, w));
      strokes.push_back(Line(px, py, px, py + dy, w));
    }
  }
  return Union(strokes);
}
Shape SlideshowIcon(float x, float y, float s) {
  return Union({Minus(RRect(x + s * 0.12f, y + s * 0.22f, x + s * 0.88f, y + s * 0.78f, s * 0.06f),
                      Rect(x + s * 0.2f, y + s * 0.3f, x + s * 0.8f, y + s * 0.7f)),
                PlayIcon(x + s * 0.3f, y + s * 0.3f, s * 0.4f)});
}
Shape GearIcon(float x, float y, float s) {
  std::vector<Shape> teeth{Ring(x + s * 0.5f, y + s * 0.5f, s * 0.3f, s * 0.14f)};
  for (int i = 0; i < 8; ++i) {
    const float t = i * 3.14159265f / 4;
    teeth.push_back(Line(x + s * (0.5f + 0.25f * std::cos(t)), y + s * (0.5f + 0.25f * std::sin(t)),
                         x + s * (0.5f + 0.4f * std::cos(t)), y + s * (0.5f + 0.4f * std::sin(t)),
                         s * 0.13f));
  }
  return Union(teeth);
}
Shape PersonIcon(float x, float y, float s) {
  return Union({Circle(x + s * 0.5f, y + s * 0.33f, s * 0.16f),
                Minus(Circle(x + s * 0.5f, y + s * 0.88f, s * 0.32f),
                      Rect(x, y + s * 0.84f, x + s, y + s))});
}
Shape LogoutIcon(float x, float y, float s) {
  return Union({Minus(Rect(x + s * 0.15f, y + s * 0.18f, x + s * 0.5f, y + s * 0.82f),
                      Rect(x + s * 0.24f, y + s * 0.27f, x + s * 0.5f, y + s * 0.73f)),
                Line(x + s * 0.4f, y + s * 0.5f, x + s * 0.82f, y + s * 0.5f, s * 0.12f),
                Polygon({{x + s * 0.66f, y + s * 0.32f},
                         {x + s * 0.9f, y + s * 0.5f},
                         {x + s * 0.66f, y + s * 0.68f}})});
}
Shape LogoMark(float x, float y, float s) {
  return Union({Line(x + s * 0.2f, y + s * 0.2f, x + s * 0.5f, y + s * 0.8f, s * 0.16f),
                Line(x + s * 0.8f, y + s * 0.2f, x + s * 0.5f, y + s * 0.8f, s * 0.16f)});
}
Shape MagnifierIcon(float x, float y, float s) {
  return Union({Ring(x + s * 0.42f, y + s * 0.42f, s * 0.26f, s * 0.15f),
                Line(x + s * 0.6f, y + s * 0.6f, x + s * 0.82f, y + s * 0.82f, s * 0.13f)});
}
Shape FolderIcon(float x, float y, float s) {
  return Union({RRect(x + s * 0.1f, y + s * 0.22f, x + s * 0.45f, y + s * 0.4f, s * 0.05f),
                RRect(x + s * 0.1f, y + s * 0.32f, x + s * 0.9f, y + s * 0.8f, s * 0.06f)});
}
Shape DriveIcon(float x, float y, float s) {
  return Minus(RRect(x + s * 0.1f, y + s * 0.35f, x + s * 0.9f, y + s * 0.7f, s * 0.08f),
               Circle(x + s * 0.75f, y + s * 0.525f, s * 0.05f));
}
Shape PhotoIcon(float x, float y, float s) {
  return Minus(RRect(x + s * 0.1f, y + s * 0.2f, x + s * 0.9f, y + s * 0.8f, s * 0.06f),
               Union({Polygon({{x + s * 0.18f, y + s * 0.72f},
                               {x + s * 0.42f, y + s * 0.42f},
                               {x + s * 0.6f, y + s * 0.72f}}),
                      Circle(x + s * 0.68f, y + s * 0.38f, s * 0.08f)}));
}
Shape StackIcon(float x, float y, float s, Icon front) {
  return Union({Minus(RRect(x + s * 0.22f, y + s * 0.08f, x + s * 0.96f, y + s * 0.62f, s * 0.06f),
                      Rect(x + s * 0.08f, y + s * 0.16f, x + s * 0.84f, y + s * 0.9f)),
                front(x - s * 0.04f, y + s * 0.12f, s * 0.9f)});
}
Shape CalendarIcon(float x, float y, float s) {
  return Union({Minus(RRect(x + s * 0.15f, y + s * 0.2f, x + s * 0.85f, y + s * 0.85f, s * 0.06f),
                      Rect(x + s * 0.22f, y + s * 0.38f, x + s * 0.78f, y + s * 0.78f)),
                Text("12", x + s * 0.5f - 5.5f * s / 16, y + s * 0.43f, s / 16)});
}
Shape FlagIcon(float x, float y, float s) {
  return Union({Line(x + s * 0.25f, y + s * 0.15f, x + s * 0.25f, y + s * 0.88f, s * 0.1f),
                Polygon({{x + s * 0.28f, y + s * 0.15f},
                         {x + s * 0.85f, y + s * 0.3f},
                         {x + s * 0.28f, y + s * 0.5f}})});
}
Shape ImportIcon(float x, float y, float s) {
  return Union({Line(x + s * 0.5f, y + s * 0.12f, x + s * 0.5f, y + s * 0.58f, s * 0.13f),
                Polygon({{x + s * 0.28f, y + s * 0.46f},
                         {x + s * 0.72f, y + s * 0.46f},
                         {x + s * 0.5f, y + s * 0.72f}}),
                Rect(x + s * 0.15f, y + s * 0.78f, x + s * 0.85f, y + s * 0.88f)});
}
Shape HomeIcon(float x, float y, float s) {
  return Union({Polygon({{x + s * 0.1f, y + s * 0.5f},
                         {x + s * 0.5f, y + s * 0.15f},
                         {x + s * 0.9f, y + s * 0.5f}}),
                Minus(Rect(x + s * 0.22f, y + s * 0.48f, x + s * 0.78f, y + s * 0.88f),
                      Rect(x + s * 0.42f, y + s * 0.62f, x + s * 0.58f, y + s * 0.88f))});
}
Shape DesktopIcon(float x, float y, float s) {
  return Union({Minus(RRect(x + s * 0.1f, y + s * 0.18f, x + s * 0.9f, y + s * 0.68f, s * 0.05f),
                      Rect(x + s * 0.18f, y + s * 0.26f, x + s * 0.82f, y + s * 0.6f)),
                Rect(x + s * 0.44f, y + s * 0.68f, x + s * 0.56f, y + s * 0.8f),
                Rect(x + s * 0.3f, y + s * 0.8f, x + s * 0.7f, y + s * 0.86f)});
}
Shape ComputerIcon(float x, float y, float s) {
  return Union({DriveIcon(x, y - s * 0.12f, s), DriveIcon(x, y + s * 0.2f, s)});
}
Shape PinIcon(float x, float y, float s) {
  return Union({Circle(x + s * 0.5f, y + s * 0.32f, s * 0.2f),
                Line(x + s * 0.5f, y + s * 0.45f, x + s * 0.5f, y + s * 0.9f, s * 0.1f)});
}
Shape UnpinIcon(float x, float y, float s) {
  return Union({Circle(x + s * 0.32f, y + s * 0.5f, s * 0.2f),
                Line(x + s * 0.45f, y + s * 0.5f, x + s * 0.9f, y + s * 0.5f, s * 0.1f)});
}
Shape EnvelopeIcon(float x, float y, float s) {
  return Union({Minus(Rect(x + s * 0.12f, y + s * 0.25f, x + s * 0.88f, y + s * 0.75f),
                      Rect(x + s * 0.18f, y + s * 0.31f, x + s * 0.82f, y + s * 0.69f)),
                Line(x + s * 0.15f, y + s * 0.28f, x + s * 0.5f, y + s * 0.55f, s * 0.07f),
                Line(x + s * 0.85f, y + s * 0.28f, x + s * 0.5f, y + s * 0.55f, s * 0.07f)});
}
Shape CheckIcon(float x, float y, float s) {
  return Union({Line(x + s * 0.22f, y + s * 0.52f, x + s * 0.42f, y + s * 0.72f, s * 0.15f),
                Line(x + s * 0.42f, y + s * 0.72f, x + s * 0.8f, y + s * 0.28f, s * 0.15f)});
}
Shape PlusIcon(float x, float y, float s) {
  return Union({Line(x + s * 0.5f, y + s * 0.22f, x + s * 0.5f, y + s * 0.78f, s * 0.14f),
                Line(x + s * 0.22f, y + s * 0.5f, x + s * 0.78f, y + s * 0.5f, s * 0.14f)});
}

// ---- Part drawers ----

// A lower- or upper-toolbar button: a dark capsule with the icon; the pressed
// state is darker with a blue icon.
void ToolButton(Canvas& c, bool down, const Icon& icon) {
  const float w = c.w(), h = c.h();
  c.Gradient(RRect(1, 1, w - 1, h - 1, 5), down ? kDark : kLight,
             down ? Mix(kDark, kMid, 0.3f) : kMid, 1, h - 1);
  const float s = std::min(w, h) - 8;
  c.Fill(icon((w - s) / 2, (h - s) / 2, s), down ? kInkDown : kInk);
}
// A 16 by 16 sidebar or panel icon on a clear ground.
void PlainIcon(Canvas& c, Color color, const Icon& icon) {
  c.Fill(icon(0, 0, static_cast<float>(std::min(c.w(), c.h()))), color);
}
// A horizontal bar: lit top line, gradient, dark bottom line.
void Bar(Canvas& c, Color top, Color bottom) {
  const float w = c.w(), h = c.h();
  c.Gradient(Rect(0, 0, w, h), top, bottom, 0, h);
  c.Fill(Rect(0, 0, w, 1), WithAlpha(kWhite, 0.55f));
  c.Fill(Rect(0, h - 1, w, h), Color{0, 0, 0, 0.8f});
}
// A rounded panel ground with a one-pixel border (for nine-part use).
void PanelGround(Canvas& c, Color fill, Color border, float radius) {
  const float w = c.w(), h = c.h();
  c.Fill(RRect(0, 0, w, h, radius), border);
  c.Fill(RRect(1, 1, w - 1, h - 1, radius - 1), fill);
}
// A soft halo around the rectangle inset by the margins, fading outwards
// over `reach`; nothing inside the rectangle.
void Halo(Canvas& c, float left, float top, float right, float bottom, float reach, Color color) {
  const float w = c.w(), h = c.h();
  for (int y = 0; y < c.h(); ++y) {
    for (int x = 0; x < c.w(); ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      const float dx = std::max({left - px, px - (w - right), 0.0f});
      const float dy = std::max({top - py, py - (h - bottom), 0.0f});
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d <= 0 || d >= reach) continue;
      const float t = 1 - d / reach;
      c.Over(x, y, color, t * t);
    }
  }
}
// A panel body inset by the margins, on a soft shadow that fills them.
void PanelFrame(Canvas& c, float left, float top, float right, float bottom, Color fill,
                Color border, float radius) {
  const float w = c.w(), h = c.h();
  const Color shadow{0, 0, 0, 0.5f};
  Halo(c, left, top, right, bottom, std::min({left, top, right, bottom}), shadow);
  // Under the body too, for its rounded corners.
  c.Fill(Rect(left, top, w - right, h - bottom), shadow);
  c.Fill(RRect(left, top, w - right, h - bottom, radius), border);
  c.Fill(RRect(left + 1, top + 1, w - right - 1, h - bottom - 1, radius - 1), fill);
}
// A soft glow `width` wide around the inner rectangle, fading outwards.
void Glow(Canvas& c, float width, Color color) {
  Halo(c, width, width, width, width, width, color);
}
void LabelButton(Canvas& c, const std::string& label, bool down) {
  const float w = c.w(), h = c.h();
  c.Gradient(RRect(0, 0, w, h, h / 2), down ? kDark : kLight, down ? kDark : kMid, 0, h);
  c.Fill(CenteredText(c, label, 1), down ? kInkDown : kInk);
}
void Spinner(Canvas& c, int frame) {
  const float s = c.w(), mid = s / 2;
  for (int spoke = 0; spoke < 12; ++spoke) {
    const float t = spoke * 3.14159265f / 6 - 3.14159265f / 2;
    const int age = (frame - spoke + 12) % 12;  // 0: the leading spoke
    const float alpha = 1.0f - age / 13.0f;
    c.Fill(Line(mid + std::cos(t) * s * 0.22f, mid + std::sin(t) * s * 0.22f,
                mid + std::cos(t) * s * 0.42f, mid + std::sin(t) * s * 0.42f, s * 0.1f),
           WithAlpha(kInk, alpha * alpha));
  }
}

struct Part {
  std::string name;
  int w, h;
  bool transpose;
  std::function<void(Canvas&)> draw;
};

std::vector<Part> AllParts() {
  std::vector<Part> parts;
  auto add = [&](std::string name, int w, int h, std::function<void(Canvas&)> draw,
                 bool transpose = false) {
    parts.push_back(Part{std::move(name), w, h, transpose, std::move(draw)});
  };
  // A button and its pressed state.
  auto pair = [&](const std::string& name, int w, int h, Icon icon) {
    add(name, w, h, [icon](Canvas& c) { ToolButton(c, false, icon); });
    add(name + ".dn", w, h, [icon](Canvas& c) { ToolButton(c, true, icon); });
  };

  // About panel.
  for (const auto& [name, label] :
       std::vector<std::pair<std::string, std::string>>{{"ab.enable", "ENABLE"},
                                                        {"ab.feedback", "FEEDBACK"},
                                                        {"ab.share", "SHARE"},
                                                        {"ab.website", "WEBSITE"}}) {
    // An init-capture: clang 14 cannot capture a structured binding.
    add(name, 72, 20, [label = label](Canvas& c) { LabelButton(c, label, false); });
    add(name + ".dn", 72, 20, [label = label](Canvas& c) { LabelButton(c, label, true); });
  }

  // Generic buttons (nine-part, insets 6).
  add("button.up", 24, 24, [](Canvas& c) {
    c.Fill(RRect(0, 0, 24, 24, 6), Color{0, 0, 0, 0.9f});
    c.Gradient(RRect(1, 1, 23, 23, 5), kLight, kMid, 1, 23);
  });
  add("button.down", 24, 24, [](Canvas& c) {
    c.Fill(RRect(0, 0, 24, 24, 6), Color{0, 0, 0, 0.9f});
    c.Gradient(RRect(1, 1, 23, 23, 5), kDark, kMid, 1, 23);
  });

  // Wall cells: a blue glow and a dark shadow around a 16-pixel inset.
  // Cut with insets of 15 (glow) and about 12 (shadow) and drawn 5 beyond the
  // cell: the glow is brightest 10 in from the edge, where the cell's edge
  // lands, the shadow 7 in.
  add("cell.glow", 48, 48, [](Canvas& c) { Glow(c, 10, kAccent); });
  add("cell.shadow", 48, 48, [](Canvas& c) { Glow(c, 7, Color{0, 0, 0, 0.8f}); });

  add("checkbox", 16, 16, [](Canvas& c) {
    c.Fill(RRect(1, 1, 15, 15, 3), kLight);
    c.Fill(RRect(2, 2, 14, 14, 2), kDark);
  });
  add("checkbox.checked", 16, 16, [](Canvas& c) {
    c.Fill(RRect(1, 1, 15, 15, 3), kAccent);
    c.Fill(CheckIcon(0, 0, 16), kWhite);
  });
  add("field.innershadow", 16, 16, [](Canvas& c) {
    c.Gradient(Rect(0, 0, 16, 6), Color{0, 0, 0, 0.5f}, Color{0, 0, 0, 0}, 0, 6);
  });
  // The focus ring: nine-part, insets 10, drawn 5 outside the field.
  add("focus.border", 32, 32, [](Canvas& c) {
    Glow(c, 8, WithAlpha(kAccent, 0.8f));
    c.Fill(Minus(RRect(4, 4, 28, 28, 5), RRect(6, 6, 26, 26, 3)), kAccent);
  });

  pair("icon.close", 20, 20, CrossIcon);
  add("icon.loading", 16, 16,
      [](Canvas& c) { c.Fill(Minus(Ring(8, 8, 7, 4.5f), Rect(8, 0, 16, 8)), kInk); });
  add("icon.loggedin", 16, 16, [](Canvas& c) { PlainIcon(c, kGreen, PersonIcon); });
  add("icon.notfound", 32, 32, [](Canvas& c) {
    c.Fill(Ring(16, 16, 15, 13), kInk);
    c.Fill(CenteredText(c, "?", 2), kInk);
  });
  add("icon.search", 16, 16, [](Canvas& c) { PlainIcon(c, kInk, MagnifierIcon); });
  add("icon.sentmail", 32, 32, [](Canvas& c) { PlainIcon(c, kInk, EnvelopeIcon); });
  add("icon.servererr", 32, 32, [](Canvas& c) {
    c.Fill(Polygon({{16, 2}, {30, 29}, {2, 29}}), kYellow);
    c.Fill(Text("!", 16 - 2.5f * 2, 11, 2), kDark);
  });
  add("listview.sel.bg", 16, 16, [](Canvas& c) {
    c.Gradient(Rect(0, 0, 16, 16), Mix(kAccent, kWhite, 0.2f), kAccent, 0, 16);
  });

  // Lower toolbar.
  add(
      "ln.bg", 48, 36, [](Canvas& c) { Bar(c, kMid, kDark); }, true);
  add("ln.detail.bg", 48, 36, [](Canvas& c) {
    Bar(c, Mix(kMid, kDark, 0.5f), Color{0.05f, 0.05f, 0.06f, 1});
  });
  pair("ln.detail.fs", 32, 28, FullScreenIcon);
  pair("ln.detail.tab", 32, 28, LeaveFullScreenIcon);
  pair("ln.help", 32, 28,
       [](float x, float y, float s) { return Text("?", x + s / 2 - 5, y + s / 2 - 7, 2); });
  pair("ln.login", 32, 28, PersonIcon);
  pair("ln.logo", 32, 28, LogoMark);
  pair("ln.logout", 32, 28, LogoutIcon);
  pair("ln.mode.wall", 32, 28, GridIcon);
  pair("ln.next", 32, 28, NextIcon);
  pair("ln.pageskip", 32, 28, SkipIcon);
  pair("ln.pause", 32, 28, PauseIcon);
  pair("ln.play", 32, 28, PlayIcon);
  pair("ln.prefs", 32, 28, GearIcon);
  pair("ln.prev", 32, 28, PrevIcon);
  pair("ln.scroll.left", 24, 24, ArrowLeftIcon);
  add("ln.scroll.nub", 24, 12,
      [](Canvas& c) { c.Gradient(RRect(0, 0, 24, 12, 6), kInk, kLight, 0, 12); });
  add("ln.sep", 2, 28, [](Canvas& c) {
    c.Fill(Rect(0, 0, 1, 28), Color{0, 0, 0, 0.7f});
    c.Fill(Rect(1, 0, 2, 28), WithAlpha(kWhite, 0.25f));
  });
  add("ln.shadow", 16, 8, [](Canvas& c) {
    c.Gradient(Rect(0, 0, 16, 8), Color{0, 0, 0, 0}, Color{0, 0, 0, 0.6f}, 0, 8);
  });
  pair("ln.slideshow", 32, 28, SlideshowIcon);
  pair("ln.wall.fs", 32, 28, FullScreenIcon);
  pair("ln.wall.tab", 32, 28, LeaveFullScreenIcon);

  // Login panel.
  add("login.vistramalogo", 124, 24, [](Canvas& c) {
    c.Fill(LogoMark(0, 0, 24), kAccent);
    c.Fill(Text("VISTRAMA", 26, 5, 2), kInk);
  });
  add("login.logo", 48, 48, [](Canvas& c) {
    c.Gradient(RRect(0, 0, 48, 48, 10), Mix(kAccent, kWhite, 0.3f), kAccent, 0, 48);
    c.Fill(LogoMark(6, 6, 36), kWhite);
  });
  add("login.textfield.bg", 24, 24, [](Canvas& c) { PanelGround(c, kWhite, kLight, 4); });
  add("mail.thread.preview.border", 24, 24,
      [](Canvas& c) { c.Fill(Minus(Rect(0, 0, 24, 24), Rect(2, 2, 22, 22)), kLight); });
  add("media.remove.x", 16, 16, [](Canvas& c) {
    c.Fill(Circle(8, 8, 7.5f), Color{0, 0, 0, 0.8f});
    c.Fill(CrossIcon(0, 0, 16), kWhite);
  });
  add("msg.recipient.bg", 24, 18,
      [](Canvas& c) { c.Fill(RRect(0, 0, 24, 18, 9), Mix(kAccent, kWhite, 0.6f)); });
  add("msg.recipient.bg.hover", 24, 18,
      [](Canvas& c) { c.Fill(RRect(0, 0, 24, 18, 9), Mix(kAccent, kWhite, 0.3f)); });
  add("msg.recipient.x", 12, 12, [](Canvas& c) { c.Fill(CrossIcon(0, 0, 12), kDark); });

  // Panels.
  // The panel frames are drawn past the panel's bounds by their margins
  // (20, 18, 20, 24 and 27, 23, 27, 31) and cut with insets of 41, 106, 41,
  // 41 and 50, 59, 50, 55, so each is big enough for its insets.
  add("panel.bg.popup", 112, 128, [](Canvas& c) {
    PanelFrame(c, 27, 23, 27, 31, Color{0.12f, 0.13f, 0.15f, 0.95f}, kLight, 8);
  });
  add("panel.bg.window", 96, 160, [](Canvas& c) {
    PanelFrame(c, 20, 18, 20, 24, Color{0.2f, 0.21f, 0.23f, 1}, Color{0.05f, 0.05f, 0.06f, 1}, 6);
    c.Fill(Rect(26, 19, 70, 20), WithAlpha(kWhite, 0.3f));
  });
  add(
      "panel.divider", 16, 2,
      [](Canvas& c) {
        c.Fill(Rect(0, 0, 16, 1), Color{0, 0, 0, 0.7f});
        c.Fill(Rect(0, 1, 16, 2), WithAlpha(kWhite, 0.2f));
      },
      true);
  add("panel.resize", 12, 12, [](Canvas& c) {
    for (float k : {4.0f, 8.0f, 12.0f}) c.Fill(Line(k, 11, 11, k, 1.2f), kLight);
  });
  add("panel.scroll.bar", 8, 24, [](Canvas& c) { c.Fill(RRect(0, 0, 8, 24, 4), kLight); });
  pair("panel.scroll.up", 16, 16, UpIcon);

  // Progress bars.
  for (const char* on : {"", ".on"}) {
    const Color fill = *on ? kAccent : kMid;
    add(std::string("pb.mini.l") + on, 6, 8,
        [fill](Canvas& c) { c.Fill(RRect(0, 0, 12, 8, 4), fill); });
    add(std::string("pb.mini.m") + on, 4, 8, [fill](Canvas& c) { c.Fill(Rect(0, 0, 4, 8), fill); });
    add(std::string("pb.mini.r") + on, 6, 8,
        [fill](Canvas& c) { c.Fill(RRect(-6, 0, 6, 8, 4), fill); });
  }
  add("progress.glow", 24, 24, [](Canvas& c) { Glow(c, 10, kAccent); });
  add("progress.left", 8, 12, [](Canvas& c) {
    c.Gradient(RRect(0, 0, 16, 12, 6), Mix(kAccent, kWhite, 0.3f), kAccent, 0, 12);
  });
  add(
      "progress.mid", 8, 12,
      [](Canvas& c) { c.Gradient(Rect(0, 0, 8, 12), Mix(kAccent, kWhite, 0.3f), kAccent, 0, 12); },
      true);

  // Search box, as tall as the box the upper bar gives it (26): a dark field
  // with a light rim, since its text is white and its hint white at 30 %;
  // the clear button, placed at the box's top, carries its circle in the
  // middle.
  const Color rim{1, 1, 1, 0.35f};
  add("search.bg", 8, 26, [rim](Canvas& c) {
    c.Fill(Rect(0, 0, 8, 26), rim);
    c.Fill(Rect(0, 1, 8, 25), kDark);
  });
  for (bool down : {false, true}) {
    add(down ? "search.lcap.dn" : "search.lcap", 24, 26, [down, rim](Canvas& c) {
      c.Fill(RRect(0, 0, 44, 26, 13), rim);
      c.Fill(RRect(1, 1, 44, 25, 12), down ? kMid : kDark);
      c.Fill(MagnifierIcon(5, 5, 16), down ? kInkDown : kInk);
    });
  }
  add("search.rcap", 12, 26, [rim](Canvas& c) {
    c.Fill(RRect(-20, 0, 12, 26, 13), rim);
    c.Fill(RRect(-20, 1, 11, 25, 12), kDark);
  });
  for (bool down : {false, true}) {
    add(down ? "search.x.dn" : "search.x", 16, 26, [down](Canvas& c) {
      c.Fill(Circle(8, 13, 7), down ? kMid : kLight);
      c.Fill(CrossIcon(2, 7, 12), kWhite);
    });
  }

  // Sidebar.
  add("sidebar.arrow.down", 12, 12, [](Canvas& c) { c.Fill(ChevronIcon(0, 0, 12, true), kInk); });
  add("sidebar.arrow.r", 12, 12, [](Canvas& c) { c.Fill(ChevronIcon(0, 0, 12, false), kInk); });
  // Cut with the insets 17, 15, 17, 16: corners rounded, a darker rim.
  add("sidebar.bg", 48, 48, [](Canvas& c) {
    c.Fill(RRect(0, 0, 48, 48, 12), Color{0, 0, 0, 0.9f});
    c.Fill(RRect(1, 1, 47, 47, 11), Color{0.11f, 0.12f, 0.14f, 0.96f});
  });
  add("sidebar.capsule.bg", 20, 18, [](Canvas& c) { c.Fill(RRect(0, 0, 20, 18, 9), kMid); });
  add("sidebar.icon.expand", 16, 16, [](Canvas& c) { PlainIcon(c, kInk, PlusIcon); });
  add("sidebar.item.drive.mac", 16, 16, [](Canvas& c) { PlainIcon(c, kInk, DriveIcon); });
  add("sidebar.item.folder", 16, 16, [](Canvas& c) {
    PlainIcon(c, Color{0.45f, 0.65f, 0.95f, 1}, FolderIcon);
  });
  add("sidebar.item.iphotoalbum", 16, 16, [](Canvas& c) { PlainIcon(c, kInk, PhotoIcon); });
  add("sidebar.item.iphotoalbums", 16, 16, [](Canvas& c) {
    PlainIcon(c, kInk, [](float x, float y, float s) { return StackIcon(x, y, s, PhotoIcon); });
  });
  add("sidebar.item.iphotoevent", 16, 16, [](Canvas& c) { PlainIcon(c, kInk, CalendarIcon); });
  add("sidebar.item.iphotoevents", 16, 16, [](Canvas& c) {
    PlainIcon(c, kInk, [](float x, float y, float s) { return StackIcon(x, y, s, CalendarIcon); });
  });
  add("sidebar.item.iphotoallphotos", 16, 16, [](Canvas& c) { PlainIcon(c, kInk, GridIcon); });
  add("sidebar.item.iphotolastimport", 16, 16, [](Canvas& c) { PlainIcon(c, kInk, ImportIcon); });
  add("sidebar.item.iphotolastyear", 16, 16, [](Canvas& c) { PlainIcon(c, kInk, CalendarIcon); });
  add("sidebar.item.iphotoflagged", 16, 16, [](Canvas& c) {
    PlainIcon(c, Color{1, 0.55f, 0.15f, 1}, FlagIcon);
  });
  add("sidebar.local.back", 16, 16, [](Canvas& c) { PlainIcon(c, kInk, ArrowLeftIcon); });
  add("sidebar.pin", 16, 16, [](Canvas& c) { PlainIcon(c, kLight, PinIcon); });
  add("sidebar.pin.hover", 16, 16, [](Canvas& c) { PlainIcon(c, kInk, PinIcon); });
  add("sidebar.unpin", 16, 16, [](Canvas& c) { PlainIcon(c, kInk, UnpinIcon); });
  // The header bands are a header's height: 30.
  const Color sel_top = Mix(kAccent, kWhite, 0.25f);
  add("sidebar.sel.top", 32, 30, [sel_top](Canvas& c) {
    c.Fill(Rect(0, 0, 32, 1), WithAlpha(kWhite, 0.5f));
    c.Gradient(Rect(0, 1, 32, 30), sel_top, kAccent, 1, 30);
  });
  add(
      "sidebar.sel.mid", 32, 30,
      [sel_top](Canvas& c) { c.Gradient(Rect(0, 0, 32, 30), sel_top, kAccent, 0, 30); }, true);
  add("sidebar.sel.bottom", 32, 30, [sel_top](Canvas& c) {
    c.Gradient(Rect(0, 0, 32, 27), sel_top, kAccent, 0, 27);
    c.Fill(Rect(0, 27, 32, 30), Color{0, 0, 0, 0.6f});
  });
  for (const auto& [name, icon] :
       std::vector<std::pair<std::string, Icon>>{{"sidebar.subheader.desktop.mac", DesktopIcon},
                                                 {"sidebar.subheader.home.mac", HomeIcon},
                                                 {"sidebar.subheader.iphoto", PhotoIcon},
                                                 {"sidebar.subheader.mycomp.mac", ComputerIcon}}) {
    pair(name, 28, 24, icon);
  }
  // A category row's height: 20.
  add("sidebar.submenu.sel", 16, 20,
      [](Canvas& c) { c.Fill(RRect(0, 0, 16, 20, 4), WithAlpha(kAccent, 0.6f)); });
  add("sidebar.top", 32, 30, [](Canvas& c) {
    c.Gradient(Rect(0, 0, 32, 12), kMid, Color{0.11f, 0.12f, 0.14f, 0.0f}, 0, 12);
  });

  add("status.panel.bg", 32, 32, [](Canvas& c) {
    c.Fill(RRect(0, 0, 32, 32, 10), Color{0, 0, 0, 0.75f});
  });
  // The tooltip's text is drawn in white over it.
  add("tt.back", 24, 24, [](Canvas& c) {
    PanelGround(c, Color{0.09f, 0.10f, 0.12f, 0.94f}, Color{0.52f, 0.55f, 0.60f, 1}, 5);
  });

  // Upper toolbar; its bar lies transposed in the image.
  pair("un.back", 32, 24, ArrowLeftIcon);
  add(
      "un.bg", 48, 24, [](Canvas& c) { Bar(c, kLight, kMid); }, true);
  add("un.filter.bg", 32, 20, [](Canvas& c) { c.Fill(RRect(0, 0, 32, 20, 10), kDark); });
  add("un.filter.bg.dn", 32, 20, [](Canvas& c) { c.Fill(RRect(0, 0, 32, 20, 10), kAccent); });
  add("un.search.sel", 16, 20,
      [](Canvas& c) { c.Fill(RRect(0, 0, 16, 20, 4), WithAlpha(kAccent, 0.5f)); });

  // The working indicator's frames.
  for (int frame = 0; frame < 12; ++frame) {
    add("spin" + std::to_string(frame), 24, 24, [frame](Canvas& c) { Spinner(c, frame); });
  }
  return parts;
}

std::string Number(float v) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", v);
  return text;
}

constexpr int kAtlasWidth = 512;
constexpr int kPadding = 2;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  mkdir(out.c_str(), 0755);
  mkdir((out + "/images").c_str(), 0755);

  // Shelf packing, tallest stored parts first (ties by name, for a fixed
  // layout); the list keeps the drawing order above.
  std::vector<Part> parts = AllParts();
  std::vector<size_t> order(parts.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto stored_w = [&](size_t i) { return parts[i].transpose ? parts[i].h : parts[i].w; };
  auto stored_h = [&](size_t i) { return parts[i].transpose ? parts[i].w : parts[i].h; };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (stored_h(a) != stored_h(b)) return stored_h(a) > stored_h(b);
    return parts[a].name < parts[b].name;
  });
  std::vector<int> left(parts.size()), top(parts.size());
  int x = kPadding, y = kPadding, shelf = 0;
  for (size_t i : order) {
    if (x + stored_w(i) + kPadding > kAtlasWidth) {
      x = kPadding;
      y += shelf + kPadding;
      shelf = 0;
    }
    left[i] = x;
    top[i] = y;
    x += stored_w(i) + kPadding;
    shelf = std::max(shelf, stored_h(i));
  }
  const int atlas_h = (y + shelf + kPadding + 3) / 4 * 4;

  Canvas atlas(kAtlasWidth, atlas_h);
  std::string list =
      "# The interface-parts atlas: where each part lies in uiparts.png (texels from\n"
      "# the top-left, y down). Drawn by tools/ui_art/make_ui_art.cc; do not edit.\n";
  for (size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    Canvas canvas(part.w, part.h);
    part.draw(canvas);
    for (int py = 0; py < part.h; ++py) {
      for (int px = 0; px < part.w; ++px) {
        const int ax = left[i] + (part.transpose ? py : px);
        const int ay = top[i] + (part.transpose ? px : py);
        const float* from = canvas.At(px, py);
        float* to = atlas.At(ax, ay);
        for (int k = 0; k < 4; ++k) to[k] = from[k];
      }
    }
    // Each edge texel is repeated once into the padding, so that a part drawn
    // larger than its size is not filtered towards the clear padding.
    for (int ay = top[i] - 1; ay <= top[i] + stored_h(i); ++ay) {
      for (int ax = left[i] - 1; ax <= left[i] + stored_w(i); ++ax) {
        const int sx = std::clamp(ax, left[i], left[i] + stored_w(i) - 1);
        const int sy = std::clamp(ay, top[i], top[i] + stored_h(i) - 1);
        if (sx == ax && sy == ay) continue;
        const float* from = atlas.At(sx, sy);
        float* to = atlas.At(ax, ay);
        for (int k = 0; k < 4; ++k) to[k] = from[k];
      }
    }
    const float l = left[i], t = top[i];
    const float r = l + stored_w(i), b = t + stored_h(i);
    // Corners of the upright part: ll, lr, ur, ul.
    float corners[8] = {l, b, r, b, r, t, l, t};
    if (part.transpose) {
      // On-screen x runs down the image, y across it.
      const float swapped[8] = {r, t, r, b, l, b, l, t};
      std::copy(swapped, swapped + 8, corners);
    }
    list += "uiparts_records {\n  name: \"" + part.name + "\"\n  tc {";
    const char* keys[8] = {"llx", "lly", "lrx", "lry", "urx", "ury", "ulx", "uly"};
    for (int k = 0; k < 8; ++k) list += std::string(" ") + keys[k] + ": " + Number(corners[k]);
    list += " }\n  size { w: " + Number(part.w) + " h: " + Number(part.h) + " }\n";
    if (part.transpose) list += "  transpose: true\n";
    list += "}\n";
  }

  if (!art::WritePng(out + "/uiparts.png", atlas.w(), atlas.h(), 4, atlas.Rgba())) {
    std::fprintf(stderr, "cannot write %s/uiparts.png\n", out.c_str());
    return 1;
  }
  FILE* file = std::fopen((out + "/uiparts.tpb").c_str(), "wb");
  if (!file || std::fwrite(list.data(), 1, list.size(), file) != list.size() ||
      std::fclose(file) != 0) {
    std::fprintf(stderr, "cannot write %s/uiparts.tpb\n", out.c_str());
    return 1;
  }

  // The about panel's logo: the mark and the name on a clear ground.
  Canvas logo(160, 48);
  logo.Gradient(RRect(0, 4, 40, 44, 9), Mix(kAccent, kWhite, 0.3f), kAccent, 4, 44);
  logo.Fill(LogoMark(4, 8, 32), kWhite);
  logo.Fill(Text("VISTRAMA", 48, 17, 2), kInk);
  if (!art::WritePng(out + "/adpanel.logo.png", logo.w(), logo.h(), 4, logo.Rgba())) return 1;

  // The launch button (36 by 28) that opens the wall over a page's media: a
  // blue capsule with the wall's grid; pressed, darker with a lit grid.
  for (const bool down : {false, true}) {
    Canvas button(36, 28);
    button.Fill(RRect(0, 0, 36, 28, 7), WithAlpha(kDark, 0.85f));
    button.Gradient(RRect(1, 1, 35, 27, 6),
                    down ? Mix(kAccent, kDark, 0.45f) : Mix(kAccent, kWhite, 0.25f),
                    down ? Mix(kAccent, kDark, 0.25f) : kAccent, 1, 27);
    button.Fill(GridIcon(9, 5, 18), down ? kInkDown : kWhite);
    const std::string name = down ? "/launch.down.png" : "/launch.png";
    if (!art::WritePng(out + name, button.w(), button.h(), 4, button.Rgba())) return 1;
  }

  Canvas pixel(1, 1);
  if (!art::WritePng(out + "/images/transparent-pixel.png", 1, 1, 4, pixel.Rgba())) return 1;

  // The photo library's feeds show it in the navigation bar.
  Canvas site(16, 16);
  PlainIcon(site, kInk, PhotoIcon);
  if (!art::WritePng(out + "/images/site.iphoto.png", 16, 16, 4, site.Rgba())) return 1;
  return 0;
}
