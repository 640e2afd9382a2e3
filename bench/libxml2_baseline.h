// The raw-library baseline of the XML parsing benchmarks: libxml2 reading the
// same bytes with the parser options the engine uses.
#ifndef VISTRAMA_BENCH_LIBXML2_BASELINE_H_
#define VISTRAMA_BENCH_LIBXML2_BASELINE_H_

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <string>

inline void ReadWithLibxml2(benchmark::State& state, const std::string& bytes) {
  const int options = XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET |
                      XML_PARSE_NSCLEAN | XML_PARSE_NOXINCNODE | XML_PARSE_NOBLANKS;
  for (auto _ : state) {
    xmlDocPtr doc =
        xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, options);
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

#endif  // VISTRAMA_BENCH_LIBXML2_BASELINE_H_
