// The layout engine's font description, as far as the text renderer reads it.
#ifndef VISTRAMA_CORE_RENDER_FONT_SPEC_H_
#define VISTRAMA_CORE_RENDER_FONT_SPEC_H_

#include <string>

namespace tesselo {

// A default-constructed spec is all zero (empty family, no style, size 0).
struct FontSpec {
  std::string family;  // UTF-8
  // Style bytes: [1] bold, [3] italic; [0] and [2] are carried along only.
  unsigned char style[4] = {0, 0, 0, 0};
  float size = 0.0f;

  bool bold() const { return style[1] != 0; }
  bool italic() const { return style[3] != 0; }
  void set_bold(bool on) { style[1] = on ? 1 : 0; }
  void set_italic(bool on) { style[3] = on ? 1 : 0; }

  // Same family, bold and italic; with compare_size also the exact same size.
  static bool IsSameFont(const FontSpec& a, const FontSpec& b, bool compare_size) {
    return a.family == b.family && a.bold() == b.bold() && a.italic() == b.italic() &&
           (!compare_size || a.size == b.size);
  }
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_RENDER_FONT_SPEC_H_
