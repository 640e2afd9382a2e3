/*
 * Collects what the graphics driver and the displays report into one process-wide record and tells
 * callers when that record is full enough to use. DetectShaderProfiles turns driver extensions
 * into two sets of profile names, and FillRendererInfo then takes the best name of each set, so
 * for OpenGL detection has to run first, with a context current. The methods after Instance share
 * the records and sets without a lock and check in debug builds that they run on the main thread.
 */
#include "core/render/system_info.h"

#include <GL/glew.h>

#include <cfloat>
#include <memory>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/thread_check.h"
#include "core/render/screen.h"

namespace tesselo {
namespace {

// Best first, since GetBestShaderProfile returns the first hit. Both arrays must keep the same
// length: its loop picks one with a conditional expression, which would otherwise decay to a
// pointer and not compile.
constexpr const char* kVertexPreference[] = {"vp40", "arbvp1"};
constexpr const char* kFragmentPreference[] = {"fp40", "arbfp1"};
constexpr const char* kUnknownProfile = "unknown";

// GLEW under EGL loads everything, then reports no GLX display (4).
constexpr GLenum kGlewNoGlxDisplay = 4;

std::string GlString(GLenum name) {
  const GLubyte* text = glGetString(name);
  // glGetString returns null on an error, and building a std::string from null is undefined.
  return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

}  // namespace

string16 GetRendererName(int renderer_type) {
  switch (renderer_type) {
    case kRendererOpenGl:
      return u"OpenGL";
    case kRendererDirect3d:
      return u"Direct3D";
    case kRendererPixoDx:
    case kRendererPixomatic:
      return u"Pixomatic";
    case kRendererUnknownSwOnly:
      return u"Unknown software";
    default:
      return u"Unknown";
  }
}

SystemInfo::SystemInfo()
    : systemArchInfo_(std::make_unique<tesselo::ClientInfo_SystemArchInfo>()),
      rendererInfo_(std::make_unique<tesselo::ClientInfo_RendererInfo>()) {}

// Defined here because the unique_ptr members need the complete record types, which the header
// only declares.
SystemInfo::~SystemInfo() = default;

SystemInfo* SystemInfo::Instance() {
  // A function-local static is created once even under concurrent first use.
  static SystemInfo* const instance = new SystemInfo();
  return instance;
}

void SystemInfo::AddShaderProfile(const std::string& profile, bool fragment) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  (fragment ? fragmentProfiles_ : vertexProfiles_).insert(profile);
}

bool SystemInfo::HasShaderProfile(const std::string& profile, bool fragment) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const std::set<std::string>& profiles = fragment ? fragmentProfiles_ : vertexProfiles_;
  return profiles.count(profile) != 0;
}

void SystemInfo::ClearShaderProfiles() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  vertexProfiles_.clear();
  fragmentProfiles_.clear();
}

void SystemInfo::DetectShaderProfiles() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ClearShaderProfiles();
  const GLenum glew = glewInit();
  // On failure both sets stay empty, so GetBestShaderProfile answers "unknown".
  if (glew != GLEW_OK && glew != kGlewNoGlxDisplay) return;
  if (GLEW_ARB_vertex_program) AddShaderProfile("arbvp1", false);
  if (GLEW_ARB_fragment_program) AddShaderProfile("arbfp1", true);
  if (GLEW_NV_vertex_program3) AddShaderProfile("vp40", false);
  if (GLEW_NV_fragment_program2) AddShaderProfile("fp40", true);
}

std::string SystemInfo::GetBestShaderProfile(bool fragment) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  for (const char* profile : fragment ? kFragmentPreference : kVertexPreference) {
    if (HasShaderProfile(profile, fragment)) return profile;
  }
  return kUnknownProfile;
}

void SystemInfo::SetShaderVersions(const std::string& vertex, const std::string& fragment) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  rendererInfo_->set_max_vshader_version(vertex);
  rendererInfo_->set_max_pshader_version(fragment);
}

void SystemInfo::FillRendererInfo(int renderer_type) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  rendererType_ = renderer_type;
  // For other types the version, vendor and shader fields keep their earlier values.
  if (renderer_type == kRendererOpenGl) {
    rendererInfo_->set_renderer_version(GlString(GL_VERSION));
    rendererInfo_->set_gpu_vendor(GlString(GL_VENDOR));
    SetShaderVersions(GetBestShaderProfile(false), GetBestShaderProfile(true));
  }
  const int displays = Screens::Get()->GetCount();
  // A count of 0 or less becomes 1, which satisfies the minimum in HasCompleteRendererInfo.
  rendererInfo_->set_num_displays(displays > 0 ? displays : 1);
  // AddScreenUnderMouse appends, so without this a repeated call would pile up entries.
  rendererInfo_->clear_display_info();
  AddScreenUnderMouse();
}

void SystemInfo::AddScreenUnderMouse() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::shared_ptr<Screen> screen = Screens::Get()->GetUnderMouse();
  if (!screen) return;
  const TSRect bounds = screen->GetBounds();
  // Written as negated >= so that a NaN side is rejected too; a plain < would let it through.
  if (!(bounds.size.w >= FLT_EPSILON) || !(bounds.size.h >= FLT_EPSILON)) return;
  tesselo::ClientInfo_DisplayInfo* display = rendererInfo_->add_display_info();
  // The cast drops the fraction: 1919.9 is stored as 1919.
  display->set_screen_width_pixels(static_cast<int32_t>(bounds.size.w));
  display->set_screen_height_pixels(static_cast<int32_t>(bounds.size.h));
  display->set_color_depth(screen->GetBitsPerPixel());
}

bool SystemInfo::HasCompleteRendererInfo() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // Tests presence, not content: a shader version of "unknown" counts as present.
  return rendererInfo_->has_renderer_version() && rendererInfo_->has_num_displays() &&
         rendererInfo_->num_displays() >= 1 && rendererInfo_->has_max_vshader_version() &&
         rendererInfo_->has_max_pshader_version() && rendererInfo_->has_gpu_vendor();
}

bool SystemInfo::HasRendererInfo() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return HasCompleteRendererInfo() && rendererInfo_->display_info_size() >= 1;
}

}  // namespace tesselo
