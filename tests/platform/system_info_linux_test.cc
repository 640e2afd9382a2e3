/*
 * Checks the facts gathered about the machine and its renderer. The parser gets made-up CPU texts,
 * so its results can be compared exactly, while the last test reads the real machine and mostly
 * checks limits and relations. The renderer probe fills the process-wide SystemInfo and must leave
 * the GL context of its caller current.
 */
#include "platform/linux/system_info_linux.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

#include "core/render/system_info.h"
#include "support/system_info_fixture.h"

namespace tesselo {
namespace {

// Two packages of two cores with two threads each, as /proc/cpuinfo lists
// them (one block per logical processor).
std::string X86CpuInfo() {
  std::string text;
  int processor = 0;
  for (int package = 0; package < 2; ++package) {
    for (int core = 0; core < 2; ++core) {
      for (int thread = 0; thread < 2; ++thread) {
        text += "processor\t: " + std::to_string(processor++) + "\n";
        text += "vendor_id\t: GenuineIntel\n";
        text += "cpu MHz\t\t: 2893.204\n";
        text += "physical id\t: " + std::to_string(package) + "\n";
        // Core numbers start again at 0 in each package. The 8 blocks hold just two different core
        // ids, but four pairs of package and core, and four is the number of physical cores
        // expected.
        text += "core id\t\t: " + std::to_string(core) + "\n";
        text += "flags\t\t: fpu vme de pse sse sse2 ssse3\n\n";
      }
    }
  }
  return text;
}

TEST(ParseCpuInfo, FactsFromTheText) {
  // The architecture follows from the machine name, even where the text says nothing of it. A
  // clock of 2893.204 MHz becomes 2893. Words, negative numbers and values too large for the field
  // leave the clock unset instead of setting it to 0.
  const struct {
    const char* name;
    std::string text;
    std::string machine;
    tesselo::ClientInfo_CpuArchitecture arch;
    bool simd;
    const char* vendor;  // null: not set
    int mhz;             // -1: not set
    int physicalCores;   // -1: not set
  } cases[] = {
      {"x86-64 with packages", X86CpuInfo(), "x86_64",
       tesselo::ClientInfo_CpuArchitecture_kCpuArchX64, true, "GenuineIntel", 2893, 4},
      {"32-bit x86", "vendor_id : AuthenticAMD\nflags : fpu mmx\n", "i686",
       tesselo::ClientInfo_CpuArchitecture_kCpuArchX86, false, "AuthenticAMD", -1, -1},
      // "sse2" alone is not the token "sse".
      {"token match", "flags : sse2\n", "x86_64", tesselo::ClientInfo_CpuArchitecture_kCpuArchX64,
       false, nullptr, -1, -1},
      {"arm", "processor : 0\nFeatures : fp asimd evtstrm\n", "aarch64",
       tesselo::ClientInfo_CpuArchitecture_kCpuArchUnknown, true, nullptr, -1, -1},
      {"power", "cpu : POWER7 (raw), altivec supported\n", "ppc64",
       tesselo::ClientInfo_CpuArchitecture_kCpuArchPPC, true, nullptr, -1, -1},
      {"empty and unknown machine", "", "", tesselo::ClientInfo_CpuArchitecture_kCpuArchUnknown,
       false, nullptr, -1, -1},
      {"bad numbers", "cpu MHz : fast\ncpu MHz : -5\ncpu MHz : 1e300\n", "x86_64",
       tesselo::ClientInfo_CpuArchitecture_kCpuArchX64, false, nullptr, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClientInfo_SystemArchInfo info;
    ParseCpuInfo(c.text, c.machine, &info);
    EXPECT_TRUE(info.has_cpu_arch());
    EXPECT_EQ(info.cpu_arch(), c.arch);
    EXPECT_TRUE(info.has_simd_supported());
    EXPECT_EQ(info.simd_supported(), c.simd);
    // Presence is compared as well as the value, so a field filled with a default fails where none
    // is expected.
    EXPECT_EQ(info.has_cpu_vendor(), c.vendor != nullptr);
    if (c.vendor) {
      EXPECT_EQ(info.cpu_vendor(), c.vendor);
    }
    EXPECT_EQ(info.has_clock_speed_mhz(), c.mhz >= 0);
    if (c.mhz >= 0) {
      EXPECT_EQ(info.clock_speed_mhz(), c.mhz);
    }
    EXPECT_EQ(info.has_num_physical_cores(), c.physicalCores >= 0);
    if (c.physicalCores >= 0) {
      EXPECT_EQ(info.num_physical_cores(), c.physicalCores);
    }
  }
}

// The probe fills the process-wide SystemInfo.
class ProbeRendererInfoTest : public testing_support::SystemInfoTest {};

TEST_F(ProbeRendererInfoTest, FillsTheRecordAndKeepsTheCurrentContext) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  // A generated name becomes a texture only once it is bound; until then glIsTexture is false. The
  // texture then marks this context, so asking for it again after the probe shows whether the
  // context came back.
  glBindTexture(GL_TEXTURE_2D, texture);
  ASSERT_TRUE(glIsTexture(texture));

  const int max_texture_size = ProbeRendererInfo();
  EXPECT_GE(max_texture_size, 2048);
  SystemInfo* info = SystemInfo::Instance();
  EXPECT_TRUE(info->HasShaderProfile("arbfp1", true));
  EXPECT_TRUE(info->HasCompleteRendererInfo());
  EXPECT_EQ(info->renderer_info().display_info_size(), 1);

  // The test's own context is current again.
  EXPECT_TRUE(glIsTexture(texture));
  glDeleteTextures(1, &texture);
}

TEST(SystemArchInfo, FilledFromTheMachine) {
  tesselo::ClientInfo_SystemArchInfo arch;
  FillSystemArchInfo(&arch);
  ASSERT_TRUE(arch.has_num_logical_cores());
  EXPECT_GE(arch.num_logical_cores(), 1);
  EXPECT_GE(arch.num_physical_cores(), 1);
  // With two threads per core the logical count is twice the physical one; without them the two
  // can be equal.
  EXPECT_LE(arch.num_physical_cores(), arch.num_logical_cores());
  ASSERT_TRUE(arch.has_system_physical_ram_kb());
  // In KiB, so the machine must have more than 64 MiB.
  EXPECT_GT(arch.system_physical_ram_kb(), 64 * 1024);
  EXPECT_TRUE(arch.has_cpu_arch());
  EXPECT_TRUE(arch.has_simd_supported());
#if defined(__x86_64__)
  EXPECT_EQ(arch.cpu_arch(), tesselo::ClientInfo_CpuArchitecture_kCpuArchX64);
  // SSE belongs to the x86-64 baseline, so this holds on any such processor.
  EXPECT_TRUE(arch.simd_supported());
  EXPECT_FALSE(arch.cpu_vendor().empty());
#endif
}

}  // namespace
}  // namespace tesselo
