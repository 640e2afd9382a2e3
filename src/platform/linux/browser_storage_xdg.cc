#include "platform/linux/browser_storage_xdg.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "core/foundation/file.h"
#include "core/foundation/file_system.h"
#include "core/foundation/utf.h"
#include "platform/linux/xdg_folders.h"

// File format, UTF-8 text:
//   vistrama browser storage 1\n
//   <key>\t<value>\n          one line per key, in key order
// Keys and values may hold any bytes: a backslash, a byte below 0x20 and 0x7F
// are written as a backslash and two lower-case hexadecimal digits. Values are
// never empty (an empty value removes the key). Anything else - another
// header, a bad escape, a missing tab or final newline, a repeated key - makes
// the whole file unreadable rather than half-read.
//
// Writers, in this process and in others, take the store's mutex and then an
// exclusive flock on the lock file beside the store's file; under both they
// read the file again, change the one key and replace the file. A reader
// needs no lock: the file is replaced by rename, never rewritten in place.

namespace tesselo {
namespace {

constexpr char kHeader[] = "vistrama browser storage 1\n";

void AppendEscaped(const std::string& text, std::string* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '\\') {
      out->push_back('\\');
      out->push_back(kHex[u >> 4]);
      out->push_back(kHex[u & 15]);
    } else {
      out->push_back(c);
    }
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Unescapes `field`; false for a malformed escape or a raw control byte.
bool Unescape(const std::string& field, std::string* out) {
  out->clear();
  for (size_t i = 0; i < field.size(); ++i) {
    const unsigned char u = static_cast<unsigned char>(field[i]);
    if (u < 0x20 || u == 0x7F) return false;
    if (field[i] != '\\') {
      out->push_back(field[i]);
      continue;
    }
    if (i + 2 >= field.size()) return false;
    const int high = HexValue(field[i + 1]);
    const int low = HexValue(field[i + 2]);
    if (high < 0 || low < 0) return false;
    out->push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return true;
}

bool Parse(const std::string& text, std::map<std::string, std::string>* values) {
  const std::string header = kHeader;
  if (text.compare(0, header.size(), header) != 0) return false;
  size_t pos = header.size();
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    if (end == std::string::npos) return false;
    const size_t tab = text.find('\t', pos);
    if (tab == std::string::npos || tab > end) return false;
    std::string key, value;
    if (!Unescape(text.substr(pos, tab - pos), &key) ||
        !Unescape(text.substr(tab + 1, end - tab - 1), &value) || value.empty() ||
        !values->emplace(std::move(key), std::move(value)).second) {
      return false;
    }
    pos = end + 1;
  }
  return true;
}

std::string Serialize(const std::map<std::string, std::string>& values) {
  std::string text = kHeader;
  for (const auto& [key, value] : values) {
    AppendEscaped(key, &text);
    text.push_back('\t');
    AppendEscaped(value, &text);
    text.push_back('\n');
  }
  return text;
}

std::string JoinFileName(const std::string& folder) {
  return folder.empty() ? std::string() : folder + "/" + BrowserStorageXdg::kFileName;
}

}  // namespace

BrowserStorageXdg::BrowserStorageXdg(const std::string& folder)
    : folder_(folder), filePath_(JoinFileName(folder)) {
  Load();
}

std::unique_ptr<BrowserStorageXdg> BrowserStorageXdg::CreateDefault() {
  const std::string config = GetXdgConfigHome();
  return std::make_unique<BrowserStorageXdg>(config.empty() ? std::string() : config + "/vistrama");
}

void BrowserStorageXdg::Load() {
  if (filePath_.empty()) return;
  struct stat st;
  if (stat(filePath_.c_str(), &st) != 0) {
    corruptAtOpen_ = errno != ENOENT;
    return;
  }
  std::map<std::string, std::string> values;
  corruptAtOpen_ = !ReadFile(&values);
  if (!corruptAtOpen_) values_ = std::move(values);
}

bool BrowserStorageXdg::ReadFile(std::map<std::string, std::string>* values) const {
  values->clear();
  const string16 path = tesselo::Utf8ToUtf16(filePath_);
  std::unique_ptr<File> file(File::Open(path, File::kRead, File::kOpenExisting));
  if (!file) return false;
  const int64_t size = file->GetSize();
  if (size < 0 || static_cast<uint64_t>(size) > kMaxFileBytes) return false;
  std::string text(static_cast<size_t>(size), '\0');
  if (size > 0 && file->Read(text.data(), size) != size) return false;
  if (Parse(text, values)) return true;
  values->clear();  // Nothing half-read.
  return false;
}

bool BrowserStorageXdg::Save(const std::string& text) {
  const string16 path = tesselo::Utf8ToUtf16(filePath_);
  if (path.empty()) return false;
  return File::WriteFile(path, text.data(), static_cast<int64_t>(text.size()));
}

bool BrowserStorageXdg::Get(const std::string& key, std::string* value) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) {
    value->clear();
    return false;
  }
  *value = it->second;
  return true;
}

bool BrowserStorageXdg::Set(const std::string& key, const std::string& value) {
  return Update(key, [&value](const std::string*) { return &value; });
}

bool BrowserStorageXdg::CompareAndSet(const std::string& key, const std::string& expected,
                                      const std::string& value, std::string* stored) {
  bool matched = false;
  const bool set = Update(key, [&](const std::string* current) -> const std::string* {
    matched = (current ? *current : std::string()) == expected;
    return matched ? &value : nullptr;
  });
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(key);
  *stored = it == values_.end() ? std::string() : it->second;
  return matched && set;
}

bool BrowserStorageXdg::Update(
    const std::string& key,
    const std::function<const std::string*(const std::string* current)>& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Writers in other processes are kept out while the file is read again and
  // replaced, so that only this key changes and no other writer's key is
  // lost. Without the lock (no folder) the change is kept in memory only.
  const int lock_fd = LockFile();
  std::map<std::string, std::string> values = values_;
  // A file that is unreadable or not a store reads as empty and is replaced.
  if (lock_fd >= 0) ReadFile(&values);
  auto it = values.find(key);
  const std::string* value = change(it == values.end() ? nullptr : &it->second);
  bool ok = false;
  if (value) {
    std::map<std::string, std::string> changed = values;
    if (value->empty())
      changed.erase(key);
    else
      changed[key] = *value;
    const std::string text = Serialize(changed);
    if (text.size() <= kMaxFileBytes) {
      ok = lock_fd >= 0 && Save(text);
      values = std::move(changed);
    }
  }
  values_ = std::move(values);
  if (lock_fd >= 0) close(lock_fd);  // Releases the lock.
  return ok;
}

int BrowserStorageXdg::LockFile() {
  if (filePath_.empty()) return -1;
  const string16 folder = tesselo::Utf8ToUtf16(folder_);
  if (folder.empty() || !CreateDirectories(folder)) return -1;
  const std::string path = folder_ + "/" + kLockFileName;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  int result;
  do {
    result = flock(fd, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace tesselo
