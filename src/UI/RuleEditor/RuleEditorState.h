#pragma once

#include "Model/AppModel.h"
#include "Model/Rule.h"
#include "Support/Signal.h"
#include "UI/Common/HeaderRows.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvelin {

class WindowOpener;

// The rule editor's view state and operations: a draft of AppModel::editingRule, its header rows (the
// truth for the two header maps while editing), the footer's problem line and the body's find text.
// Nothing reaches the model before save(). UI thread; the services must outlive the state.
class RuleEditorState {
public:
    struct Services {
        AppModel& model;
        WindowOpener& windows;
        // Closes the editor's window.
        std::function<void()> dismiss;
    };

    struct FailureChoice {
        std::string label;
        std::int64_t code = 0;

        bool operator==(const FailureChoice&) const = default;
    };

    static constexpr std::array<std::string_view, 7> kMethods{"ANY",   "GET",    "POST", "PUT",
                                                              "PATCH", "DELETE", "HEAD"};

    static constexpr std::string_view kPatternMissing = "Add a URL pattern so the rule can match something.";
    static constexpr std::string_view kPatternInvalid = "That URL pattern isn't a valid regular expression.";
    static constexpr std::string_view kBodyPatternInvalid =
        "That body pattern is neither JSON nor a valid regular expression.";
    static constexpr std::string_view kBodyNotJson = "Body isn't valid JSON.";
#ifdef __APPLE__
    static constexpr std::string_view kQuotesStraightened =
        "Straightened the curly quotes macOS had substituted.";
#else
    static constexpr std::string_view kQuotesStraightened = "Straightened the curly quotes.";
#endif

    // Follows the model's editingRule: every change of it loads the draft again (see loadDraft()).
    explicit RuleEditorState(Services services);
    RuleEditorState(const RuleEditorState&) = delete;
    RuleEditorState& operator=(const RuleEditorState&) = delete;

    // The picker entries, in the order they are offered. A value outside them (a captured "OPTIONS",
    // a stored code -1003) is offered as one more entry at the end, so it is shown and kept.
    static std::vector<std::string> methodChoices(std::string_view current);
    static std::vector<FailureChoice> failureChoices(std::int64_t current);

    Rule& draft() {
        return m_draft;
    }
    const Rule& draft() const {
        return m_draft;
    }
    std::vector<HeaderRow>& headerRows() {
        return m_headerRows;
    }
    const std::vector<HeaderRow>& headerRows() const {
        return m_headerRows;
    }
    std::vector<HeaderRow>& requestHeaderRows() {
        return m_requestHeaderRows;
    }
    const std::vector<HeaderRow>& requestHeaderRows() const {
        return m_requestHeaderRows;
    }
    const std::optional<std::string>& problem() const {
        return m_problem;
    }
    std::string& find() {
        return m_find;
    }
    const std::string& find() const {
        return m_find;
    }

    // Takes the model's editingRule (a new default rule when there is none) as the draft, with fresh
    // header rows (one Content-Type: application/json row when the rule has no response headers), and
    // clears the problem; the find text stays. When the incoming rule has the id of the draft on screen,
    // only the fields that changed since the last load are taken, so the user's other edits survive a
    // body applied from the body window.
    void loadDraft();
    // Checks the URL pattern and the body pattern; on success stores the draft with the header maps
    // built from the rows, hands it back to editingRule and dismisses. A failed check only sets problem.
    void save();
    // Deletes the draft's rule (if it was ever stored) and dismisses, without asking.
    void deleteRule();
    // Pretty-prints the response body; failing that, retries with the curly quotes straightened.
    void formatBody();
    // Hands the draft (with the header maps from the rows) and its body to the body window and opens it.
    void openBodyEditor();

    // The caption under the body-pattern editor: what save would make of the body pattern.
    std::string bodyPatternHint() const;
    // Whether save refuses the body pattern (the hint then reads as an error).
    bool bodyPatternIsBad() const;
    // Shown under the response body: a body that claims JSON (a JSON Content-Type row) but is not.
    std::optional<std::string> bodyWarning() const;
    // The caption under the Action picker.
    static std::string_view actionCaption(bool forwards);

    // After every load, also one the model's change caused: every field may differ.
    Signal<> loaded;

private:
    std::optional<std::string> check() const;
    Rule ruleWithHeadersFromRows() const;
    void takeChangedFields(const Rule& incoming);

    Services m_services;
    Rule m_draft;
    // The rule the draft was last loaded from, to tell the fields the user edited from those that came
    // in with a later change of editingRule.
    std::optional<Rule> m_loaded;
    std::vector<HeaderRow> m_headerRows;
    std::vector<HeaderRow> m_requestHeaderRows;
    std::optional<std::string> m_problem;
    std::string m_find;
    Signal<AppModel::Property>::Connection m_modelConnection;
};

} // namespace quorvelin
