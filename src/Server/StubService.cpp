#include "Server/StubService.h"

#include "Model/BodyDecoder.h"
#include "Model/TrafficEntry.h"
#include "Server/BodyBuffer.h"
#include "Server/WireObject.h"
#include "Support/Base64.h"
#include "Support/Json.h"
#include "Support/UnicodeText.h"
#include "Support/Uuid.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iterator>
#include <limits>
#include <mutex>
#include <pthread.h>
#include <thread>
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
    // Room for a whole reply but a stub's body, so the text grows at most once more.
    ReplyWriter() { m_out.reserve(256); }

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

// Carries the log's changes to the UI thread in the order the requests were handled. They queue here
// until the log's thread has built what was ready; then one posted task takes all that have gathered,
// so the UI thread is woken once for many, also while it is busy. It yields to its event loop between
// batches. Shared with the tasks it posts.
class StubService::HandOff : public std::enable_shared_from_this<HandOff> {
public:
    using Change = std::variant<TrafficEntry, TrafficReport>;

    HandOff(TrafficSink& sink, Dispatcher& dispatcher)
        : m_sink(sink)
        , m_dispatcher(dispatcher) {}

    // Any thread; nothing reaches the sink before the next wake(). Takes all of `changes`, leaving it
    // empty.
    void push(std::vector<Change>& changes) {
        const std::lock_guard lock(m_mutex);
        if (m_queue.empty()) {
            m_queue.swap(changes);
        } else {
            std::move(changes.begin(), changes.end(), std::back_inserter(m_queue));
        }
        changes.clear();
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

// What a request answered but not yet logged leaves for the log: the request as read (its texts are
// views into the request's body, which the record keeps when it outlives the request) and what deciding
// it has already worked out.
struct StubService::Pending {
    enum class Kind { none, resolve, report };

    Kind kind = Kind::none;
    BodyBuffer body;
    base64::RunIndex bodyRuns;
    // A resolve's is read before its reply; a report's only when it is logged, since its reply is
    // always the same.
    WireObject request;
    std::chrono::system_clock::time_point date;
    std::string traceId;
    std::optional<RuleEngine::Match> match;
    // Read once, by the decision when a body pattern needed it, else when logging.
    bool bodyRead = false;
    std::map<std::string, std::string> headers;
    std::optional<BodyDecoder::Decoded> decoded;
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
        if (auto bytes = request.base64("body", kRequestBodyLimit + 1)) {
            bytes->resize(text::utf8CutLength(*bytes, kRequestBodyLimit));
            decoded = BodyDecoder::decodeOwned(std::move(*bytes), headerValue("Content-Type", headers));
        }
    }

    // What the request gives the log, if anything; called once, for a kind other than none.
    std::optional<HandOff::Change> change() {
        if (kind == Kind::resolve) {
            return entry();
        }
        std::optional<WireObject> read = WireObject::read(std::string_view(body), &bodyRuns);
        if (!read || !read->string("traceId")) {
            return std::nullopt;
        }
        request = std::move(*read);
        return report();
    }

private:
    TrafficEntry entry() {
        readBody();
        TrafficEntry entry;
        entry.id = std::move(traceId);
        entry.date = date;
        entry.method = std::string(request.string("method").value_or("GET"));
        entry.url = std::string(request.string("url").value_or(""));
        if (const auto app = request.string("app"); app && !app->empty()) {
            entry.app = std::string(*app);
        }
        entry.requestHeaders = std::move(headers);
        if (decoded) {
            entry.requestBody = std::move(decoded->text);
            entry.requestBodyNote = std::move(decoded->note);
        }
        if (match) {
            const Rule& rule = match->rule();
            entry.stubbed = true;
            entry.ruleName = rule.name.empty() ? std::string("stub") : rule.name;
            entry.ms = rule.delayMs;
            if (rule.failCode != 0) {
                entry.error = "forced failure " + std::to_string(rule.failCode);
            } else if (rule.forwards) {
                entry.ruleName = rule.name.empty() ? std::string("forward") : rule.name;
                if (!rule.rewriteURL.empty()) {
                    entry.forwardedTo = std::move(rewriteURL);
                }
            } else {
                entry.status = rule.status;
                entry.bytes = static_cast<std::int64_t>(responseBody.size());
                entry.responseHeaders = std::move(responseHeaders);
                entry.responseBody = std::move(responseBody);
            }
        }
        return entry;
    }

    TrafficReport report() const {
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
        if (auto bytes = request.base64("responseBody", std::numeric_limits<std::size_t>::max())) {
            const std::optional<std::string> contentType =
                values.responseHeaders ? headerValue("Content-Type", *values.responseHeaders) : std::nullopt;
            values.responseBody = BodyDecoder::decodeOwned(std::move(*bytes), contentType);
        }
        return values;
    }
};

// The log's own thread: turns the records the server thread answered into entries and reports, first
// in first out, and hands them on in batches: when it has caught up, and every kBatch records while it
// has not. It is woken only while it sleeps, and only once the server has nothing else ready or a batch
// has gathered (kBatch records, or kBatchBytes of bodies, which keeps what waits small), so a busy server
// costs it one wake-up for many records. A server that runs out of work with only a few records of
// moderate bodies waiting logs them itself: waking a thread costs more, and delays the next request more,
// than they do.
class StubService::LogWorker {
public:
    explicit LogWorker(HandOff& handOff)
        : m_handOff(handOff)
        , m_thread([this] { run(); }) {}

    // Logs what is queued, hands it on, then joins the thread.
    ~LogWorker() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    LogWorker(const LogWorker&) = delete;
    LogWorker& operator=(const LogWorker&) = delete;

    // Any one thread at a time. Nothing is logged before its next idle(), or before a batch waits.
    void push(std::unique_ptr<Pending> pending) {
        bool asleep = false;
        {
            const std::lock_guard lock(m_mutex);
            m_queuedBytes += pending->body.size();
            m_queue.push_back(std::move(pending));
            asleep =
                (m_queue.size() >= kBatch || m_queuedBytes >= kBatchBytes) && std::exchange(m_asleep, false);
        }
        if (asleep) {
            m_wake.notify_one();
        }
    }

    // The pushing thread, when it has nothing else to do: has what it pushed logged and handed on, here
    // when it is only a few short records, else on the log's thread.
    void idle() {
        std::vector<std::unique_ptr<Pending>> few;
        bool asleep = false;
        {
            const std::lock_guard lock(m_mutex);
            if (m_queue.empty() || !m_asleep) {
                return;
            }
            // The log's thread sleeps and only a push or this can wake it, so the order stays.
            if (m_queue.size() <= kInPlace && m_queuedBytes <= kInPlaceBytes) {
                few.swap(m_queue);
                m_queuedBytes = 0;
            } else {
                asleep = std::exchange(m_asleep, false);
            }
        }
        if (asleep) {
            m_wake.notify_one();
            return;
        }
        std::vector<HandOff::Change> changes;
        log(few, changes);
        handOff(changes);
    }

private:
    static constexpr std::size_t kBatch = 64;
    // Bodies of 64 KB wake the log's thread every dozen records, not every third: each wake costs the
    // server thread a system call and the log's thread a switch, and a megabyte waiting is still little.
    static constexpr std::size_t kBatchBytes = std::size_t{1024} * 1024;
    static constexpr std::size_t kInPlace = 4;
    // A 64 KB body (87 KB as the app sends it) logs here in about 20 us; on the log's thread it costs the
    // server a wake-up, and the log's thread takes a core while the next request comes in.
    static constexpr std::size_t kInPlaceBytes = std::size_t{128} * 1024;

    void run() {
        pthread_setname_np(pthread_self(), "quorvelin.log");
        std::vector<std::unique_ptr<Pending>> batch;
        std::vector<HandOff::Change> changes;
        std::unique_lock lock(m_mutex);
        for (;;) {
            while (m_queue.empty() && !m_stopping) {
                m_asleep = true;
                m_wake.wait(lock);
            }
            m_asleep = false;
            if (m_queue.empty()) {
                return;
            }
            batch.swap(m_queue);
            m_queuedBytes = 0;
            lock.unlock();
            log(batch, changes);
            lock.lock();
            if (m_queue.empty() && !changes.empty()) {
                lock.unlock();
                handOff(changes);
                lock.lock();
            }
        }
    }

    // Empties `batch`, handing on every kBatch changes; what is left over stays in `changes`.
    void log(std::vector<std::unique_ptr<Pending>>& batch, std::vector<HandOff::Change>& changes) {
        for (std::unique_ptr<Pending>& pending : batch) {
            try {
                if (std::optional<HandOff::Change> change = pending->change()) {
                    changes.push_back(std::move(*change));
                }
            } catch (...) {
                // A record that cannot be built costs only its own entry.
            }
            pending.reset();
            if (changes.size() >= kBatch) {
                handOff(changes);
            }
        }
        batch.clear();
    }

    void handOff(std::vector<HandOff::Change>& changes) {
        m_handOff.push(changes);
        m_handOff.wake();
    }

    HandOff& m_handOff;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::unique_ptr<Pending>> m_queue;
    std::size_t m_queuedBytes = 0;
    // Set by the log's thread before it waits, cleared by whoever signals it.
    bool m_asleep = false;
    bool m_stopping = false;
    std::thread m_thread;
};

StubService::StubService(RuleEngine& engine, TrafficSink& sink, Dispatcher& dispatcher)
    : m_engine(engine)
    , m_handOff(std::make_shared<HandOff>(sink, dispatcher))
    , m_log(std::make_unique<LogWorker>(*m_handOff)) {}

StubService::~StubService() {
    m_going = true;
    // The server thread is joined before anything it reaches goes; then every request it answered is
    // logged and handed on.
    m_server.reset();
    m_log.reset();
}

void StubService::start(std::uint16_t port, std::function<void(const std::optional<std::string>&)> onError) {
    // The service stops its server before any of its own members go, so the server's hooks may reach it
    // directly; once it has begun to go they answer as if it were gone.
    auto server = std::make_unique<HTTPServer>(
        port, [this](HTTPRequest& request) { return serve(request); }, HTTPServer::Limits{},
        [this] { followUp(); }, [this] { m_log->idle(); });
    server->onStateChange = std::move(onError);
    server->start();
    m_server = std::move(server);
}

std::uint16_t StubService::port() const {
    return m_server ? m_server->port() : 0;
}

std::string StubService::handle(const HTTPRequest& request) {
    Pending pending;
    pending.body = request.body;
    pending.bodyRuns = request.bodyRuns;
    std::string reply = answer(request, std::string_view(pending.body), pending);
    if (pending.kind != Pending::Kind::none) {
        std::vector<HandOff::Change> changes;
        if (std::optional<HandOff::Change> change = pending.change()) {
            changes.push_back(std::move(*change));
        }
        m_handOff->push(changes);
    }
    m_handOff->wake();
    return reply;
}

std::string StubService::serve(HTTPRequest& request) {
    if (m_going.load(std::memory_order_relaxed)) {
        return std::string(kEmptyReply);
    }
    auto pending = std::make_unique<Pending>();
    // Moved before it is read, so that the views into it stay valid for as long as the record lives.
    pending->body = std::move(request.body);
    pending->bodyRuns = std::move(request.bodyRuns);
    std::string reply = answer(request, std::string_view(pending->body), *pending);
    if (pending->kind != Pending::Kind::none) {
        m_pending = std::move(pending);
    }
    return reply;
}

void StubService::followUp() {
    if (m_pending) {
        m_log->push(std::move(m_pending));
    }
}

std::string StubService::answer(const HTTPRequest& request, std::string_view body, Pending& pending) {
    // A browser page cannot leave out Origin or forge Host, while the in-app library sends no Origin and
    // names only this machine in Host. A page's requests get what any stray path gets.
    if (isFromWebPage(request)) {
        return std::string(kPassthroughReply);
    }
    if (request.path == "/resolve") {
        return resolve(body, pending);
    }
    if (request.path == "/report") {
        return report(pending);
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

// Only what the decision needs is read before the reply: the method, the URL and, when a rule's body
// pattern asks for it, the body. Everything else the entry holds is read on the log's thread.
std::string StubService::resolve(std::string_view body, Pending& pending) {
    std::optional<WireObject> request = WireObject::read(body, &pending.bodyRuns);
    if (!request) {
        return std::string(kPassthroughReply);
    }
    pending.request = std::move(*request);
    pending.date = std::chrono::system_clock::now();
    const std::string_view method = pending.request.string("method").value_or("GET");
    const std::string_view url = pending.request.string("url").value_or("");
    pending.traceId = Uuid::random().text();
    pending.match = m_engine.decide(method, url, [&pending]() -> std::optional<std::string_view> {
        pending.readBody();
        return pending.decoded ? std::optional<std::string_view>(pending.decoded->text) : std::nullopt;
    });

    ReplyWriter reply;
    reply.plain("traceId", pending.traceId);
    if (!pending.match) {
        reply.plain("action", "passthrough");
    } else {
        const RuleEngine::Match& match = *pending.match;
        const Rule& rule = match.rule();
        if (rule.failCode != 0) {
            reply.plain("action", "fail");
            reply.integer("failCode", rule.failCode);
            reply.integer("delayMs", rule.delayMs);
        } else if (rule.forwards) {
            reply.plain("action", "forward");
            reply.integer("delayMs", rule.delayMs);
            if (!rule.rewriteURL.empty()) {
                pending.rewriteURL = match.substituted(rule.rewriteURL);
                reply.text("url", pending.rewriteURL);
            }
            if (!rule.requestHeaders.empty()) {
                reply.map("headers", match.substitutedValues(rule.requestHeaders));
            }
        } else {
            pending.responseHeaders = match.substitutedValues(rule.headers);
            pending.responseBody = match.substituted(rule.body);
            reply.plain("action", "stub");
            reply.integer("status", rule.status);
            reply.map("headers", pending.responseHeaders);
            reply.base64("body", pending.responseBody);
            reply.integer("delayMs", rule.delayMs);
        }
    }
    pending.kind = Pending::Kind::resolve;
    return reply.finish();
}

std::string StubService::report(Pending& pending) {
    pending.kind = Pending::Kind::report;
    return std::string(kEmptyReply);
}

} // namespace quorvelin
