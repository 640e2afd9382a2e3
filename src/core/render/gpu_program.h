// Assembly GPU programs with named parameters, and the description from which
// a window creates one.
#ifndef VISTRAMA_CORE_RENDER_GPU_PROGRAM_H_
#define VISTRAMA_CORE_RENDER_GPU_PROGRAM_H_

#include <cstdint>
#include <map>
#include <string>

namespace tesselo {

// A parameter's slots: two local-parameter indices, the low and the high 32
// bits of the word, each all ones when empty. A setter writes every slot in use.
constexpr uint32_t kNoParameterSlot = 0xFFFFFFFFu;
constexpr uint64_t MakeParameterSlots(uint32_t first, uint32_t second = kNoParameterSlot) {
  return static_cast<uint64_t>(first) | (static_cast<uint64_t>(second) << 32);
}

using GpuParameterMap = std::map<std::string, uint64_t>;

struct GpuProgramDescription {
  std::string profile;           // "arbvp1", "arbfp1", "vp40", "fp40"
  const char* source = nullptr;  // zero-terminated ARB assembly text, not owned
  GpuParameterMap parameters;
};

// A program bound while drawing. Every call needs the creating window's
// context current; main thread only. A program that failed to load ignores
// every call.
class GpuProgram {
 public:
  // Deleted by its owner (an effect, the wall) with the context current.
  virtual ~GpuProgram() = default;

  void SetParameter(const char* name, float x) { SetParameter(name, x, 0.0f, 0.0f, 0.0f); }
  void SetParameter(const char* name, float x, float y) { SetParameter(name, x, y, 0.0f, 0.0f); }
  void SetParameter(const char* name, float x, float y, float z) {
    SetParameter(name, x, y, z, 0.0f);
  }
  virtual void SetParameter(const char* name, float x, float y, float z, float w) = 0;
  // m: 16 floats, row by row; row r goes to local index i + r for each slot i.
  virtual void SetMatrix(const char* name, const float m[16]) = 0;
  // count 4-float vectors to the locals first_index onward.
  virtual void SetParameters(uint32_t first_index, const float* values, uint32_t count) = 0;
  virtual void Bind() = 0;
  virtual void Unbind() = 0;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_GPU_PROGRAM_H_
