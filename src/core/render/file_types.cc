/*
 * Finds an image type identifier from a file name by looking up the ASCII lower-cased extension in
 * a small fixed table.
 */
#include "core/render/file_types.h"

#include "core/foundation/utf.h"

namespace tesselo {

std::string GetUtiForFileName(const string16& file_name) {
  const size_t dot = file_name.rfind(u'.');
  if (dot == string16::npos) return std::string();
  std::string extension;
  if (!ConvertUtf16ToUtf8(file_name.substr(dot + 1), &extension)) return std::string();
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // A name ending in a dot, such as "a.", stops here instead of giving a bare "dyn.".
  if (extension.empty()) return std::string();
  static const struct {
    const char* extension;
    const char* uti;
  } kTypes[] = {
      {"jpg", "public.jpeg"},        {"jpeg", "public.jpeg"},
      {"jpe", "public.jpeg"},        {"jps", "public.jpeg"},
      {"png", "public.png"},         {"pns", "public.png"},
      {"gif", "com.compuserve.gif"}, {"webp", "org.webmproject.webp"},
  };
  for (const auto& type : kTypes) {
    if (extension == type.extension) return type.uti;
  }
  // For example, "a.BMP" gives "dyn.bmp".
  return "dyn." + extension;
}

}  // namespace tesselo
