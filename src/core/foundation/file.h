// One open file, and whole-file helpers built on it. Paths are string16 with
// '/' as separator; they reach the system as UTF-8.
#ifndef VISTRAMA_CORE_FOUNDATION_FILE_H_
#define VISTRAMA_CORE_FOUNDATION_FILE_H_

#include <cstdint>
#include <vector>

#include "core/foundation/string16.h"

namespace tesselo {

class File {
 public:
  // Access modes of Open.
  enum Access { kRead = 0, kWrite = 1, kReadWrite = 2 };
  // Dispositions of Open.
  enum Disposition { kOpenAny = 0, kOpenExisting = 1, kCreateNew = 2 };

  // Opens `path`. kRead reads; kWrite and kReadWrite read and write, creating
  // a missing file owner-only (an existing one keeps its content and the
  // position starts at 0). kOpenExisting requires an existing regular file;
  // kCreateNew requires that no regular file of that name exists. A new File
  // owned by the caller, or null. One thread at a time per File.
  static File* Open(const string16& path, int access, int disposition);

  // Whole-file helpers; each opens and frees its own File.
  // Size of an existing regular file; -1 when it cannot be opened.
  static int64_t GetFileSize(const string16& path);
  // Replaces the file with `count` bytes: they go to a temporary file in the
  // same folder, which is synced and then renamed over `path`, so a failure
  // or crash at any point leaves either the old file or the new one whole.
  // The new file is owner-only. True only when every step succeeded.
  static bool WriteFile(const string16& path, const void* bytes, int64_t count);
  static bool WriteFile(const string16& path, const std::vector<uint8_t>& bytes);
  // Creates `path` only when no file of that name exists (one system call
  // decides, so two writers never share a name) and writes the `count` bytes
  // into it, owner-only (0600). False when the file could not be created
  // (*already_exists tells, when given, whether the name was taken) or when a
  // write failed; a half-written file is removed again.
  static bool WriteExclusive(const string16& path, const void* bytes, int64_t count,
                             bool* already_exists = nullptr);
  // The whole content of an existing regular file (true and empty for an
  // empty file). False, with `bytes` emptied, when the read comes up short;
  // false when the size cannot be read.
  static bool ReadFile(const string16& path, std::vector<uint8_t>* bytes);

  virtual ~File() = default;

  // Bytes read, fewer at the end of the file; -1 on error.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Bytes written; -1 on error.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Hands buffered data to the system.
  virtual bool Flush() = 0;
  // `origin`: 1 from the current position, 2 from the end, else the start.
  virtual bool Seek(int64_t offset, int origin) = 0;
  virtual int64_t Tell() = 0;
  // The size the system reports (unflushed writes not counted); -1 on error.
  virtual int64_t GetSize() = 0;
  virtual bool Truncate(int64_t length) = 0;
  // Closes the file (and deletes it when delete-on-close is set). The other
  // operations must not be called afterwards.
  virtual void Close() = 0;

  const string16& path() const { return path_; }
  void set_delete_on_close(bool value) { deleteOnClose_ = value; }
  bool delete_on_close() const { return deleteOnClose_; }

 protected:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  string16 path_;
  bool deleteOnClose_ = false;
};

// Tests only: when set, WriteFile stops right after the temporary file is
// written and synced, before the rename, as a crash there would, and reports
// failure. The temporary file is left behind.
void SetWriteFileInterruptedForTesting(bool interrupted);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_FILE_H_
