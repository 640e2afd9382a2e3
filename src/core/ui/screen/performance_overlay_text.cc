/*
 * Formats frame timings and system details as UTF-16 text. The frame-rate line takes its mean and
 * variance from the histogram's running sums but finds the extremes by walking the held frames
 * through HeldFrameCount and HeldFrameIndex. Numeric lines are printed into fixed buffers and
 * widened by Ascii; the system text goes through Utf8ToUtf16, since its strings come from outside.
 */
#include "core/ui/screen/performance_overlay_text.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/utf.h"
#include "core/render/frame_time_histogram.h"
#include "core/render/system_info.h"

namespace tesselo {

namespace {

// count * 100 / the ring's size.
constexpr double kPercentPerFrame = 100.0 / FrameTimeHistogram::kRingSize;

// The cast keeps a char above 127 from being sign-extended into a wrong UTF-16 unit.
string16 Ascii(const char* text) {
  string16 out;
  for (const char* p = text; *p != '\0'; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

}  // namespace

unsigned HeldFrameCount(const FrameTimeHistogram& histogram) {
  return std::min(histogram.totalNum_, FrameTimeHistogram::kRingSize);
}

// Maps i = 0 to the slot n places behind current_, wrapping at the end. In a ring of 8 with 3
// frames held and current_ at 1, the slots are 6, 7 and 0. Adding kSize before subtracting n keeps
// the unsigned value from wrapping.
unsigned HeldFrameIndex(const FrameTimeHistogram& histogram, unsigned i) {
  constexpr unsigned kSize = FrameTimeHistogram::kRingSize;
  const unsigned n = HeldFrameCount(histogram);
  return (histogram.current_ % kSize + kSize - n + i) % kSize;
}

string16 FormatFrameRateLine(const FrameTimeHistogram& histogram, bool flash) {
  const unsigned n = HeldFrameCount(histogram);
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  double mean = 0.0, shortest = 0.0, longest = 0.0, variance = 0.0;
  // With no frames held, the times print as zero and the rates as infinity.
  double mean_rate = kInfinity, slowest_rate = kInfinity, fastest_rate = kInfinity;
  if (n > 0) {
    mean = static_cast<double>(histogram.sum_) / n;
    shortest = longest = histogram.values_[HeldFrameIndex(histogram, 0)];
    for (unsigned i = 1; i < n; ++i) {
      const double value = histogram.values_[HeldFrameIndex(histogram, i)];
      shortest = std::min(shortest, value);
      longest = std::max(longest, value);
    }
    // Rates come from times in milliseconds, so the longest frame gives the lowest rate. Frames of
    // 10 and 30 ms have a mean of 20, hence 50 FPS, and a variance of (100 + 900) / 2 - 400 = 100.
    mean_rate = 1000.0 / mean;
    slowest_rate = 1000.0 / longest;
    fastest_rate = 1000.0 / shortest;
    variance = static_cast<double>(histogram.sumSquared_) / n - mean * mean;
  }
  char text[512];
  std::snprintf(text, sizeof(text),
                "Flash: %s, Avg/Min/Max FPS: %.2lf %.2lf %.2lf, ms/frame: %.2lf %.2lf %.2lf, "
                "var: %.2lf\n",
                flash ? "YES" : "NO", mean_rate, slowest_rate, fastest_rate, mean, shortest,
                longest, variance);
  return Ascii(text);
}

string16 FormatBucketLine(const FrameTimeHistogram& histogram, unsigned bucket) {
  if (bucket >= FrameTimeHistogram::kBucketCount) return string16();
  const double lo = histogram.min_;
  const double hi = histogram.max_;
  // The inner buckets are each a fifth of the range wide. With limits 10 and 60 the step is 10,
  // and bucket 2 reads 20.00-30.00.
  const double step = (hi - lo) * 0.2;
  const unsigned count = histogram.counts_[bucket];
  const double percent = count * kPercentPerFrame;
  char text[256];
  if (bucket == 0) {
    std::snprintf(text, sizeof(text), "< %.2lf [%u/%.2lf%%]", lo, count, percent);
  } else if (bucket == FrameTimeHistogram::kBucketCount - 1) {
    std::snprintf(text, sizeof(text), "> %.2lf [%u/%.2lf%%]", hi, count, percent);
  } else {
    std::snprintf(text, sizeof(text), "%.2lf-%.2lf [%u/%.2lf%%]", lo + (bucket - 1) * step,
                  lo + bucket * step, count, percent);
  }
  return Ascii(text);
}

string16 FormatSystemText(const std::string& os_version, const ClientInfo_SystemArchInfo& system,
                          const ClientInfo_RendererInfo& renderer, int renderer_type) {
  std::string text = "OS: " + os_version + "; ";
  // Fields that are not set are left out of the text. The division drops the remainder, so 2047 KB
  // shows as 1 MB.
  if (system.has_system_physical_ram_kb()) {
    text += "RAM: ~" + std::to_string(system.system_physical_ram_kb() / 1024) + " MB; ";
  }
  string16 out = Utf8ToUtf16(text);
  out += u"\nGraphics: ";
  out += GetRendererName(renderer_type);
  text.clear();
  if (renderer.has_gpu_vendor()) text += " (" + renderer.gpu_vendor() + ")";
  if (renderer.has_graphics_memory_kb()) {
    text += ", VRAM: ~" + std::to_string(renderer.graphics_memory_kb() / 1024) + " MB";
  }
  if (renderer.has_mode_autoselected() && renderer.mode_autoselected()) text += " (Auto)";
  out += Utf8ToUtf16(text);
  return out;
}

}  // namespace tesselo
