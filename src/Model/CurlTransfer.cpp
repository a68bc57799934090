/*
 * Sends one HTTP request through libcurl and turns the outcome, answer or failure, into a
 * ComposedResponse. URL, method and headers are checked first, so a bad one comes back as a
 * failure before libcurl is set up. A loop on the calling thread then drives a multi handle, while
 * callbacks gather body, headers and the time of last activity in one Transfer, which the loop
 * reads for its idle limit. Cancelling sets a flag and wakes the loop through a handle published
 * under a mutex. After success the header lines are merged and the body bytes decoded to text.
 */
#include "Model/CurlTransfer.h"

#include "Model/BodyDecoder.h"
#include "Model/Url.h"
#include "Support/UnicodeText.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <curl/curl.h>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvelin {

namespace {

constexpr const char* kInvalidUrl = "That isn't a valid URL.";
constexpr const char* kUnsupportedUrl = "unsupported URL";
constexpr const char* kInvalidMethod = "That isn't a valid method.";
// Ends in a space because the refused header's name is appended to it.
constexpr const char* kHeaderRefused = "That header can't be sent: ";
constexpr const char* kTimedOut = "The request timed out.";
// Never shown: a cancelled send belongs to an owner that is gone.
constexpr const char* kCancelled = "cancelled";
constexpr const char* kCannotConnect = "Could not connect to the server.";
constexpr const char* kHostNotFound = "A server with the specified hostname could not be found.";
constexpr const char* kConnectionLost = "The network connection was lost.";
constexpr const char* kSecureConnectionFailed =
    "An SSL error has occurred and a secure connection to the server cannot be made.";

constexpr long kMaxRedirects = 16;
constexpr const char* kProtocols = "http,https";
// Loopback never goes through a proxy, whatever the environment says.
constexpr const char* kLoopback = "localhost,127.0.0.1,::1";
// Upper bound on one wait of the transfer loop, so the idle limit is checked at least this often.
constexpr long kLongestWaitMs = 1000;

// What goes to libcurl: scheme, authority, path and query; the fragment never leaves the machine.
std::string requestUrl(const LenientUrl& pieces) {
    std::string url = *pieces.scheme + "://";
    if (pieces.user) {
        url += *pieces.user;
        if (pieces.password) {
            url += ":" + *pieces.password;
        }
        url += "@";
    }
    url += *pieces.host;
    if (pieces.port) {
        url += ":" + *pieces.port;
    }
    url += pieces.path.empty() ? "/" : pieces.path;
    if (pieces.query) {
        url += "?" + *pieces.query;
    }
    return url;
}

// Folds only A to Z, whatever the locale. The sizes are compared first because this form of
// std::equal reads as many characters from b as a has.
bool equalsAsciiIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

// Request checks: nothing that could end or split a request line or a header line reaches libcurl.

bool isTokenChar(unsigned char c) {
    // The characters HTTP allows in a token: no space, colon, control character or byte above
    // 0x7F, so a method or header name made of them cannot end early or run into the next field.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char c) { return isTokenChar(static_cast<unsigned char>(c)); });
}

// The explicit length 3 keeps the NUL in the search set, where a plain literal would end before
// it. A NUL matters because header lines reach libcurl as C strings and would be cut short there.
bool isSendableValue(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

struct HeaderField {
    std::string name;
    std::string value;
};

// The headers to send, in map order, or the name of the first one that cannot be sent. A name equal
// to an earlier one ignoring case replaces that one's value.
struct HeaderPlan {
    std::vector<HeaderField> fields;
    // When this is set, fields holds just the headers planned before the refusal, so it has to be
    // looked at first.
    std::optional<std::string> refused;
};

HeaderPlan planHeaders(const std::map<std::string, std::string>& headers) {
    HeaderPlan plan;
    for (const auto& [name, value] : headers) {
        // Skipped rather than refused: a blank name has nothing to send, and the length is left to
        // libcurl, which derives it from the body size it is given.
        if (text::trimBlanks(name).empty() || text::equalsIgnoringCase(name, "Content-Length")) {
            continue;
        }
        if (!isToken(name) || !isSendableValue(value)) {
            plan.refused = name;
            return plan;
        }
        // With "Accept: a" and "accept: b", the map yields the upper-case name first, so one field
        // goes out: "Accept: b".
        const auto same =
            std::find_if(plan.fields.begin(), plan.fields.end(), [&name = name](const HeaderField& field) {
                return text::equalsIgnoringCase(field.name, name);
            });
        if (same != plan.fields.end()) {
            same->value = value;
        } else {
            plan.fields.push_back({name, value});
        }
    }
    return plan;
}

struct SharedSetup {
    // False when libcurl's global initialisation failed; no easy handle is then created and each
    // send reports a failure.
    bool ready = false;
    std::string noProxy;
};

std::string environmentNoProxy() {
    // The lower-case name wins when both are set. An empty value counts as unset, so the search
    // goes on to the next name.
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

// Made once, by the first send, whichever thread it runs on.
const SharedSetup& sharedSetup() {
    // Initialisation of a local static runs once even when threads race to it, which keeps the
    // global libcurl setup from running twice. The result stays for the life of the process: a
    // failure is not retried and later changes to the environment are not seen.
    static const SharedSetup setup = [] {
        SharedSetup made;
        made.ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        // Naming hosts ourselves replaces the environment's list, so that list is kept in ours;
        // a lone "*" already bypasses every proxy.
        const std::string fromEnvironment = environmentNoProxy();
        made.noProxy = fromEnvironment == "*"    ? fromEnvironment
                       : fromEnvironment.empty() ? std::string(kLoopback)
                                                 : std::string(kLoopback) + "," + fromEnvironment;
        return made;
    }();
    return setup;
}

using Clock = std::chrono::steady_clock;

// Header bytes as UTF-8 text: kept when they already are, read as Latin-1 otherwise.
std::string headerText(std::string_view bytes) {
    if (text::isValidUtf8(bytes)) {
        return std::string(bytes);
    }
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            // Latin-1 bytes from 0x80 up are the code points of the same number and take two bytes
            // in UTF-8: 0xE9 becomes 0xC3 0xA9. Hence the reservation of twice the input size.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Strips spaces and tabs from both ends; text of nothing else gives an empty view. The result
// points into the argument and must not outlive its characters.
std::string_view trimOws(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Collects the header fields of the last response only. Redirect hops and interim (1xx) answers
// each start with a status line, which starts the collection afresh; lines after the blank line
// that ends a head are trailers and are left out.
class ResponseHead {
public:
    void takeLine(std::string_view line) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        // Tested before m_inHead, since a status line is what opens a head. Clearing here is what
        // makes the last response win over the hops before it.
        if (line.starts_with("HTTP/")) {
            m_fields.clear();
            m_inHead = true;
            return;
        }
        if (!m_inHead) {
            return;
        }
        if (line.empty()) {
            m_inHead = false;
            return;
        }
        if (line.front() == ' ' || line.front() == '\t') {
            // An obsolete folded line continues the previous field's value.
            if (!m_fields.empty()) {
                // A value "a" followed by the line "  b" becomes "a b"; a continuation that is
                // blank adds nothing.
                const auto more = trimOws(line);
                if (!more.empty()) {
                    std::string& value = m_fields.back().value;
                    if (!value.empty()) {
                        value += ' ';
                    }
                    value.append(more);
                }
            }
            return;
        }
        const auto colon = line.find(':');
        // A line without a colon, or with nothing before it, names no field and is ignored.
        if (colon == std::string_view::npos || colon == 0) {
            return;
        }
        m_fields.push_back(
            {std::string(line.substr(0, colon)), std::string(trimOws(line.substr(colon + 1)))});
    }

    // Repeated fields (equal names ignoring case) are joined with ", " under the first one's name.
    std::map<std::string, std::string> headers() const {
        std::map<std::string, std::string> out;
        std::vector<std::pair<std::string, std::string>> firstNames; // raw name → map key
        for (const auto& field : m_fields) {
            // Names are compared as received, and the map key of the first spelling is reused:
            // "Set-Cookie: a=1" then "set-cookie: b=2" gives one entry, "Set-Cookie" with "a=1,
            // b=2". Values are converted one by one, so a Latin-1 value does not change how a
            // UTF-8 one beside it is read.
            const auto same = std::find_if(firstNames.begin(), firstNames.end(), [&](const auto& known) {
                return equalsAsciiIgnoringCase(known.first, field.name);
            });
            const std::string value = headerText(field.value);
            if (same != firstNames.end()) {
                out[same->second] += ", " + value;
            } else {
                std::string key = headerText(field.name);
                firstNames.emplace_back(field.name, key);
                out[key] = value;
            }
        }
        return out;
    }

private:
    std::vector<HeaderField> m_fields;
    // True from a status line to the blank line that closes its head.
    bool m_inHead = false;
};

// What the callbacks write and the transfer loop reads. The callbacks run inside libcurl calls
// made by the loop's own thread, so no lock is needed.
struct Transfer {
    std::string body;
    ResponseHead head;
    Clock::time_point lastActivity;
    // The byte counts last reported to onProgress, kept to tell real movement from a mere periodic
    // call.
    curl_off_t uploaded = 0;
    curl_off_t downloaded = 0;
};

// The data carries no terminating NUL, so its length comes from size times count. Returning that
// length tells libcurl all was taken. Exceptions are caught here because they must not pass
// through libcurl's C code.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    try {
        transfer->body.append(data, length);
    } catch (...) {
        return 0; // makes libcurl fail the transfer with a write error
    }
    transfer->lastActivity = Clock::now();
    return length;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    try {
        transfer->head.takeLine(std::string_view(data, length));
    } catch (...) {
        // A count short of the line's length fails the transfer here too.
        return 0;
    }
    transfer->lastActivity = Clock::now();
    return length;
}

int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto* transfer = static_cast<Transfer*>(user);
    // libcurl calls this at intervals even when nothing moves, so only a changed count renews the
    // activity time; otherwise a stalled transfer would never reach the idle limit. Upload
    // progress is seen here alone, as the other callbacks run on received data.
    if (uploaded != transfer->uploaded || downloaded != transfer->downloaded) {
        transfer->uploaded = uploaded;
        transfer->downloaded = downloaded;
        transfer->lastActivity = Clock::now();
    }
    return 0;
}

// Common failures get a fixed sentence. The rest use the detail libcurl left in the buffer, or its
// general text for the code when the buffer is empty.
std::string describe(CURLcode code, const char* errorBuffer) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return kTimedOut;
    case CURLE_COULDNT_CONNECT:
        return kCannotConnect;
    case CURLE_COULDNT_RESOLVE_HOST:
        return kHostNotFound;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return kConnectionLost;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return kSecureConnectionFailed;
    default:
        break;
    }
    std::string text =
        errorBuffer != nullptr && *errorBuffer != '\0' ? errorBuffer : curl_easy_strerror(code);
    // Line breaks become spaces to keep the promise that an error is one line of text.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return std::string(trimOws(text));
}

// Status and byte count keep their defaults of 0. The time stays 0 for failures that come before
// the transfer starts.
ComposedResponse failure(std::string error, std::int64_t ms = 0) {
    ComposedResponse response;
    response.ms = ms;
    response.error = std::move(error);
    return response;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

// The order of the checks decides which message a request with several faults gets: URL, scheme
// and host, method, then headers.
ComposedResponse CurlTransfer::performUnguarded(const ComposedRequest& request, const Limits& options) {
    const auto pieces = encodeUrlLeniently(text::trimWhitespaceAndNewlines(request.url));
    if (!pieces || !pieces->scheme) {
        return failure(kInvalidUrl);
    }
    const bool http = equalsAsciiIgnoringCase(*pieces->scheme, "http");
    // Besides limiting the schemes, this establishes the host that requestUrl dereferences.
    if ((!http && !equalsAsciiIgnoringCase(*pieces->scheme, "https")) || !pieces->host ||
        pieces->host->empty()) {
        return failure(kUnsupportedUrl);
    }
    if (!isToken(request.method)) {
        return failure(kInvalidMethod);
    }
    const HeaderPlan plan = planHeaders(request.headers);
    if (plan.refused) {
        return failure(kHeaderRefused + *plan.refused);
    }

    const SharedSetup& setup = sharedSetup();
    // Each step is tried only if the one before succeeded, so the single test of multi covers all
    // three. The easy handle is declared first and is therefore destroyed after the multi handle.
    std::unique_ptr<CURL, EasyDeleter> easy(setup.ready ? curl_easy_init() : nullptr);
    std::unique_ptr<CURLM, MultiDeleter> multi(easy ? curl_multi_init() : nullptr);
    if (!multi) {
        return failure(curl_easy_strerror(CURLE_FAILED_INIT));
    }
    CURL* handle = easy.get();

    Transfer transfer;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const std::string url = requestUrl(*pieces);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    // Keeps libcurl from using signals for its timeouts; they act on the whole process and do not
    // suit a send on an arbitrary thread.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kProtocols);
    // Redirect targets are held to the same two schemes, so a server cannot send the transfer on
    // to another protocol.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Send the path as written; libcurl would otherwise remove "." and ".." segments.
    curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
    // Every encoding libcurl can decode is offered and decoded; the body arrives decoded.
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(handle, CURLOPT_NOPROXY, setup.noProxy.c_str());
    // Keeps a proxy's answer to CONNECT away from onHeader, where its status line would look like
    // the start of a response.
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    // Progress calls are off by default; without this onProgress would not run and a long upload
    // would count as idle.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);

    // Methods are compared exactly: "GET" drops any body, while "get" is a custom method and sends
    // it.
    const bool hasBody = !request.body.empty() && request.method != "GET" && request.method != "HEAD";
    if (request.method == "GET") {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        // Naming HEAD as a custom method would leave libcurl waiting for a body that never comes;
        // this option also tells it to expect none.
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (request.method == "POST") {
        // A plain POST, so that a 301, 302 or 303 turns it into a GET as the platform does.
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
    } else {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // An empty POST still sets a size of 0 and empty data, since libcurl would otherwise ask its
    // read callback for the body. The explicit size also lets a body contain NUL bytes. The data
    // is not copied, so request.body must stay unchanged until the transfer ends.
    if (hasBody || request.method == "POST") {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, hasBody ? request.body.data() : "");
    }
    if (hasBody && request.method != "POST") {
        // libcurl would drop the body on a 301, 302 or 303 yet keep the custom method; keep both.
        curl_easy_setopt(handle, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
    }

    std::unique_ptr<curl_slist, ListDeleter> headerList;
    const auto addLine = [&headerList](const std::string& line) {
        // The append returns the head of the list, or null with the old list untouched. That head
        // is usually the pointer already owned, so ownership is released before the reset, which
        // would otherwise free the list it is about to hold.
        curl_slist* grown = curl_slist_append(headerList.get(), line.c_str());
        if (grown != nullptr) {
            (void)headerList.release();
            headerList.reset(grown);
        }
        return grown != nullptr;
    };
    bool listComplete = true;
    bool hasExpect = false;
    for (const auto& field : plan.fields) {
        hasExpect = hasExpect || equalsAsciiIgnoringCase(field.name, "Expect");
        // libcurl drops a header written "Name:" with nothing after it; "Name;" sends it empty.
        const bool empty = trimOws(field.value).empty();
        // After one failed append the rest are skipped, and the incomplete list is reported below
        // instead of being sent.
        listComplete = listComplete && addLine(empty ? field.name + ";" : field.name + ": " + field.value);
    }
    if (!hasExpect) {
        // No "Expect: 100-continue" round trip before a body.
        listComplete = listComplete && addLine("Expect:");
    }
    if (!listComplete) {
        return failure(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());

    const Clock::time_point start = Clock::now();
    // The idle limit counts from here until the first byte moves; a default time point would make
    // the transfer look long idle at once.
    transfer.lastActivity = start;
    const auto elapsedMs = [&start] {
        return static_cast<std::int64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    };

    if (const CURLMcode added = curl_multi_add_handle(multi.get(), handle); added != CURLM_OK) {
        return failure(curl_multi_strerror(added));
    }
    // Detached again before the multi handle is cleaned up.
    struct Attachment {
        CurlTransfer& transfer;
        ~Attachment() { transfer.attach(nullptr); }
    };
    // Published before the loop first tests m_cancelled. A cancel that comes earlier is seen in
    // the flag, and one that comes later finds the handle and can wake the wait.
    attach(multi.get());
    const Attachment attachment{*this};
    std::optional<std::string> error;
    for (;;) {
        if (m_cancelled) {
            error = kCancelled;
            break;
        }
        int running = 0;
        CURLMcode status = curl_multi_perform(multi.get(), &running);
        if (status != CURLM_OK) {
            error = curl_multi_strerror(status);
            break;
        }
        // No transfer is running any more, whether it succeeded or failed; which of the two is
        // read from the message queue after the loop.
        if (running == 0) {
            break;
        }
        const auto idle = Clock::now() - transfer.lastActivity;
        // The limit is on silence, not on total time, so a slow download that keeps moving may run
        // past it.
        if (idle >= options.idleTimeout) {
            error = kTimedOut;
            break;
        }
        // Rounded up so that a remainder under a millisecond does not become a zero wait and a
        // busy loop. With 300 ms left the wait is 300, with 10 s left it is 1000; socket activity
        // or a wakeup ends it sooner.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(options.idleTimeout - idle).count();
        status = curl_multi_poll(multi.get(), nullptr, 0,
                                 static_cast<int>(std::clamp<long>(left, 1, kLongestWaitMs)), nullptr);
        if (status != CURLM_OK) {
            error = curl_multi_strerror(status);
            break;
        }
    }
    if (!error) {
        int queued = 0;
        CURLcode result = CURLE_OK;
        // Has to come before the handle is removed, because removal discards its pending message
        // and the result with it.
        while (const CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
                result = message->data.result;
            }
        }
        if (result != CURLE_OK) {
            error = describe(result, errorBuffer);
        }
    }
    // Taken before clean-up and decoding, so the reported time covers the transfer alone.
    const std::int64_t ms = elapsedMs();
    curl_multi_remove_handle(multi.get(), handle);
    if (error) {
        // Any part of the body or headers already received is dropped with the failure.
        return failure(std::move(*error), ms);
    }

    ComposedResponse response;
    response.ms = ms;
    long status = 0;
    // An error status such as 404 arrives here as an ordinary answer, with no error text.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    response.status = status;
    // Counted before the body is moved into the decoder below.
    response.bytes = static_cast<std::int64_t>(transfer.body.size());
    response.headers = transfer.head.headers();
    std::optional<std::string> contentType;
    for (const auto& [name, value] : response.headers) {
        if (text::equalsIgnoringCase(name, "Content-Type")) {
            contentType = value;
            break;
        }
    }
    BodyDecoder::Decoded decoded = BodyDecoder::decodeOwned(std::move(transfer.body), contentType);
    response.body = std::move(decoded.text);
    response.bodyNote = std::move(decoded.note);
    response.bodyIsBinary = decoded.isBinary;
    return response;
}

// Turns exceptions from preparing, sending or decoding into a failure with a time of 0. The
// bad_alloc handler stands first because the std::exception one would also catch it.
ComposedResponse CurlTransfer::perform(const ComposedRequest& request, const Limits& limits) {
    try {
        return performUnguarded(request, limits);
    } catch (const std::bad_alloc&) {
        return failure(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    } catch (const std::exception& e) {
        return failure(e.what());
    } catch (...) {
        return failure(curl_easy_strerror(CURLE_FAILED_INIT));
    }
}

void CurlTransfer::cancel() {
    // Set before the wakeup, so a loop that wakes finds the flag already true. Without a published
    // handle the flag alone does the work.
    m_cancelled = true;
    // Held through the wakeup: the sending thread must take the same mutex to detach before it
    // destroys the multi handle, so the pointer stays valid for the call.
    const std::lock_guard lock(m_mutex);
    if (m_multi != nullptr) {
        curl_multi_wakeup(static_cast<CURLM*>(m_multi));
    }
}

void CurlTransfer::attach(void* multi) {
    const std::lock_guard lock(m_mutex);
    m_multi = multi;
}

} // namespace quorvelin
