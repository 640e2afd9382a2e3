// File over a stdio stream.
#ifndef VISTRAMA_CORE_FOUNDATION_FILE_POSIX_H_
#define VISTRAMA_CORE_FOUNDATION_FILE_POSIX_H_

#include <cstdio>

#include "core/foundation/file.h"

namespace tesselo {

class FilePosix : public File {
 public:
  // Takes ownership of `stream`. Made by File::Open.
  FilePosix(const string16& path, int access, FILE* stream);
  ~FilePosix() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  bool Flush() override;
  bool Seek(int64_t offset, int origin) override;
  int64_t Tell() override;
  int64_t GetSize() override;
  bool Truncate(int64_t length) override;
  void Close() override;

 private:
  const int access_;
  FILE* stream_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_FILE_POSIX_H_
