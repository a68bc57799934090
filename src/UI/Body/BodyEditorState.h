#pragma once

#include "Model/BodyDocument.h"
#include "Model/TrafficEntry.h"
#include "Support/Signal.h"
#include "Support/Uuid.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorvelin {

class AppModel;
class Pasteboard;
class WindowOpener;

// The body window's state and actions: the edited text of the model's viewingBody, its find text
// and its one problem line. Writes the model only by handing a rule to the rule editor or a request
// to the composer; never saves. Announces `changed` after any of its fields changed. UI thread.
class BodyEditorState {
public:
    struct Services {
        AppModel& model;
        WindowOpener& windows;
        Pasteboard& pasteboard;
    };

    static constexpr std::string_view kHint =
        "Open a body from the detail pane \u2014 the Editor button beside Expand and Collapse.";
    static constexpr std::string_view kNotJson = "Not valid JSON \u2014 left as is.";
    static constexpr std::string_view kRuleNotOpen = "That rule isn't open in the editor any more.";

    // What the footer's side button does for a document.
    struct SideAction {
        enum class Kind { stub, compose, applyToRule };
        Kind kind;
        std::string title;
        std::string toolTip;
        // Command+Return (Ctrl+Return off macOS) triggers it.
        bool commandReturn = false;
        bool operator==(const SideAction&) const = default;
    };

    explicit BodyEditorState(Services services);
    BodyEditorState(const BodyEditorState&) = delete;
    BodyEditorState& operator=(const BodyEditorState&) = delete;

    // "0 B" ... "1023 B", "%.1f KB" below 1 MiB, else "%.1f MB"; n is the UTF-8 byte count, the unit
    // is chosen before rounding.
    static std::string byteLabel(std::string_view text);
    // "REQUEST BODY", "RESPONSE BODY", "RULE · RESPONSE BODY".
    static std::string sideLabel(BodyDocument::Side side);
    // None for a request or response document without its captured entry.
    static std::optional<SideAction> sideAction(const BodyDocument& document);
    // The document's title, or "Body" without a document.
    static std::string windowTitle(const std::optional<BodyDocument>& document);
    // `text` printed two spaces a level when the body views' reader takes it as JSON; else none.
    static std::optional<std::string> prettyIfJson(std::string_view text);

    // Takes the model's document unless it is the one already loaded, so edits stay while the same
    // document is shown: its text pretty-printed when it reads as JSON, an empty find, no problem.
    void load();

    const std::string& text() const { return m_text; }
    // The user's edit; a text that differs from the current one clears the problem line.
    void setText(std::string text);
    const std::optional<std::string>& problem() const { return m_problem; }
    const std::optional<Uuid>& loadedFor() const { return m_loadedFor; }
    const std::string& find() const { return m_find; }
    void setFind(std::string find);

    // Format JSON: pretty-prints a JSON text; else straightens typographic quotes and tries again;
    // else says kNotJson and leaves the text as it is.
    void format();
    // Puts the current text on the clipboard.
    void copy();
    // The side action of the model's current document, when it has one.
    void performSideAction();
    // Use as stub: the rule drafted from `entry`, answering with the current text, to the rule editor.
    void stub(const TrafficEntry& entry);
    // Send with this body: `entry`'s request with the current text as its body, to the composer.
    void compose(const TrafficEntry& entry);
    // Apply to rule: the current text as the body of the rule open in the rule editor, when that is
    // the document's rule; else kRuleNotOpen.
    void applyToRule(const BodyDocument& document);

    Signal<> changed;

private:
    void assignText(std::string&& text);
    void setProblem(std::optional<std::string> problem);

    Services m_services;
    std::string m_text;
    std::optional<std::string> m_problem;
    std::optional<Uuid> m_loadedFor;
    std::string m_find;
};

} // namespace quorvelin
