/*
 * Builds the JSON bodies of the two calls, sends them as POSTs through RawHttpClient and checks
 * what comes back. Each exchange ends in readReply, which keeps the raw bytes and fills in the
 * body only when the whole reply matches what replyBytes would render. StubReply::object then
 * parses that body on demand.
 */
#include "InAppClient.h"

#include "Support/Base64.h"
#include "Support/Json.h"

namespace quorvelin::testing {

namespace {

// The text after the first blank line is taken as the body, the full reply is rendered again from
// it, and the two are compared byte for byte. For the body {} the head must therefore say
// Content-Length: 2; a different length, an extra header or a changed order leaves the body
// absent.
StubReply readReply(RawReply raw) {
    StubReply reply;
    reply.end = raw.end;
    reply.bytes = std::move(raw.bytes);
    const std::size_t headEnd = reply.bytes.find("\r\n\r\n");
    // Matching bytes are not enough: a read that ended in any way other than closed also leaves
    // the body absent.
    if (raw.end == ReadEnd::closed && headEnd != std::string::npos) {
        const std::string body = reply.bytes.substr(headEnd + 4);
        if (reply.bytes == InAppClient::replyBytes(body)) {
            reply.body = body;
        }
    }
    return reply;
}

} // namespace

nlohmann::json StubReply::object() const {
    if (!body) {
        return nullptr;
    }
    auto parsed = json::parse(*body);
    if (!parsed || !parsed->is_object()) {
        return nullptr;
    }
    return std::move(*parsed);
}

StubReply InAppClient::post(std::string_view path, std::string_view body) const {
    return sendRaw(RawHttpClient::postRequest(m_port, path, body));
}

StubReply InAppClient::sendRaw(std::string_view bytes) const {
    return readReply(RawHttpClient::exchange(m_port, bytes));
}

std::string InAppClient::resolveBody(const ResolveCall& call) {
    json::OrderedJson object = json::OrderedJson::object();
    if (call.method) {
        object["method"] = *call.method;
    }
    if (call.url) {
        object["url"] = *call.url;
    }
    if (call.headers) {
        object["headers"] = *call.headers;
    }
    if (call.body) {
        // Raw bytes need not be valid UTF-8, which a JSON string has to be, hence the base64.
        object["body"] = base64::encode(*call.body);
    }
    if (call.app) {
        object["app"] = *call.app;
    }
    return json::dump(object);
}

std::string InAppClient::reportBody(const ReportCall& call) {
    json::OrderedJson object = json::OrderedJson::object();
    // The only key written unconditionally, so a report with nothing else set is still an object
    // with a traceId.
    object["traceId"] = call.traceId;
    if (call.seq) {
        object["seq"] = *call.seq;
    }
    if (call.status) {
        object["status"] = *call.status;
    }
    if (call.ms) {
        object["ms"] = *call.ms;
    }
    if (call.bytes) {
        object["bytes"] = *call.bytes;
    }
    if (call.error) {
        object["error"] = *call.error;
    }
    if (call.responseHeaders) {
        object["responseHeaders"] = *call.responseHeaders;
    }
    if (call.responseBody) {
        object["responseBody"] = base64::encode(*call.responseBody);
    }
    if (call.responseBodyTruncated) {
        object["responseBodyTruncated"] = *call.responseBodyTruncated;
    }
    return json::dump(object);
}

std::string InAppClient::replyBytes(std::string_view body) {
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    reply.append(body);
    return reply;
}

} // namespace quorvelin::testing
