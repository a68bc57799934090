#include "Server/StubService.h"

#include "Model/BodyDecoder.h"
#include "Model/TrafficEntry.h"
#include "Server/WireObject.h"
#include "Support/Base64.h"
#include "Support/Json.h"
#include "Support/UnicodeText.h"
#include "Support/Uuid.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <mutex>
#include <utility>

namespace quorvelin {

namespace {

// A compact JSON object written member by member. Texts that come from rules go through json::dump,
// which replaces invalid UTF-8, so writing cannot fail.
class ReplyWriter {
public:
    void text(std::string_view key, std::string_view value) {
        member(key, json::dump(json::Json(std::string(value))));
    }
    // For texts of our own that need no escaping: the action names, the trace id.
    void plain(std::string_view key, std::string_view value) {
        std::string quoted = "\"";
        quoted += value;
        quoted += '"';
        member(key, quoted);
    }
    void integer(std::string_view key, std::int64_t value) { member(key, std::to_string(value)); }
    void map(std::string_view key, const std::map<std::string, std::string>& value) {
        member(key, json::dump(json::Json(value)));
    }
    // Base64 needs no escaping; a long stub body is not copied through a JSON value.
    void base64(std::string_view key, std::string_view bytes) {
        std::string quoted = "\"";
        quoted += base64::encode(bytes);
        quoted += '"';
        member(key, quoted);
    }
    std::string finish() {
        m_out += '}';
        return std::move(m_out);
    }

private:
    void member(std::string_view key, std::string_view value) {
        m_out += m_out.size() == 1 ? "\"" : ",\"";
        m_out += key;
        m_out += "\":";
        m_out += value;
    }

    std::string m_out = "{";
};

bool isDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "127.0.0.1", "localhost" or "[::1]", with or without a port; an empty value names no host at all.
bool namesLoopback(std::string_view host) {
    if (host.empty()) {
        return true;
    }
    std::string_view name = host;
    std::string_view port;
    const std::size_t colon = host.starts_with('[') ? host.find("]:") : host.find(':');
    if (colon != std::string_view::npos) {
        const std::size_t nameLength = host.starts_with('[') ? colon + 1 : colon;
        name = host.substr(0, nameLength);
        port = host.substr(nameLength + 1);
        if (!isDigits(port)) {
            return false;
        }
    }
    return name == "127.0.0.1" || name == "[::1]" || text::equalsIgnoringCase(name, "localhost");
}

} // namespace

// Stands between the server's handler and the service: the handler holds the guard, the guard only a
// pointer that the service clears when it goes, so a request never reaches a service being destroyed.
class StubService::Guard {
public:
    explicit Guard(StubService* service)
        : m_service(service) {}

    std::string handle(const HTTPRequest& request) {
        const std::lock_guard lock(m_mutex);
        if (!m_service) {
            return std::string(kEmptyReply);
        }
        return m_service->handle(request);
    }

    // Waits for a request being handled.
    void release() {
        const std::lock_guard lock(m_mutex);
        m_service = nullptr;
    }

private:
    std::mutex m_mutex;
    StubService* m_service;
};

StubService::StubService(RuleEngine& engine, AppModel& model, Dispatcher& dispatcher)
    : m_engine(engine)
    , m_model(model)
    , m_dispatcher(dispatcher)
    , m_guard(std::make_shared<Guard>(this)) {}

StubService::~StubService() {
    m_guard->release();
    m_server.reset();
}

void StubService::start(std::uint16_t port, std::function<void(const std::optional<std::string>&)> onError) {
    auto server = std::make_unique<HTTPServer>(
        port, [guard = m_guard](const HTTPRequest& request) { return guard->handle(request); });
    server->onStateChange = std::move(onError);
    server->start();
    m_server = std::move(server);
}

std::uint16_t StubService::port() const {
    return m_server ? m_server->port() : 0;
}

std::string StubService::handle(const HTTPRequest& request) {
    // A browser page cannot leave out Origin or forge Host, while the in-app library sends no Origin and
    // names only this machine in Host. A page's requests get what any stray path gets.
    if (isFromWebPage(request)) {
        return std::string(kPassthroughReply);
    }
    if (request.path == "/resolve") {
        return resolve(request.body);
    }
    if (request.path == "/report") {
        return report(request.body);
    }
    return std::string(kPassthroughReply);
}

bool StubService::isFromWebPage(const HTTPRequest& request) {
    for (const HTTPHeader& field : request.headers) {
        if (text::equalsIgnoringCase(field.name, "Origin")) {
            return true;
        }
        if (text::equalsIgnoringCase(field.name, "Host") && !namesLoopback(field.value)) {
            return true;
        }
    }
    return false;
}

std::string StubService::resolve(std::string_view body) {
    const std::optional<WireObject> request = WireObject::read(body);
    if (!request) {
        return std::string(kPassthroughReply);
    }
    TrafficEntry entry;
    entry.method = request->string("method").value_or("GET");
    entry.url = request->string("url").value_or("");
    entry.requestHeaders = request->stringMap("headers").value_or(std::map<std::string, std::string>());

    std::optional<BodyDecoder::Decoded> decoded;
    // One byte past the limit tells whether the cut would split a character; if so it moves back to
    // that character's start, so a UTF-8 body stays UTF-8.
    if (const auto bytes = request->base64("body", kRequestBodyLimit + 1)) {
        const std::string_view kept =
            std::string_view(*bytes).substr(0, text::utf8CutLength(*bytes, kRequestBodyLimit));
        decoded = BodyDecoder::decode(kept, header("Content-Type", entry.requestHeaders));
    }

    entry.id = Uuid::random().text();
    const std::optional<Rule> rule = m_engine.match(
        entry.method, entry.url, decoded ? std::optional<std::string_view>(decoded->text) : std::nullopt);
    entry.date = std::chrono::system_clock::now();
    if (const auto app = request->string("app"); app && !app->empty()) {
        entry.app = std::string(*app);
    }
    if (decoded) {
        entry.requestBody = std::move(decoded->text);
        entry.requestBodyNote = std::move(decoded->note);
    }

    ReplyWriter reply;
    reply.plain("traceId", entry.id);
    if (!rule) {
        reply.plain("action", "passthrough");
    } else {
        entry.stubbed = true;
        entry.ruleName = rule->name.empty() ? std::string("stub") : rule->name;
        entry.ms = rule->delayMs;
        if (rule->failCode != 0) {
            entry.error = "forced failure " + std::to_string(rule->failCode);
            reply.plain("action", "fail");
            reply.integer("failCode", rule->failCode);
            reply.integer("delayMs", rule->delayMs);
        } else if (rule->forwards) {
            entry.ruleName = rule->name.empty() ? std::string("forward") : rule->name;
            reply.plain("action", "forward");
            reply.integer("delayMs", rule->delayMs);
            if (!rule->rewriteURL.empty()) {
                entry.forwardedTo = rule->rewriteURL;
                reply.text("url", rule->rewriteURL);
            }
            if (!rule->requestHeaders.empty()) {
                reply.map("headers", rule->requestHeaders);
            }
        } else {
            entry.status = rule->status;
            entry.bytes = static_cast<std::int64_t>(rule->body.size());
            entry.responseHeaders = rule->headers;
            entry.responseBody = rule->body;
            reply.plain("action", "stub");
            reply.integer("status", rule->status);
            reply.map("headers", rule->headers);
            reply.base64("body", rule->body);
            reply.integer("delayMs", rule->delayMs);
        }
    }

    m_dispatcher.post(
        [&model = m_model, logged = std::move(entry)]() mutable { model.record(std::move(logged)); });
    return reply.finish();
}

std::string StubService::report(std::string_view body) {
    const std::optional<WireObject> request = WireObject::read(body);
    if (!request) {
        return std::string(kEmptyReply);
    }
    const std::optional<std::string_view> traceId = request->string("traceId");
    if (!traceId) {
        return std::string(kEmptyReply);
    }
    AppModel::Report values;
    values.traceId = std::string(*traceId);
    values.seq = request->integer("seq");
    values.status = request->integer("status").value_or(0);
    values.ms = request->integer("ms").value_or(0);
    values.bytes = request->integer("bytes").value_or(0);
    if (const auto error = request->string("error")) {
        values.error = std::string(*error);
    }
    values.responseHeaders = request->stringMap("responseHeaders");
    values.responseBodyTruncated = request->boolean("responseBodyTruncated").value_or(false);
    if (const auto bytes = request->base64("responseBody", std::numeric_limits<std::size_t>::max())) {
        values.responseBody = BodyDecoder::decode(
            *bytes,
            header("Content-Type", values.responseHeaders.value_or(std::map<std::string, std::string>())));
    }

    m_dispatcher.post([&model = m_model, reported = std::move(values)] { model.applyReport(reported); });
    return std::string(kEmptyReply);
}

std::optional<std::string> StubService::header(std::string_view name,
                                               const std::map<std::string, std::string>& headers) {
    return headerValue(name, headers);
}

} // namespace quorvelin
