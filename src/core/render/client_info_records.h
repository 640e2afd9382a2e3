// Stand-in for the renderer and processor records of the service message
// schema until the generated schema code is part of the build. Same names,
// accessors and presence semantics as the generated classes, so that the
// generated header can replace this one without touching its users.
#ifndef VISTRAMA_CORE_RENDER_CLIENT_INFO_RECORDS_H_
#define VISTRAMA_CORE_RENDER_CLIENT_INFO_RECORDS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tesselo {

// Plain value records for a client's display, processor and renderer facts, in which a field
// remembers whether it was set. A macro builds a field's accessors and storage on one small holder
// template, so reading an unset field yields a default value and the has_ accessor tells the two
// cases apart. The renderer record also owns a growing list of display records. Nothing here
// locks.
enum ClientInfo_CpuArchitecture {
  ClientInfo_CpuArchitecture_kCpuArchUnknown = 0,
  ClientInfo_CpuArchitecture_kCpuArchX86 = 1,
  ClientInfo_CpuArchitecture_kCpuArchX64 = 2,
  ClientInfo_CpuArchitecture_kCpuArchIA64 = 3,
  ClientInfo_CpuArchitecture_kCpuArchPPC = 4,
  ClientInfo_CpuArchitecture_kCpuArchAll = 5,
};

namespace client_info_detail {

// Presence is kept apart from the value: after set(0) has() is true and get() is 0, while a fresh
// holder of an integer gives false and the same 0.
template <typename T>
class Optional {
 public:
  bool has() const { return has_; }
  const T& get() const { return value_; }
  void set(const T& value) {
    value_ = value;
    has_ = true;
  }
  // Resets the value along with the flag, so a later get() returns T() and not the last value
  // stored.
  void clear() {
    value_ = T();
    has_ = false;
  }

 private:
  T value_{};
  bool has_ = false;
};

}  // namespace client_info_detail

// Leaves the class in a private section, so a public member written after a use needs its own
// access label.
#define VISTRAMA_RECORD_FIELD(type, name)                    \
 public:                                                     \
  bool has_##name() const { return name##_.has(); }          \
  const type& name() const { return name##_.get(); }         \
  void set_##name(const type& value) { name##_.set(value); } \
  void clear_##name() { name##_.clear(); }                   \
                                                             \
 private:                                                    \
  client_info_detail::Optional<type> name##_;

class ClientInfo_DisplayInfo {
  VISTRAMA_RECORD_FIELD(int32_t, screen_width_pixels)
  VISTRAMA_RECORD_FIELD(int32_t, screen_height_pixels)
  VISTRAMA_RECORD_FIELD(int32_t, color_depth)
};

// The architecture is written out by hand: it travels by value and has no clear accessor, unlike
// the macro's fields.
class ClientInfo_SystemArchInfo {
 public:
  bool has_cpu_arch() const { return cpu_arch_.has(); }
  ClientInfo_CpuArchitecture cpu_arch() const { return cpu_arch_.get(); }
  void set_cpu_arch(ClientInfo_CpuArchitecture value) { cpu_arch_.set(value); }

 private:
  client_info_detail::Optional<ClientInfo_CpuArchitecture> cpu_arch_;

  VISTRAMA_RECORD_FIELD(std::string, cpu_vendor)
  VISTRAMA_RECORD_FIELD(int32_t, clock_speed_mhz)
  VISTRAMA_RECORD_FIELD(int32_t, system_physical_ram_kb)
  VISTRAMA_RECORD_FIELD(int32_t, num_physical_cores)
  VISTRAMA_RECORD_FIELD(int32_t, num_logical_cores)
  VISTRAMA_RECORD_FIELD(bool, simd_supported)
};

class ClientInfo_RendererInfo {
  VISTRAMA_RECORD_FIELD(std::string, renderer_version)
  VISTRAMA_RECORD_FIELD(int32_t, num_displays)
  VISTRAMA_RECORD_FIELD(std::string, max_vshader_version)
  VISTRAMA_RECORD_FIELD(std::string, max_pshader_version)
  VISTRAMA_RECORD_FIELD(std::string, gpu_vendor)
  VISTRAMA_RECORD_FIELD(int32_t, graphics_memory_kb)

 public:
  int display_info_size() const { return static_cast<int>(display_info_.size()); }
  // The index is not checked; it must lie between 0 and display_info_size() - 1.
  const ClientInfo_DisplayInfo& display_info(int index) const { return display_info_[index]; }
  // The pointer leads into the vector's storage and may dangle after the next add or clear, so
  // fill one record before adding another. num_displays is a separate field and does not follow
  // this list.
  ClientInfo_DisplayInfo* add_display_info() { return &display_info_.emplace_back(); }
  void clear_display_info() { display_info_.clear(); }

 private:
  std::vector<ClientInfo_DisplayInfo> display_info_;
};

#undef VISTRAMA_RECORD_FIELD

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_CLIENT_INFO_RECORDS_H_
