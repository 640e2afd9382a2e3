#include "core/foundation/page_codec.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <new>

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
  uint8_t counter[kBlock];
  std::memcpy(counter, nonce, kBlock);
  const uint32_t start = nonce[4] | (static_cast<uint32_t>(nonce[5]) << 8);
  const uint32_t blocks = (usableSize_ + kBlock) / kBlock;
  for (uint32_t j = 0; j < blocks; ++j) {
    const uint32_t value = (start + j) & 0xFFFF;  // wraps at 65536
    counter[4] = static_cast<uint8_t>(value);
    counter[5] = static_cast<uint8_t>(value >> 8);
    key.cipher.ProcessBlock(counter, keystream_.data() + j * kBlock);
  }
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

}  // namespace tesselo
