#include "core/foundation/page_codec.h"

#include <cryptopp/modes.h>
#include <sqlite3.h>
#include <sys/random.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <new>
#include <string>

namespace tesselo {

namespace {

constexpr uint32_t kBlock = 16;
// Page 1's bytes kept in the clear.
constexpr uint32_t kClearBegin = 16;
constexpr uint32_t kClearEnd = 24;

bool FillRandom(uint8_t* out, size_t length) {
  while (length > 0) {
    ssize_t got = getrandom(out, length, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    length -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

void PageCodec::SetKey(PageCodecKey* slot, const unsigned char* key, int key_length) {
  if (!key || key_length < 1) {
    slot->keyLength = 0;
    slot->noKey = true;
    std::memset(slot->key, 0, sizeof(slot->key));
    return;
  }
  const int used = key_length < 16 ? key_length : 16;
  for (int i = 0; i < 16; ++i) slot->key[i] = key[i % used];
  slot->keyLength = static_cast<uint8_t>(used);
  slot->noKey = false;
  slot->cipher.SetKey(slot->key, sizeof(slot->key));
}

void PageCodec::EncryptBlock(const PageCodecKey& slot, const uint8_t in[16], uint8_t out[16]) {
  slot.cipher.ProcessBlock(in, out);
}

std::unique_ptr<PageCodec> PageCodec::Create(const void* key, int key_length, uint32_t page_size) {
  if (page_size < 512 || page_size > 65536 || (page_size & (page_size - 1)) != 0) return nullptr;
  std::unique_ptr<PageCodec> codec(new (std::nothrow) PageCodec);
  if (!codec) return nullptr;
  SetKey(&codec->keySlot_[0], static_cast<const unsigned char*>(key), key_length);
  SetKey(&codec->keySlot_[1], static_cast<const unsigned char*>(key), key_length);
  codec->pageSize_ = page_size;
  codec->usableSize_ = page_size - kReservedBytes;
  try {
    codec->keystream_.resize(codec->usableSize_ + kBlock);
    codec->output_.resize(page_size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return codec;
}

void PageCodec::BuildKeystream(int slot, const uint8_t nonce[16]) {
  const PageCodecKey& key = keySlot_[slot & 1];
  const uint32_t start = nonce[4] | (static_cast<uint32_t>(nonce[5]) << 8);
  const uint32_t blocks = (usableSize_ + kBlock) / kBlock;
  uint8_t* stream = keystream_.data();
  for (uint32_t j = 0; j < blocks; ++j) {
    uint8_t* counter = stream + j * kBlock;
    std::memcpy(counter, nonce, kBlock);
    const uint32_t value = (start + j) & 0xFFFF;  // wraps at 65536
    counter[4] = static_cast<uint8_t>(value);
    counter[5] = static_cast<uint8_t>(value >> 8);
  }
  // All counter blocks at once, in place: the cipher pipelines them.
  key.cipher.AdvancedProcessBlocks(stream, nullptr, stream, blocks * kBlock,
                                   CryptoPP::BlockTransformation::BT_AllowParallel);
}

void PageCodec::ComputeCheck(int slot, const uint8_t* content, uint32_t length,
                             const uint8_t nonce[16], uint8_t check[16]) const {
  const PageCodecKey& key = keySlot_[slot & 1];
  uint8_t t[kBlock];
  key.cipher.ProcessBlock(nonce, t);
  for (uint32_t offset = 0; offset + kBlock <= length; offset += kBlock) {
    uint8_t block[kBlock];
    for (uint32_t i = 0; i < kBlock; ++i) block[i] = content[offset + i] ^ t[i];
    key.cipher.ProcessBlock(block, t);
  }
  std::memcpy(check, t, kBlock);
}

uint8_t* PageCodec::TransformPage(uint8_t* page, uint32_t page_number, int operation) {
  const int slot = operation & 1;
  if (keySlot_[slot].noKey) return page;
  const uint32_t u = usableSize_;
  uint8_t* nonce = page + u + kBlock;
  uint8_t* out = output_.data();

  if (operation & 4) {
    if (!FillRandom(nonce, kBlock)) return nullptr;
    BuildKeystream(slot, nonce);  // a fresh nonce always needs its own keystream
    ComputeCheck(slot, page, u, nonce, page + u);
    for (uint32_t i = 0; i < u + kBlock; ++i) out[i] = page[i] ^ keystream_[i];
    if (page_number == 1)
      std::memcpy(out + kClearBegin, page + kClearBegin, kClearEnd - kClearBegin);
    std::memcpy(out + u + kBlock, nonce, kBlock);
    return out;
  }

  if (operation & 2) BuildKeystream(slot, nonce);
  for (uint32_t i = 0; i < u + kBlock; ++i) out[i] = page[i] ^ keystream_[i];
  if (page_number == 1) std::memcpy(out + kClearBegin, page + kClearBegin, kClearEnd - kClearBegin);
  uint8_t check[kBlock];
  ComputeCheck(slot, out, u, nonce, check);
  if (std::memcmp(check, out + u, kBlock) != 0) return nullptr;
  std::memcpy(page, out, u + kBlock);
  return page;
}

PageCodec::Header PageCodec::InspectHeader(const uint8_t* head, size_t length) {
  if (length >= 16 && std::memcmp(head, "SQLite format 3", 16) == 0) return Header::kPlain;
  if (length < kClearEnd) return Header::kForeign;
  const uint32_t size = (static_cast<uint32_t>(head[16]) << 8 | head[17]);
  const uint32_t page_size = size == 1 ? 65536 : size;
  // Rollback-journal versions (1), the codec's reserved count, SQLite's fixed
  // payload fractions.
  if (page_size < 512 || page_size > 65536 || (page_size & (page_size - 1)) != 0 || head[18] != 1 ||
      head[19] != 1 || head[20] != kReservedBytes || head[21] != 64 || head[22] != 32 ||
      head[23] != 32)
    return Header::kForeign;
  return Header::kKeyed;
}

namespace {

// The phrase bytes that count (the first 16), wiped when dropped.
struct KeyBytes {
  uint8_t bytes[16] = {};
  int length = 0;

  void Set(const void* key, int key_length) {
    length = key && key_length > 0 ? (key_length < 16 ? key_length : 16) : 0;
    std::memset(bytes, 0, sizeof(bytes));
    if (length > 0) std::memcpy(bytes, key, static_cast<size_t>(length));
  }
  ~KeyBytes() { explicit_bzero(bytes, sizeof(bytes)); }
};

// One database file's key and, once its page size is known, its codec and a
// page of work space (writes are transformed in a copy; partial reads of
// page 1 are served from it).
struct DatabaseKeying {
  KeyBytes key;
  std::unique_ptr<PageCodec> codec;
  std::vector<uint8_t> scratch;
};

// Shared by a database file and its journals, so that keying again reaches
// both.
struct KeyingSlot {
  std::unique_ptr<DatabaseKeying> current;
};

// Temporary files are enciphered in counter mode by offset under a random key
// that lives as long as the file.
struct TemporaryCipher {
  CryptoPP::CTR_Mode<CryptoPP::AES>::Encryption ctr;
  std::vector<uint8_t> buffer;
};

enum class FileKind { kDatabase, kJournal, kTemporary, kPlain };

struct FileState {
  FileKind kind = FileKind::kPlain;
  std::string name;
  // The connection that opened a database file (SQLite tells it once the
  // file is open); it outlives the file.
  sqlite3* connection = nullptr;
  std::shared_ptr<KeyingSlot> slot;
  std::unique_ptr<TemporaryCipher> temporary;
};

// What SQLite holds: our header, then the default VFS's file.
struct CodecFile {
  sqlite3_file base;
  FileState* state;
  PageCodecVfs::Impl* owner;
  sqlite3_file* real;
};

constexpr int kNotKeyedInternal = -1;

CodecFile* Cast(sqlite3_file* file) { return reinterpret_cast<CodecFile*>(file); }

int RealRead(CodecFile* f, void* data, int amount, sqlite3_int64 offset) {
  return f->real->pMethods->xRead(f->real, data, amount, offset);
}

// Reads page 1 of a non-empty file and checks it against `keying`'s key,
// making its codec. SQLITE_OK with no codec for an empty file.
int LoadKeying(CodecFile* f, DatabaseKeying* keying) {
  if (keying->codec) return SQLITE_OK;
  sqlite3_int64 size = 0;
  int rc = f->real->pMethods->xFileSize(f->real, &size);
  if (rc != SQLITE_OK) return rc;
  if (size == 0) return SQLITE_OK;
  uint8_t head[kClearEnd];
  rc = RealRead(f, head, sizeof(head), 0);
  if (rc == SQLITE_IOERR_SHORT_READ) return SQLITE_NOTADB;
  if (rc != SQLITE_OK) return rc;
  switch (PageCodec::InspectHeader(head, sizeof(head))) {
    case PageCodec::Header::kPlain:
      return kNotKeyedInternal;
    case PageCodec::Header::kForeign:
      return SQLITE_NOTADB;
    case PageCodec::Header::kKeyed:
      break;
  }
  const uint32_t size_field = static_cast<uint32_t>(head[16]) << 8 | head[17];
  const uint32_t page_size = size_field == 1 ? 65536 : size_field;
  std::unique_ptr<PageCodec> codec =
      PageCodec::Create(keying->key.bytes, keying->key.length, page_size);
  if (!codec) return SQLITE_NOMEM;
  try {
    keying->scratch.resize(page_size);
  } catch (const std::bad_alloc&) {
    return SQLITE_NOMEM;
  }
  rc = RealRead(f, keying->scratch.data(), static_cast<int>(page_size), 0);
  if (rc == SQLITE_IOERR_SHORT_READ) return SQLITE_NOTADB;  // cut inside page 1
  if (rc != SQLITE_OK) return rc;
  if (!codec->TransformPage(keying->scratch.data(), 1, PageCodec::kReadPage)) return SQLITE_NOTADB;
  keying->codec = std::move(codec);
  return SQLITE_OK;
}

bool AllZero(const void* data, int amount) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (int i = 0; i < amount; ++i)
    if (bytes[i]) return false;
  return true;
}

int DatabaseRead(CodecFile* f, void* data, int amount, sqlite3_int64 offset) {
  DatabaseKeying* keying = f->state->slot->current.get();
  int rc = LoadKeying(f, keying);
  if (rc != SQLITE_OK) {
    // The header SQLite reads when it opens the file: let the open succeed
    // so that the key can be checked (and changed) before the first real read.
    if (offset == 0 && amount <= 100) {
      std::memset(data, 0, static_cast<size_t>(amount));
      return SQLITE_IOERR_SHORT_READ;
    }
    return rc == kNotKeyedInternal ? SQLITE_NOTADB : rc;
  }
  if (!keying->codec) return RealRead(f, data, amount, offset);  // empty file
  PageCodec* codec = keying->codec.get();
  const uint32_t page_size = codec->page_size();
  if (amount < 0 || offset < 0) return SQLITE_IOERR_READ;
  if (static_cast<uint32_t>(amount) == page_size && offset % page_size == 0) {
    const sqlite3_int64 number = offset / page_size + 1;
    if (number > 0xFFFFFFFF) return SQLITE_CORRUPT;
    rc = RealRead(f, data, amount, offset);
    if (rc == SQLITE_IOERR_SHORT_READ) {
      if (AllZero(data, amount)) return rc;  // past the end: SQLite's empty page
      std::memset(data, 0, static_cast<size_t>(amount));
      return SQLITE_CORRUPT;  // cut inside the page
    }
    if (rc != SQLITE_OK) return rc;
    if (!codec->TransformPage(static_cast<uint8_t*>(data), static_cast<uint32_t>(number),
                              PageCodec::kReadPage))
      return SQLITE_CORRUPT;
    return SQLITE_OK;
  }
  if (offset + amount <= page_size) {
    // Part of page 1 (the header, the change counter): from the decrypted page.
    uint8_t* page = keying->scratch.data();
    rc = RealRead(f, page, static_cast<int>(page_size), 0);
    if (rc == SQLITE_IOERR_SHORT_READ) return SQLITE_CORRUPT;
    if (rc != SQLITE_OK) return rc;
    if (!codec->TransformPage(page, 1, PageCodec::kReadPage)) return SQLITE_CORRUPT;
    std::memcpy(data, page + offset, static_cast<size_t>(amount));
    return SQLITE_OK;
  }
  return SQLITE_CORRUPT;  // not a page of this database's size
}

int DatabaseWrite(CodecFile* f, const void* data, int amount, sqlite3_int64 offset) {
  DatabaseKeying* keying = f->state->slot->current.get();
  int rc = LoadKeying(f, keying);
  if (rc != SQLITE_OK) return rc == kNotKeyedInternal ? SQLITE_NOTADB : rc;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (!keying->codec) {
    // A new database: its first write is page 1, laid out for the codec.
    if (offset != 0 || amount < static_cast<int>(kClearEnd)) return SQLITE_IOERR_WRITE;
    uint8_t head[kClearEnd];
    std::memcpy(head, bytes, sizeof(head));
    std::memset(head, 0, 16);  // the format text is enciphered; only the layout counts
    if (PageCodec::InspectHeader(head, sizeof(head)) != PageCodec::Header::kKeyed)
      return SQLITE_NOTADB;  // SQLite did not reserve the codec's bytes
    std::unique_ptr<PageCodec> codec =
        PageCodec::Create(keying->key.bytes, keying->key.length, static_cast<uint32_t>(amount));
    if (!codec) return SQLITE_IOERR_WRITE;
    try {
      keying->scratch.resize(static_cast<size_t>(amount));
    } catch (const std::bad_alloc&) {
      return SQLITE_NOMEM;
    }
    keying->codec = std::move(codec);
  }
  PageCodec* codec = keying->codec.get();
  const uint32_t page_size = codec->page_size();
  // Only whole pages of the database's size: nothing is ever written in the
  // clear, and the page size cannot change under the codec.
  if (amount < 0 || offset < 0 || static_cast<uint32_t>(amount) != page_size ||
      offset % page_size != 0)
    return SQLITE_IOERR_WRITE;
  const sqlite3_int64 number = offset / page_size + 1;
  if (number > 0xFFFFFFFF) return SQLITE_IOERR_WRITE;
  if (number == 1) {
    uint8_t head[kClearEnd];
    std::memcpy(head, bytes, sizeof(head));
    std::memset(head, 0, 16);
    const uint32_t size_field = static_cast<uint32_t>(head[16]) << 8 | head[17];
    if (PageCodec::InspectHeader(head, sizeof(head)) != PageCodec::Header::kKeyed ||
        (size_field == 1 ? 65536 : size_field) != page_size)
      return SQLITE_IOERR_WRITE;
  }
  uint8_t* page = keying->scratch.data();
  std::memcpy(page, bytes, page_size);
  const uint8_t* out =
      codec->TransformPage(page, static_cast<uint32_t>(number), PageCodec::kWriteDatabasePage);
  if (!out) return SQLITE_IOERR_WRITE;
  return f->real->pMethods->xWrite(f->real, out, amount, offset);
}

// Journal records are a 4-byte page number, the page, a 4-byte sum; records
// start 8-aligned after sector-sized headers, so a page sits at 4 mod 8.
// Journal pages carry no clear bytes (page number 0 to the codec).
bool IsJournalPage(const DatabaseKeying* keying, int amount, sqlite3_int64 offset) {
  return keying && keying->codec && offset >= 0 && offset % 8 == 4 &&
         static_cast<uint32_t>(amount) == keying->codec->page_size();
}

// Without a known page size no page of the database can be in the journal.
bool MightBeJournalPage(const DatabaseKeying* keying, int amount, sqlite3_int64 offset) {
  return (!keying || !keying->codec) && amount >= 512 && offset % 8 == 4;
}

int JournalRead(CodecFile* f, void* data, int amount, sqlite3_int64 offset) {
  DatabaseKeying* keying = f->state->slot ? f->state->slot->current.get() : nullptr;
  if (MightBeJournalPage(keying, amount, offset)) return SQLITE_CORRUPT;
  int rc = RealRead(f, data, amount, offset);
  if (rc != SQLITE_OK || !IsJournalPage(keying, amount, offset)) return rc;
  if (!keying->codec->TransformPage(static_cast<uint8_t*>(data), 0, PageCodec::kReadPage))
    return SQLITE_CORRUPT;
  return SQLITE_OK;
}

int JournalWrite(CodecFile* f, const void* data, int amount, sqlite3_int64 offset) {
  DatabaseKeying* keying = f->state->slot ? f->state->slot->current.get() : nullptr;
  if (MightBeJournalPage(keying, amount, offset)) return SQLITE_IOERR_WRITE;
  if (!IsJournalPage(keying, amount, offset))
    return f->real->pMethods->xWrite(f->real, data, amount, offset);
  uint8_t* page = keying->scratch.data();
  std::memcpy(page, data, static_cast<size_t>(amount));
  const uint8_t* out = keying->codec->TransformPage(page, 0, PageCodec::kWriteJournalPage);
  if (!out) return SQLITE_IOERR_WRITE;
  return f->real->pMethods->xWrite(f->real, out, amount, offset);
}

int TemporaryRead(CodecFile* f, void* data, int amount, sqlite3_int64 offset) {
  int rc = RealRead(f, data, amount, offset);
  if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
  size_t valid = static_cast<size_t>(amount);
  if (rc == SQLITE_IOERR_SHORT_READ) {
    // Only the bytes in the file are enciphered; the rest stay SQLite's zeros.
    sqlite3_int64 size = 0;
    if (f->real->pMethods->xFileSize(f->real, &size) != SQLITE_OK) return SQLITE_IOERR_READ;
    valid =
        size <= offset ? 0 : static_cast<size_t>(std::min<sqlite3_int64>(size - offset, amount));
  }
  TemporaryCipher* cipher = f->state->temporary.get();
  cipher->ctr.Seek(static_cast<CryptoPP::lword>(offset));
  auto* bytes = static_cast<uint8_t*>(data);
  cipher->ctr.ProcessData(bytes, bytes, valid);
  return rc;
}

int TemporaryWrite(CodecFile* f, const void* data, int amount, sqlite3_int64 offset) {
  TemporaryCipher* cipher = f->state->temporary.get();
  if (cipher->buffer.size() < static_cast<size_t>(amount)) {
    try {
      cipher->buffer.resize(static_cast<size_t>(amount));
    } catch (const std::bad_alloc&) {
      return SQLITE_NOMEM;
    }
  }
  cipher->ctr.Seek(static_cast<CryptoPP::lword>(offset));
  cipher->ctr.ProcessData(cipher->buffer.data(), static_cast<const uint8_t*>(data),
                          static_cast<size_t>(amount));
  return f->real->pMethods->xWrite(f->real, cipher->buffer.data(), amount, offset);
}

int FileClose(sqlite3_file* file);

int FileRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
  CodecFile* f = Cast(file);
  switch (f->state->kind) {
    case FileKind::kDatabase:
      return DatabaseRead(f, data, amount, offset);
    case FileKind::kJournal:
      return JournalRead(f, data, amount, offset);
    case FileKind::kTemporary:
      return TemporaryRead(f, data, amount, offset);
    case FileKind::kPlain:
      break;
  }
  return RealRead(f, data, amount, offset);
}

int FileWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  CodecFile* f = Cast(file);
  switch (f->state->kind) {
    case FileKind::kDatabase:
      return DatabaseWrite(f, data, amount, offset);
    case FileKind::kJournal:
      return JournalWrite(f, data, amount, offset);
    case FileKind::kTemporary:
      return TemporaryWrite(f, data, amount, offset);
    case FileKind::kPlain:
      break;
  }
  return f->real->pMethods->xWrite(f->real, data, amount, offset);
}

sqlite3_file* Real(sqlite3_file* file) { return Cast(file)->real; }

// Makes SQLite leave the codec's bytes free on every page of `schema`'s
// database, which must have no page yet.
int ReserveCodecBytes(sqlite3* db, const char* schema) {
  int reserve = static_cast<int>(PageCodec::kReservedBytes);
  return sqlite3_file_control(db, schema, SQLITE_FCNTL_RESERVE_BYTES, &reserve);
}

// The first lock of a transaction, before SQLite looks at page 1. SQLite
// learns a database's page layout only from its header, so a database file
// without pages (a new one, main or attached by plain SQL) is given the
// codec's reserved bytes here, by its connection, before the transaction can
// lay out page 1. A file that gains pages meanwhile keeps the layout of its
// header: SQLite reads that again under the lock.
int FileLock(sqlite3_file* file, int lock) {
  CodecFile* f = Cast(file);
  int rc = f->real->pMethods->xLock(f->real, lock);
  FileState* state = f->state;
  if (rc != SQLITE_OK || lock != SQLITE_LOCK_SHARED || state->kind != FileKind::kDatabase ||
      !state->connection || state->slot->current->codec)
    return rc;
  sqlite3_int64 size = 0;
  if (f->real->pMethods->xFileSize(f->real, &size) != SQLITE_OK || size != 0) return rc;
  sqlite3* db = state->connection;
  for (int index = 0; const char* schema = sqlite3_db_name(db, index); ++index) {
    sqlite3_file* open = nullptr;
    if (sqlite3_file_control(db, schema, SQLITE_FCNTL_FILE_POINTER, &open) == SQLITE_OK &&
        open == file) {
      ReserveCodecBytes(db, schema);  // cannot fail for an open database
      break;
    }
  }
  return rc;
}

int FileControl(sqlite3_file* file, int op, void* arg) {
  if (op == SQLITE_FCNTL_MMAP_SIZE) {
    if (arg) *static_cast<sqlite3_int64*>(arg) = 0;
    return SQLITE_OK;
  }
  if (op == SQLITE_FCNTL_PDB && arg) Cast(file)->state->connection = *static_cast<sqlite3**>(arg);
  return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}

// Version 1: no shared memory (so no write-ahead log) and no memory mapping.
const sqlite3_io_methods kCodecMethods = {
    1,
    &FileClose,
    &FileRead,
    &FileWrite,
    [](sqlite3_file* file, sqlite3_int64 size) {
      return Real(file)->pMethods->xTruncate(Real(file), size);
    },
    [](sqlite3_file* file, int flags) { return Real(file)->pMethods->xSync(Real(file), flags); },
    [](sqlite3_file* file, sqlite3_int64* size) {
      return Real(file)->pMethods->xFileSize(Real(file), size);
    },
    &FileLock,
    [](sqlite3_file* file, int lock) { return Real(file)->pMethods->xUnlock(Real(file), lock); },
    [](sqlite3_file* file, int* out) {
      return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
    },
    &FileControl,
    [](sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); },
    [](sqlite3_file* file) { return Real(file)->pMethods->xDeviceCharacteristics(Real(file)); },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

struct PageCodecVfs::Impl {
  sqlite3_vfs vfs;
  sqlite3_vfs* base = nullptr;
  std::string name;
  KeyBytes mainKey;
  // Open database files by name, for their journals.
  std::map<std::string, std::weak_ptr<KeyingSlot>> databases;
};

namespace {

int FileClose(sqlite3_file* file) {
  CodecFile* f = Cast(file);
  int rc = f->real->pMethods->xClose(f->real);
  if (f->state->kind == FileKind::kDatabase) {
    auto found = f->owner->databases.find(f->state->name);
    if (found != f->owner->databases.end() && found->second.lock() == f->state->slot)
      f->owner->databases.erase(found);
  }
  delete f->state;
  f->state = nullptr;
  return rc;
}

constexpr char kJournalSuffix[] = "-journal";

// Sets up the state of a file being opened; false when memory is short.
bool PrepareFile(PageCodecVfs::Impl* self, const char* name, int flags, FileState* state) {
  try {
    if (name) state->name = name;
    if (flags & SQLITE_OPEN_MAIN_DB) {
      state->kind = FileKind::kDatabase;
      state->slot = std::make_shared<KeyingSlot>();
      state->slot->current = std::make_unique<DatabaseKeying>();
      state->slot->current->key.Set(self->mainKey.bytes, self->mainKey.length);
      if (name) self->databases[state->name] = state->slot;
    } else if (flags & SQLITE_OPEN_MAIN_JOURNAL) {
      state->kind = FileKind::kJournal;
      const size_t suffix = sizeof(kJournalSuffix) - 1;
      if (state->name.size() > suffix &&
          state->name.compare(state->name.size() - suffix, suffix, kJournalSuffix) == 0) {
        auto found = self->databases.find(state->name.substr(0, state->name.size() - suffix));
        if (found != self->databases.end()) state->slot = found->second.lock();
      }
    } else if (flags & (SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB |
                        SQLITE_OPEN_SUBJOURNAL)) {
      state->kind = FileKind::kTemporary;
      state->temporary = std::make_unique<TemporaryCipher>();
      uint8_t key[32];
      if (!FillRandom(key, sizeof(key))) return false;
      state->temporary->ctr.SetKeyWithIV(key, 16, key + 16, 16);
      explicit_bzero(key, sizeof(key));
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int VfsOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags,
            int* out_flags) {
  auto* self = static_cast<PageCodecVfs::Impl*>(vfs->pAppData);
  CodecFile* f = Cast(file);
  std::memset(f, 0, sizeof(CodecFile));
  f->base.pMethods = nullptr;
  if (flags & SQLITE_OPEN_WAL) return SQLITE_CANTOPEN;  // keyed databases keep rollback journals
  auto* state = new (std::nothrow) FileState;
  if (!state || !PrepareFile(self, name, flags, state)) {
    delete state;
    return SQLITE_NOMEM;
  }
  f->owner = self;
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  f->state = state;
  int rc = self->base->xOpen(self->base, name, f->real, flags, out_flags);
  if (rc != SQLITE_OK || !f->real->pMethods) {
    if (f->real->pMethods) f->real->pMethods->xClose(f->real);
    if (state->kind == FileKind::kDatabase) self->databases.erase(state->name);
    delete state;
    f->state = nullptr;
    return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
  }
  f->base.pMethods = &kCodecMethods;
  return SQLITE_OK;
}

std::atomic<unsigned> vfsCount{0};

}  // namespace

PageCodecVfs::PageCodecVfs(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<PageCodecVfs> PageCodecVfs::Create(const void* key, int key_length) {
  if (!key || key_length < 1) return nullptr;
  sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
  if (!base) return nullptr;
  std::unique_ptr<Impl> impl(new (std::nothrow) Impl);
  if (!impl) return nullptr;
  try {
    impl->name = "tesselo-keyed-" + std::to_string(vfsCount.fetch_add(1));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  impl->base = base;
  impl->mainKey.Set(key, key_length);
  impl->vfs = *base;
  impl->vfs.pNext = nullptr;
  impl->vfs.szOsFile = static_cast<int>(sizeof(CodecFile)) + base->szOsFile;
  impl->vfs.zName = impl->name.c_str();
  impl->vfs.pAppData = impl.get();
  impl->vfs.xOpen = &VfsOpen;
  if (sqlite3_vfs_register(&impl->vfs, 0) != SQLITE_OK) return nullptr;
  std::unique_ptr<PageCodecVfs> vfs(new (std::nothrow) PageCodecVfs(std::move(impl)));
  return vfs;
}

PageCodecVfs::~PageCodecVfs() {
  if (impl_) sqlite3_vfs_unregister(&impl_->vfs);
}

const char* PageCodecVfs::name() const { return impl_->name.c_str(); }

int PageCodec::Attach(sqlite3* db, int index, const void* key, int key_length) {
  const char* schema = sqlite3_db_name(db, index);
  if (!schema) return SQLITE_ERROR;
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, schema, SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods)
    return SQLITE_OK;  // nothing opened under that index: nothing to key
  if (file->pMethods != &kCodecMethods || Cast(file)->state->kind != FileKind::kDatabase)
    return SQLITE_MISUSE;
  CodecFile* f = Cast(file);
  PageCodecVfs::Impl* owner = f->owner;
  const bool main_key = !key || key_length < 1;
  if (main_key && index == 0) return SQLITE_MISUSE;  // a keyed connection's main key stays

  // The new state is complete and checked before it replaces the old one.
  std::unique_ptr<DatabaseKeying> keying(new (std::nothrow) DatabaseKeying);
  if (!keying) return SQLITE_NOMEM;
  if (main_key)
    keying->key.Set(owner->mainKey.bytes, owner->mainKey.length);
  else
    keying->key.Set(key, key_length);
  int rc = LoadKeying(f, keying.get());
  if (rc == kNotKeyedInternal) return kNotKeyed;
  if (rc != SQLITE_OK) return rc;
  if (!keying->codec) {
    // A new file: SQLite must leave the codec's bytes free on every page.
    rc = ReserveCodecBytes(db, schema);
    if (rc != SQLITE_OK) return rc;
  }
  f->state->slot->current = std::move(keying);
  if (index == 0 && !main_key) owner->mainKey.Set(key, key_length);
  return SQLITE_OK;
}

}  // namespace tesselo
