/*
 * Collects processor and memory facts into a protobuf record and, separately, probes OpenGL
 * through a short-lived context. FillSystemArchInfo reads the kernel's text files and lets
 * ParseCpuInfo set what they give, then refines the result: the cpufreq maximum overwrites the
 * parsed clock, and the logical count stands in for a missing physical one. Those steps must
 * therefore follow the parse. A failed query leaves its field as it was instead of failing the
 * whole fill.
 */
#include "platform/linux/system_info_linux.h"

#include <GL/glew.h>

#include <EGL/egl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <utility>

#include "core/foundation/thread_check.h"
#include "core/render/system_info.h"
#include "platform/linux/egl_headless_context.h"

namespace tesselo {
namespace {

// /proc/cpuinfo of a large machine is a few hundred kilobytes.
constexpr std::streamsize kMaxProcFileBytes = 4 << 20;
constexpr int kFallbackMaxTextureSize = 2048;

std::string ReadSmallFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  // Files under /proc report a size of zero, so a buffer of the largest accepted size is filled
  // and then cut to what was read.
  std::string text(static_cast<size_t>(kMaxProcFileBytes), '\0');
  in.read(text.data(), kMaxProcFileBytes);
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

std::string Trim(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return std::string();
  const size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// Whole-token search in a space-separated flag list.
bool HasToken(const std::string& list, const std::string& token) {
  // A substring search would not do: "ssse3" and "sse4_1" both contain "sse".
  std::istringstream words(list);
  for (std::string word; words >> word;) {
    if (word == token) return true;
  }
  return false;
}

// A decimal or floating value truncated into int32; false when it is not a
// number or does not fit.
bool ParseInt32(const std::string& text, int32_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The negated comparison also refuses NaN, and the upper bound is tested before the cast because
  // converting an out-of-range double is undefined. Text after the number is ignored, so
  // "2893.202" gives 2893.
  if (end == text.c_str() || !(value >= 0.0) || value > static_cast<double>(INT32_MAX)) {
    return false;
  }
  *out = static_cast<int32_t>(value);
  return true;
}

ClientInfo_CpuArchitecture ArchitectureOf(const std::string& machine) {
  if (machine == "x86_64") return tesselo::ClientInfo_CpuArchitecture_kCpuArchX64;
  if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686") {
    return tesselo::ClientInfo_CpuArchitecture_kCpuArchX86;
  }
  // rfind from position 0 is a prefix test, so "ppc64le" matches as well.
  if (machine.rfind("ppc", 0) == 0) return tesselo::ClientInfo_CpuArchitecture_kCpuArchPPC;
  return tesselo::ClientInfo_CpuArchitecture_kCpuArchUnknown;
}

}  // namespace

void ParseCpuInfo(const std::string& cpuinfo, const std::string& machine,
                  tesselo::ClientInfo_SystemArchInfo* info) {
  info->set_cpu_arch(ArchitectureOf(machine));
  bool simd = false;
  bool have_vendor = false;
  bool have_clock = false;
  // Core ids repeat on each socket, and hardware threads repeat both ids. Two sockets of four
  // cores with two threads each list 16 blocks but leave 8 distinct pairs.
  std::set<std::pair<std::string, std::string>> cores;
  std::string physical_id;
  std::istringstream lines(cpuinfo);
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) {
      // Without this, a block lacking a physical id would inherit the one before it.
      physical_id.clear();  // a blank line ends one processor's block
      continue;
    }
    const std::string key = Trim(line.substr(0, colon));
    const std::string value = Trim(line.substr(colon + 1));
    // The key recurs for each processor; the first value wins.
    if (key == "vendor_id" && !have_vendor) {
      info->set_cpu_vendor(value);
      have_vendor = true;
    } else if (key == "cpu MHz" && !have_clock) {
      int32_t mhz = 0;
      if (ParseInt32(value, &mhz)) {
        info->set_clock_speed_mhz(mhz);
        have_clock = true;
      }
    } else if (key == "flags" || key == "Features") {
      // x86 kernels list these under "flags", ARM kernels under "Features".
      simd = simd || HasToken(value, "sse") || HasToken(value, "asimd");
    } else if (key == "cpu" && value.find("altivec") != std::string::npos) {
      simd = true;
    } else if (key == "physical id") {
      physical_id = value;
    } else if (key == "core id") {
      cores.emplace(physical_id, value);
    }
  }
  info->set_simd_supported(simd);
  // Left unset when no core id was seen, which FillSystemArchInfo checks to choose its fallback.
  if (!cores.empty()) info->set_num_physical_cores(static_cast<int32_t>(cores.size()));
}

void FillSystemArchInfo(tesselo::ClientInfo_SystemArchInfo* info) {
  struct utsname names {};
  const std::string machine = uname(&names) == 0 ? std::string(names.machine) : std::string();
  ParseCpuInfo(ReadSmallFile("/proc/cpuinfo"), machine, info);

  // The nominal clock, when the kernel exposes it, beats the momentary one.
  int32_t max_khz = 0;
  if (ParseInt32(Trim(ReadSmallFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")),
                 &max_khz) &&
      max_khz > 0) {
    // The file is in kHz: 3600000 becomes 3600 MHz.
    info->set_clock_speed_mhz(max_khz / 1000);
  }

  // Counts configured processors, including those currently offline.
  const long logical = sysconf(_SC_NPROCESSORS_CONF);
  if (logical > 0) {
    info->set_num_logical_cores(static_cast<int32_t>(std::min<long>(logical, INT32_MAX)));
    if (!info->has_num_physical_cores()) {
      info->set_num_physical_cores(static_cast<int32_t>(std::min<long>(logical, INT32_MAX)));
    }
  }
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) {
    // Widened before multiplying so the product cannot overflow a 32-bit long: 4194304 pages of
    // 4096 bytes give 16777216 KB. The field is an int32, hence the cap below.
    const uint64_t kb = (static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size)) >> 10;
    info->set_system_physical_ram_kb(
        static_cast<int32_t>(std::min<uint64_t>(kb, static_cast<uint64_t>(INT32_MAX))));
  }
}

int ProbeRendererInfo() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Keep whatever context the caller had.
  const EGLDisplay previous_display = eglGetCurrentDisplay();
  const EGLContext previous_context = eglGetCurrentContext();
  const EGLSurface previous_draw = eglGetCurrentSurface(EGL_DRAW);
  const EGLSurface previous_read = eglGetCurrentSurface(EGL_READ);

  int max_texture_size = kFallbackMaxTextureSize;
  // The context lives only inside this block, so it is destroyed before the caller's is made
  // current again.
  if (std::unique_ptr<EglHeadlessContext> context = EglHeadlessContext::Create()) {
    GLint size = 0;
    // A failed query leaves size at 0, and the fallback stays.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    if (size > 0) max_texture_size = size;
    SystemInfo* info = SystemInfo::Instance();
    info->DetectShaderProfiles();
    info->FillRendererInfo(kRendererOpenGl);
  }
  if (previous_context != EGL_NO_CONTEXT) {
    eglMakeCurrent(previous_display, previous_draw, previous_read, previous_context);
  }
  return max_texture_size;
}

}  // namespace tesselo
