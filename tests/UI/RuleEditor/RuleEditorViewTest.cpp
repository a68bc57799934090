/*
 * These tests drive the real Rule window with Qt key events and button clicks, then compare three
 * places: what the widgets show, what the state's draft holds and what the model has stored. Input
 * goes from a widget to the draft at once and reaches the model's rule list on save; a change of
 * the model's editing rule travels the other way and refreshes the widgets. Each test gets a new
 * model, text scale and window recorder from init and makes its own view on them. Visibility
 * checks need the view to be shown first, and tests that depend on focus also wait for the window
 * to become active.
 */
#include "UI/RuleEditor/RuleEditorView.h"

#include "App/WindowScenes.h"
#include "Model/AppModel.h"
#include "Settings/TextScale.h"
#include "UI/Body/CodeEditor.h"
#include "UI/Body/FindField.h"
#include "UI/Common/Theme.h"
#include "UI/RuleEditor/HeaderRowsEditor.h"
#include "UI/RuleEditor/NumberField.h"
#include "support/ManualDispatcher.h"
#include "support/ManualScheduler.h"
#include "support/gui/Palettes.h"
#include "support/gui/PlatformFakes.h"
#include "support/gui/Screenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace quorvelin {

using namespace testing;

namespace {

// Takes the length from the view, so the text needs no terminating zero, and decodes it as UTF-8.
QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

Rule stationsRule() {
    Rule rule;
    rule.name = "stations/topvote";
    rule.method = "GET";
    rule.pattern = "/json/stations/topvote";
    rule.headers = {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}};
    rule.body = "[\n  {\"name\": \"Radio One\", \"votes\": 1200}\n]";
    rule.bodyPattern = "{\"limit\": 10}";
    return rule;
}

// Replaces the text through key events, as a user would. QLineEdit::setText would not emit
// textEdited, so a field that listens for edits by the user would leave the draft unchanged.
void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

} // namespace

// Qt Test runs the private slots in the order they are declared and treats init and cleanup
// specially, calling them before and after each of the others. No test can therefore build on the
// rules or text size another one left behind.
class RuleEditorViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void aNewRuleShowsTheDefaults();
    void loadsOnEveryChangeOfTheEditingRule();
    void aSameRuleChangeKeepsAnUnsavedStatusEdit();
    void numberFieldsShowTheStoredValueAgain();
    void valuesOutsideThePickersAreShownAndKept();
    void ctrlSSavesFromInsideTheBodyEditorAndInsertsNothing();
    void theActionChoosesTheSectionAndKeepsTheOtherValues();
    void headerLinesEditTheirOwnRow();
    void formatJsonAndTheCaptionsFollowTheDraft();
    void scaledFontsFollowTheTextSizeAndNothingElseDoes();
    void theSceneIsMadeOnceAndStartsAfreshAfterClosing();
    void screenshots();

private:
    // The caller owns the view. As a local variable of the test it is destroyed before cleanup
    // takes the model away.
    std::unique_ptr<RuleEditorView> makeView();

    std::unique_ptr<ManualScheduler> m_scheduler;
    std::unique_ptr<FakeUserDefaults> m_defaults;
    std::unique_ptr<TextScale> m_scale;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<FakeWindowOpener> m_opener;
};

// The model gets no store path, so these tests keep their rules in memory. The palette belongs to
// the whole application and would carry over from an earlier test, so it is set here each time for
// the colour checks.
void RuleEditorViewTest::init() {
    m_scheduler = std::make_unique<ManualScheduler>();
    m_defaults = std::make_unique<FakeUserDefaults>();
    m_scale = std::make_unique<TextScale>(*m_defaults);
    m_model = std::make_unique<AppModel>(std::nullopt, *m_scheduler);
    m_opener = std::make_unique<FakeWindowOpener>();
    QApplication::setPalette(lightPalette());
}

void RuleEditorViewTest::cleanup() {
    // The model was built on the scheduler, and the next init replaces the scheduler first.
    // Dropping the model here keeps it from outliving the one it was given.
    m_model.reset();
}

std::unique_ptr<RuleEditorView> RuleEditorViewTest::makeView() {
    auto view = std::make_unique<RuleEditorView>(RuleEditorView::Services{*m_model, *m_opener, *m_scale});
    view->resize(1024, 620);
    return view;
}

void RuleEditorViewTest::aNewRuleShowsTheDefaults() {
    const auto view = makeView();
    view->show();
    QCOMPARE(view->nameField()->text(), QString());
    QCOMPARE(view->nameField()->placeholderText(), QStringLiteral("Empty station list"));
    QCOMPARE(view->methodPicker()->currentText(), QStringLiteral("ANY"));
    // Seven methods, ANY included, and below six failure choices, None included: no extra entry is
    // added while the rule's values are in the lists.
    QCOMPARE(view->methodPicker()->count(), 7);
    QCOMPARE(view->patternField()->text(), QString());
    QCOMPARE(view->bodyPatternHint()->palette().color(QPalette::WindowText), Theme::muted());
    QVERIFY(view->stubChoice()->isChecked());
    QCOMPARE(view->actionCaption()->text(), QStringLiteral("Answered here without touching the network."));
    QCOMPARE(view->statusField()->text(), QStringLiteral("200"));
    QCOMPARE(view->delayField()->text(), QStringLiteral("0"));
    QCOMPARE(view->failurePicker()->currentText(), QStringLiteral("None"));
    QCOMPARE(view->failurePicker()->count(), 6);
    QCOMPARE(view->responseHeaders()->lineCount(), 1);
    QCOMPARE(view->responseHeaders()->keyField(0)->text(), QStringLiteral("Content-Type"));
    QCOMPARE(view->responseHeaders()->valueField(0)->text(), QStringLiteral("application/json"));
    // A new rule is a stub, so the response headers are on screen and the request headers, which
    // belong to forwarding, are hidden.
    QVERIFY(view->responseHeaders()->isVisible());
    QVERIFY(!view->requestHeaders()->isVisible());
    QVERIFY(!view->bodyWarning()->isVisible());
    QVERIFY(!view->problemLabel()->isVisible());
    // Save stays enabled although the pattern is empty. The refusal comes on saving, with a
    // message that tells the user what is missing.
    QVERIFY(view->saveButton()->isEnabled());
    QCOMPARE(view->minimumSize(), QSize(560, 520));
}

void RuleEditorViewTest::loadsOnEveryChangeOfTheEditingRule() {
    const auto view = makeView();
    view->show();
    const Rule rule = stationsRule();
    // No event loop runs between the assignment and the checks, so the widgets have to be up to
    // date when setEditingRule returns.
    m_model->setEditingRule(rule);
    QCOMPARE(view->nameField()->text(), q(rule.name));
    QCOMPARE(view->methodPicker()->currentText(), QStringLiteral("GET"));
    QCOMPARE(view->patternField()->text(), q(rule.pattern));
    QCOMPARE(view->bodyPatternEditor()->text(), q(rule.bodyPattern));
    QCOMPARE(view->bodyEditor()->text(), q(rule.body));
    QCOMPARE(view->responseHeaders()->lineCount(), 2);
    QCOMPARE(view->responseHeaders()->keyField(0)->text(), QStringLiteral("Cache-Control"));
    QVERIFY(view->bodyPatternHint()->text().startsWith(QStringLiteral("Matching as JSON")));

    Rule other;
    other.name = "another";
    other.forwards = true;
    other.requestHeaders = {{"Authorization", "Bearer 1"}};
    // The second rule differs in its action too, so the load has to swap the visible section and
    // not just fill in the fields.
    m_model->setEditingRule(other);
    QCOMPARE(view->nameField()->text(), QStringLiteral("another"));
    QVERIFY(view->forwardChoice()->isChecked());
    QCOMPARE(view->requestHeaders()->lineCount(), 1);
    QVERIFY(view->requestHeaders()->isVisible());
    QVERIFY(!view->statusField()->isVisible());
}

// The body window's Apply assigns the rule with its new body: the status typed meanwhile stays.
void RuleEditorViewTest::aSameRuleChangeKeepsAnUnsavedStatusEdit() {
    const auto view = makeView();
    view->show();
    m_model->setEditingRule(stationsRule());
    // The draft follows the typing, without waiting for Return or a change of focus.
    typeInto(view->statusField(), QStringLiteral("404"));
    QCOMPARE(view->state().draft().status, 404);

    // This copy comes from the model, which knows nothing of the 404. Loading it whole would put
    // the status back to 200.
    Rule applied = *m_model->editingRule();
    applied.body = "{\"applied\": true}";
    m_model->setEditingRule(applied);
    QCOMPARE(view->bodyEditor()->text(), QStringLiteral("{\"applied\": true}"));
    QCOMPARE(view->statusField()->text(), QStringLiteral("404"));

    // The saved rule has to combine both sources: the status typed in this window and the body
    // that came through the model.
    view->saveButton()->click();
    QCOMPARE(m_model->rules().size(), std::size_t(1));
    QCOMPARE(m_model->rules()[0].status, 404);
    QCOMPARE(q(m_model->rules()[0].body), QStringLiteral("{\"applied\": true}"));
}

// A number field lets any text stand while it is being typed and puts the draft's number back when
// editing ends. The three ways to end it are covered in turn: Return, moving the focus and saving.
void RuleEditorViewTest::numberFieldsShowTheStoredValueAgain() {
    const auto view = makeView();
    view->show();
    view->activateWindow();
    // Qt gives keyboard focus only within the active window, so without this wait the field might
    // never see the loss of focus tested below.
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    m_model->setEditingRule(stationsRule());
    NumberField* status = view->statusField();

    typeInto(status, QStringLiteral("abc"));
    QCOMPARE(status->text(), QStringLiteral("abc"));
    // "abc" holds no number, so the draft kept 200 and Return shows it again.
    QTest::keyClick(status, Qt::Key_Return);
    QCOMPARE(status->text(), QStringLiteral("200"));

    typeInto(status, QStringLiteral("50"));
    // The text is now 50x while the draft holds 50. A status of 50 is accepted as it is; the field
    // does not force it into the usual HTTP range.
    QTest::keyClicks(status, QStringLiteral("x"));
    QCOMPARE(view->state().draft().status, 50);
    view->delayField()->setFocus();
    QCOMPARE(status->text(), QStringLiteral("50"));

    typeInto(view->delayField(), QStringLiteral("1500ms"));
    // A click made by the program doesn't move the focus, so the delay field gets no focus loss
    // here. Saving itself has to bring it back to the stored number.
    view->saveButton()->click();
    // The number is shown in the locale's format, which may group the digits, as in 1,500, so the
    // expected text is built with QLocale.
    QCOMPARE(view->delayField()->text(), QLocale().toString(1500));
    QCOMPARE(m_model->rules().at(0).delayMs, 1500);
    QCOMPARE(m_model->rules().at(0).status, 50);
}

void RuleEditorViewTest::valuesOutsideThePickersAreShownAndKept() {
    const auto view = makeView();
    view->show();
    Rule captured = stationsRule();
    captured.method = "OPTIONS";
    captured.failCode = -1003;
    m_model->setEditingRule(captured);
    QCOMPARE(view->methodPicker()->currentText(), QStringLiteral("OPTIONS"));
    // The seven fixed methods plus OPTIONS, which is added because the rule uses it.
    QCOMPARE(view->methodPicker()->count(), 8);
    QCOMPARE(view->failurePicker()->currentText(), QStringLiteral("Code -1003"));
    // Saved without touching a picker, so filling the pickers must not have replaced the values
    // with a listed one.
    view->saveButton()->click();
    QCOMPARE(q(m_model->rules().at(0).method), QStringLiteral("OPTIONS"));
    QCOMPARE(m_model->rules().at(0).failCode, -1003);

    // Only a choice of the user's writes the value.
    m_model->setEditingRule(captured);
    view->methodPicker()->setFocus();
    // Home selects the first entry, ANY. For the failures it selects None, and one step down from
    // there is -1009.
    QTest::keyClick(view->methodPicker(), Qt::Key_Home);
    QCOMPARE(q(view->state().draft().method), QStringLiteral("ANY"));
    view->failurePicker()->setFocus();
    QTest::keyClick(view->failurePicker(), Qt::Key_Home);
    QTest::keyClick(view->failurePicker(), Qt::Key_Down);
    QCOMPARE(view->state().draft().failCode, -1009);
}

// The body editor takes typed text, so the shortcut has to work while it has the focus and must
// leave no "s" behind.
void RuleEditorViewTest::ctrlSSavesFromInsideTheBodyEditorAndInsertsNothing() {
    const auto view = makeView();
    view->show();
    view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    const QString body = view->bodyEditor()->text();
    view->bodyEditor()->setFocus();
    QTest::keyClick(view->bodyEditor(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(view->bodyEditor()->text(), body);
    // The new rule has no pattern, so this first save is refused: the message shows, the window
    // stays open and the model stays empty.
    QVERIFY(view->problemLabel()->isVisible());
    QCOMPARE(view->problemLabel()->text(),
             QStringLiteral("Add a URL pattern so the rule can match something."));
    QVERIFY(view->isVisible());
    QVERIFY(m_model->rules().empty());

    view->patternField()->setText(QStringLiteral("/ok"));
    // setText doesn't count as typing, so the test writes the pattern to the draft itself instead
    // of relying on the field to pass it on.
    view->state().draft().pattern = "/ok";
    QTest::keyClick(view->bodyEditor(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(m_model->rules().size(), std::size_t(1));
    // An accepted save also closes the window.
    QVERIFY(!view->isVisible());
}

// Stub and forwarding share one draft, and the choice only decides which section is visible.
// Values of the hidden section are kept and saved, so switching back and forth loses nothing.
void RuleEditorViewTest::theActionChoosesTheSectionAndKeepsTheOtherValues() {
    const auto view = makeView();
    view->show();
    m_model->setEditingRule(stationsRule());
    typeInto(view->statusField(), QStringLiteral("201"));

    view->forwardChoice()->click();
    QVERIFY(!view->statusField()->isVisible());
    QVERIFY(!view->responseHeaders()->isVisible());
    QVERIFY(!view->bodyEditor()->isVisible());
    QVERIFY(view->rewriteField()->isVisible());
    QVERIFY(view->requestHeaders()->isVisible());
    // Request headers get no default row, unlike the response headers, which start with
    // Content-Type.
    QCOMPARE(view->requestHeaders()->lineCount(), 0);
    QVERIFY(view->actionCaption()->text().startsWith(QStringLiteral("Sent on to the real server")));
    typeInto(view->rewriteField(), QStringLiteral("https://staging.example.com/$1"));

    view->stubChoice()->click();
    QCOMPARE(view->statusField()->text(), QStringLiteral("201"));
    QCOMPARE(view->responseHeaders()->lineCount(), 2);
    QCOMPARE(view->bodyEditor()->text(), q(stationsRule().body));
    view->forwardChoice()->click();
    // Saved with forwarding chosen: the status 201, the headers and the body are hidden at this
    // moment and still have to reach the model.
    view->saveButton()->click();
    const Rule& saved = m_model->rules().at(0);
    QVERIFY(saved.forwards);
    QCOMPARE(saved.status, 201);
    QCOMPARE(q(saved.rewriteURL), QStringLiteral("https://staging.example.com/$1"));
    QCOMPARE(saved.headers, stationsRule().headers);
    QCOMPARE(q(saved.body), q(stationsRule().body));
}

// Lines are tied to rows by position in the widget and by row in the state, and duplicate keys are
// allowed while editing, so each edit or removal has to hit exactly its own row.
void RuleEditorViewTest::headerLinesEditTheirOwnRow() {
    const auto view = makeView();
    view->show();
    view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    HeaderRowsEditor* headers = view->responseHeaders();
    headers->addButton()->click();
    headers->addButton()->click();
    QCOMPARE(headers->lineCount(), 3);
    QCOMPARE(headers->keyField(2)->placeholderText(), QStringLiteral("Content-Type"));
    QLineEdit* key = headers->keyField(1);
    key->setFocus();
    QTest::keyClicks(key, QStringLiteral("X-Dup"));
    // Each key press changes the draft. If that rebuilt the lines, the field would be replaced and
    // the focus lost after the first letter.
    QCOMPARE(QApplication::focusWidget(), key);
    QCOMPARE(q(view->state().headerRows()[1].key), QStringLiteral("X-Dup"));
    headers->keyField(2)->setFocus();
    QTest::keyClicks(headers->keyField(2), QStringLiteral("X-Dup"));
    QTest::keyClicks(headers->valueField(2), QStringLiteral("second"));

    headers->removeButton(2)->click();
    // Widgets given to deleteLater go away only when this event is delivered. Delivering it here
    // makes sure the counts below hold after the removed line is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(headers->lineCount(), 2);
    QCOMPARE(view->state().headerRows().size(), std::size_t(2));
    QCOMPARE(q(view->state().headerRows()[1].key), QStringLiteral("X-Dup"));
    QCOMPARE(headers->keyField(1)->text(), QStringLiteral("X-Dup"));

    // A Content-Type row claiming JSON makes a body that is not JSON worth a warning.
    headers->removeButton(0)->click();
    view->bodyEditor()->setFocus();
    QTest::keyClicks(view->bodyEditor(), QStringLiteral("oops"));
    QVERIFY(!view->bodyWarning()->isVisible());
    headers->addButton()->click();
    QTest::keyClicks(headers->keyField(1), QStringLiteral("content-type"));
    QTest::keyClicks(headers->valueField(1), QStringLiteral("application/vnd.api+json"));
    QVERIFY(view->bodyWarning()->isVisible());
    QCOMPARE(view->bodyWarning()->text(), QStringLiteral("Not valid JSON. That's fine if it's deliberate."));
}

void RuleEditorViewTest::formatJsonAndTheCaptionsFollowTheDraft() {
    const auto view = makeView();
    view->show();
    Rule rule = stationsRule();
    rule.body = "{\u201Cb\u201D: 1, \u201Ca\u201D: 12345678901234567890123}";
    m_model->setEditingRule(rule);
    // The warning appears on loading, before anything is typed.
    QVERIFY(view->bodyWarning()->isVisible());
    QVERIFY(view->bodyWarning()->text().contains(QStringLiteral("curly quotes")));
    // One click straightens the quotes, sorts the keys so that "a" comes first and keeps all 23
    // digits. The body is then valid, so the warning goes and a message about the quotes takes its
    // place.
    view->formatButton()->click();
    QCOMPARE(view->bodyEditor()->text(),
             QStringLiteral("{\n  \"a\": 12345678901234567890123,\n  \"b\": 1\n}"));
    QCOMPARE(view->problemLabel()->text(), QStringLiteral("Straightened the curly quotes."));
    QVERIFY(view->problemLabel()->isVisible());
    QVERIFY(!view->bodyWarning()->isVisible());

    view->bodyPatternEditor()->setFocus();
    view->bodyPatternEditor()->selectAll();
    // A lone "[" is neither JSON nor a regular expression. The next two keys complete it to [1],
    // which is valid, so the hint returns to its muted colour while the user types.
    QTest::keyClicks(view->bodyPatternEditor(), QStringLiteral("["));
    QCOMPARE(view->bodyPatternHint()->palette().color(QPalette::WindowText), Theme::bad());
    QVERIFY(view->bodyPatternHint()->text().startsWith(QStringLiteral("Neither valid JSON")));
    QTest::keyClicks(view->bodyPatternEditor(), QStringLiteral("1]"));
    QCOMPARE(view->bodyPatternHint()->palette().color(QPalette::WindowText), Theme::muted());

    // The find field counts in the response body and the editor paints the matches.
    view->findField()->lineEdit()->setFocus();
    // The search text includes its quotes and so matches the key once. The body pattern editor is
    // the same kind of widget but is not connected to this field, so its own search stays empty.
    QTest::keyClicks(view->findField()->lineEdit(), QStringLiteral("\"a\""));
    QCOMPARE(view->bodyEditor()->find(), QStringLiteral("\"a\""));
    QCOMPARE(view->findField()->countLabel()->text(), QStringLiteral("1"));
    QCOMPARE(view->bodyPatternEditor()->find(), QString());

    view->editorButton()->click();
    QCOMPARE(m_opener->opened, std::vector<WindowId>{WindowId::bodyEditor});
    QCOMPARE(q(m_model->viewingBody()->title), QStringLiteral("Rule \u00B7 stations/topvote"));
}

// Technical text such as the patterns, the body and the hints grows with the text size setting,
// while ordinary labels, buttons and field widths keep the platform's size.
void RuleEditorViewTest::scaledFontsFollowTheTextSizeAndNothingElseDoes() {
    const auto view = makeView();
    view->show();
    const QLabel* hint = view->bodyPatternHint();
    // Measured before scaling, since the default font depends on the platform and has no fixed
    // value to compare with.
    const double defaultLabel = Theme::points(view->nameField()->font());
    const int statusWidth = view->statusField()->width();
    QCOMPARE(Theme::points(hint->font()), 10.5);
    // Five steps lead to a factor of 2.0, so each scaled font has to double: the hint goes from
    // 10.5 to 21 points, and 22 and 20 stand for base sizes of 11 and 10.
    for (int i = 0; i < 5; ++i) {
        m_scale->bigger();
    }
    QCOMPARE(m_scale->factor(), 2.0);
    QCOMPARE(Theme::points(hint->font()), 21.0);
    QCOMPARE(Theme::points(view->patternField()->font()), 22.0);
    QCOMPARE(Theme::points(view->editorButton()->font()), 20.0);
    QCOMPARE(Theme::points(view->problemLabel()->font()), 22.0);
    QCOMPARE(Theme::points(view->nameField()->font()), defaultLabel);
    QCOMPARE(Theme::points(view->saveButton()->font()), defaultLabel);
    QCOMPARE(view->statusField()->width(), statusWidth);
    QCOMPARE(view->bodyEditor()->fontPoints(), 22.0);
}

// WindowScenes keeps at most one Rule window: opening it again returns the same one with its
// unsaved text, while opening it after a close gives a new view with a new draft.
void RuleEditorViewTest::theSceneIsMadeOnceAndStartsAfreshAfterClosing() {
    FakePasteboard pasteboard;
    ManualDispatcher dispatcher;
    WindowScenes scenes({*m_model, *m_scale, pasteboard, dispatcher});
    QVERIFY(!scenes.window(WindowId::ruleEditor));
    scenes.open(WindowId::ruleEditor);
    auto* first = qobject_cast<RuleEditorView*>(scenes.window(WindowId::ruleEditor));
    QVERIFY(first);
    QCOMPARE(first->windowTitle(), QStringLiteral("Rule"));
    QCOMPARE(first->objectName(), QStringLiteral("rule-editor"));
    QCOMPARE(first->size(), QSize(1024, 620));
    first->nameField()->setText(QStringLiteral("unsaved"));
    // The draft is set along with the field because setText is not an edit by the user.
    first->state().draft().name = "unsaved";
    scenes.open(WindowId::ruleEditor);
    QCOMPARE(scenes.window(WindowId::ruleEditor), first);

    // Copied before closing, because the first view may not be read once it is deleted.
    const Uuid firstDraft = first->state().draft().id;
    // QPointer turns null when the widget is destroyed, so it can be checked later where a plain
    // pointer would dangle.
    QPointer<QWidget> closed(first);
    first->close();
    // Closing has to remove the window from the scenes at once, even though the widget itself may
    // wait for a deferred delete. Otherwise the next open would find the closed one.
    QVERIFY(!scenes.window(WindowId::ruleEditor));
    scenes.open(WindowId::ruleEditor);
    auto* second = qobject_cast<RuleEditorView*>(scenes.window(WindowId::ruleEditor));
    QVERIFY(second && second != first);
    QCOMPARE(second->nameField()->text(), QString());
    QVERIFY(second->state().draft().id != firstDraft);
    // Delivers the pending deletes, after which the closed view must be gone and not just hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!closed);
}

// Draws three scenes in two palettes and two text sizes, which makes twelve images. Only the
// saving of each image is checked; the names combine scene, palette and size, so none overwrites
// another.
void RuleEditorViewTest::screenshots() {
    struct Scene {
        QString name;
        std::function<void(RuleEditorView&)> prepare;
    };
    const std::vector<Scene> scenes = {
        {QStringLiteral("stub"), [this](RuleEditorView&) { m_model->setEditingRule(stationsRule()); }},
        {QStringLiteral("forward"),
         [this](RuleEditorView&) {
             Rule rule = stationsRule();
             rule.forwards = true;
             rule.rewriteURL = "https://staging.example.com/$1";
             rule.requestHeaders = {{"Authorization", "Bearer abc123def4"}, {"X-Debug", "1"}};
             m_model->setEditingRule(rule);
         }},
        {QStringLiteral("problem"),
         [this](RuleEditorView& view) {
             // Each field is bad in its own way, to get all messages into one picture: "(" makes
             // the save fail, "[" turns the hint to its error colour, and the body has curly
             // quotes and no closing brace.
             Rule rule = stationsRule();
             rule.pattern = "(";
             rule.bodyPattern = "[";
             rule.body = "{\u201Cname\u201D: \u201Cx\u201D";
             m_model->setEditingRule(rule);
             view.saveButton()->click();
         }},
    };
    for (const auto& [paletteName, palette] : std::vector<std::pair<QString, QPalette>>{
             {QStringLiteral("light"), lightPalette()}, {QStringLiteral("dark"), darkPalette()}}) {
        // Set before the views are made, so that they are built with this palette.
        QApplication::setPalette(palette);
        for (const bool largest : {false, true}) {
            m_scale->reset();
            // The loop runs not at all for the default size and five times for the largest,
            // starting from the reset scale.
            for (int i = 0; largest && i < 5; ++i) {
                m_scale->bigger();
            }
            for (const Scene& scene : scenes) {
                const auto view = makeView();
                view->show();
                scene.prepare(*view);
                // Lets pending layout and paint work finish before the window is grabbed.
                QCoreApplication::processEvents();
                const QString name =
                    QStringLiteral("rule-editor-%1-%2-%3")
                        .arg(scene.name, paletteName,
                             largest ? QStringLiteral("largest") : QStringLiteral("default"));
                QVERIFY(saveScreenshot(view->grab().toImage(), name));
            }
        }
    }
    m_scale->reset();
}

} // namespace quorvelin

// Supplies main with a QApplication, which widgets need. The moc file has to be included below
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(quorvelin::RuleEditorViewTest)
#include "RuleEditorViewTest.moc"
