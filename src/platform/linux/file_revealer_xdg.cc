/*
 * Opens the folder that holds a given file in the desktop's file manager, after checking that the
 * path is absolute and exists.
 */
#include "platform/linux/file_revealer_xdg.h"

#include <sys/stat.h>

#include "core/foundation/thread_check.h"
#include "core/foundation/utf.h"
#include "platform/linux/process_launcher.h"

namespace tesselo {

std::string ContainingFolder(const std::string& path) {
  if (path.empty() || path[0] != '/') return std::string();
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  // For "/a/b/" end is now 4, the search from index 3 finds the slash at 2, and the result is
  // "/a". end is at least 1, so the subtraction cannot wrap.
  const size_t slash = path.rfind('/', end - 1);
  if (slash == 0 || slash == std::string::npos) return "/";
  return path.substr(0, slash);
}

bool FileRevealerXdg::Reveal(const string16& path) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::string utf8;
  if (!ConvertUtf16ToUtf8(path, &utf8)) return false;
  if (utf8.empty() || utf8[0] != '/' || utf8.find('\0') != std::string::npos) return false;
  struct stat info;
  if (stat(utf8.c_str(), &info) != 0) return false;
  const std::string folder = ContainingFolder(utf8);
  if (folder.empty()) return false;
  return ProcessLauncher::Get()->Launch({"xdg-open", folder});
}

}  // namespace tesselo
