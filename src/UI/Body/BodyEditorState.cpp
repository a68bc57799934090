/*
 * Keeps the edited copy of the body on show, with its find text and problem line, and turns that
 * copy into a stub rule, a composed request or a changed rule body. load() takes the model's
 * document in once per id; from then on the edited copy, not the document's own text, feeds
 * formatting, copying and the side actions. A side action puts its result in the model first and
 * then opens the window that shows it. The setters compare before they assign, so a listener that
 * writes the same value back starts no loop.
 */
#include "UI/Body/BodyEditorState.h"

#include "Model/AppModel.h"
#include "Platform/Pasteboard.h"
#include "UI/Body/SizeLabel.h"
#include "UI/Common/BodyFormat.h"
#include "UI/Common/WindowOpener.h"
#include "UI/Json/JSONParser.h"

#include <unicode/unistr.h>
#include <utility>

namespace quorvelin {

namespace {

std::string toUtf8(std::u16string_view text) {
    std::string out;
    // The false says that the characters need not end in NUL; ICU then reads them in place instead
    // of copying, so `text` has to outlive only this statement.
    icu::UnicodeString(false, text.data(), int32_t(text.size())).toUTF8String(out);
    return out;
}

} // namespace

BodyEditorState::BodyEditorState(Services services)
    : m_services(services) {}

// Counts bytes, not characters: a lone "é" takes two bytes in UTF-8 and is labelled 2 B.
std::string BodyEditorState::byteLabel(std::string_view text) {
    return sizeLabel(text.size());
}

std::string BodyEditorState::sideLabel(BodyDocument::Side side) {
    switch (side) {
    case BodyDocument::Side::request:
        return "REQUEST BODY";
    case BodyDocument::Side::response:
        return "RESPONSE BODY";
    case BodyDocument::Side::rule:
        return "RULE \u00B7 RESPONSE BODY";
    }
    return {};
}

// A request or response action is offered only when the entry is set, and performSideAction()
// relies on that when it dereferences the entry. A rule document needs no entry, because
// applyToRule() finds its target by ruleID.
std::optional<BodyEditorState::SideAction> BodyEditorState::sideAction(const BodyDocument& document) {
    switch (document.side) {
    case BodyDocument::Side::response:
        if (!document.entry) {
            return std::nullopt;
        }
        return SideAction{SideAction::Kind::stub, "Use as stub\u2026",
                          "New rule for this request, answering with the text above", false};
    case BodyDocument::Side::request:
        if (!document.entry) {
            return std::nullopt;
        }
        return SideAction{SideAction::Kind::compose, "Send with this body\u2026",
                          "Open the composer with this request and the text above as its body", false};
    case BodyDocument::Side::rule:
        return SideAction{SideAction::Kind::applyToRule, "Apply to rule",
                          "Put the text above back into the rule's response body (\u2318\u21A9)", true};
    }
    return std::nullopt;
}

std::string BodyEditorState::windowTitle(const std::optional<BodyDocument>& document) {
    return document ? document->title : "Body";
}

std::optional<std::string> BodyEditorState::prettyIfJson(std::string_view text) {
    const auto document = JSONParser::parse(text);
    if (!document) {
        return std::nullopt;
    }
    // The printed JSON is UTF-16 while the state keeps UTF-8, hence the conversion.
    return toUtf8(document->root().pretty().text.text);
}

void BodyEditorState::load() {
    const auto& document = m_services.model.viewingBody();
    // An empty m_loadedFor equals no id, so the first document is always taken. Without a document
    // the old text and id stay, so edits survive when the same id comes back.
    if (!document || m_loadedFor == document->id) {
        return;
    }
    m_loadedFor = document->id;
    m_problem.reset();
    m_find.clear();
    // Assigned directly because assignText() stays silent on an equal text; a new document has to
    // be announced even if it reads the same as the last one.
    m_text = prettyIfJson(document->text).value_or(document->text);
    changed.emit();
}

void BodyEditorState::setText(std::string text) {
    assignText(std::move(text));
}

void BodyEditorState::setFind(std::string find) {
    if (find == m_find) {
        return;
    }
    m_find = std::move(find);
    changed.emit();
}

void BodyEditorState::assignText(std::string&& text) {
    if (text == m_text) {
        return;
    }
    m_text = std::move(text);
    m_problem.reset();
    changed.emit();
}

void BodyEditorState::setProblem(std::optional<std::string> problem) {
    if (problem == m_problem) {
        return;
    }
    m_problem = std::move(problem);
    changed.emit();
}

void BodyEditorState::format() {
    if (auto pretty = prettyIfJson(m_text)) {
        assignText(std::move(*pretty));
        return;
    }
    // Tried only after the text has failed as it stands, so curly quotes inside the strings of
    // valid JSON are kept. When {“a”: 1} is refused, {"a": 1} gets the second try.
    const std::string straightened = straightenedQuotes(m_text);
    if (straightened != m_text) {
        if (auto pretty = prettyIfJson(straightened)) {
            assignText(std::move(*pretty));
            return;
        }
    }
    setProblem(std::string(kNotJson));
}

void BodyEditorState::copy() {
    m_services.pasteboard.setString(m_text);
}

void BodyEditorState::performSideAction() {
    const auto& document = m_services.model.viewingBody();
    if (!document) {
        return;
    }
    // Worked out afresh from the model's current document, so the action fits what is there now
    // and not what the button last showed.
    const auto action = sideAction(*document);
    if (!action) {
        return;
    }
    switch (action->kind) {
    case SideAction::Kind::stub:
        stub(*document->entry);
        break;
    case SideAction::Kind::compose:
        compose(*document->entry);
        break;
    case SideAction::Kind::applyToRule:
        applyToRule(*document);
        break;
    }
}

void BodyEditorState::stub(const TrafficEntry& entry) {
    Rule rule = AppModel::draftRule(entry);
    rule.body = m_text;
    m_services.model.setEditingRule(std::move(rule));
    m_services.windows.open(WindowId::ruleEditor);
}

void BodyEditorState::compose(const TrafficEntry& entry) {
    ComposedRequest request;
    // A new id each time keeps two requests composed from the same entry apart.
    request.id = Uuid::random();
    request.method = entry.method;
    request.url = entry.url;
    request.headers = entry.requestHeaders;
    request.body = m_text;
    m_services.model.setComposing(std::move(request));
    m_services.windows.open(WindowId::composer);
}

void BodyEditorState::applyToRule(const BodyDocument& document) {
    const auto& open = m_services.model.editingRule();
    // The order of the tests keeps both optionals from being read while empty. With rule A's body
    // on show and rule B in the editor, the ids differ and B stays untouched.
    if (!open || !document.ruleID || open->id != *document.ruleID) {
        setProblem(std::string(kRuleNotOpen));
        return;
    }
    // Starts from the rule as the model holds it now, so its other fields are carried over and
    // only the body is replaced.
    Rule rule = *open;
    rule.body = m_text;
    m_services.model.setEditingRule(std::move(rule));
    m_services.windows.open(WindowId::ruleEditor);
}

} // namespace quorvelin
