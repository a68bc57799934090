/*
 * Holds the rule being edited as a draft, apart from the model's stored rules, and carries out the
 * editor's commands on it. A change of the model's editingRule leads to loadDraft(), which either
 * replaces the draft or merges in what changed, then emits loaded. Headers live in row vectors
 * during editing and are turned back into maps by ruleWithHeadersFromRows() when the rule leaves
 * the editor. save() does so only after check() passes, while openBodyEditor() hands the draft to
 * editingRule unchecked.
 */
#include "UI/RuleEditor/RuleEditorState.h"

#include "Model/BodyDocument.h"
#include "Model/BodyMatcher.h"
#include "Support/Regex.h"
#include "Support/UnicodeText.h"
#include "UI/Common/BodyFormat.h"
#include "UI/Common/WindowOpener.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace quorvelin {

namespace {

const std::array<RuleEditorState::FailureChoice, 6>& listedFailures() {
    static const std::array<RuleEditorState::FailureChoice, 6> failures{{
        {"None", 0},
        {"Offline (-1009)", -1009},
        {"Timed out (-1001)", -1001},
        {"Connection lost (-1005)", -1005},
        {"Cannot connect (-1004)", -1004},
        {"TLS failed (-1200)", -1200},
    }};
    return failures;
}

// A rule without response headers is edited with the one header a stub most often needs.
std::vector<HeaderRow> responseRows(const std::map<std::string, std::string>& headers) {
    if (headers.empty()) {
        return {HeaderRow{Uuid::random(), "Content-Type", "application/json"}};
    }
    return rowsFromHeaders(headers);
}

// One matching row is enough, and "json" may stand anywhere in the value, so
// application/problem+json counts too.
bool declaresJson(const std::vector<HeaderRow>& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const HeaderRow& row) {
        return text::equalsIgnoringCase(row.key, "Content-Type") &&
               text::toLower(row.value).find("json") != std::string::npos;
    });
}

} // namespace

// Only subscribes: until editingRule changes or loadDraft() is called, the draft is a default Rule
// even if the model already has one to edit.
RuleEditorState::RuleEditorState(Services services)
    : m_services(std::move(services)) {
    m_modelConnection = m_services.model.changed.connect([this](AppModel::Property property) {
        if (property == AppModel::Property::editingRule) {
            loadDraft();
        }
    });
}

std::vector<std::string> RuleEditorState::methodChoices(std::string_view current) {
    std::vector<std::string> choices(kMethods.begin(), kMethods.end());
    // The comparison is exact, so "get" is not taken for "GET" and becomes an eighth entry.
    if (std::find(kMethods.begin(), kMethods.end(), current) == kMethods.end()) {
        choices.emplace_back(current);
    }
    return choices;
}

std::vector<RuleEditorState::FailureChoice> RuleEditorState::failureChoices(std::int64_t current) {
    const auto& listed = listedFailures();
    std::vector<FailureChoice> choices(listed.begin(), listed.end());
    if (std::none_of(listed.begin(), listed.end(),
                     [&](const FailureChoice& each) { return each.code == current; })) {
        // An unlisted code such as -1202 is labelled "Code -1202", and the picker can show it
        // without altering the rule.
        choices.push_back({"Code " + std::to_string(current), current});
    }
    return choices;
}

void RuleEditorState::loadDraft() {
    const std::optional<Rule>& editing = m_services.model.editingRule();
    // Merging needs an earlier load to compare with and the same rule id; otherwise the draft and
    // both sets of rows are replaced.
    if (editing && m_loaded && editing->id == m_draft.id) {
        takeChangedFields(*editing);
    } else {
        m_draft = editing ? *editing : Rule{};
        m_headerRows = responseRows(m_draft.headers);
        m_requestHeaderRows = rowsFromHeaders(m_draft.requestHeaders);
    }
    // The new baseline is set only after the merge, which compares the incoming rule with the old
    // one. Setting it earlier would make every field look unchanged.
    m_loaded = editing ? *editing : m_draft;
    m_problem.reset();
    // Emitted last, so that listeners read a draft, rows and problem that belong together.
    loaded.emit();
}

// Requires m_loaded to be set. Say status was loaded as 200 and the user typed 404: an incoming
// rule with status 200 and a new body changes only the body, and 404 stays. If a field changed on
// both sides, the incoming value wins.
void RuleEditorState::takeChangedFields(const Rule& incoming) {
    const Rule& before = *m_loaded;
    // A new field of Rule must join the tuple below, or its changes are missed when the same rule
    // is loaded again.
    const auto take = [&](auto field) {
        if (!(before.*field == incoming.*field)) {
            m_draft.*field = incoming.*field;
        }
    };
    // Every field of the rule but its id and the two maps, which have their rows.
    std::apply([&](auto... fields) { (take(fields), ...); },
               std::make_tuple(&Rule::enabled, &Rule::name, &Rule::method, &Rule::pattern, &Rule::status,
                               &Rule::body, &Rule::delayMs, &Rule::failCode, &Rule::hits, &Rule::bodyPattern,
                               &Rule::forwards, &Rule::rewriteURL));
    // The rows are the truth for the maps: they are rebuilt only when the map itself came in changed.
    if (before.headers != incoming.headers) {
        m_draft.headers = incoming.headers;
        m_headerRows = responseRows(incoming.headers);
    }
    if (before.requestHeaders != incoming.requestHeaders) {
        m_draft.requestHeaders = incoming.requestHeaders;
        m_requestHeaderRows = rowsFromHeaders(incoming.requestHeaders);
    }
}

std::optional<std::string> RuleEditorState::check() const {
    // Comes first, so that a blank pattern gets the request to add one rather than a verdict on
    // its syntax. The first problem found is the only one reported.
    if (text::trimBlanks(m_draft.pattern).empty()) {
        return std::string(kPatternMissing);
    }
    // The engine's own compiler, so what is saved here is what it can match with.
    if (!Regex::compile(m_draft.pattern)) {
        return std::string(kPatternInvalid);
    }
    if (bodyPatternIsBad()) {
        return std::string(kBodyPatternInvalid);
    }
    return std::nullopt;
}

Rule RuleEditorState::ruleWithHeadersFromRows() const {
    // The draft's own maps may lag behind the rows, so both are overwritten in this copy; the
    // draft stays as it is.
    Rule rule = m_draft;
    rule.headers = headersFromRows(m_headerRows);
    rule.requestHeaders = headersFromRows(m_requestHeaderRows);
    return rule;
}

void RuleEditorState::save() {
    if (auto problem = check()) {
        m_problem = std::move(problem);
        return;
    }
    // A separate copy: setting editingRule can reload m_draft, and both model calls must receive
    // the same rule.
    const Rule rule = ruleWithHeadersFromRows();
    m_services.model.upsert(rule);
    m_services.model.setEditingRule(rule);
    m_problem.reset();
    m_services.dismiss();
}

void RuleEditorState::deleteRule() {
    // A copy: deleting clears editingRule, which loads a fresh draft into m_draft.
    const Rule draft = m_draft;
    m_services.model.deleteRule(draft);
    m_services.dismiss();
}

void RuleEditorState::formatBody() {
    if (auto pretty = prettyPrinted(m_draft.body)) {
        m_draft.body = std::move(*pretty);
        m_problem.reset();
        return;
    }
    const std::string straightened = straightenedQuotes(m_draft.body);
    // Without curly quotes to replace, a second attempt would fail like the first. If both
    // attempts fail, the body is left untouched and only the problem is set.
    if (straightened != m_draft.body) {
        if (auto pretty = prettyPrinted(straightened)) {
            m_draft.body = std::move(*pretty);
            m_problem = std::string(kQuotesStraightened);
            return;
        }
    }
    m_problem = std::string(kBodyNotJson);
}

void RuleEditorState::openBodyEditor() {
    // This copy also supplies the document below, so its title, text and id match the rule given
    // to the model even if that call reloads the draft.
    const Rule rule = ruleWithHeadersFromRows();
    m_services.model.setEditingRule(rule);
    BodyDocument document;
    document.title = "Rule \u00B7 " + (rule.name.empty() ? std::string("Untitled") : rule.name);
    document.text = rule.body;
    document.side = BodyDocument::Side::rule;
    document.ruleID = rule.id;
    m_services.model.setViewingBody(std::move(document));
    m_services.windows.open(WindowId::bodyEditor);
}

bool RuleEditorState::bodyPatternIsBad() const {
    return BodyMatcher(m_draft.bodyPattern).kind() == BodyMatcher::Kind::invalid;
}

std::string RuleEditorState::bodyPatternHint() const {
    // The matcher's own classification, so the hint says in advance what save and the engine make of it.
    switch (BodyMatcher(m_draft.bodyPattern).kind()) {
    case BodyMatcher::Kind::any:
        return "Optional. Paste the JSON fields the request must contain \u2014 for APIs that serve many "
               "operations from one URL, told apart only by the body.";
    case BodyMatcher::Kind::json:
        return "Matching as JSON: every field here must appear in the request body with this value. Order, "
               "whitespace and extra fields don't matter.";
    case BodyMatcher::Kind::regex:
        return "Matching as a regular expression against the raw request body.";
    case BodyMatcher::Kind::invalid:
        break;
    }
    return "Neither valid JSON nor a valid regular expression \u2014 this rule would match nothing.";
}

std::optional<std::string> RuleEditorState::bodyWarning() const {
    // A view into the draft's body, not a copy; it holds only while the body is unchanged.
    const std::string_view body = text::trimWhitespaceAndNewlines(m_draft.body);
    // An empty body, a forwarding rule or rows that declare no JSON give no warning. Parsing comes
    // last, so it is skipped in those cases.
    if (body.empty() || m_draft.forwards || !declaresJson(m_headerRows) || readsAsJson(body)) {
        return std::nullopt;
    }
    if (body.find("\u201C") != std::string_view::npos || body.find("\u201D") != std::string_view::npos) {
        return "Not valid JSON \u2014 it contains curly quotes (\u201C \u201D). Hit Format JSON to "
               "straighten them.";
    }
    return "Not valid JSON. That's fine if it's deliberate.";
}

// Both captions are string literals, so the returned view stays valid for the whole run.
std::string_view RuleEditorState::actionCaption(bool forwards) {
    return forwards ? "Sent on to the real server with the changes below applied. Status and body come back "
                      "from the server."
                    : "Answered here without touching the network.";
}

} // namespace quorvelin
