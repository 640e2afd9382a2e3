/*
 * Implements File on a stdio stream. Open checks the disposition, opens a descriptor with the
 * exact flags and permissions wanted, and wraps it in a stream that the new FilePosix owns. Reads,
 * writes and seeks go through the stream's buffer, while size and truncation act on the descriptor
 * beneath it. Close ends all use: the stream pointer turns null and later calls report failure.
 */
#include "core/foundation/file_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/foundation/file_system.h"

namespace tesselo {

File* File::Open(const string16& path, int access, int disposition) {
  std::string native;
  if (!PathToNative(path, &native)) return nullptr;
  if (disposition == kOpenExisting && !IsRegularFile(path)) return nullptr;
  if (disposition == kCreateNew && IsRegularFile(path)) return nullptr;
  int flags;
  const char* mode;
  if (access == kRead) {
    flags = O_RDONLY;
    mode = "rb";
  } else if (access == kWrite || access == kReadWrite) {
    // A new file is owner-only: the data folder holds cookies and identifiers.
    flags = O_RDWR | O_CREAT;
    // Neither the flags nor this mode empties an existing file. A kWrite file gets a readable
    // stream too; Read refuses it by looking at access_.
    mode = "rb+";
  } else {
    return nullptr;
  }
  const int fd = open(native.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, mode);
  if (!stream) {
    // A failed fdopen leaves the descriptor with the caller, so it has to be closed here.
    close(fd);
    return nullptr;
  }
  return new FilePosix(path, access, stream);
}

FilePosix::FilePosix(const string16& path, int access, FILE* stream)
    : access_(access), stream_(stream) {
  path_ = path;
}

// Close does nothing the second time, so an explicit Close before destruction is fine.
FilePosix::~FilePosix() { Close(); }

int64_t FilePosix::Read(void* buffer, int64_t count) {
  if (!stream_ || access_ == kWrite || !buffer || count < 0) return -1;
  const size_t read = fread(buffer, 1, static_cast<size_t>(count), stream_);
  // A short count alone means the end of the file; only the stream's error flag turns it into -1.
  if (read < static_cast<size_t>(count) && ferror(stream_)) return -1;
  return static_cast<int64_t>(read);
}

int64_t FilePosix::Write(const void* buffer, int64_t count) {
  if (!stream_ || access_ == kRead || !buffer || count < 0) return -1;
  const size_t written = fwrite(buffer, 1, static_cast<size_t>(count), stream_);
  if (written < static_cast<size_t>(count) && ferror(stream_)) return -1;
  return static_cast<int64_t>(written);
}

bool FilePosix::Flush() { return stream_ && fflush(stream_) == 0; }

bool FilePosix::Seek(int64_t offset, int origin) {
  if (!stream_) return false;
  const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  return fseeko(stream_, static_cast<off_t>(offset), whence) == 0;
}

int64_t FilePosix::Tell() { return stream_ ? static_cast<int64_t>(ftello(stream_)) : -1; }

int64_t FilePosix::GetSize() {
  struct stat st;
  if (!stream_ || fstat(fileno(stream_), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool FilePosix::Truncate(int64_t length) {
  if (!stream_ || length < 0) return false;
  // Bytes still in the stream's buffer are not part of this, and the stream position stays where
  // it was.
  return ftruncate(fileno(stream_), static_cast<off_t>(length)) == 0;
}

void FilePosix::Close() {
  if (!stream_) return;
  fclose(stream_);
  stream_ = nullptr;
  std::string native;
  // The flag is looked at only now, so it can be set or cleared until the file is closed.
  if (deleteOnClose_ && PathToNative(path_, &native)) unlink(native.c_str());
}

}  // namespace tesselo
