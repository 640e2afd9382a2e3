/*
 * Computes the sizes used for decoding and thumbnails from the screen, the texture limit, a
 * preference and the machine's memory. The texture limit and the preference reader are atomics
 * shared by the whole process, so they can be replaced while other threads read them. ScaleToFit
 * is plain arithmetic that uses none of this state.
 */
#include "core/render/image_size.h"

#include <algorithm>
#include <atomic>
#include <boost/lexical_cast.hpp>
#include <string>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/preferences.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "core/render/screen.h"
#include "core/render/system_info.h"

namespace tesselo {
namespace {

constexpr size_t kDefaultMaxTextureSize = 2048;
constexpr char16_t kThumbnailSizeKey[] = u"com.vistrama.gfx.maxthumbnailsize";
constexpr float kSmallScreenHeight = 768.0f;
constexpr int32_t kSmallPhysicalMemoryKb = 1048576;
constexpr int32_t kSmallGraphicsMemoryKb = 65536;

std::atomic<size_t> g_max_texture_size{kDefaultMaxTextureSize};
std::atomic<ImagePreferenceReader> g_preference_reader{nullptr};

}  // namespace

// A 400 x 200 size in a 100 x 100 box has factors 0.25 and 0.5: fitting gives 100 x 50, filling
// gives 200 x 100. A max_scale of 1 prevents enlargement.
TSSize ScaleToFit(const TSSize& size, const TSSize& box, bool fill, float max_scale) {
  const float sx = box.w / size.w;
  const float sy = box.h / size.h;
  float scale = fill ? std::max(sx, sy) : std::min(sx, sy);
  scale = std::min(scale, max_scale);
  return TSSize{size.w * scale, size.h * scale};
}

// Relaxed order is enough because the number stands alone and publishes no other data.
void SetMaxTextureSize(size_t size) { g_max_texture_size.store(size, std::memory_order_relaxed); }

size_t GetMaxTextureSize() { return g_max_texture_size.load(std::memory_order_relaxed); }

TSSize GetMaxDecodeSize() {
  const float limit = static_cast<float>(GetMaxTextureSize());
  std::shared_ptr<Screen> screen = Screens::Get()->GetMain();
  if (!screen) return TSSize{limit, limit};
  const TSRect bounds = screen->GetBounds();
  // Each side is limited separately, so the screen's proportions may change: 3840 x 2160 with a
  // limit of 2048 gives 2048 x 2048.
  return TSSize{std::min(bounds.size.w, limit), std::min(bounds.size.h, limit)};
}

void SetImagePreferenceReader(ImagePreferenceReader reader) { g_preference_reader.store(reader); }

TSSize GetMaxThumbnailSize() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  string16 text;
  ImagePreferenceReader reader = g_preference_reader.load();
  // Without an installed reader the preference comes straight from the Preferences store.
  const bool found = reader ? reader(kThumbnailSizeKey, &text)
                            : Preferences::Instance()->Get(kThumbnailSizeKey, &text);
  if (!found) text.clear();
  int value = 0;
  if (text != u"auto" && StringToInt(text, &value) && value > 1) {
    return TSSize{static_cast<float>(value), static_cast<float>(value)};
  }

  bool small = false;
  if (std::shared_ptr<Screen> screen = Screens::Get()->GetMain()) {
    small = screen->GetBounds().size.h <= kSmallScreenHeight;
  }
  const SystemInfo* info = SystemInfo::Instance();
  const auto& arch = info->system_arch_info();
  // Unknown memory does not count as small, and neither does exactly the threshold, whereas a
  // screen height of exactly 768 does.
  if (arch.has_system_physical_ram_kb() && arch.system_physical_ram_kb() < kSmallPhysicalMemoryKb) {
    small = true;
  }
  const auto& renderer = info->renderer_info();
  if (renderer.has_graphics_memory_kb() && renderer.graphics_memory_kb() < kSmallGraphicsMemoryKb) {
    small = true;
  }
  const float edge = small ? 128.0f : 256.0f;
  return TSSize{edge, edge};
}

// The cast takes the whole text or throws, so "256px" and numbers beyond int return false before
// *out is assigned.
bool StringToInt(const string16& text, int* out) {
  std::string utf8;
  if (text.empty() || !ConvertUtf16ToUtf8(text, &utf8)) return false;
  try {
    *out = boost::lexical_cast<int>(utf8);
    return true;
  } catch (const boost::bad_lexical_cast&) {
    return false;
  }
}

}  // namespace tesselo
