// Linux sources of the system facts: uname, sysconf, /proc/cpuinfo and the
// cpufreq files; and the renderer probe run once at platform start-up.
#ifndef VISTRAMA_PLATFORM_LINUX_SYSTEM_INFO_LINUX_H_
#define VISTRAMA_PLATFORM_LINUX_SYSTEM_INFO_LINUX_H_

#include <string>

#include "common/proto/FargroveInterface.pb.h"

namespace tesselo {

// The facts that /proc/cpuinfo and uname give, parsed from their text (tests
// feed their own). machine is uname's machine field ("x86_64", "i686", ...).
// Sets cpu_arch and simd_supported always; cpu_vendor, clock_speed_mhz (the
// first "cpu MHz", truncated) and num_physical_cores (distinct physical id and
// core id pairs) only when the text has them.
void ParseCpuInfo(const std::string& cpuinfo, const std::string& machine,
                  tesselo::ClientInfo_SystemArchInfo* info);

// Processor and memory facts of this machine, each field set only when its
// query succeeds. Start-up fills SystemInfo's system part with it.
void FillSystemArchInfo(tesselo::ClientInfo_SystemArchInfo* info);

// Makes a temporary headless OpenGL context, detects the shader profiles and
// fills the renderer record of SystemInfo with renderer type OpenGL, then
// restores the context that was current before. Returns GL_MAX_TEXTURE_SIZE,
// 2048 when no context can be made. Main thread.
int ProbeRendererInfo();

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_SYSTEM_INFO_LINUX_H_
