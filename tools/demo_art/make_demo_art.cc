// Draws the viewer's demo folder, reproducibly: 60 numbered landscapes
// ("01.jpg" … "60.png"), JPEG and PNG in turn, in landscape, portrait and
// square shapes, with one panorama. Each is a sky, a sun and three ranges of
// hills in colours of its own, its number in the corner.
//
//   make_demo_art <output folder>
//   make_demo_art --large <count> <output folder>
//
// --large draws `count` photograph-sized JPEGs ("large-01.jpg" …) of
// 4256 x 2832 pixels (12 megapixels), with a grain of noise so that they
// hold as much detail as camera pictures do, for the folder benchmarks.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// jpeglib.h uses FILE and size_t without including their headers.
#include <jpeglib.h>

#include "common/write_png.h"

namespace {

constexpr int kPictureCount = 60;
constexpr int kPanorama = 30;

struct Rgb {
  float r, g, b;
};

Rgb Mix(Rgb a, Rgb b, float t) {
  return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Hue in turns, saturation and value in [0, 1].
Rgb Hsv(float h, float s, float v) {
  h = (h - std::floor(h)) * 6;
  const int sector = static_cast<int>(h) % 6;
  const float f = h - std::floor(h);
  const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (sector) {
    case 0:
      return {v, t, p};
    case 1:
      return {q, v, p};
    case 2:
      return {p, v, t};
    case 3:
      return {p, q, v};
    case 4:
      return {t, p, v};
    default:
      return {v, p, q};
  }
}

float Coverage(float signed_distance) { return std::clamp(0.5f - signed_distance, 0.0f, 1.0f); }

// Seven-segment digits: which of the segments a b c d e f g each lights.
constexpr unsigned char kSegments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66,
                                         0x6d, 0x7d, 0x07, 0x7f, 0x6f};

// Signed distance (pixels) to the lit segments of `digit` in a cell of
// width w and height h at (x0, y0).
float DigitDistance(int digit, float x0, float y0, float w, float h, float x, float y) {
  const float t = w * 0.18f;  // stroke
  struct Bar {
    float x0, y0, x1, y1;
  };
  const float mid = y0 + h / 2;
  const Bar bars[7] = {
      {x0, y0, x0 + w, y0 + t},                // a
      {x0 + w - t, y0, x0 + w, mid},           // b
      {x0 + w - t, mid, x0 + w, y0 + h},       // c
      {x0, y0 + h - t, x0 + w, y0 + h},        // d
      {x0, mid, x0 + t, y0 + h},               // e
      {x0, y0, x0 + t, mid},                   // f
      {x0, mid - t / 2, x0 + w, mid + t / 2},  // g
  };
  float best = 1e9f;
  for (int s = 0; s < 7; ++s) {
    if (!(kSegments[digit] >> s & 1)) continue;
    const Bar& b = bars[s];
    const float dx = std::max({b.x0 - x, x - b.x1, 0.0f});
    const float dy = std::max({b.y0 - y, y - b.y1, 0.0f});
    const float outside = std::sqrt(dx * dx + dy * dy);
    const float inside = std::max(std::max(b.x0 - x, x - b.x1), std::max(b.y0 - y, y - b.y1));
    best = std::min(best, outside > 0 ? outside : inside);
  }
  return best;
}

// The colours and the sun of picture `index` at w x h.
struct Scene {
  Scene(int index, int w, int h) {
    const float hue = index * 0.137f;
    skyTop = Hsv(hue + 0.55f, 0.55f, 0.55f);
    skyBottom = Hsv(hue + 0.08f, 0.35f, 0.98f);
    sun = Hsv(hue + 0.12f, 0.25f, 1.0f);
    sunX = w * (0.25f + 0.5f * std::fmod(index * 0.618f, 1.0f));
    sunY = h * (0.22f + 0.15f * std::fmod(index * 0.382f, 1.0f));
    sunR = std::min(w, h) * 0.09f;
    for (int k = 0; k < 3; ++k) hills[k] = Hsv(hue + 0.3f + 0.04f * k, 0.45f, 0.55f - 0.15f * k);
  }
  Rgb skyTop, skyBottom, sun;
  float sunX, sunY, sunR;
  Rgb hills[3];
};

std::vector<unsigned char> Draw(int index, int w, int h) {
  const Scene scene(index, w, h);
  const Rgb& sky_top = scene.skyTop;
  const Rgb& sky_bottom = scene.skyBottom;
  const Rgb& sun = scene.sun;
  const float sun_x = scene.sunX, sun_y = scene.sunY, sun_r = scene.sunR;
  const Rgb* hills = scene.hills;
  // The number: two digits in the top-left corner, a shadow below them.
  const float digit_h = std::min(w, h) * 0.2f;
  const float digit_w = digit_h * 0.55f;
  const float margin = digit_h * 0.3f;
  const int tens = index / 10, ones = index % 10;
  const float digits_right = margin + digit_w * 2.35f + 4;
  const float digits_bottom = margin + digit_h + 4;

  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      Rgb c = Mix(sky_top, sky_bottom, py / h);
      const float glow = std::hypot(px - sun_x, py - sun_y);
      c = Mix(c, sun, Coverage(glow - sun_r));
      c = Mix(c, sun, 0.25f * std::exp(-glow / (sun_r * 3)));
      for (int k = 0; k < 3; ++k) {
        const float base = h * (0.55f + 0.13f * k);
        const float ridge = base - h * 0.08f *
                                       (std::sin(px / w * (3 + k + index % 3) + index + k * 1.7f) +
                                        0.4f * std::sin(px / w * (11 + 2 * k) + index * 0.5f));
        c = Mix(c, hills[k], Coverage(ridge - py));
      }
      if (px < digits_right && py < digits_bottom) {
        float digits = std::min(
            DigitDistance(tens, margin, margin, digit_w, digit_h, px, py),
            DigitDistance(ones, margin + digit_w * 1.35f, margin, digit_w, digit_h, px, py));
        const float shadow =
            std::min(DigitDistance(tens, margin + 3, margin + 3, digit_w, digit_h, px, py),
                     DigitDistance(ones, margin + digit_w * 1.35f + 3, margin + 3, digit_w, digit_h,
                                   px, py));
        c = Mix(c, Rgb{0, 0, 0}, 0.45f * Coverage(shadow));
        c = Mix(c, Rgb{1, 1, 1}, Coverage(digits));
      }
      unsigned char* out = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      out[0] = static_cast<unsigned char>(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255));
      out[1] = static_cast<unsigned char>(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255));
      out[2] = static_cast<unsigned char>(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255));
    }
  }
  return rgb;
}

// The same landscape as Draw, with what depends on one coordinate only worked
// out once per row or column, the glow only where it shows, no number, and a
// fine grain (a hash of the position) over everything.
std::vector<unsigned char> DrawLarge(int index, int w, int h) {
  const Scene scene(index, w, h);
  const Rgb& sun = scene.sun;
  const float sun_x = scene.sunX, sun_y = scene.sunY, sun_r = scene.sunR;
  const Rgb* hills = scene.hills;
  const float glow_reach = sun_r * 12;
  std::vector<float> ridges(static_cast<size_t>(w) * 3);
  for (int x = 0; x < w; ++x) {
    const float px = x + 0.5f;
    for (int k = 0; k < 3; ++k) {
      ridges[static_cast<size_t>(x) * 3 + k] =
          h * (0.55f + 0.13f * k) - h * 0.08f *
                                        (std::sin(px / w * (3 + k + index % 3) + index + k * 1.7f) +
                                         0.4f * std::sin(px / w * (11 + 2 * k) + index * 0.5f) +
                                         0.05f * std::sin(px / w * (150 + 7 * k)));
    }
  }
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    const float py = y + 0.5f;
    const Rgb sky = Mix(scene.skyTop, scene.skyBottom, py / h);
    for (int x = 0; x < w; ++x) {
      const float px = x + 0.5f;
      Rgb c = sky;
      const float dx = px - sun_x, dy = py - sun_y;
      if (std::fabs(dx) < glow_reach && std::fabs(dy) < glow_reach) {
        const float glow = std::sqrt(dx * dx + dy * dy);
        c = Mix(c, sun, Coverage(glow - sun_r));
        c = Mix(c, sun, 0.25f * std::exp(-glow / (sun_r * 3)));
      }
      for (int k = 0; k < 3; ++k) {
        c = Mix(c, hills[k], Coverage(ridges[static_cast<size_t>(x) * 3 + k] - py));
      }
      uint32_t grain =
          static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
      grain ^= grain >> 15;
      grain *= 0x2C1B3C6Du;
      grain ^= grain >> 12;
      const float noise = (static_cast<float>(grain & 0xFF) - 127.5f) * (24.0f / 255.0f);
      unsigned char* out = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      out[0] = static_cast<unsigned char>(std::lround(std::clamp(c.r * 255 + noise, 0.0f, 255.0f)));
      out[1] = static_cast<unsigned char>(std::lround(std::clamp(c.g * 255 + noise, 0.0f, 255.0f)));
      out[2] = static_cast<unsigned char>(std::lround(std::clamp(c.b * 255 + noise, 0.0f, 255.0f)));
    }
  }
  return rgb;
}

bool WriteJpeg(const std::string& path, int w, int h, const std::vector<unsigned char>& rgb) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr error;
  cinfo.err = jpeg_std_error(&error);  // exits on an error: a build step may
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 88, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row =
        const_cast<unsigned char*>(&rgb[static_cast<size_t>(cinfo.next_scanline) * w * 3]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(file) == 0;
}

constexpr int kLargeWidth = 4256;
constexpr int kLargeHeight = 2832;

// The large pictures, a few at a time.
int DrawLargeFolder(int count, const std::string& out) {
  mkdir(out.c_str(), 0755);
  const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u));
  std::vector<std::thread> workers;
  std::vector<int> failed(static_cast<size_t>(count), 0);
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = t; i < count; i += threads) {
        char name[32];
        std::snprintf(name, sizeof(name), "large-%02d.jpg", i + 1);
        const std::vector<unsigned char> rgb = DrawLarge(i + 1, kLargeWidth, kLargeHeight);
        failed[static_cast<size_t>(i)] =
            !WriteJpeg(out + "/" + name, kLargeWidth, kLargeHeight, rgb);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (int i = 0; i < count; ++i) {
    if (failed[static_cast<size_t>(i)]) {
      std::fprintf(stderr, "make_demo_art: cannot write %s/large-%02d.jpg\n", out.c_str(), i + 1);
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--large") {
    const int count = std::atoi(argv[2]);
    if (count < 1 || count > 99) {
      std::fprintf(stderr, "make_demo_art: --large takes a count from 1 to 99\n");
      return 2;
    }
    return DrawLargeFolder(count, argv[3]);
  }
  if (argc != 2) {
    std::fprintf(stderr,
                 "usage: make_demo_art <output folder>\n"
                 "       make_demo_art --large <count> <output folder>\n");
    return 2;
  }
  const std::string out = argv[1];
  mkdir(out.c_str(), 0755);
  for (int i = 1; i <= kPictureCount; ++i) {
    int w = 640, h = 427;  // landscape 3:2
    if (i == kPanorama) {
      w = 1600, h = 400;
    } else if (i % 4 == 0) {
      w = 427, h = 640;  // portrait
    } else if (i % 4 == 2) {
      w = h = 512;  // square
    } else if (i % 4 == 3) {
      h = 480;  // landscape 4:3
    }
    char name[16];
    std::snprintf(name, sizeof(name), "%02d.%s", i, i % 2 ? "jpg" : "png");
    const std::vector<unsigned char> rgb = Draw(i, w, h);
    const bool ok = i % 2 ? WriteJpeg(out + "/" + name, w, h, rgb)
                          : art::WritePng(out + "/" + name, w, h, 3, rgb);
    if (!ok) {
      std::fprintf(stderr, "make_demo_art: cannot write %s/%s\n", out.c_str(), name);
      return 1;
    }
  }
  return 0;
}
