// The process-wide description of the machine: processor and memory, displays,
// graphics renderer and the assembly-program profiles the driver offers.
// Start-up fills the system part (the platform's FillSystemArchInfo), the
// platform's probe context the renderer part; the service client and the GPU
// effects read it.
#ifndef VISTRAMA_CORE_RENDER_SYSTEM_INFO_H_
#define VISTRAMA_CORE_RENDER_SYSTEM_INFO_H_

#include <memory>
#include <set>
#include <string>

#include "core/foundation/string16.h"

namespace tesselo {

// The client information records, from the service schema
// ("common/proto/FargroveInterface.pb.h").
class ClientInfo_SystemArchInfo;
class ClientInfo_RendererInfo;

// Renderer types of the service schema's renderer enumeration.
enum RendererType {
  kRendererNone = 0,
  kRendererOpenGl = 1,
  kRendererDirect3d = 2,
  kRendererPixoDx = 3,
  kRendererPixomatic = 4,
  kRendererUnknownSwOnly = 5,
};

// Display name of a renderer type: "OpenGL", "Direct3D", "Pixomatic",
// "Unknown software", else "Unknown".
string16 GetRendererName(int renderer_type);

class SystemInfo {
 public:
  // Created on first use (thread-safe), lives for the process.
  static SystemInfo* Instance();

  // Main thread only from here on.
  tesselo::ClientInfo_SystemArchInfo* mutable_system_arch_info() { return systemArchInfo_.get(); }
  const tesselo::ClientInfo_SystemArchInfo& system_arch_info() const { return *systemArchInfo_; }
  tesselo::ClientInfo_RendererInfo* mutable_renderer_info() { return rendererInfo_.get(); }
  const tesselo::ClientInfo_RendererInfo& renderer_info() const { return *rendererInfo_; }
  int renderer_type() const { return rendererType_; }

  void AddShaderProfile(const std::string& profile, bool fragment);
  bool HasShaderProfile(const std::string& profile, bool fragment) const;
  void ClearShaderProfiles();

  // Needs a current OpenGL context. Empties both sets, initializes GLEW, then
  // adds "arbvp1", "arbfp1", "vp40" and "fp40" for the extensions present.
  void DetectShaderProfiles();

  // The best profile present of the kind: "vp40" then "arbvp1" (vertex),
  // "fp40" then "arbfp1" (fragment); "unknown" when none is.
  std::string GetBestShaderProfile(bool fragment) const;

  void SetShaderVersions(const std::string& vertex, const std::string& fragment);

  // Stores the type; for OpenGL (needs a current context) records GL_VERSION,
  // GL_VENDOR and the best profiles; for every type refreshes the displays
  // from the installed Screens: the number of active displays (1 when the
  // count cannot be had) and the display under the mouse
  // (AddScreenUnderMouse).
  void FillRendererInfo(int renderer_type);

  // Appends the display under the mouse when both its sides are at least
  // FLT_EPSILON; otherwise leaves the list alone.
  void AddScreenUnderMouse();

  // Renderer version, at least one display, both shader versions and the GPU
  // vendor are all present.
  bool HasCompleteRendererInfo() const;
  // HasCompleteRendererInfo and at least one display_info entry: what the
  // service client needs before it sends the renderer record.
  bool HasRendererInfo() const;

  const std::set<std::string>& vertex_profiles() const { return vertexProfiles_; }
  const std::set<std::string>& fragment_profiles() const { return fragmentProfiles_; }

 private:
  SystemInfo();
  ~SystemInfo();

  // Never null.
  std::unique_ptr<tesselo::ClientInfo_SystemArchInfo> systemArchInfo_;
  std::unique_ptr<tesselo::ClientInfo_RendererInfo> rendererInfo_;
  int rendererType_ = kRendererNone;
  std::set<std::string> vertexProfiles_;
  std::set<std::string> fragmentProfiles_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_SYSTEM_INFO_H_
