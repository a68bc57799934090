// Reading the in-app library's /resolve object, as the server does before it answers: the method and
// the URL are looked up, the body is left for the log.

#include "Server/WireObject.h"
#include "Support/Base64.h"

#include <benchmark/benchmark.h>
#include <cstddef>
#include <string>

namespace {

using namespace quorvelin;

void BM_ReadResolve(benchmark::State& state) {
    const std::string text = R"({"method":"POST","url":"https://api.example.com/v1/users/000042",)"
                             R"("headers":{"Content-Type":"application/octet-stream"},"body":")" +
                             base64::encode(std::string(static_cast<std::size_t>(state.range(0)), 'q')) +
                             R"(","app":"Bench"})";
    base64::RunIndex runs;
    runs.extend(text);
    for (auto _ : state) {
        const auto object = WireObject::read(text, &runs);
        benchmark::DoNotOptimize(object->string("method"));
        benchmark::DoNotOptimize(object->string("url"));
    }
}
BENCHMARK(BM_ReadResolve)->Arg(1024)->Arg(64 * 1024);

} // namespace
