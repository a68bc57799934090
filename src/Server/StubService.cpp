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
#include <cstdio>
#include <limits>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

namespace quorvelin {

namespace {

// A JSON string as json::dump writes it: quotes, backslashes and control characters escaped, the
// rest as it is. Text that is not UTF-8 goes through json::dump, which replaces what is invalid.
void appendJsonString(std::string& out, std::string_view text) {
    if (!text::isValidUtf8(text)) {
        out += json::dump(json::Json(std::string(text)));
        return;
    }
    out += '"';
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        out.append(text, plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        }
        }
    }
    out.append(text, plain, std::string_view::npos);
    out += '"';
}

// A compact JSON object written member by member, as json::dump would write it; writing cannot fail.
class ReplyWriter {
public:
    void text(std::string_view key, std::string_view value) {
        name(key);
        appendJsonString(m_out, value);
    }
    // For texts of our own that need no escaping: the action names, the trace id.
    void plain(std::string_view key, std::string_view value) {
        name(key);
        m_out += '"';
        m_out += value;
        m_out += '"';
    }
    void integer(std::string_view key, std::int64_t value) {
        name(key);
        m_out += std::to_string(value);
    }
    void map(std::string_view key, const std::map<std::string, std::string>& value) {
        name(key);
        m_out += '{';
        bool first = true;
        for (const auto& [field, fieldValue] : value) {
            if (!first) {
                m_out += ',';
            }
            first = false;
            appendJsonString(m_out, field);
            m_out += ':';
            appendJsonString(m_out, fieldValue);
        }
        m_out += '}';
    }
    // Base64 needs no escaping.
    void base64(std::string_view key, std::string_view bytes) {
        name(key);
        m_out += '"';
        base64::encodeAppend(m_out, bytes);
        m_out += '"';
    }
    std::string finish() {
        m_out += '}';
        return std::move(m_out);
    }

private:
    void name(std::string_view key) {
        m_out += m_out.size() == 1 ? "\"" : ",\"";
        m_out += key;
        m_out += "\":";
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

// Stands between the server and the service: the server holds the guard, the guard only a pointer
// that the service clears when it goes, so a request never reaches a service being destroyed. The
// lock is held from a request's answer to its finish, so a request that was answered is also logged.
class StubService::Guard {
public:
    explicit Guard(StubService* service)
        : m_service(service) {}

    // Server thread; finish() follows every call.
    std::string answer(const HTTPRequest& request) {
        m_held = std::unique_lock(m_mutex);
        if (!m_service) {
            m_held.unlock();
            return std::string(kEmptyReply);
        }
        return m_service->answer(request);
    }

    void finish() {
        if (!m_held.owns_lock()) {
            return;
        }
        const std::unique_lock held = std::move(m_held);
        m_service->finish();
    }

    // Server thread, once the requests that were ready have been finished.
    void handOff();

    // Waits for a request being handled.
    void release() {
        const std::lock_guard lock(m_mutex);
        m_service = nullptr;
    }

private:
    std::mutex m_mutex;
    std::unique_lock<std::mutex> m_held;
    StubService* m_service;
};

// Carries the log's changes to the UI thread in the order the requests were handled. They queue here
// until the server has handled what was ready; then one posted task takes all that have gathered, so
// the UI thread is woken once for many, also while it is busy. It yields to its event loop between
// batches. Shared with the tasks it posts.
class StubService::HandOff : public std::enable_shared_from_this<HandOff> {
public:
    using Change = std::variant<TrafficEntry, TrafficReport>;

    HandOff(TrafficSink& sink, Dispatcher& dispatcher)
        : m_sink(sink)
        , m_dispatcher(dispatcher) {}

    // Any thread; nothing reaches the sink before the next wake().
    void push(Change change) {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(change));
    }

    // Any thread: hands on what has been pushed, unless a task that will take it is already on its way.
    void wake() {
        {
            const std::lock_guard lock(m_mutex);
            if (m_scheduled || m_queue.empty()) {
                return;
            }
            m_scheduled = true;
        }
        schedule();
    }

private:
    void schedule() {
        m_dispatcher.post([self = shared_from_this()] { self->run(); });
    }

    // UI thread.
    void run() {
        std::vector<Change> batch;
        {
            const std::lock_guard lock(m_mutex);
            batch.swap(m_queue);
        }
        for (Change& change : batch) {
            if (auto* entry = std::get_if<TrafficEntry>(&change)) {
                m_sink.record(std::move(*entry));
            } else {
                m_sink.applyReport(std::get<TrafficReport>(change));
            }
        }
        bool more = false;
        {
            const std::lock_guard lock(m_mutex);
            more = !m_queue.empty();
            m_scheduled = more;
        }
        if (more) {
            schedule();
        }
    }

    TrafficSink& m_sink;
    Dispatcher& m_dispatcher;
    std::mutex m_mutex;
    std::vector<Change> m_queue;
    bool m_scheduled = false;
};

void StubService::Guard::handOff() {
    const std::lock_guard lock(m_mutex);
    if (m_service) {
        m_service->m_handOff->wake();
    }
}

// What a request answered but not yet logged leaves for finish(): the request as read (its texts are
// views into the request's body) and what deciding it has already worked out.
struct StubService::Pending {
    enum class Kind { resolve, report };

    Kind kind = Kind::resolve;
    WireObject request;
    std::string traceId;
    std::optional<RuleEngine::Match> match;
    // Read once, by the decision when a body pattern needed it, else when logging.
    bool bodyRead = false;
    std::map<std::string, std::string> headers;
    std::optional<BodyDecoder::Decoded> body;
    // The matched rule's texts with the captures substituted, as the reply gave them.
    std::map<std::string, std::string> responseHeaders;
    std::string responseBody;
    std::string rewriteURL;

    void readBody() {
        if (bodyRead) {
            return;
        }
        bodyRead = true;
        headers = request.stringMap("headers").value_or(std::map<std::string, std::string>());
        // One byte past the limit tells whether the cut would split a character; if so it moves back
        // to that character's start, so a UTF-8 body stays UTF-8.
        if (const auto bytes = request.base64("body", kRequestBodyLimit + 1)) {
            const std::string_view kept =
                std::string_view(*bytes).substr(0, text::utf8CutLength(*bytes, kRequestBodyLimit));
            body = BodyDecoder::decode(kept, headerValue("Content-Type", headers));
        }
    }
};

StubService::StubService(RuleEngine& engine, TrafficSink& sink, Dispatcher& dispatcher)
    : m_engine(engine)
    , m_handOff(std::make_shared<HandOff>(sink, dispatcher))
    , m_guard(std::make_shared<Guard>(this)) {}

StubService::~StubService() {
    m_guard->release();
    m_server.reset();
    // What was finished before the guard let go still reaches the log.
    m_handOff->wake();
}

void StubService::start(std::uint16_t port, std::function<void(const std::optional<std::string>&)> onError) {
    auto server = std::make_unique<HTTPServer>(
        port, [guard = m_guard](const HTTPRequest& request) { return guard->answer(request); },
        HTTPServer::Limits{}, [guard = m_guard] { guard->finish(); },
        [guard = m_guard] { guard->handOff(); });
    server->onStateChange = std::move(onError);
    server->start();
    m_server = std::move(server);
}

std::uint16_t StubService::port() const {
    return m_server ? m_server->port() : 0;
}

std::string StubService::handle(const HTTPRequest& request) {
    std::string reply = answer(request);
    finish();
    m_handOff->wake();
    return reply;
}

std::string StubService::answer(const HTTPRequest& request) {
    m_pending.reset();
    // A browser page cannot leave out Origin or forge Host, while the in-app library sends no Origin and
    // names only this machine in Host. A page's requests get what any stray path gets.
    if (isFromWebPage(request)) {
        return std::string(kPassthroughReply);
    }
    if (request.path == "/resolve") {
        return resolve(request);
    }
    if (request.path == "/report") {
        return report(request);
    }
    return std::string(kPassthroughReply);
}

void StubService::finish() {
    std::unique_ptr<Pending> pending = std::move(m_pending);
    if (!pending) {
        return;
    }
    if (pending->kind == Pending::Kind::resolve) {
        logResolve(*pending);
    } else {
        handOffReport(*pending);
    }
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

// Only what the decision needs is read before the reply: the method, the URL and, when a rule's body
// pattern asks for it, the body. Everything else the entry holds is read in logResolve().
std::string StubService::resolve(const HTTPRequest& http) {
    std::optional<WireObject> request = WireObject::read(http.body, &http.bodyRuns);
    if (!request) {
        return std::string(kPassthroughReply);
    }
    auto pending = std::make_unique<Pending>();
    pending->request = std::move(*request);
    const std::string_view method = pending->request.string("method").value_or("GET");
    const std::string_view url = pending->request.string("url").value_or("");
    pending->traceId = Uuid::random().text();
    pending->match = m_engine.decide(method, url, [&p = *pending]() -> std::optional<std::string_view> {
        p.readBody();
        return p.body ? std::optional<std::string_view>(p.body->text) : std::nullopt;
    });

    ReplyWriter reply;
    reply.plain("traceId", pending->traceId);
    if (!pending->match) {
        reply.plain("action", "passthrough");
    } else {
        const RuleEngine::Match& match = *pending->match;
        const Rule& rule = match.rule();
        if (rule.failCode != 0) {
            reply.plain("action", "fail");
            reply.integer("failCode", rule.failCode);
            reply.integer("delayMs", rule.delayMs);
        } else if (rule.forwards) {
            reply.plain("action", "forward");
            reply.integer("delayMs", rule.delayMs);
            if (!rule.rewriteURL.empty()) {
                pending->rewriteURL = match.substituted(rule.rewriteURL);
                reply.text("url", pending->rewriteURL);
            }
            if (!rule.requestHeaders.empty()) {
                reply.map("headers", match.substitutedValues(rule.requestHeaders));
            }
        } else {
            pending->responseHeaders = match.substitutedValues(rule.headers);
            pending->responseBody = match.substituted(rule.body);
            reply.plain("action", "stub");
            reply.integer("status", rule.status);
            reply.map("headers", pending->responseHeaders);
            reply.base64("body", pending->responseBody);
            reply.integer("delayMs", rule.delayMs);
        }
    }
    m_pending = std::move(pending);
    return reply.finish();
}

void StubService::logResolve(Pending& pending) {
    pending.readBody();
    const WireObject& request = pending.request;
    TrafficEntry entry;
    entry.id = std::move(pending.traceId);
    entry.date = std::chrono::system_clock::now();
    entry.method = std::string(request.string("method").value_or("GET"));
    entry.url = std::string(request.string("url").value_or(""));
    if (const auto app = request.string("app"); app && !app->empty()) {
        entry.app = std::string(*app);
    }
    entry.requestHeaders = std::move(pending.headers);
    if (pending.body) {
        entry.requestBody = std::move(pending.body->text);
        entry.requestBodyNote = std::move(pending.body->note);
    }
    if (pending.match) {
        const Rule& rule = pending.match->rule();
        entry.stubbed = true;
        entry.ruleName = rule.name.empty() ? std::string("stub") : rule.name;
        entry.ms = rule.delayMs;
        if (rule.failCode != 0) {
            entry.error = "forced failure " + std::to_string(rule.failCode);
        } else if (rule.forwards) {
            entry.ruleName = rule.name.empty() ? std::string("forward") : rule.name;
            if (!rule.rewriteURL.empty()) {
                entry.forwardedTo = std::move(pending.rewriteURL);
            }
        } else {
            entry.status = rule.status;
            entry.bytes = static_cast<std::int64_t>(pending.responseBody.size());
            entry.responseHeaders = std::move(pending.responseHeaders);
            entry.responseBody = std::move(pending.responseBody);
        }
    }
    m_handOff->push(std::move(entry));
}

std::string StubService::report(const HTTPRequest& http) {
    std::optional<WireObject> request = WireObject::read(http.body, &http.bodyRuns);
    if (!request || !request->string("traceId")) {
        return std::string(kEmptyReply);
    }
    auto pending = std::make_unique<Pending>();
    pending->kind = Pending::Kind::report;
    pending->request = std::move(*request);
    m_pending = std::move(pending);
    return std::string(kEmptyReply);
}

void StubService::handOffReport(const Pending& pending) {
    const WireObject& request = pending.request;
    TrafficReport values;
    values.traceId = std::string(request.string("traceId").value_or(""));
    values.seq = request.integer("seq");
    values.status = request.integer("status").value_or(0);
    values.ms = request.integer("ms").value_or(0);
    values.bytes = request.integer("bytes").value_or(0);
    if (const auto error = request.string("error")) {
        values.error = std::string(*error);
    }
    values.responseHeaders = request.stringMap("responseHeaders");
    values.responseBodyTruncated = request.boolean("responseBodyTruncated").value_or(false);
    if (const auto bytes = request.base64("responseBody", std::numeric_limits<std::size_t>::max())) {
        values.responseBody = BodyDecoder::decode(
            *bytes,
            header("Content-Type", values.responseHeaders.value_or(std::map<std::string, std::string>())));
    }
    m_handOff->push(std::move(values));
}

std::optional<std::string> StubService::header(std::string_view name,
                                               const std::map<std::string, std::string>& headers) {
    return headerValue(name, headers);
}

} // namespace quorvelin
