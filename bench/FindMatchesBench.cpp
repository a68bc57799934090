/*
 * Times countMatches over about a million UTF-16 code units, in four cases: a word present in
 * JSON, a word absent from it, a letter sought in text without ASCII letters, and a long near
 * miss. Each text is built once and kept, and a shared loop reports the match count beside the
 * throughput.
 */
#include "UI/Json/FindMatches.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

constexpr std::size_t kMegabyte = 1 << 20;

// About 1 MB (in UTF-16 code units) of pretty-printed JSON, mostly ASCII with some accents.
std::u16string jsonText() {
    const std::u16string record = u"  {\n    \"id\" : 1234567,\n    \"name\" : \"Caf\u00E9 Ren\u00E9e\",\n"
                                  u"    \"tags\" : [\"new\", \"cafe\", \"menu\"],\n"
                                  u"    \"note\" : \"Open daily from 8 to 18; terrace in summer.\"\n  },\n";
    // The array is never closed, which does no harm as the text is searched and not parsed.
    std::u16string text = u"[\n";
    while (text.size() < kMegabyte) {
        text += record;
    }
    return text;
}

// About 1 MB of text without ASCII: accented Greek, CJK and emoji.
std::u16string wideText() {
    const std::u16string piece = u"\u03AC\u03AD\u03AF \u4E2D\u6587\u5B57 \U0001F44D\U0001F3FD \u00E9\u0301 ";
    std::u16string text;
    while (text.size() < kMegabyte) {
        text += piece;
    }
    return text;
}

void run(benchmark::State& state, const std::u16string& text, std::u16string_view find) {
    std::size_t count = 0;
    for (auto _ : state) {
        count = quorvelin::countMatches(text, find);
        benchmark::DoNotOptimize(count);
    }
    state.counters["matches"] = double(count);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size() * sizeof(char16_t)));
}

void BM_CountInJson(benchmark::State& state) {
    // Static because the library may call this function several times while it settles on an
    // iteration count.
    static const std::u16string text = jsonText();
    run(state, text, u"cafe");
}
BENCHMARK(BM_CountInJson)->Unit(benchmark::kMillisecond);

void BM_CountInJsonNoMatch(benchmark::State& state) {
    static const std::u16string text = jsonText();
    run(state, text, u"zebra");
}
BENCHMARK(BM_CountInJsonNoMatch)->Unit(benchmark::kMillisecond);

void BM_CountInWideText(benchmark::State& state) {
    static const std::u16string text = wideText();
    run(state, text, u"\u03B5");
}
BENCHMARK(BM_CountInWideText)->Unit(benchmark::kMillisecond);

void BM_CountNearMissesInOneLetterText(benchmark::State& state) {
    static const std::u16string text(kMegabyte, u'a');
    // At nearly every start 1000 letters agree before the final b fails, so a naive search would
    // make about a thousand comparisons per position.
    run(state, text, std::u16string(1000, u'a') + u"b");
}
BENCHMARK(BM_CountNearMissesInOneLetterText)->Unit(benchmark::kMillisecond);

} // namespace
