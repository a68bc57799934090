/*
 * Carries a request from the model into an editable draft, out to the sender, and its answer back
 * into view. loadDraft() copies what the model is composing, the setters and rows change that
 * copy, send() passes on a snapshot, and finishSend() stores the answer. Loading and sending both
 * raise m_generation, and finishSend() ignores an answer with an older number. State is updated
 * before changed is emitted, so listeners read the new values.
 */
#include "UI/Composer/RequestComposerState.h"

#include "Support/UnicodeText.h"
#include "UI/Body/SizeLabel.h"
#include "UI/Common/BodyFormat.h"
#include "UI/Common/WindowOpener.h"
#include "UI/Composer/ComposerSender.h"

#include <algorithm>
#include <utility>

namespace quorvelin {

namespace {

ComposedRequest emptyDraft() {
    ComposedRequest draft;
    draft.method = "GET";
    return draft;
}

} // namespace

RequestComposerState::RequestComposerState(Services services)
    : m_model(services.model)
    , m_sender(services.sender)
    , m_windows(services.windows)
    , m_draft(emptyDraft()) {
    m_modelConnection = m_model.changed.connect([this](AppModel::Property property) {
        if (property == AppModel::Property::composing) {
            loadDraft();
        }
    });
    // The signal reports only later changes, so a request already being composed is loaded here.
    loadDraft();
}

RequestComposerState::~RequestComposerState() = default;

std::vector<std::string> RequestComposerState::methodChoices(std::string_view current) {
    std::vector<std::string> choices(kMethods.begin(), kMethods.end());
    // The match is exact: "GET" gives the six entries, while "OPTIONS" or "get" adds a seventh.
    if (std::find(kMethods.begin(), kMethods.end(), current) == kMethods.end()) {
        choices.emplace_back(current);
    }
    return choices;
}

void RequestComposerState::setMethod(std::string method) {
    m_draft.method = std::move(method);
}

void RequestComposerState::setUrl(std::string url) {
    m_draft.url = std::move(url);
}

void RequestComposerState::setBody(std::string body) {
    m_draft.body = std::move(body);
}

void RequestComposerState::loadDraft() {
    const std::optional<ComposedRequest>& composing = m_model.composing();
    // Before the first load m_loadedFor is empty and equals no id. When the model stops composing,
    // the last draft stays.
    if (!composing || m_loadedFor == composing->id) {
        return;
    }
    m_loadedFor = composing->id;
    m_draft = *composing;
    m_headerRows = rowsFromHeaders(composing->headers);
    m_response.reset();
    // A send still under way belongs to the request this one replaces: its answer is dropped.
    ++m_generation;
    m_isSending = false;
    changed.emit(Change::draft);
}

void RequestComposerState::formatBody() {
    if (std::optional<std::string> pretty = prettyPrinted(m_draft.body)) {
        if (*pretty != m_draft.body) {
            m_draft.body = std::move(*pretty);
            changed.emit(Change::body);
        }
        return;
    }
    // Reached when the body has no pretty form. The straightened text is kept only if it reads as
    // JSON, so curly quotes in plain prose stay.
    std::string straightened = straightenedQuotes(m_draft.body);
    if (straightened == m_draft.body || !readsAsJson(straightened)) {
        return;
    }
    // Only the quotes change, so the user's own layout stays.
    m_draft.body = std::move(straightened);
    changed.emit(Change::body);
}

bool RequestComposerState::canSend() const {
    return !m_isSending && !text::trimBlanks(m_draft.url).empty();
}

void RequestComposerState::send() {
    if (!canSend()) {
        return;
    }
    ComposedRequest request = m_draft;
    // The rows hold the user's edits; the draft's own headers are still those it was loaded with.
    request.headers = headersFromRows(m_headerRows);
    m_isSending = true;
    m_response.reset();
    const std::uint64_t generation = ++m_generation;
    changed.emit(Change::response);
    m_sender.send(std::move(request),
                  m_lifetime.bind([generation](RequestComposerState& self, ComposedResponse response) {
                      self.finishSend(generation, std::move(response));
                  }));
}

void RequestComposerState::finishSend(std::uint64_t generation, ComposedResponse response) {
    // If send 3 is followed by a load that makes the counter 4, answer 3 stops here, before it
    // could clear m_isSending for a newer send.
    if (generation != m_generation) {
        return;
    }
    m_response = std::move(response);
    m_isSending = false;
    changed.emit(Change::response);
}

void RequestComposerState::openResponseBody() {
    if (!m_response) {
        return;
    }
    BodyDocument document;
    document.title = "Response · " + m_draft.method + " " + m_draft.url;
    document.text = m_response->body;
    document.side = BodyDocument::Side::response;
    // Set before opening, so that the document is already in the model when the window appears.
    m_model.setViewingBody(std::move(document));
    m_windows.open(WindowId::bodyEditor);
}

namespace composer {

std::string statusText(std::int64_t status) {
    return status == 0 ? std::string("—") : std::to_string(status);
}

std::string timeText(std::int64_t ms) {
    return std::to_string(ms) + " ms";
}

std::string byteLabel(std::int64_t bytes) {
    // Tested before the cast, since -1 would become a huge unsigned size.
    return bytes < 1 ? std::string("—") : sizeLabel(std::uint64_t(bytes));
}

std::optional<std::string> bodyNote(std::string_view method) {
    if (method == "GET" || method == "HEAD") {
        return "Not sent with " + std::string(method) + ".";
    }
    return std::nullopt;
}

} // namespace composer

} // namespace quorvelin
