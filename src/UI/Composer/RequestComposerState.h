#pragma once

#include "Model/AppModel.h"
#include "Model/ComposedRequest.h"
#include "Support/LifetimeToken.h"
#include "Support/Signal.h"
#include "Support/Uuid.h"
#include "UI/Common/HeaderRows.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvelin {

class ComposerSender;
class WindowOpener;

// The state of the "Request" window: a draft copied from AppModel::composing, its header rows as
// edited, and the result of the last send. Nothing of it reaches the model; the window's widgets
// edit it and call its operations. UI thread; the services must outlive the state.
//
// Sends are guarded by a generation: loading another request, and every new send, start a new one,
// and a completion for an earlier generation is dropped. So an answer is never shown beside a request
// it does not belong to, and a send of a request no longer shown does not hold Send disabled. A
// completion that arrives after the state is gone is dropped too.
class RequestComposerState {
public:
    struct Services {
        AppModel& model;
        ComposerSender& sender;
        WindowOpener& windows;
    };

    // What a change announcement covers.
    enum class Change {
        draft,    // draft and rows replaced: a request was loaded
        body,     // draft.body replaced by Format JSON
        response, // response or isSending
    };

    // The method picker's entries, in order.
    static constexpr std::array<std::string_view, 6> kMethods{"GET",   "POST",   "PUT",
                                                              "PATCH", "DELETE", "HEAD"};
    // The picker's entries for a draft with method `current`: kMethods, and a method outside them (a
    // captured "OPTIONS") as one more entry at the end, so it is shown and kept.
    static std::vector<std::string> methodChoices(std::string_view current);

    // Starts from a fresh GET with an empty URL, then loads what the model is composing, and follows
    // every later change of it.
    explicit RequestComposerState(Services services);
    ~RequestComposerState();
    RequestComposerState(const RequestComposerState&) = delete;
    RequestComposerState& operator=(const RequestComposerState&) = delete;

    const ComposedRequest& draft() const { return m_draft; }
    const std::vector<HeaderRow>& headerRows() const { return m_headerRows; }
    // Edited in place by the window's header lines; a load replaces the rows, never the vector.
    std::vector<HeaderRow>& headerRows() { return m_headerRows; }
    const std::optional<ComposedResponse>& response() const { return m_response; }
    bool isSending() const { return m_isSending; }
    const std::optional<Uuid>& loadedFor() const { return m_loadedFor; }

    // Edits as the user types. They announce nothing: the widget that made them shows them already.
    void setMethod(std::string method);
    void setUrl(std::string url);
    void setBody(std::string body);

    // Loads AppModel::composing unless it is absent or its id is loaded already (edits then stay).
    void loadDraft();
    // Pretty-prints a JSON body with sorted keys; a body whose only fault is curly quotes gets them
    // straightened, its layout kept; anything else stays. Never says anything.
    void formatBody();
    // Not while sending, nor while the URL is blank (tabs and space separators only).
    bool canSend() const;
    // Hands a copy of the draft, with the headers built from the rows, to the sender; does nothing
    // when canSend() is false.
    void send();

    // Hands the response body to the body window as a new document titled with the draft's method
    // and URL as they stand now, and opens that window. Nothing without a response.
    void openResponseBody();

    Signal<Change> changed;

private:
    void finishSend(std::uint64_t generation, ComposedResponse response);

    AppModel& m_model;
    ComposerSender& m_sender;
    WindowOpener& m_windows;
    ComposedRequest m_draft;
    std::vector<HeaderRow> m_headerRows;
    std::optional<ComposedResponse> m_response;
    bool m_isSending = false;
    std::optional<Uuid> m_loadedFor;
    std::uint64_t m_generation = 0;
    Signal<AppModel::Property>::Connection m_modelConnection;
    // Last, so that it goes first: a completion bound to it finds the state gone.
    LifetimeToken<RequestComposerState> m_lifetime{*this};
};

// The texts of the response side and of the body note.
namespace composer {

// "—" for status 0, else the status in decimal.
std::string statusText(std::int64_t status);
// "<ms> ms".
std::string timeText(std::int64_t ms);
// "—" below 1, "<n> B" up to 1023, then "%.1f KB" and "%.1f MB", locale-free.
std::string byteLabel(std::int64_t bytes);
// "Not sent with GET." or "Not sent with HEAD." for exactly those methods, else none.
std::optional<std::string> bodyNote(std::string_view method);

} // namespace composer

} // namespace quorvelin
