#include "Support/Base64.h"

#include <benchmark/benchmark.h>
#include <cstddef>
#include <string>

namespace {

using namespace quorvelin;

// What a /resolve with a one-megabyte body carries: its base64, about 1.4 MB of symbols.
const std::string& encodedMegabyte() {
    static const std::string text = base64::encode(std::string(std::size_t{1} << 20, 'q'));
    return text;
}

void BM_SymbolsEnd_1MB(benchmark::State& state) {
    const std::string& text = encodedMegabyte();
    for (auto _ : state) {
        benchmark::DoNotOptimize(base64::symbolsEnd(text, 0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// As the server runs it: once per read of at most 64 KB, over the bytes just read.
void BM_RunIndexByReads_1MB(benchmark::State& state) {
    const std::string& text = encodedMegabyte();
    constexpr std::size_t kRead = 65536;
    for (auto _ : state) {
        base64::RunIndex index;
        for (std::size_t seen = 0; seen < text.size();) {
            seen = std::min(text.size(), seen + kRead);
            index.extend(std::string_view(text).substr(0, seen));
        }
        benchmark::DoNotOptimize(index);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// The part of the body the log keeps: 32,000 bytes decoded, the rest checked through the index.
void BM_DecodePrefix_1MB(benchmark::State& state) {
    const std::string& text = encodedMegabyte();
    base64::RunIndex index;
    index.extend(text);
    const std::size_t known = index.symbolsEnd(text, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(base64::decodePrefix(text, 32001, known));
    }
}

BENCHMARK(BM_SymbolsEnd_1MB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunIndexByReads_1MB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodePrefix_1MB)->Unit(benchmark::kMicrosecond);

} // namespace
