// A SQLite VFS over the default one that fails chosen writes or reads with an
// I/O error, for tests of what a database does when its disk fails.
#ifndef VISTRAMA_TESTS_STORE_FAULTY_VFS_H_
#define VISTRAMA_TESTS_STORE_FAULTY_VFS_H_

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace tesselo {
namespace testing_support {

// While alive it is SQLite's default VFS, so connections opened meanwhile use
// it. One at a time.
class FaultyVfs {
 public:
  FaultyVfs() {
    base_ = sqlite3_vfs_find(nullptr);
    vfs_ = *base_;
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + base_->szOsFile;
    vfs_.zName = "faulty";
    vfs_.pAppData = this;
    vfs_.xOpen = &FaultyVfs::Open;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~FaultyVfs() { sqlite3_vfs_unregister(&vfs_); }
  FaultyVfs(const FaultyVfs&) = delete;
  FaultyVfs& operator=(const FaultyVfs&) = delete;

  // The n-th write from now (1 the next) fails; 0 fails none.
  void FailWrite(int n) { writesLeft_ = n; }
  // Every read fails while set.
  void FailReads(bool fail) { failReads_ = fail; }
  // Writes that reached the file since the start.
  int writes() const { return writes_; }

 private:
  struct File {
    sqlite3_file base;  // first: SQLite sees this
    FaultyVfs* owner;
    sqlite3_file* real;
  };

  static File* Cast(sqlite3_file* file) { return reinterpret_cast<File*>(file); }

  static int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags,
                  int* out_flags) {
    auto* self = static_cast<FaultyVfs*>(vfs->pAppData);
    File* f = Cast(file);
    std::memset(f, 0, sizeof(File));
    f->owner = self;
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    int result = self->base_->xOpen(self->base_, name, f->real, flags, out_flags);
    if (result != SQLITE_OK || !f->real->pMethods) {
      f->base.pMethods = nullptr;
      return result;
    }
    // The real methods, with reads, writes and closing wrapped.
    self->methods_ = *f->real->pMethods;
    self->methods_.xClose = [](sqlite3_file* file) {
      File* f = Cast(file);
      return f->real->pMethods->xClose(f->real);
    };
    self->methods_.xRead = [](sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
      File* f = Cast(file);
      if (f->owner->failReads_) return SQLITE_IOERR_READ;
      return f->real->pMethods->xRead(f->real, data, amount, offset);
    };
    self->methods_.xWrite = [](sqlite3_file* file, const void* data, int amount,
                               sqlite3_int64 offset) {
      File* f = Cast(file);
      if (f->owner->writesLeft_ > 0 && --f->owner->writesLeft_ == 0) return SQLITE_IOERR_WRITE;
      ++f->owner->writes_;
      return f->real->pMethods->xWrite(f->real, data, amount, offset);
    };
    // Forward everything else to the real file.
    self->methods_.xTruncate = [](sqlite3_file* file, sqlite3_int64 size) {
      return Cast(file)->real->pMethods->xTruncate(Cast(file)->real, size);
    };
    self->methods_.xSync = [](sqlite3_file* file, int flags) {
      return Cast(file)->real->pMethods->xSync(Cast(file)->real, flags);
    };
    self->methods_.xFileSize = [](sqlite3_file* file, sqlite3_int64* size) {
      return Cast(file)->real->pMethods->xFileSize(Cast(file)->real, size);
    };
    self->methods_.xLock = [](sqlite3_file* file, int lock) {
      return Cast(file)->real->pMethods->xLock(Cast(file)->real, lock);
    };
    self->methods_.xUnlock = [](sqlite3_file* file, int lock) {
      return Cast(file)->real->pMethods->xUnlock(Cast(file)->real, lock);
    };
    self->methods_.xCheckReservedLock = [](sqlite3_file* file, int* out) {
      return Cast(file)->real->pMethods->xCheckReservedLock(Cast(file)->real, out);
    };
    self->methods_.xFileControl = [](sqlite3_file* file, int op, void* arg) {
      return Cast(file)->real->pMethods->xFileControl(Cast(file)->real, op, arg);
    };
    self->methods_.xSectorSize = [](sqlite3_file* file) {
      return Cast(file)->real->pMethods->xSectorSize(Cast(file)->real);
    };
    self->methods_.xDeviceCharacteristics = [](sqlite3_file* file) {
      return Cast(file)->real->pMethods->xDeviceCharacteristics(Cast(file)->real);
    };
    // No shared memory or memory mapping: rollback journals only.
    self->methods_.iVersion = 1;
    self->methods_.xShmMap = nullptr;
    self->methods_.xShmLock = nullptr;
    self->methods_.xShmBarrier = nullptr;
    self->methods_.xShmUnmap = nullptr;
    self->methods_.xFetch = nullptr;
    self->methods_.xUnfetch = nullptr;
    f->base.pMethods = &self->methods_;
    return SQLITE_OK;
  }

  sqlite3_vfs* base_;
  sqlite3_vfs vfs_;
  sqlite3_io_methods methods_{};
  std::atomic<int> writesLeft_{0};
  std::atomic<bool> failReads_{false};
  std::atomic<int> writes_{0};
};

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_STORE_FAULTY_VFS_H_
