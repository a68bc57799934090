/*
 * Times the JSON code beneath the viewer, without widgets: parsing, choosing the nodes to open at
 * first, pretty-printing, listing visible rows and finding text. All of them draw on the same
 * generated bodies, and what a benchmark needs parsed or expanded is prepared before its loop.
 * Where both 1 and 10 MB are run, comparing them shows how the cost grows with the body.
 */
#include "JsonBodySamples.h"
#include "UI/Body/JSONBodyState.h"
#include "UI/Json/FindMatches.h"
#include "UI/Json/JSONParser.h"
#include "UI/Json/Utf16Text.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using namespace quorvelin;

// Both bodies are built on the first call, whichever is asked for, and live until the program
// ends, so the reference stays valid. Anything but 1 gives the larger one.
const std::string& body(std::size_t megabytes) {
    static const std::string one = bench::apiBody(1u << 20);
    static const std::string ten = bench::apiBody(10u << 20);
    return megabytes == 1 ? one : ten;
}

void parse(benchmark::State& state) {
    const std::string& text = body(std::size_t(state.range(0)));
    for (auto _ : state) {
        auto document = JSONParser::parse(text);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(parse)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// The reference: the same bytes through nlohmann::json, which builds its own tree.
void parseWithNlohmann(benchmark::State& state) {
    const std::string& text = body(std::size_t(state.range(0)));
    for (auto _ : state) {
        // The last argument turns exceptions off: bad input would give a discarded value instead
        // of a throw.
        auto document = nlohmann::json::parse(text, nullptr, false);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(parseWithNlohmann)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void defaultExpansion(benchmark::State& state) {
    // Parsed once and kept alive for the whole loop, since the root is reached through it.
    const auto document = JSONParser::parse(body(std::size_t(state.range(0))));
    for (auto _ : state) {
        auto expanded = JSONNode::defaultExpansion(document->root(), 200);
        benchmark::DoNotOptimize(expanded);
    }
}
BENCHMARK(defaultExpansion)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

void pretty20000(benchmark::State& state) {
    const auto document = JSONParser::parse(body(std::size_t(state.range(0))));
    for (auto _ : state) {
        auto printed = document->root().pretty(20000);
        benchmark::DoNotOptimize(printed);
    }
}
// The limit stays at 20000 for both sizes, so a time that rises with the body would mean work
// beyond what is printed.
BENCHMARK(pretty20000)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

void visibleRowsAt4000(benchmark::State& state) {
    JSONBodyState viewer;
    viewer.setText(utf16::fromUtf8(body(1)), false);
    viewer.expandAll();
    for (auto _ : state) {
        auto rows = viewer.visibleRows();
        benchmark::DoNotOptimize(rows);
    }
    // Listed once more after the loop, so the counter tells how many rows the timing stands for.
    state.counters["rows"] = double(viewer.visibleRows().size());
}
BENCHMARK(visibleRowsAt4000)->Unit(benchmark::kMicrosecond);

void findCountOver1MB(benchmark::State& state) {
    const std::u16string text = utf16::fromUtf8(body(1));
    for (auto _ : state) {
        // The body has "example" only in lower case, once in each record's address, so matches
        // depend on case being ignored.
        benchmark::DoNotOptimize(countMatches(text, u"EXAMPLE"));
    }
    // Two bytes for each UTF-16 code unit, so this rate is not over the UTF-8 size that parse
    // uses.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}
BENCHMARK(findCountOver1MB)->Unit(benchmark::kMillisecond);

// A new find text in Tree mode: every key and value searched, the containers of the matches opened.
void treeFindOver1MB(benchmark::State& state) {
    JSONBodyState viewer;
    viewer.setText(utf16::fromUtf8(body(1)), false);
    bool flip = false;
    for (auto _ : state) {
        // The case alternates so that each call brings a text different from the last one;
        // repeating the same text could let the viewer skip the search.
        viewer.setFind(flip ? u"example" : u"EXAMPLE");
        flip = !flip;
        benchmark::DoNotOptimize(viewer.matchCount());
    }
}
BENCHMARK(treeFindOver1MB)->Unit(benchmark::kMillisecond);

} // namespace
