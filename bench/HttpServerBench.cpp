/*
 * Times the HTTP server's parts: parsing a request in memory, a whole round trip over loopback,
 * and the probe that tells whether a port is in use. The round trip and the listening probe share
 * a small server whose constructor returns only once the server has reported its state, so
 * start-up stays out of the timing.
 */
#include "Server/HTTPFraming.h"
#include "Server/HTTPServer.h"
#include "support/RawHttpClient.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvelin {
namespace {

using testing::RawHttpClient;
using testing::ReadEnd;

std::string requestWithBody(std::size_t bodySize) {
    std::string body = "{\"method\":\"GET\",\"url\":\"https://api.example.com/v1/items\",\"body\":\"";
    // Two bytes are left for the closing quote and brace: for 1024 the text is padded to 1022. A
    // size too small for the opening part leaves that part whole, so the body is then longer than
    // asked.
    body.resize(bodySize > body.size() + 2 ? bodySize - 2 : body.size(), 'A');
    body += "\"}";
    // 8377 only goes into the request's text; the round trip connects to the port the server
    // really got.
    return RawHttpClient::postRequest(8377, "/resolve", body);
}

void parseRequest(benchmark::State& state) {
    const std::string request = requestWithBody(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto parsed = HTTPFraming::parse(request);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * request.size()));
}
BENCHMARK(parseRequest)->Arg(1 << 10)->Arg(1 << 20);

// A started server with a handler that answers at once, like the passthrough reply.
class TrivialServer {
public:
    // Port 0 lets the system choose a free port, which port() then tells.
    TrivialServer()
        : m_server(0, [](const HTTPRequest&) { return std::string("{\"action\":\"passthrough\"}"); }) {
        // Set before start() so that no report is missed. The flag covers a report that comes
        // before the wait begins, and a reported error ends the wait too.
        m_server.onStateChange = [this](const std::optional<std::string>&) {
            std::lock_guard lock(m_mutex);
            m_reported = true;
            m_changed.notify_all();
        };
        m_server.start();
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_reported; });
    }
    std::uint16_t port() const { return m_server.port(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reported = false;
    // Declared last so that it is destroyed first, while the mutex and condition variable its
    // callback uses still exist.
    HTTPServer m_server;
};

// connect() to the last reply byte, one connection per request as the in-app library makes them.
void loopbackRoundTrip(benchmark::State& state) {
    TrivialServer server;
    const std::string request = requestWithBody(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const auto reply = RawHttpClient::exchange(server.port(), request);
        if (reply.end != ReadEnd::closed || reply.bytes.size() < 24) {
            state.SkipWithError("no reply");
            // After SkipWithError the loop must be left by hand; the library does not stop it.
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * request.size()));
}
// Real time, because the server's work and the waiting are not in the calling thread's CPU time.
BENCHMARK(loopbackRoundTrip)->Arg(1 << 10)->Arg(1 << 20)->UseRealTime();

// The probe against a closed port should take a refusal's time, not its time-out.
void portProbeRefused(benchmark::State& state) {
    const std::uint16_t port = RawHttpClient::unusedPort();
    for (auto _ : state) {
        benchmark::DoNotOptimize(HTTPServer::isPortInUse(port, std::chrono::duration<double>(0.4)));
    }
}
BENCHMARK(portProbeRefused)->UseRealTime();

// The same probe with a server behind the port, to set beside the refused case.
void portProbeListening(benchmark::State& state) {
    TrivialServer server;
    for (auto _ : state) {
        benchmark::DoNotOptimize(HTTPServer::isPortInUse(server.port(), std::chrono::duration<double>(0.4)));
    }
}
BENCHMARK(portProbeListening)->UseRealTime();

} // namespace
} // namespace quorvelin
