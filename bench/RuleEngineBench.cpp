#include "Model/RuleEngine.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace quorvelin {
namespace {

constexpr std::size_t kBodySize = 32000;

enum BodyTest { kNoBodyPattern = 0, kJsonBodyPattern = 1, kRegexBodyPattern = 2 };

// A JSON body of exactly `size` bytes whose tell-tale member comes last, so both kinds of body
// pattern read all of it.
std::string makeBody(std::size_t size = kBodySize) {
    std::string items;
    for (int i = 0; items.size() < size - 200; ++i) {
        if (i > 0) {
            items += ',';
        }
        items += "{\"id\":" + std::to_string(i) + ",\"name\":\"item " + std::to_string(i) +
                 "\",\"tags\":[\"a\",\"b\"],\"price\":12.5}";
    }
    std::string body = "{\"items\":[" + items + "],\"pad\":\"";
    const std::string tail = "\",\"op\":\"login\",\"last\":true}";
    body += std::string(size - body.size() - tail.size(), 'x');
    body += tail;
    return body;
}

Rule urlRule(const std::string& resource) {
    Rule rule;
    rule.pattern = "^https://api\\.example\\.com/v1/" + resource + "/(\\d+)$";
    rule.body = "{\"id\":$1}";
    return rule;
}

std::vector<Rule> makeRules(std::size_t count, BodyTest bodyTest) {
    std::vector<Rule> rules;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        rules.push_back(urlRule("resource" + std::to_string(i)));
    }
    Rule last = urlRule("users");
    if (bodyTest == kJsonBodyPattern) {
        last.bodyPattern = R"({"op":"login","last":true})";
    } else if (bodyTest == kRegexBodyPattern) {
        last.bodyPattern = R"("op"\s*:\s*"login")";
    }
    rules.push_back(last);
    return rules;
}

void BM_Match(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto bodyTest = static_cast<BodyTest>(state.range(1));
    RuleEngine engine;
    engine.update(true, makeRules(count, bodyTest));
    const std::string body = makeBody();
    const std::string url = "https://api.example.com/v1/users/42";
    for (auto _ : state) {
        auto result = engine.match("POST", url, std::string_view(body));
        if (!result) {
            state.SkipWithError("the last rule did not match");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(bodyTest == kNoBodyPattern     ? "url only"
                   : bodyTest == kJsonBodyPattern ? "json body"
                                                  : "regex body");
}
BENCHMARK(BM_Match)
    ->ArgsProduct({{1, 100, 1000}, {kNoBodyPattern, kJsonBodyPattern, kRegexBodyPattern}})
    ->Unit(benchmark::kMicrosecond);

// The server's form of the decision: no copy of the rule, captures substituted only on demand.
void BM_Decide(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    RuleEngine engine;
    engine.update(true, makeRules(count, kNoBodyPattern));
    const std::string url = "https://api.example.com/v1/users/42";
    for (auto _ : state) {
        auto result = engine.decide("POST", url, [] { return std::nullopt; });
        if (!result) {
            state.SkipWithError("the last rule did not match");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Decide)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same decision over bodies of 1 MB and 10 MB: its cost should grow with the body only.
void BM_MatchLargeBody(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0)) << 20;
    const auto bodyTest = static_cast<BodyTest>(state.range(1));
    RuleEngine engine;
    engine.update(true, makeRules(1000, bodyTest));
    const std::string body = makeBody(size);
    const std::string url = "https://api.example.com/v1/users/42";
    for (auto _ : state) {
        auto result = engine.decide("POST", url, [&] { return std::optional<std::string_view>(body); });
        if (!result) {
            state.SkipWithError("the last rule did not match");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
    state.SetLabel(bodyTest == kJsonBodyPattern ? "json body" : "regex body");
}
BENCHMARK(BM_MatchLargeBody)
    ->ArgsProduct({{1, 10}, {kJsonBodyPattern, kRegexBodyPattern}})
    ->Unit(benchmark::kMillisecond);

void BM_Update(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<Rule> rules = makeRules(count, kNoBodyPattern);
    // A realistic mix: most rules have no body pattern, some a JSON one, some an expression.
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (i % 10 == 3) {
            rules[i].bodyPattern = R"({"op":"login","user":{"id":1}})";
        } else if (i % 10 == 7) {
            rules[i].bodyPattern = R"re("op"\s*:\s*"log(in|out)")re";
        }
    }
    RuleEngine engine;
    for (auto _ : state) {
        engine.update(true, rules);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(BM_Update)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quorvelin

namespace quorvelin {
namespace {

// How long a search that never ends on its own runs before the time limit stops it: the limit is
// meant to come to roughly 300 ms of matching work here.
void BM_TimeLimitGivesUp(benchmark::State& state) {
    const auto regex = Regex::compile("(a+)+$");
    const std::string text = std::string(64, 'a') + "b";
    for (auto _ : state) {
        benchmark::DoNotOptimize(regex->search(text));
    }
}
BENCHMARK(BM_TimeLimitGivesUp)->Unit(benchmark::kMillisecond)->Iterations(3);

// A costly but legitimate body pattern over a 20000-byte body: more than the old limit of 300 steps
// allowed, well inside the present one.
void BM_CostlyButLegitimateBodyPattern(benchmark::State& state) {
    const auto regex = Regex::compile(R"(("[a-z]+"\s*:\s*"[^"]*"\s*,?\s*)+\})");
    std::string text = "{";
    while (text.size() < 20000) {
        text += "\"key\": \"" + std::string(40, 'v') + "\", ";
    }
    text += "!";
    for (auto _ : state) {
        benchmark::DoNotOptimize(regex->search(text));
    }
}
BENCHMARK(BM_CostlyButLegitimateBodyPattern)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace quorvelin
