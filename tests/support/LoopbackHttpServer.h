#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quorvelin::testing {

// One request as the server read it off the wire.
struct ReceivedRequest {
    std::string method;
    std::string target;
    std::string version;
    // In the order received, names and values as written (values trimmed of blanks).
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first value of the header `name` (compared ignoring ASCII case).
    std::optional<std::string> header(std::string_view name) const;
    // How many times the header `name` appears.
    std::size_t headerCount(std::string_view name) const;
};

// A small HTTP/1.1 server on 127.0.0.1 and a port it picks, for tests that need a peer. One thread
// serves every connection (several at once), answers each request as the handler says and records
// what it received. Request bodies are framed by Content-Length only. Connections stay open after an
// answer unless the reply says otherwise. Stopped and joined by the destructor.
class LoopbackHttpServer {
public:
    struct Reply {
        enum class Kind {
            answer,  // write `bytes`
            silence, // never answer; keep the connection open until the client or the server ends
            hangUp,  // close the connection without writing anything
        };
        Kind kind = Kind::answer;
        std::string bytes;
        bool closeAfter = false;
        // Held back until this many requests have arrived in all, counting this one.
        std::size_t holdUntil = 0;

        // A complete answer. A Content-Length header is added unless `headers` has one or a
        // Transfer-Encoding; a reason phrase is filled in for the common codes.
        static Reply http(int status, std::vector<std::pair<std::string, std::string>> headers = {},
                          std::string body = {});
        // These exact bytes, then the connection is closed.
        static Reply raw(std::string bytes);
        static Reply silence();
        static Reply hangUp();
        Reply heldUntil(std::size_t requests) &&;
    };

    // Runs on the server thread, once per request, in arrival order.
    using Handler = std::function<Reply(const ReceivedRequest&)>;

    // `greeting`, when given, is carried out as soon as a connection is accepted, before anything
    // is read (for peers that speak first or hang up at once); the handler then serves the rest.
    explicit LoopbackHttpServer(Handler handler, std::optional<Reply> greeting = std::nullopt);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by `pathAndQuery`.
    std::string url(std::string_view pathAndQuery = "/") const;
    // Copies of the requests read so far, in arrival order. Safe from any thread.
    std::vector<ReceivedRequest> requests() const;
    std::size_t requestCount() const;

private:
    struct Connection;

    void run();
    // Reads what is there; false when the connection is done.
    bool readFrom(Connection& connection);
    // Answers every complete request waiting in the connection's buffer; false when it is done.
    bool serve(Connection& connection);
    // Carries out `reply` if it may go now; false when the connection is done.
    bool carryOut(Connection& connection, Reply reply);
    static bool writeAll(int fd, std::string_view bytes);

    Handler m_handler;
    std::optional<Reply> m_greeting;
    int m_listenFd = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<ReceivedRequest> m_requests;
    std::thread m_thread;
};

} // namespace quorvelin::testing
