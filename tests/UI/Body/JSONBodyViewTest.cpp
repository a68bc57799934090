/*
 * Drives the real JSON body widget in a window and reads back what a user would see: button
 * titles, labels, row texts, colours and positions. A test builds its inputs with body(), passes
 * them to show(), then clicks, resizes or sets new inputs and compares. The text scale and the
 * application palette outlive a single widget, so init() puts both into a known state and
 * cleanup() removes the window before the scale it depends on. Resizes reach the widget through
 * the layout, which is why checks after them wait with QTRY macros.
 */
#include "UI/Body/JSONBodyView.h"

#include "Settings/TextScale.h"
#include "UI/Body/JSONTreeView.h"
#include "UI/Common/Theme.h"
#include "support/gui/Palettes.h"
#include "support/gui/PlatformFakes.h"
#include "support/gui/Screenshot.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <memory>

namespace quorvelin {

// Qt Test runs the private slots in order of declaration and calls init() and cleanup() around
// each test function, and around each data row too. A slot ending in _data is not a test but
// supplies the rows for the slot of the same name.
class JSONBodyViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void modesShowTreePrettyAndRaw();
    void aNewTextReturnsToTheTree();
    void controlBarLabels();
    void footnotesOfLongBodies();
    void narrowBelow200Points();
    void controlBarFitsTheViewer_data();
    void controlBarFitsTheViewer();
    void editorStaysClickableWhenShortened();
    void statusIsShortenedToFit();
    void rowLimitLine();
    void findRevealsCountsAndPaints();
    void clickTogglesAContainer();
    void copyValueStandsInForSelection();
    void treePaintsOnlyTheRowsInView();
    void bodyTextStaysPlainAndNeverZooms();
    void followsTheTextScaleAndPalette();
    void screenshots();

private:
    // The order of these members matters: they are destroyed in reverse, so the window goes before
    // the scale used by its view, and the scale before the defaults it was built on.
    testing::FakeUserDefaults m_defaults;
    std::unique_ptr<TextScale> m_scale;
    std::unique_ptr<QWidget> m_window;
    // Not owned here: the view is a child of m_window and dies with it. It is null until show()
    // has run, and rowTexts() relies on it.
    JSONBodyView* m_view = nullptr;

    // The width is that of the view itself, without the window's margins.
    JSONBodyView* show(JSONBodyView::Inputs inputs, int width = 480);
    void scaleTo(double factor);
    QStringList rowTexts() const;
};

namespace {

// In UTF-8 this is 155 bytes, because ë takes two. The \n is a JSON escape inside a raw string,
// not a line break. 1e400 lies beyond the range of a double, so it can only be displayed correctly
// from its source text.
QString sample() {
    return QStringLiteral(R"({"user":{"name":"Zoë","tags":["a","b"],"age":42,"admin":false,"manager":null},)"
                          R"("items":[{"id":1,"price":9.99},{"id":2,"price":1e400}],"note":"line\nbreak"})");
}

// An array of ones; a count of 0 gives an empty array.
QString arrayOf(int count) {
    QString text = QStringLiteral("[");
    for (int i = 0; i < count; ++i) {
        text += i ? QStringLiteral(",1") : QStringLiteral("1");
    }
    return text + QStringLiteral("]");
}

// Everything not set here keeps its default: no note, no editor callback, neither truncated nor
// binary. Passing such inputs to setInputs() therefore also clears what an earlier call had set.
JSONBodyView::Inputs body(const QString& text, const QString& find = {}) {
    JSONBodyView::Inputs inputs;
    inputs.text = text;
    inputs.find = find;
    return inputs;
}

// The whole title, or its beginning followed by "…".
bool showsTitle(const QString& shown, const QString& title) {
    // At least one letter must precede the ellipsis. For "Expand", the text "Exp…" passes, while a
    // lone "…" or "Exp" without the ellipsis fails.
    return shown == title ||
           (shown.size() >= 2 && shown.endsWith(QChar(0x2026)) && title.startsWith(shown.chopped(1)));
}

} // namespace

void JSONBodyViewTest::init() {
    // One test object serves all tests, so stored values would carry over. They have to be cleared
    // before the scale is built on them.
    m_defaults.values.clear();
    m_scale = std::make_unique<TextScale>(m_defaults);
    // A test may leave the dark palette behind, as screenshots() does.
    QApplication::setPalette(testing::lightPalette());
}

void JSONBodyViewTest::cleanup() {
    // The view was given a reference to the scale, so it has to be gone before the scale is.
    m_window.reset();
    m_view = nullptr;
    m_scale.reset();
}

JSONBodyView* JSONBodyViewTest::show(JSONBodyView::Inputs inputs, int width) {
    // Replacing the window destroys the previous one with its view, so pointers from an earlier
    // show() must not be used after this.
    m_window = std::make_unique<QWidget>();
    m_window->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(8, 8, 8, 8);
    m_view = new JSONBodyView(*m_scale, m_window.get());
    layout->addWidget(m_view);
    m_view->setInputs(std::move(inputs));
    // The layout has a margin of 8 on both sides, so the window is 16 wider than the view.
    m_window->resize(width + 16, 600);
    m_window->show();
    // A window that is not exposed in time gives a warning and the test goes on.
    if (!QTest::qWaitForWindowExposed(m_window.get())) {
        qWarning("window not exposed");
    }
    return m_view;
}

// Steps up from the reset scale until the factor is reached. The loop has no other end, so the
// factor must be one that the scale can reach.
void JSONBodyViewTest::scaleTo(double factor) {
    m_scale->reset();
    while (m_scale->factor() < factor) {
        m_scale->bigger();
    }
}

// Reads the rows currently listed in the tree, including those scrolled out of view, and needs a
// view made by show().
QStringList JSONBodyViewTest::rowTexts() const {
    QStringList texts;
    for (int i = 0; i < int(m_view->tree()->rows().size()); ++i) {
        texts.push_back(m_view->tree()->rowText(i));
    }
    return texts;
}

void JSONBodyViewTest::modesShowTreePrettyAndRaw() {
    auto* view = show(body(sample()));
    QVERIFY(view->modeButton(JSONBodyMode::tree)->isVisible());
    QVERIFY(view->modeButton(JSONBodyMode::tree)->isChecked());
    QVERIFY(view->tree()->isVisible());
    QVERIFY(!view->textBlock()->isVisible());
    QCOMPARE(view->tree()->rowText(0), QStringLiteral("{"));
    QCOMPARE(view->tree()->rowText(1), QStringLiteral("\"user\": {"));
    // Numbers and escapes appear as written in the source, so neither 1e400 nor the \n may be
    // converted on the way.
    QVERIFY(rowTexts().contains(QStringLiteral("\"price\": 1e400")));
    QVERIFY(rowTexts().contains(QStringLiteral("\"note\": \"line\\nbreak\"")));

    QTest::mouseClick(view->modeButton(JSONBodyMode::pretty), Qt::LeftButton);
    // Tree and text block take turns: whichever does not belong to the mode is hidden, and the
    // expand button goes with the tree.
    QVERIFY(!view->tree()->isVisible());
    QVERIFY(view->textBlock()->isVisible());
    QVERIFY(!view->expandButton()->isVisible());
    const QString pretty = view->textBlock()->toPlainText();
    QVERIFY(pretty.startsWith(QStringLiteral("{\n  \"user\": {\n    \"name\": \"Zoë\",\n")));
    QVERIFY(pretty.contains(QStringLiteral("\"price\": 1e400\n")));

    QTest::mouseClick(view->modeButton(JSONBodyMode::raw), Qt::LeftButton);
    // Raw text must match the input character for character, with no formatting applied.
    QCOMPARE(view->textBlock()->toPlainText(), sample());
    QVERIFY(!view->footnoteLabel()->isVisible());
}

void JSONBodyViewTest::aNewTextReturnsToTheTree() {
    auto* view = show(body(sample()));
    QTest::mouseClick(view->modeButton(JSONBodyMode::pretty), Qt::LeftButton);
    // The same text with another flag is not a new text, so the chosen mode survives. The
    // different text after it resets the mode, and the picker has to follow.
    auto truncated = body(sample());
    truncated.truncated = true;
    view->setInputs(truncated);
    QCOMPARE(view->state().mode(), JSONBodyMode::pretty);
    view->setInputs(body(QStringLiteral("[1,[2]]")));
    QCOMPARE(view->state().mode(), JSONBodyMode::tree);
    QVERIFY(view->modeButton(JSONBodyMode::tree)->isChecked());
    QCOMPARE(rowTexts(), (QStringList{QStringLiteral("["), QStringLiteral("1,"), QStringLiteral("["),
                                      QStringLiteral("2"), QStringLiteral("]"), QStringLiteral("]")}));
}

void JSONBodyViewTest::controlBarLabels() {
    int opened = 0;
    const auto open = [&opened] { ++opened; };
    // This text does not parse, so the picker and tree buttons are hidden and the status takes
    // their place. The markup in the note has to appear literally, which the plain text format
    // ensures.
    auto withNote = body(QStringLiteral("{x"));
    withNote.note = QStringLiteral("<b>decoded</b> as latin1");
    withNote.onOpenEditor = open;
    auto* view = show(withNote);
    QVERIFY(!view->modeButton(JSONBodyMode::tree)->isVisible());
    QVERIFY(!view->expandButton()->isVisible());
    QCOMPARE(view->statusLabel()->text(), QStringLiteral("not JSON"));
    QCOMPARE(view->noteLabel()->text(), QStringLiteral("<b>decoded</b> as latin1"));
    QCOMPARE(view->noteLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(view->noteLabel()->palette().color(QPalette::WindowText), Theme::bad());
    QCOMPARE(view->sizeLabel()->text(), QStringLiteral("2 B"));
    QVERIFY(view->editorButton()->isVisible());
    QCOMPARE(view->editorButton()->toolTip(), QStringLiteral("Open in a full-size editor window"));
    QTest::mouseClick(view->editorButton(), Qt::LeftButton);
    QCOMPARE(opened, 1);
    QVERIFY(!view->matchLabel()->isVisible());

    // These inputs have no note and no callback. Both the note label and the editor button left
    // over from the previous inputs must disappear.
    auto cut = body(QStringLiteral("{x"));
    cut.truncated = true;
    view->setInputs(cut);
    QCOMPARE(view->statusLabel()->text(), QStringLiteral("truncated \u2014 not parseable as JSON"));
    QVERIFY(!view->editorButton()->isVisible());
    QVERIFY(!view->noteLabel()->isVisible());

    auto empty = body(QString());
    // The callback is set, yet an empty body gets no editor button, and no status either.
    empty.onOpenEditor = open;
    view->setInputs(empty);
    QVERIFY(!view->statusLabel()->isVisible());
    QVERIFY(!view->editorButton()->isVisible());
    QCOMPARE(view->sizeLabel()->text(), QStringLiteral("0 B"));

    // A binary body: never parsed, and its real size rather than its preview's.
    auto binary = body(QStringLiteral("[1]"));
    binary.isBinary = true;
    binary.binaryBytes = 5u * 1024 * 1024;
    view->setInputs(binary);
    QCOMPARE(view->statusLabel()->text(), QStringLiteral("not JSON"));
    QCOMPARE(view->sizeLabel()->text(), QStringLiteral("5.0 MB"));

    // The text parses but has no match, so the label is muted. setFind() then changes the search
    // alone: the body stays, as the size label confirms, and the colour switches once there is a
    // match.
    view->setInputs(body(QStringLiteral("[1,2]"), QStringLiteral("x")));
    QCOMPARE(view->matchLabel()->text(), QStringLiteral("no matches"));
    QCOMPARE(view->matchLabel()->palette().color(QPalette::WindowText), Theme::muted());
    view->setFind(QStringLiteral("1"));
    QCOMPARE(view->matchLabel()->text(), QStringLiteral("1 match"));
    QCOMPARE(view->matchLabel()->palette().color(QPalette::WindowText), Theme::highlightLabel());
    QCOMPARE(view->sizeLabel()->text(), QStringLiteral("5 B"));
}

void JSONBodyViewTest::footnotesOfLongBodies() {
    auto* view = show(body(QString(30000, QLatin1Char('a')), QStringLiteral("a")));
    QCOMPARE(view->textBlock()->toPlainText().size(), 20000);
    QCOMPARE(view->footnoteLabel()->text(), QStringLiteral("showing first 20000 characters of 30000"));
    // The block shows 20000 characters, but the matches are counted in all 30000.
    QCOMPARE(view->matchLabel()->text(), QStringLiteral("30000 matches"));

    const QString json = QStringLiteral("[\"") + QString(29996, QLatin1Char('a')) + QStringLiteral("\"]");
    view->setInputs(body(json, QStringLiteral("a")));
    QTest::mouseClick(view->modeButton(JSONBodyMode::raw), Qt::LeftButton);
    // The 20000 characters shown in raw mode begin with a bracket and a quote, which leaves 19998
    // letters to match.
    QCOMPARE(view->matchLabel()->text(), QStringLiteral("19998 matches"));
    QTest::mouseClick(view->modeButton(JSONBodyMode::pretty), Qt::LeftButton);
    QCOMPARE(view->footnoteLabel()->text(),
             QStringLiteral("showing the first 20000 characters \u2014 switch to Tree for the rest"));
    QTest::mouseClick(view->modeButton(JSONBodyMode::tree), Qt::LeftButton);
    QVERIFY(!view->footnoteLabel()->isVisible());
}

void JSONBodyViewTest::narrowBelow200Points() {
    // At 150 the scalar member breaks after its colon, so its row text holds a line break, while a
    // container row stays on one line.
    auto* view = show(body(QStringLiteral(R"({"key":"value","list":[1]})")), 150);
    QCOMPARE(view->width(), 150);
    // The picker takes nearly the whole width here: the titles are shortened, but still the narrow
    // ones.
    QVERIFY(showsTitle(view->expandButton()->text(), QStringLiteral("All")));
    QVERIFY(showsTitle(view->collapseButton()->text(), QStringLiteral("None")));
    QCOMPARE(view->tree()->rowText(1), QStringLiteral("\"key\":\n\"value\","));
    QCOMPARE(view->tree()->rowText(2), QStringLiteral("\"list\": ["));

    // 200 is the smallest width that counts as wide. The row texts and the button titles have to
    // change back together.
    m_window->resize(200 + 16, 600);
    QTRY_COMPARE(view->width(), 200);
    QVERIFY(showsTitle(view->expandButton()->text(), QStringLiteral("Expand")));
    QVERIFY(showsTitle(view->collapseButton()->text(), QStringLiteral("Collapse")));
    QCOMPARE(view->tree()->rowText(1), QStringLiteral("\"key\": \"value\","));
}

// The expected state of the button titles: whole means none is cut, shortened that at least one
// is, and shortest that they have all shrunk as far as they go.
enum class Titles { whole, shortened, shortest };

// The values of a row are streamed in the order in which the columns were added, and the test
// fetches them by column name. The factor is set before the view is built, the width when it is
// shown.
void JSONBodyViewTest::controlBarFitsTheViewer_data() {
    QTest::addColumn<double>("factor");
    QTest::addColumn<int>("width");
    QTest::addColumn<Titles>("titles");
    QTest::newRow("default size, wide") << 1.0 << 600 << Titles::whole;
    QTest::newRow("default size, just too narrow") << 1.0 << 400 << Titles::shortened;
    QTest::newRow("largest size, wide") << 2.0 << 900 << Titles::whole;
    QTest::newRow("largest size, just too narrow") << 2.0 << 640 << Titles::shortened;
    // Here the picker and the two labels alone take (nearly) the whole width: the bar is cut.
    QTest::newRow("default size, narrow") << 1.0 << 150 << Titles::shortest;
    QTest::newRow("largest size, detail column") << 2.0 << 420 << Titles::shortest;
    QTest::newRow("largest size, narrower column") << 2.0 << 300 << Titles::shortest;
}

void JSONBodyViewTest::controlBarFitsTheViewer() {
    QFETCH(double, factor);
    QFETCH(int, width);
    QFETCH(Titles, titles);
    scaleTo(factor);
    auto inputs = body(sample(), QStringLiteral("item"));
    inputs.onOpenEditor = [] {};
    auto* view = show(inputs, width);
    QCOMPARE(view->width(), width);

    QWidget* picker = view->modeButton(JSONBodyMode::tree)->parentWidget();
    // The mode picker keeps its natural width in every row of the table; the buttons after it give
    // way instead.
    QCOMPARE(picker->width(), picker->sizeHint().width());
    QCOMPARE(view->matchLabel()->text(), QStringLiteral("1 match"));
    QCOMPARE(view->sizeLabel()->text(), QStringLiteral("155 B"));
    // The two labels are never shortened, so each must have room for its full text.
    for (QLabel* label : {view->matchLabel(), view->sizeLabel()}) {
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
    }

    // The same limit as in the state. In this table only the row with width 150 is below it and
    // expects the short titles.
    const bool narrow = width < 200;
    struct Titled {
        QToolButton* button;
        QString title;
        QString shortest;
    };
    const QString ellipsis(QChar(0x2026));
    const QList<Titled> titled{
        {view->expandButton(), narrow ? QStringLiteral("All") : QStringLiteral("Expand"),
         // "All" is narrower than "A…".
         narrow ? QStringLiteral("All") : QStringLiteral("E") + ellipsis},
        {view->collapseButton(), narrow ? QStringLiteral("None") : QStringLiteral("Collapse"),
         (narrow ? QStringLiteral("N") : QStringLiteral("C")) + ellipsis},
        // Its icon and tooltip still name it.
        {view->editorButton(), QStringLiteral("Editor"), QString()}};
    // In the shortened rows a single title may still be whole, so the loop accepts both forms and
    // remembers whether one was cut. In the other rows this stays false, which the comparison
    // after the loop expects as well.
    bool anyShortened = false;
    for (const auto& [button, title, shortest] : titled) {
        const QString shown = button->text();
        switch (titles) {
        case Titles::whole:
            QCOMPARE(shown, title);
            break;
        case Titles::shortened:
            QVERIFY2(showsTitle(shown, title), qPrintable(shown));
            anyShortened = anyShortened || shown != title;
            break;
        case Titles::shortest:
            QCOMPARE(shown, shortest);
            break;
        }
    }
    QCOMPARE(anyShortened, titles == Titles::shortened);

    // Listed from left to right as they stand in the bar. The position check depends on this
    // order.
    const QList<QWidget*> items{picker,
                                view->expandButton(),
                                view->collapseButton(),
                                view->editorButton(),
                                view->matchLabel(),
                                view->sizeLabel()};
    // The left edge expected for the next item. QRect::right() is the last pixel inside, so 1 is
    // added to get past it and 8 for the gap: an item 50 wide at 0 ends at 49, and the next starts
    // at 58.
    int left = 0;
    for (QWidget* item : items) {
        QVERIFY2(item->isVisible(), qPrintable(item->objectName()));
        const QRect shown(item->mapTo(view, QPoint(0, 0)), item->size());
        if (titles == Titles::shortest) {
            // Cut at the right, nothing squeezed: every control at its width, one after another.
            QCOMPARE(shown.left(), left);
            QCOMPARE(shown.width(), item->sizeHint().width());
            left = shown.right() + 1 + 8;
        } else {
            // Until the titles are at their shortest, the whole bar has to fit. In the shortest
            // rows the last items may lie beyond the right edge, so this is not checked there.
            QVERIFY2(shown.left() >= 0 && shown.right() < view->width(), qPrintable(item->objectName()));
        }
    }
}

void JSONBodyViewTest::editorStaysClickableWhenShortened() {
    // The largest text size in the detail pane's column: the bar is cut after the Editor button.
    scaleTo(2.0);
    int opened = 0;
    auto inputs = body(sample(), QStringLiteral("item"));
    inputs.onOpenEditor = [&opened] { ++opened; };
    auto* view = show(inputs, 420);
    QToolButton* editor = view->editorButton();
    // At this width the button has lost its title, so the icon has to be there and the style has
    // to show it. The tooltip then explains the button.
    QVERIFY(!editor->icon().isNull());
    QVERIFY(editor->toolButtonStyle() != Qt::ToolButtonTextOnly);
    QCOMPARE(editor->toolTip(), QStringLiteral("Open in a full-size editor window"));
    // The rectangle is mapped into the view's coordinates. It must lie wholly inside, since a
    // button cut at the edge would be hard to hit.
    const QRect shown(editor->mapTo(view, QPoint(0, 0)), editor->size());
    QVERIFY(view->rect().contains(shown));
    // The click lands on what is seen there.
    QCOMPARE(view->childAt(shown.center()), editor);
    QTest::mouseClick(editor, Qt::LeftButton);
    QCOMPARE(opened, 1);
    // Shortened titles can still be read on hover, and whole ones need no tooltip.
    QToolButton* expand = view->expandButton();
    QVERIFY(expand->text().endsWith(QChar(0x2026)));
    QCOMPARE(expand->toolTip(), QStringLiteral("Expand"));
    // Wide enough for whole titles even at the largest size. The tooltip has to be removed again,
    // not just left in place.
    m_window->resize(1200 + 16, m_window->height());
    QTRY_COMPARE(expand->text(), QStringLiteral("Expand"));
    QVERIFY(expand->toolTip().isEmpty());
}

void JSONBodyViewTest::statusIsShortenedToFit() {
    scaleTo(2.0);
    // An unfinished object of 5 bytes. Its long status competes for the width with the editor
    // button and the size, and the status is the one that must give way.
    auto cut = body(QStringLiteral("{\"a\":"));
    cut.truncated = true;
    cut.onOpenEditor = [] {};
    auto* view = show(cut, 420);
    const QString status = view->statusLabel()->text();
    QVERIFY2(status.endsWith(QChar(0x2026)) &&
                 showsTitle(status, QStringLiteral("truncated \u2014 not parseable as JSON")),
             qPrintable(status));
    QCOMPARE(view->sizeLabel()->text(), QStringLiteral("5 B"));
    // The casts give the braced list one element type, since the widgets are of different classes.
    for (QWidget* item :
         {static_cast<QWidget*>(view->statusLabel()), static_cast<QWidget*>(view->editorButton()),
          static_cast<QWidget*>(view->sizeLabel())}) {
        const QRect shown(item->mapTo(view, QPoint(0, 0)), item->size());
        QVERIFY2(view->rect().contains(shown), qPrintable(item->objectName()));
        // The label is at least as wide as the text it now holds asks for, so the ellipsis is part
        // of the text and nothing more is clipped.
        QVERIFY(shown.width() >= item->sizeHint().width());
    }
}

void JSONBodyViewTest::rowLimitLine() {
    // One root row, 3997 items and one closing row make 3999, just below the limit.
    auto* view = show(body(arrayOf(3997)));
    QTest::mouseClick(view->expandButton(), Qt::LeftButton);
    QCOMPARE(view->tree()->rows().size(), std::size_t(3999));
    QVERIFY(!view->tree()->rowLimitText());
    view->setInputs(body(QStringLiteral("{\"a\":") + arrayOf(6000) + QStringLiteral("}")));
    // The new text has reset the expansion, so the button has to be clicked again. The rows are $,
    // "a" and 3998 items, 4000 together, plus two closing rows.
    QTest::mouseClick(view->expandButton(), Qt::LeftButton);
    QCOMPARE(view->tree()->rows().size(), std::size_t(4002));
    QCOMPARE(view->tree()->rowLimitText(),
             QStringLiteral("\u2026 row limit reached \u2014 collapse a node or switch to Pretty"));
    // Collapsing leaves the root open with "a" as one closed row that gives its full item count,
    // and the limit line goes away.
    QTest::mouseClick(view->collapseButton(), Qt::LeftButton);
    QCOMPARE(rowTexts(), (QStringList{QStringLiteral("{"), QStringLiteral("\"a\": [ 6000 items ]"),
                                      QStringLiteral("}")}));
    QVERIFY(!view->tree()->rowLimitText());
}

void JSONBodyViewTest::findRevealsCountsAndPaints() {
    auto* view = show(body(sample()));
    QTest::mouseClick(view->collapseButton(), Qt::LeftButton);
    // The root's two rows and its three members user, items and note.
    QCOMPARE(rowTexts().size(), 5);
    // The search ignores case and accents, so ZOE finds Zoë. The match sits in the closed "user"
    // object, which opens to show it.
    view->setFind(QStringLiteral("ZOE"));
    QCOMPARE(view->matchLabel()->text(), QStringLiteral("1 match"));
    QVERIFY(rowTexts().contains(QStringLiteral("\"name\": \"Zoë\",")));
    view->setFind(QStringLiteral("price"));
    QCOMPARE(view->matchLabel()->text(), QStringLiteral("2 matches"));
    QVERIFY(rowTexts().contains(QStringLiteral("\"price\": 9.99")));
    // An empty search closes nothing, so the rows revealed for "price" remain.
    view->setFind(QString());
    QVERIFY(rowTexts().contains(QStringLiteral("\"price\": 9.99")));

    // Pretty mode counts in the printed text, and its block is painted there.
    view->setFind(QStringLiteral("id"));
    QTest::mouseClick(view->modeButton(JSONBodyMode::pretty), Qt::LeftButton);
    QCOMPARE(view->matchLabel()->text(), QStringLiteral("2 matches"));
    int painted = 0;
    // Walks the text line by line and, within a line, through its runs of equal format. A match is
    // a run of its own with the highlight background, so the text of such a run must be exactly
    // the search text, and their number must equal the match count.
    for (QTextBlock block = view->textBlock()->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().background().color() == Theme::highlight()) {
                QCOMPARE(it.fragment().text(), QStringLiteral("id"));
                ++painted;
            }
        }
    }
    QCOMPARE(painted, 2);
}

void JSONBodyViewTest::clickTogglesAContainer() {
    auto* view = show(body(QStringLiteral(R"({"a":{"b":1},"c":2})")));
    // The rows are the root, "a", "b", the closing row of "a", "c" and the closing row of the
    // root.
    QCOMPARE(rowTexts().size(), 6);
    JSONTreeView* tree = view->tree();
    // The closing row of "a" closes it.
    QTest::mouseClick(tree, Qt::LeftButton, {}, tree->rowRect(3).center());
    QCOMPARE(rowTexts(), (QStringList{QStringLiteral("{"), QStringLiteral("\"a\": { 1 key },"),
                                      QStringLiteral("\"c\": 2"), QStringLiteral("}")}));
    // The closed container kept its place in row 1, so a click there opens it again and the scalar
    // "b" returns to row 2.
    QTest::mouseClick(tree, Qt::LeftButton, {}, tree->rowRect(1).center());
    QCOMPARE(rowTexts().size(), 6);
    // A scalar row does nothing.
    QTest::mouseClick(tree, Qt::LeftButton, {}, tree->rowRect(2).center());
    QCOMPARE(rowTexts().size(), 6);
}

void JSONBodyViewTest::copyValueStandsInForSelection() {
    auto* view = show(body(QStringLiteral(R"({"s":"a\"b","n":-0.0e5,"o":{}})")));
    // Row 0 is the root, so the members start at row 1. A copied value is its source text: the
    // string keeps its quotes and escapes, and the number is not rewritten as 0. The row of the
    // empty object has no value text.
    view->tree()->copyValue(1);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("\"a\\\"b\""));
    view->tree()->copyValue(2);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("-0.0e5"));
    QCOMPARE(view->tree()->valueText(3), QString());
}

void JSONBodyViewTest::treePaintsOnlyTheRowsInView() {
    // Builds its own window because the view has to sit in a scroll area, which takes ownership of
    // it. m_view stays null here, so rowTexts() cannot be used in this test.
    m_window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_window.get());
    auto* scroll = new QScrollArea(m_window.get());
    scroll->setWidgetResizable(true);
    auto* view = new JSONBodyView(*m_scale);
    scroll->setWidget(view);
    layout->addWidget(scroll);
    view->setInputs(body(arrayOf(6000)));
    QTest::mouseClick(view->expandButton(), Qt::LeftButton);
    m_window->resize(400, 300);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // More than 40000 pixels for about 4000 rows, so the tree really has its full height and the
    // scroll area shows a small part of it.
    QVERIFY(view->tree()->height() > 4000 * 10);
    // In the middle there are many rows both above and below the visible part, so painting from
    // the first row or through to the last would show in the count.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
    // Grabbing paints at once, so the count can be read without waiting. At 10 pixels or more per
    // row, a window 300 high holds about 30 rows, hence the limit of 40.
    m_window->grab();
    QVERIFY(view->tree()->paintedRowCount() > 0);
    QVERIFY(view->tree()->paintedRowCount() < 40);
}

void JSONBodyViewTest::bodyTextStaysPlainAndNeverZooms() {
    // The tags and the entity would vanish if the text were taken as HTML. The raw text of the
    // document is compared because toPlainText() turns the non-breaking space into an ordinary
    // one.
    const QString text = QStringLiteral("<b>not bold</b> &amp; \u00a0 \u2028 line\r\nend");
    auto* view = show(body(text));
    QVERIFY(view->textBlock()->document()->toRawText().startsWith(
        QStringLiteral("<b>not bold</b> &amp; \u00a0 ")));
    for (QTextBlock block = view->textBlock()->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // A bold run would mean that the tag had been interpreted.
            QVERIFY(it.fragment().charFormat().fontWeight() <= QFont::Normal);
        }
    }
    const double before = Theme::points(view->textBlock()->document()->defaultFont());
    // Ctrl with one wheel notch of 120 normally zooms a read-only QTextEdit. The event goes to the
    // viewport, where a text edit receives its wheel events.
    QWheelEvent wheel(QPointF(10, 10), view->textBlock()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->textBlock()->viewport(), &wheel);
    QCOMPARE(Theme::points(view->textBlock()->document()->defaultFont()), before);
    // The app-wide text scale must not react to the wheel either.
    QCOMPARE(m_scale->index(), TextScale::kDefaultIndex);
}

void JSONBodyViewTest::followsTheTextScaleAndPalette() {
    auto withNote = body(sample());
    withNote.note = QStringLiteral("note");
    auto* view = show(withNote);
    QTest::mouseClick(view->modeButton(JSONBodyMode::raw), Qt::LeftButton);
    // The palette changes while the widget is showing. The text colour is stored in the character
    // formats of the document, so they have to be renewed, not just the widget's palette. The
    // Theme colours are read after the change and so are those of the dark palette.
    QApplication::setPalette(testing::darkPalette());
    QCOMPARE(view->noteLabel()->palette().color(QPalette::WindowText), Theme::bad());
    QCOMPARE(view->textBlock()->document()->begin().begin().fragment().charFormat().foreground().color(),
             Theme::text());
    QApplication::setPalette(testing::lightPalette());
    QTest::mouseClick(view->modeButton(JSONBodyMode::tree), Qt::LeftButton);
    // Measured after the return to the tree and before the scale grows, so the later height can be
    // compared with it.
    const int rowHeight = view->tree()->rowRect(0).height();
    m_scale->bigger();
    m_scale->bigger();
    QVERIFY(view->tree()->rowRect(0).height() > rowHeight);
    // The size label is set at 9 points times the factor of the scale.
    QCOMPARE(Theme::points(view->sizeLabel()->font()), 9 * m_scale->factor());
}

// Saves pictures for both palettes at the default and the largest text size. The names are put
// together from the mode, the palette and the size, such as json-body-tree-dark-largest.
void JSONBodyViewTest::screenshots() {
    const QString find = QStringLiteral("price");
    for (const bool dark : {false, true}) {
        for (const bool largest : {false, true}) {
            QApplication::setPalette(dark ? testing::darkPalette() : testing::lightPalette());
            m_scale->reset();
            if (largest) {
                // As many steps as the highest index are enough to reach the largest size,
                // wherever the reset starts.
                for (int i = 0; i < TextScale::kLastIndex; ++i) {
                    m_scale->bigger();
                }
            }
            auto inputs = body(sample(), find);
            inputs.note = QStringLiteral("decoded from ISO-8859-1");
            inputs.onOpenEditor = [] {};
            auto* view = show(inputs, 520);
            const QString suffix = QString::fromLatin1(dark ? "-dark" : "-light") +
                                   QString::fromLatin1(largest ? "-largest" : "");
            for (const JSONBodyMode mode : kJSONBodyModes) {
                QTest::mouseClick(view->modeButton(mode), Qt::LeftButton);
                // Switching the mode changes the height the window asks for. The events are
                // handled first so that the size hint is up to date, and again after the resize so
                // that the picture shows the finished layout.
                QCoreApplication::processEvents();
                m_window->resize(520 + 16, m_window->sizeHint().height());
                QCoreApplication::processEvents();
                const std::string_view title = modeTitle(mode);
                QVERIFY(testing::saveScreenshot(
                    m_window->grab().toImage(),
                    QStringLiteral("json-body-") +
                        QString::fromLatin1(title.data(), qsizetype(title.size())).toLower() + suffix));
            }
            // These inputs have no search, note or editor. At 170 the window leaves 154 for the
            // view, which is below 200, and the picture waits until that width has arrived.
            view->setInputs(body(QStringLiteral(R"({"key":"value","list":[1,2],"nested":{"a":true}})")));
            m_window->resize(170, 300);
            QTRY_VERIFY(JSONBodyState::isNarrow(view->width()));
            QVERIFY(testing::saveScreenshot(m_window->grab().toImage(),
                                            QStringLiteral("json-body-narrow") + suffix));
        }
    }
}

} // namespace quorvelin

// The macro has to stand at global scope, so it comes after the namespace and names the type in
// full.
Q_DECLARE_METATYPE(quorvelin::Titles)

QTEST_MAIN(quorvelin::JSONBodyViewTest)
#include "JSONBodyViewTest.moc"
