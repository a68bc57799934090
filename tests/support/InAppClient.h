#pragma once

#include "RawHttpClient.h"

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quorvelin::testing {

// The fields of one /resolve call as the in-app library sends them; an absent field leaves its key
// out. `body` holds raw bytes and travels base64-encoded.
struct ResolveCall {
    std::optional<std::string> method;
    std::optional<std::string> url;
    std::optional<std::map<std::string, std::string>> headers;
    std::optional<std::string> body;
    std::optional<std::string> app;
};

// The fields of one /report call; `responseBody` holds raw bytes and travels base64-encoded.
struct ReportCall {
    std::string traceId;
    std::optional<std::int64_t> seq;
    std::optional<std::int64_t> status;
    std::optional<std::int64_t> ms;
    std::optional<std::int64_t> bytes;
    std::optional<std::string> error;
    std::optional<std::map<std::string, std::string>> responseHeaders;
    std::optional<std::string> responseBody;
    std::optional<bool> responseBodyTruncated;
};

// One reply as it came off the connection.
struct StubReply {
    ReadEnd end = ReadEnd::failed;
    // Everything the server sent.
    std::string bytes;
    // The body, when `bytes` is exactly the fixed reply head with its Content-Length and that many
    // bytes after it; absent otherwise.
    std::optional<std::string> body;

    // The body parsed as a JSON object; null when there is no body or it is not an object.
    nlohmann::json object() const;
};

// Plays the in-app library against the stub service on 127.0.0.1:port: every call is one POST with a
// Content-Length over a connection of its own, read until the server closes. Blocking, with the raw
// client's time-outs; one instance per thread.
class InAppClient {
public:
    explicit InAppClient(std::uint16_t port)
        : m_port(port) {}

    StubReply resolve(const ResolveCall& call) const { return post("/resolve", resolveBody(call)); }
    StubReply report(const ReportCall& call) const { return post("/report", reportBody(call)); }
    // Any body to any path, framed as the library frames its requests.
    StubReply post(std::string_view path, std::string_view body) const;
    // Bytes sent as they are, for heads the library would never write.
    StubReply sendRaw(std::string_view bytes) const;

    // The JSON texts the library sends.
    static std::string resolveBody(const ResolveCall& call);
    static std::string reportBody(const ReportCall& call);
    // The full reply the server writes for `body`.
    static std::string replyBytes(std::string_view body);

    std::uint16_t port() const { return m_port; }

private:
    std::uint16_t m_port;
};

} // namespace quorvelin::testing
