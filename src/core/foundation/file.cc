/*
 * Reads and writes whole files. Reading goes through a File from Open, while the writers work on
 * raw descriptors: they share WriteAll and report success only after the bytes are written, synced
 * and the descriptor closed without error. WriteFile fills a temporary neighbour and renames it
 * over the target, so readers of the path see the old content until that step. WriteExclusive
 * creates the target itself and unlinks it on failure.
 */
#include "core/foundation/file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "core/foundation/file_system.h"

namespace tesselo {
namespace {

// Atomic because a test may set it on one thread while another is inside WriteFile.
std::atomic<bool> g_write_interrupted{false};

// write may take fewer bytes than asked, so the loop goes on from where it stopped: of 10 bytes
// with 4 taken, 6 remain at offset 4. A count of 0 succeeds without touching `bytes`, which may
// then be null.
bool WriteAll(int fd, const uint8_t* bytes, int64_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, static_cast<size_t>(count));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    count -= written;
  }
  return true;
}

// Makes a rename in `folder` durable; best effort.
void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

void SetWriteFileInterruptedForTesting(bool interrupted) { g_write_interrupted = interrupted; }

int64_t File::GetFileSize(const string16& path) {
  std::unique_ptr<File> file(Open(path, kRead, kOpenExisting));
  return file ? file->GetSize() : -1;
}

bool File::WriteFile(const string16& path, const void* bytes, int64_t count) {
  if (count < 0 || (count > 0 && !bytes)) return false;
  std::string native;
  if (!PathToNative(path, &native) || native.empty() || native.back() == '/') return false;
  const size_t slash = native.rfind('/');
  // "/d/a" gives "/d", "/a" gives "/" and a bare "a" gives ".".
  const std::string folder =
      slash == std::string::npos ? std::string(".") : native.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
  // A hidden name beside the target, so that folder listings pass it over and
  // the rename stays within one file system.
  const std::string prefix = folder == "/" ? "/" : folder + "/";
  // The additions take 12 bytes, so a 200-byte name makes 212, within the usual limit of 255
  // bytes; a longer name is left out and the random part alone tells the files apart.
  std::string temp = prefix + "." + (name.size() <= 200 ? name : std::string()) + ".tmp-XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);  // Owner-only (0600).
  if (fd < 0) return false;
  bool ok = WriteAll(fd, static_cast<const uint8_t*>(bytes), count) && fsync(fd) == 0;
  // close stands first so that the descriptor is released even when an earlier step failed.
  ok = close(fd) == 0 && ok;
  if (ok && g_write_interrupted) return false;
  if (!ok || rename(temp.c_str(), native.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  SyncFolder(folder);
  return true;
}

bool File::WriteFile(const string16& path, const std::vector<uint8_t>& bytes) {
  return WriteFile(path, bytes.data(), static_cast<int64_t>(bytes.size()));
}

bool File::WriteExclusive(const string16& path, const void* bytes, int64_t count,
                          bool* already_exists) {
  if (already_exists) *already_exists = false;
  if (count < 0 || (count > 0 && !bytes)) return false;
  std::string native;
  if (!PathToNative(path, &native) || native.empty() || native.back() == '/') return false;
  const int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    // errno is read straight after open, before another call can change it.
    if (already_exists) *already_exists = errno == EEXIST;
    return false;
  }
  bool ok = WriteAll(fd, static_cast<const uint8_t*>(bytes), count) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok) unlink(native.c_str());
  return ok;
}

bool File::ReadFile(const string16& path, std::vector<uint8_t>* bytes) {
  std::unique_ptr<File> file(Open(path, kRead, kOpenExisting));
  if (!file) return false;
  const int64_t size = file->GetSize();
  if (size < 0) return false;
  try {
    bytes->assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    bytes->clear();
    return false;
  } catch (const std::length_error&) {
    bytes->clear();
    return false;
  }
  // An empty file skips the read: the vector's data pointer may be null then, which
  // FilePosix::Read answers with -1.
  if (size > 0 && file->Read(bytes->data(), size) != size) {
    bytes->clear();
    return false;
  }
  return true;
}

}  // namespace tesselo
