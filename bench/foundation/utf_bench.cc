// Strict UTF-8 <-> UTF-16 conversion against a memcpy of the same input bytes.
// VISTRAMA_UTF_PATH=scalar, sse2, ssse3, avx2 or avx512 measures that path of the
// conversions instead of the one chosen for this processor.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "baseline.h"
#include "core/foundation/utf.h"
#include "core/foundation/utf_internal.h"

namespace tesselo {
namespace {

constexpr size_t kTextBytes = 64 * 1024;

// Mostly ASCII, as feed XML and URLs are: one accented letter per sentence.
std::string AsciiHeavyUtf8() {
  std::string text;
  while (text.size() < kTextBytes) text += "The caf\xC3\xA9 photo feed lists 24 new items today. ";
  return text;
}

// Only ASCII, as URLs and markup often are.
std::string AsciiOnlyUtf8() {
  std::string text;
  while (text.size() < kTextBytes) text += "The cafe photo feed lists 24 new items today. ";
  return text;
}

// Mostly CJK (three bytes per character) with some ASCII punctuation.
std::string CjkHeavyUtf8() {
  std::string text;
  while (text.size() < kTextBytes)
    text += "\xE5\x86\x99\xE7\x9C\x9F\xE3\x81\xAE\xE4\xB8\x80\xE8\xA6\xA7 (24) ";
  return text;
}

// The path VISTRAMA_UTF_PATH names, if any; false when it names none.
bool ForcedPath(utf_internal::Path* path, bool* forced) {
  const char* name = std::getenv("VISTRAMA_UTF_PATH");
  *forced = name != nullptr && *name != '\0';
  *path = utf_internal::ChosenPath();
  if (!*forced) return true;
  const std::pair<const char*, utf_internal::Path> names[] = {
      {"scalar", utf_internal::Path::kScalar},
      {"sse2", utf_internal::Path::kSse2},
      {"ssse3", utf_internal::Path::kSsse3},
      {"avx2", utf_internal::Path::kAvx2},
      {"avx512", utf_internal::Path::kAvx512}};
  for (const auto& [text, value] : names) {
    if (std::strcmp(name, text) == 0) {
      *path = value;
      return true;
    }
  }
  return false;
}

// Labels the run with its path; false (and the run skipped) when that path
// cannot run here.
bool StartRun(benchmark::State& state, utf_internal::Path* path, bool* forced) {
  if (!ForcedPath(path, forced)) {
    state.SkipWithError("VISTRAMA_UTF_PATH names no path (scalar, sse2, ssse3, avx2, avx512)");
    return false;
  }
  if (!utf_internal::IsPathSupported(*path)) {
    state.SkipWithError(
        std::string("this processor lacks ").append(utf_internal::PathName(*path)).c_str());
    return false;
  }
  state.SetLabel(utf_internal::PathName(*path));
  return true;
}

void Utf8ToUtf16Run(benchmark::State& state, const std::string& input) {
  utf_internal::Path path;
  bool forced;
  if (!StartRun(state, &path, &forced)) return;
  string16 out;
  for (auto _ : state) {
    if (forced) {
      utf_internal::ConvertUtf8ToUtf16On(path, input.data(), input.size(), &out);
    } else {
      ConvertUtf8ToUtf16(input, &out);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * input.size());
}

void Utf16ToUtf8Run(benchmark::State& state, const string16& input) {
  utf_internal::Path path;
  bool forced;
  if (!StartRun(state, &path, &forced)) return;
  std::string out;
  for (auto _ : state) {
    if (forced) {
      utf_internal::ConvertUtf16ToUtf8On(path, input.data(), input.size(), &out);
    } else {
      ConvertUtf16ToUtf8(input, &out);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * input.size() * sizeof(char16));
}

// The copy goes half a page from the input, modulo the page size: a copy
// whose destination nearly coincides with its source modulo 4096 runs at a
// fraction of its speed on some processors, and where the heap puts the two
// differs from run to run.
void MemcpyRun(benchmark::State& state, const void* input, size_t bytes) {
  std::vector<char> buffer(bytes + 4096);
  const auto source = reinterpret_cast<uintptr_t>(input);
  const auto start = reinterpret_cast<uintptr_t>(buffer.data());
  char* out = buffer.data() + (source + 2048 - start) % 4096;
  for (auto _ : state) {
    std::memcpy(out, input, bytes);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

const std::string& Ascii8() {
  static const std::string s = AsciiHeavyUtf8();
  return s;
}
const std::string& AsciiOnly8() {
  static const std::string s = AsciiOnlyUtf8();
  return s;
}
const string16& AsciiOnly16() {
  static const string16 s = Utf8ToUtf16(AsciiOnly8());
  return s;
}
const std::string& Cjk8() {
  static const std::string s = CjkHeavyUtf8();
  return s;
}
const string16& Ascii16() {
  static const string16 s = Utf8ToUtf16(Ascii8());
  return s;
}
const string16& Cjk16() {
  static const string16 s = Utf8ToUtf16(Cjk8());
  return s;
}

void BM_Utf8ToUtf16Ascii(benchmark::State& s) { Utf8ToUtf16Run(s, Ascii8()); }
void BM_Utf8ToUtf16AsciiMemcpy(benchmark::State& s) {
  MemcpyRun(s, Ascii8().data(), Ascii8().size());
}
void BM_Utf8ToUtf16AsciiOnly(benchmark::State& s) { Utf8ToUtf16Run(s, AsciiOnly8()); }
void BM_Utf8ToUtf16AsciiOnlyMemcpy(benchmark::State& s) {
  MemcpyRun(s, AsciiOnly8().data(), AsciiOnly8().size());
}
// The floor under the pure ASCII conversion: whatever the kernel, 64 KiB of
// ASCII become 128 KiB of units, and writing those alone is measured here
// against the same memcpy.
void BM_Utf8ToUtf16AsciiOnlyOutputAlone(benchmark::State& state) {
  string16 out(AsciiOnly8().size(), u'a');
  for (auto _ : state) {
    std::memset(out.data(), 'a', out.size() * sizeof(char16));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * AsciiOnly8().size());
}
#if defined(__x86_64__)
// A second floor: every byte read and widened to a unit with AVX2, 32 a
// step, nothing checked (other ways of widening, by shuffles or unpacking,
// measure the same on the machines tried).
__attribute__((target("avx2"))) void WidenAvx2(const char* in, size_t bytes, char16* out) {
  for (size_t i = 0; i + 32 <= bytes; i += 32) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_cvtepu8_epi16(low));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16), _mm256_cvtepu8_epi16(high));
  }
}

void BM_Utf8ToUtf16AsciiOnlyBareWidening(benchmark::State& state) {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2")) {
    state.SkipWithError("this processor lacks AVX2");
    return;
  }
  string16 out(AsciiOnly8().size(), u'a');
  for (auto _ : state) {
    WidenAvx2(AsciiOnly8().data(), AsciiOnly8().size(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * AsciiOnly8().size());
}
#endif

void BM_Utf16ToUtf8AsciiOnly(benchmark::State& s) { Utf16ToUtf8Run(s, AsciiOnly16()); }
void BM_Utf16ToUtf8AsciiOnlyMemcpy(benchmark::State& s) {
  MemcpyRun(s, AsciiOnly16().data(), AsciiOnly16().size() * sizeof(char16));
}
void BM_Utf8ToUtf16Cjk(benchmark::State& s) { Utf8ToUtf16Run(s, Cjk8()); }
void BM_Utf8ToUtf16CjkMemcpy(benchmark::State& s) { MemcpyRun(s, Cjk8().data(), Cjk8().size()); }
void BM_Utf16ToUtf8Ascii(benchmark::State& s) { Utf16ToUtf8Run(s, Ascii16()); }
void BM_Utf16ToUtf8AsciiMemcpy(benchmark::State& s) {
  MemcpyRun(s, Ascii16().data(), Ascii16().size() * sizeof(char16));
}
void BM_Utf16ToUtf8Cjk(benchmark::State& s) { Utf16ToUtf8Run(s, Cjk16()); }
void BM_Utf16ToUtf8CjkMemcpy(benchmark::State& s) {
  MemcpyRun(s, Cjk16().data(), Cjk16().size() * sizeof(char16));
}

VISTRAMA_BENCHMARK_WITH_BASELINE("Utf8ToUtf16/ascii_heavy", BM_Utf8ToUtf16Ascii, "memcpy",
                                 BM_Utf8ToUtf16AsciiMemcpy);
VISTRAMA_BENCHMARK_WITH_BASELINE("Utf8ToUtf16/ascii_only", BM_Utf8ToUtf16AsciiOnly, "memcpy",
                                 BM_Utf8ToUtf16AsciiOnlyMemcpy);
VISTRAMA_BENCHMARK_WITH_BASELINE("Utf8ToUtf16/ascii_only output written alone",
                                 BM_Utf8ToUtf16AsciiOnlyOutputAlone, "memcpy",
                                 BM_Utf8ToUtf16AsciiOnlyMemcpy);
#if defined(__x86_64__)
VISTRAMA_BENCHMARK_WITH_BASELINE("Utf8ToUtf16/ascii_only bare AVX2 widening",
                                 BM_Utf8ToUtf16AsciiOnlyBareWidening, "memcpy",
                                 BM_Utf8ToUtf16AsciiOnlyMemcpy);
#endif
VISTRAMA_BENCHMARK_WITH_BASELINE("Utf8ToUtf16/cjk_heavy", BM_Utf8ToUtf16Cjk, "memcpy",
                                 BM_Utf8ToUtf16CjkMemcpy);
VISTRAMA_BENCHMARK_WITH_BASELINE("Utf16ToUtf8/ascii_heavy", BM_Utf16ToUtf8Ascii, "memcpy",
                                 BM_Utf16ToUtf8AsciiMemcpy);
VISTRAMA_BENCHMARK_WITH_BASELINE("Utf16ToUtf8/ascii_only", BM_Utf16ToUtf8AsciiOnly, "memcpy",
                                 BM_Utf16ToUtf8AsciiOnlyMemcpy);
VISTRAMA_BENCHMARK_WITH_BASELINE("Utf16ToUtf8/cjk_heavy", BM_Utf16ToUtf8Cjk, "memcpy",
                                 BM_Utf16ToUtf8CjkMemcpy);

}  // namespace
}  // namespace tesselo
