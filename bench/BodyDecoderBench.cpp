#include "Model/BodyDecoder.h"
#include "Support/UnicodeText.h"

#include <benchmark/benchmark.h>
#include <cstddef>
#include <optional>
#include <string>

namespace {

using quorvelin::BodyDecoder;

// A body of about `size` bytes made of `piece` over and over, cut where no character is split.
std::string body(const std::string& piece, std::size_t size) {
    std::string out;
    out.reserve(size + piece.size());
    while (out.size() < size) {
        out += piece;
    }
    out.resize(quorvelin::text::utf8CutLength(out, size));
    return out;
}

// Mostly ASCII with two-, three- and four-byte characters among it, as JSON bodies often are.
const std::string kMixedUtf8 =
    "{\"name\": \"Gr\xC3\xBC\xC3\x9F"
    "e aus \xE6\x9D\xB1\xE4\xBA\xAC\", \"note\": "
    "\"na\xC3\xAFve caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80\", \"count\": 12345}\n";
// Western text in ISO 8859-1: not UTF-8, and no charset is declared, so it takes the fallbacks.
const std::string kLatin1 = "Le caf\xE9 est tr\xE8s bon, la cr\xE8me br\xFBl\xE9"
                            "e aussi. ";

void decodeBench(benchmark::State& state, const std::string& bytes) {
    const std::optional<std::string> contentType = "application/json";
    for (auto _ : state) {
        BodyDecoder::Decoded decoded = BodyDecoder::decode(bytes, contentType);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_DecodeUtf8_32000(benchmark::State& state) {
    decodeBench(state, body(kMixedUtf8, 32000));
}

void BM_DecodeUtf8_10MB(benchmark::State& state) {
    decodeBench(state, body(kMixedUtf8, 10'000'000));
}

void BM_DecodeLatin1_32000(benchmark::State& state) {
    decodeBench(state, body(kLatin1, 32000));
}

void BM_DecodeLatin1_10MB(benchmark::State& state) {
    decodeBench(state, body(kLatin1, 10'000'000));
}

// The floor for the UTF-8 path: a plain copy of the same bytes into a new string.
void BM_CopyOnly_10MB(benchmark::State& state) {
    const std::string bytes = body(kMixedUtf8, 10'000'000);
    for (auto _ : state) {
        std::string copy(bytes);
        benchmark::DoNotOptimize(copy);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

BENCHMARK(BM_DecodeUtf8_32000);
BENCHMARK(BM_DecodeUtf8_10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLatin1_32000);
BENCHMARK(BM_DecodeLatin1_10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyOnly_10MB)->Unit(benchmark::kMillisecond);

} // namespace
