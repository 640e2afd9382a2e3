/*
 * Picks, builds and runs named effects from a process-wide table. FillGpuEffectTable lets the
 * installed filler populate the table, FindTechnique returns the first technique whose programs
 * all have a supported profile, and Create turns that technique's passes into programs owned by
 * the effect. Drawing then brackets a pass with BeginPass and EndPass, which share currentPass_.
 */
#include "core/render/gpu_effect.h"

#include "core/foundation/thread_check.h"
#include "core/render/system_info.h"
#include "core/render/window.h"

namespace tesselo {
namespace {

bool PassSupported(const GpuEffectPass& pass) {
  const SystemInfo* info = SystemInfo::Instance();
  // The flag selects the profile set: false asks for vertex profiles, true for fragment profiles.
  // An absent program demands nothing, so a pass with neither is supported.
  if (pass.vertex && !info->HasShaderProfile(pass.vertex->profile, false)) return false;
  if (pass.fragment && !info->HasShaderProfile(pass.fragment->profile, true)) return false;
  return true;
}

// Built by a static initializer, before any engine code runs.
GpuEffectTable* const g_effect_table = new GpuEffectTable();
// A constant initializer, so it is in place before dynamic initializers run and cannot overwrite a
// filler that one of them installs.
GpuEffectTableFiller g_effect_table_filler = nullptr;

}  // namespace

GpuEffectTable& GetGpuEffectTable() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return *g_effect_table;
}

void SetGpuEffectTableFiller(GpuEffectTableFiller filler) { g_effect_table_filler = filler; }

void FillGpuEffectTable() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (g_effect_table_filler) g_effect_table_filler(g_effect_table);
}

// Techniques are tried in list order, and one with no passes counts as supported. The result
// points into the table, so changing or removing the entry can invalidate it.
const GpuEffectTechnique* GpuEffect::FindTechnique(Window* window, const char* name) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!name) return nullptr;
  auto entry = g_effect_table->find(name);
  if (entry == g_effect_table->end()) return nullptr;
  for (const GpuEffectTechnique& technique : entry->second.techniques) {
    bool supported = true;
    for (const GpuEffectPass& pass : technique.passes) {
      if (!PassSupported(pass)) {
        supported = false;
        break;
      }
    }
    if (supported) return &technique;
  }
  return nullptr;
}

GpuEffect* GpuEffect::Create(Window* window, const char* name) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const GpuEffectTechnique* technique = FindTechnique(window, name);
  if (!technique || !window) return nullptr;
  GpuEffect* effect = new GpuEffect();
  for (const GpuEffectPass& pass : technique->passes) {
    // An absent program is stored as null so that index n in passes_ matches pass n of the
    // technique.
    GpuProgram* vertex = pass.vertex ? window->CreateGpuProgram(*pass.vertex) : nullptr;
    GpuProgram* fragment = pass.fragment ? window->CreateGpuProgram(*pass.fragment) : nullptr;
    effect->passes_.emplace_back(vertex, fragment);
  }
  return effect;
}

GpuEffect::~GpuEffect() {
  for (auto& [vertex, fragment] : passes_) {
    delete vertex;
    delete fragment;
  }
}

// Does not unbind an earlier pass, so call EndPass first. With n out of range the current pass
// stays as it was.
void GpuEffect::BeginPass(int n) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (n < 0 || n >= pass_count()) return;
  auto& [vertex, fragment] = passes_[n];
  if (vertex) vertex->Bind();
  if (fragment) fragment->Bind();
  currentPass_ = n;
}

void GpuEffect::EndPass() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (currentPass_ < 0) return;
  auto& [vertex, fragment] = passes_[currentPass_];
  if (vertex) vertex->Unbind();
  if (fragment) fragment->Unbind();
  currentPass_ = -1;
}

void GpuEffect::SetParameter(const char* name, float x) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (auto& [vertex, fragment] : passes_) {
    if (vertex) vertex->SetParameter(name, x);
    if (fragment) fragment->SetParameter(name, x);
  }
}

void GpuEffect::SetParameter(const char* name, float x, float y) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (auto& [vertex, fragment] : passes_) {
    if (vertex) vertex->SetParameter(name, x, y);
    if (fragment) fragment->SetParameter(name, x, y);
  }
}

void GpuEffect::SetMatrix(const char* name, const float m[16]) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (auto& [vertex, fragment] : passes_) {
    if (vertex) vertex->SetMatrix(name, m);
    if (fragment) fragment->SetMatrix(name, m);
  }
}

}  // namespace tesselo
