/*
 * Wraps one ARB assembly program: Create maps a profile to a GL target, the constructor loads the
 * text, and the setters write local parameters, by name through the slot map or directly by index.
 * A zero program_ marks an inert object, which binding, setting and deleting check before touching
 * GL. Setters bind the program to its target without enabling the target; Bind does both and
 * Unbind reverses both.
 */
#include "core/render/gpu_program_gl.h"

#include <cstring>

#include "core/foundation/thread_check.h"
#include "core/render/system_info.h"

namespace tesselo {
namespace {

bool TargetSupported(GLenum target) {
  if (target == GL_VERTEX_PROGRAM_ARB) return GLEW_ARB_vertex_program;
  if (target == GL_FRAGMENT_PROGRAM_ARB) return GLEW_ARB_fragment_program;
  return false;
}

}  // namespace

std::unique_ptr<GpuProgramGL> GpuProgramGL::Create(const GpuProgramDescription& description) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const SystemInfo* info = SystemInfo::Instance();
  GLenum target = 0;
  if (info->HasShaderProfile(description.profile, false)) {
    target = GL_VERTEX_PROGRAM_ARB;
  } else if (info->HasShaderProfile(description.profile, true)) {
    target = GL_FRAGMENT_PROGRAM_ARB;
  } else {
    return nullptr;
  }
  // A non-null result may still be inert, because the text is loaded in the constructor.
  return std::make_unique<GpuProgramGL>(target, description.source, description.parameters);
}

GpuProgramGL::GpuProgramGL(GLenum target, const char* source, const GpuParameterMap& parameters)
    : target_(target), parameters_(parameters) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!TargetSupported(target) || !source) {
    parameters_.clear();
    return;
  }
  // An error left by earlier calls must not count against this program.
  while (glGetError() != GL_NO_ERROR) {
  }
  glEnable(target_);
  glGenProgramsARB(1, &program_);
  glBindProgramARB(target_, program_);
  glProgramStringARB(target_, GL_PROGRAM_FORMAT_ASCII_ARB,
                     static_cast<GLsizei>(std::strlen(source)), source);
  // Text that fails to load raises a GL error. Dropping the program and its names makes later
  // calls return early.
  if (glGetError() != GL_NO_ERROR) {
    glDeleteProgramsARB(1, &program_);
    program_ = 0;
    parameters_.clear();
  }
  // Leaves the target disabled with no program, so creating a program takes off another one bound
  // to the same target.
  glBindProgramARB(target_, 0);
  glDisable(target_);
}

GpuProgramGL::~GpuProgramGL() {
  if (program_ != 0) glDeleteProgramsARB(1, &program_);
}

// Local-parameter calls act on whichever program is bound to the target, hence the bind. It stays
// bound afterwards, replacing any other program there, so set parameters before binding the
// programs to draw with.
const uint64_t* GpuProgramGL::FindAndBind(const char* name) {
  if (program_ == 0 || !name) return nullptr;
  auto it = parameters_.find(name);
  if (it == parameters_.end()) return nullptr;
  glBindProgramARB(target_, program_);
  return &it->second;
}

void GpuProgramGL::SetParameter(const char* name, float x, float y, float z, float w) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const uint64_t* slots = FindAndBind(name);
  if (!slots) return;
  // Splits the word into its two slots: MakeParameterSlots(3) holds 3 in the low half and all ones
  // in the high half, so only local 3 is written.
  for (uint32_t index : {static_cast<uint32_t>(*slots), static_cast<uint32_t>(*slots >> 32)}) {
    if (index != kNoParameterSlot) glProgramLocalParameter4fARB(target_, index, x, y, z, w);
  }
}

void GpuProgramGL::SetMatrix(const char* name, const float m[16]) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const uint64_t* slots = FindAndBind(name);
  if (!slots) return;
  for (uint32_t index : {static_cast<uint32_t>(*slots), static_cast<uint32_t>(*slots >> 32)}) {
    if (index == kNoParameterSlot) continue;
    for (uint32_t row = 0; row < 4; ++row) {
      // With slot 4, row 2 reads m[8] to m[11] into local 6.
      glProgramLocalParameter4fvARB(target_, index + row, m + 4 * row);
    }
  }
}

void GpuProgramGL::SetParameters(uint32_t first_index, const float* values, uint32_t count) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (program_ == 0 || !values || count == 0) return;
  glBindProgramARB(target_, program_);
  // One call where the extension exists, else one per vector: first_index 8 and count 3 write
  // locals 8, 9 and 10.
  if (GLEW_EXT_gpu_program_parameters) {
    glProgramLocalParameters4fvEXT(target_, first_index, static_cast<GLsizei>(count), values);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    glProgramLocalParameter4fvARB(target_, first_index + i, values + 4 * i);
  }
}

void GpuProgramGL::Bind() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (program_ == 0) return;
  glEnable(target_);
  glBindProgramARB(target_, program_);
}

void GpuProgramGL::Unbind() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (program_ == 0) return;
  glBindProgramARB(target_, 0);
  glDisable(target_);
}

}  // namespace tesselo
