// Named effects: per pass a vertex and a fragment assembly program, chosen by
// technique for the renderer's shader profiles. The process-wide table starts
// empty; start-up runs the filler the library installed (none by default, so
// no effect is ever created and callers draw plainly).
#ifndef VISTRAMA_CORE_RENDER_GPU_EFFECT_H_
#define VISTRAMA_CORE_RENDER_GPU_EFFECT_H_

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/render/gpu_program.h"

namespace tesselo {

class Window;

struct GpuEffectPass {
  std::optional<GpuProgramDescription> vertex;
  std::optional<GpuProgramDescription> fragment;
};

struct GpuEffectTechnique {
  std::string profile;  // the renderer it is written for: "Direct3D", "OpenGL_Nvidia", "OpenGL"
  std::vector<GpuEffectPass> passes;
};

struct GpuEffectDescription {
  std::vector<GpuEffectTechnique> techniques;  // in order of preference
};

using GpuEffectTable = std::map<std::string, GpuEffectDescription>;

// The process-wide table, built empty before main and never destroyed.
// Main thread only.
GpuEffectTable& GetGpuEffectTable();

// What start-up runs to fill the table. A library installs its filler when
// it is loaded, before start-up; null installs none. Main thread only.
using GpuEffectTableFiller = void (*)(GpuEffectTable* table);
void SetGpuEffectTableFiller(GpuEffectTableFiller filler);
// Runs the installed filler on the process-wide table; nothing without one.
void FillGpuEffectTable();

// Main thread only; programs need the creating window's context current.
class GpuEffect {
 public:
  // The first technique of the named effect whose every pass the renderer
  // supports, with its programs created in window; null when the name is not
  // in the table or no technique is supported. The caller owns the effect.
  static GpuEffect* Create(Window* window, const char* name);

  // The technique Create would choose, or null.
  static const GpuEffectTechnique* FindTechnique(Window* window, const char* name);

  // Deletes the programs; the window's context must be current.
  ~GpuEffect();
  GpuEffect(const GpuEffect&) = delete;
  GpuEffect& operator=(const GpuEffect&) = delete;

  // Binds pass n's vertex then fragment program; n outside the passes does
  // nothing.
  void BeginPass(int n);
  // Unbinds the current pass's programs; nothing without a current pass.
  void EndPass();

  // Set on every pass's programs; a program without the name ignores it.
  void SetParameter(const char* name, float x);
  void SetParameter(const char* name, float x, float y);
  void SetMatrix(const char* name, const float m[16]);

  int pass_count() const { return static_cast<int>(passes_.size()); }
  int current_pass() const { return currentPass_; }
  // The programs of pass n (either may be null).
  const std::pair<GpuProgram*, GpuProgram*>& pass(int n) const { return passes_[n]; }

 private:
  GpuEffect() = default;

  std::vector<std::pair<GpuProgram*, GpuProgram*>> passes_;  // vertex, fragment
  int currentPass_ = -1;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_GPU_EFFECT_H_
