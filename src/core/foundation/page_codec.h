// The page codec of keyed SQLite databases: AES-128 in counter mode over each
// page with a fresh random nonce per write, and a CBC-MAC check value that
// tells a wrong key or a damaged page. Page layout (page size P, 32 reserved
// bytes, usable size U = P - 32): bytes 0..U-1 the page content and U..U+15
// its check value, both enciphered; U+16..U+31 the nonce in the clear; on
// page 1, bytes 16..23 (page size, versions, reserved count, fractions) stay
// in the clear so that they can be read before the key is known.
#ifndef VISTRAMA_CORE_FOUNDATION_PAGE_CODEC_H_
#define VISTRAMA_CORE_FOUNDATION_PAGE_CODEC_H_

#include <cryptopp/aes.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct sqlite3;

namespace tesselo {

// One key: the pass phrase's first bytes (at most 16) repeated into the
// 16-byte AES key, and its expanded schedule.
struct PageCodecKey {
  // Pass-phrase bytes used, 1 to 16; 0 when there is no key.
  uint8_t keyLength = 0;
  // No key: pages pass unchanged.
  bool noKey = true;
  uint8_t key[16] = {};
  CryptoPP::AES::Encryption cipher;
};

// The state of one keyed database file: its geometry, fixed when it is made,
// and the work buffers, allocated once. One thread at a time (the
// connection's).
class PageCodec {
 public:
  static constexpr uint32_t kReservedBytes = 32;
  // Operation codes: bit 2 encrypt (else decrypt), bit 1 build the keystream
  // (else reuse the last), bit 0 the key slot.
  static constexpr int kReadPage = 3;
  static constexpr int kWriteDatabasePage = 6;
  static constexpr int kWriteJournalPage = 7;
  // Attach's result for a file that holds a plain database (or one keyed
  // without the codec's layout): it cannot be keyed in place.
  static constexpr int kNotKeyed = 1;  // SQLITE_ERROR
  static constexpr char kNotKeyedMessage[] = "database is not keyed";

  // What page 1's first bytes say about a file.
  enum class Header {
    kPlain,    // SQLite's format text: an unkeyed database
    kKeyed,    // the codec's layout in the clear bytes 16..23
    kForeign,  // neither (or too short to tell)
  };
  static Header InspectHeader(const uint8_t* head, size_t length);

  // Keys database `index` (0 main, 2 and up attached) of a connection opened
  // through a PageCodecVfs, before SQLite reads it. A null key or an empty
  // one gives it the main database's key. An empty file is keyed and made
  // to reserve the codec's bytes per page; an existing one must be keyed
  // already, with this key. SQLITE_OK; SQLITE_NOTADB for a wrong key or a
  // file that is not a keyed database; kNotKeyed for a plain database;
  // SQLITE_NOMEM; SQLITE_MISUSE when the connection is not keyed. On failure
  // the database keeps the key it had, and the file is not touched.
  static int Attach(sqlite3* db, int index, const void* key, int key_length);

  // A state for pages of `page_size` bytes (512 to 65536, a power of two)
  // keyed with `key`; null when the size does not fit the layout or the
  // buffers cannot be had.
  static std::unique_ptr<PageCodec> Create(const void* key, int key_length, uint32_t page_size);

  // Derives a slot's key. A null key or a length below 1 gives no key.
  static void SetKey(PageCodecKey* slot, const unsigned char* key, int key_length);
  // One AES-128 block encryption with the slot's key.
  static void EncryptBlock(const PageCodecKey& slot, const uint8_t in[16], uint8_t out[16]);

  // The page operation. Encrypting: fills the page's reserved bytes (check
  // value, fresh nonce) and returns the enciphered copy in the state's output
  // buffer, valid until the next call. Decrypting: deciphers the page in
  // place and returns it; when its check value does not match (wrong key,
  // damaged page) returns null and leaves the page as it was. Without a key
  // the page itself, unchanged.
  uint8_t* TransformPage(uint8_t* page, uint32_t page_number, int operation);
  // The CBC-MAC of `length` bytes (a multiple of 16) under `nonce`.
  void ComputeCheck(int slot, const uint8_t* content, uint32_t length, const uint8_t nonce[16],
                    uint8_t check[16]) const;

  uint32_t page_size() const { return pageSize_; }
  uint32_t usable_size() const { return usableSize_; }
  const PageCodecKey& key(int slot) const { return keySlot_[slot & 1]; }

 private:
  PageCodec() = default;
  void BuildKeystream(int slot, const uint8_t nonce[16]);

  PageCodecKey keySlot_[2];
  uint32_t pageSize_ = 0;
  uint32_t usableSize_ = 0;
  // keystream_ holds U + 16 bytes, output_ a whole page.
  std::vector<uint8_t> keystream_;
  std::vector<uint8_t> output_;
};

// The file layer of one keyed connection: a SQLite VFS over the default one
// that transforms the pages of its databases and their rollback journals
// with their PageCodec, enciphers its temporary files (statement journals,
// temporary tables, sorting) under a key of their own that is never stored,
// offers no memory mapping or shared memory, and opens no write-ahead log.
// Every database opened through it starts with the key it was made with, so
// a database attached without a key takes the main database's key; one with
// no pages yet is made to reserve the codec's bytes by its connection at the
// first lock of its first transaction, so that a plain SQL ATTACH of an empty
// file gives a writable keyed database.
class PageCodecVfs {
 public:
  // Registered (not as the default) under a name of its own; null when the
  // key is empty or memory is short.
  static std::unique_ptr<PageCodecVfs> Create(const void* key, int key_length);
  // Unregisters it. Every connection opened through it must be closed.
  ~PageCodecVfs();
  PageCodecVfs(const PageCodecVfs&) = delete;
  PageCodecVfs& operator=(const PageCodecVfs&) = delete;

  // The name to pass to sqlite3_open_v2.
  const char* name() const;

  struct Impl;

 private:
  explicit PageCodecVfs(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_PAGE_CODEC_H_
