/*
 * Checks the find highlighting, the code editor and the find field, first each alone and then
 * joined as in the body window. The tests hold the editor to one central rule: text() returns
 * exactly the characters given or typed, while highlights, text size and colours change only the
 * display and leave no undo step. Find text flows from the field to the editor's painting, and
 * edits flow back as the text the field counts in. The text scale is shared by the widgets of a
 * test, so init() makes a new one each time and also resets the global palette.
 */
#include "UI/Body/CodeEditor.h"

#include "Settings/TextScale.h"
#include "UI/Body/FindField.h"
#include "UI/Body/FindHighlight.h"
#include "UI/Common/Theme.h"
#include "support/gui/Palettes.h"
#include "support/gui/PlatformFakes.h"
#include "support/gui/Screenshot.h"
#include "support/gui/TestText.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace quorvelin {

// The slots run in the order declared: highlighting on plain data, then the editor, then the find
// field and the pair together, and last the pictures.
class CodeEditorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void highlightWithoutFindTextChangesNothing();
    void highlightPaintsEveryMatch();
    void highlightCutsRunsAndFillsGaps();

    void typingLeavesExactlyWhatWasTyped();
    void pastedRichTextArrivesAsPlainText();
    void longLinesWrapWithoutHorizontalScrolling();
    void outsideChangeKeepsTheSelectionWhereItFits();
    void outsideChangeIsOneUndoableEdit();
    void refreshWithTheSameTextChangesNothing();
    void textComesBackAsItWasGiven();
    void findMatchesArePaintedForDisplayOnly();
    void textSizeStepRefontsTheWholeText();
    void controlWheelScrollsAndNeverZooms();

    void findFieldShowsCountAndClearOnlyWithText();
    void findFieldCountsByTheMatchingRule();
    void escapeAndClearButtonEmptyTheFindText();
    void controlFMovesFocusToTheFindField();
    void findFieldFollowsTheTextSize();
    void editorAndFieldFollowThePalette();

    void screenshots();

private:
    // The scale is built on the defaults, so it is declared after them and destroyed first.
    std::unique_ptr<testing::FakeUserDefaults> m_defaults;
    std::unique_ptr<TextScale> m_scale;
};

namespace {

using FormatRange = QTextLayout::FormatRange;

// Start and length count UTF-16 units, as QTextLayout does; an accent stored as its own character
// therefore takes one unit more.
FormatRange run(int start, int length, const QColor& colour, bool bold = false) {
    FormatRange range;
    range.start = start;
    range.length = length;
    range.format.setForeground(colour);
    if (bold) {
        range.format.setFontWeight(QFont::Bold);
    }
    return range;
}

// Both colours must match, and they are compared with the theme at the time of the call. After a
// palette change this also shows whether the matches carry the current colours.
bool isPainted(const QTextCharFormat& format) {
    return format.background().color() == Theme::highlight() &&
           format.foreground().color() == Theme::highlightText();
}

// "start+length" of each range, with "*" for the painted ones.
QStringList describe(const QList<FormatRange>& formats) {
    QStringList result;
    for (const FormatRange& range : formats) {
        result << QStringLiteral("%1+%2%3")
                      .arg(range.start)
                      .arg(range.length)
                      .arg(isPainted(range.format) ? QStringLiteral("*") : QString());
    }
    return result;
}

// The editor's painted matches as "start+length".
QStringList paintedMatches(const CodeEditor& editor) {
    QStringList result;
    for (const QTextEdit::ExtraSelection& selection : editor.extraSelections()) {
        // Extra selections of another kind are passed over, so the result lists find matches only.
        if (isPainted(selection.format)) {
            result << QStringLiteral("%1+%2")
                          .arg(selection.cursor.selectionStart())
                          .arg(selection.cursor.selectionEnd() - selection.cursor.selectionStart());
        }
    }
    return result;
}

// The anchor may lie after the position, which gives a backward selection. The cursor is a copy,
// so it takes effect only once it is handed back to the editor.
void placeCursor(CodeEditor& editor, int anchor, int position) {
    QTextCursor cursor(editor.document());
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
}

// The widget as it is drawn once the layouts have taken in the last changes.
QImage picture(QWidget* widget) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return widget->grab().toImage();
}

// Moving without KeepAnchor also drops a selection, so text typed next is appended and replaces
// nothing.
void moveToEnd(CodeEditor& editor) {
    QTextCursor cursor = editor.textCursor();
    cursor.movePosition(QTextCursor::End);
    editor.setTextCursor(cursor);
}

// The body window's arrangement in small: the find field above an editor on the surface colour.
struct Window {
    // The widget is declared before the two pointers and so exists when they are created with it
    // as parent. It owns both children and deletes them, which is why they are plain pointers.
    Window(TextScale& scale, const QString& text)
        : field(new FindField(scale, &widget))
        , editor(new CodeEditor(scale, 11, text, &widget)) {
        auto* layout = new QVBoxLayout(&widget);
        layout->addWidget(field, 0, Qt::AlignLeft);
        layout->addWidget(editor, 1);
        widget.setAutoFillBackground(true);
        // The two links run in opposite directions: the find text goes to the editor, and each
        // edit goes to the field for counting. The editor's first text was set before the link
        // existed, so the field is given it directly.
        QObject::connect(field, &FindField::textChanged, editor, &CodeEditor::setFind);
        QObject::connect(editor, &CodeEditor::textEdited, field, &FindField::setHaystack);
        field->setHaystack(text);
        widget.resize(420, 220);
    }
    // Returns false if the window does not become active in time. Focus and key command tests need
    // an active window.
    bool show() {
        widget.show();
        widget.activateWindow();
        return QTest::qWaitForWindowActive(&widget);
    }
    QWidget widget;
    FindField* field;
    CodeEditor* editor;
};

} // namespace

// Some tests leave the dark palette or a changed scale behind, and every test starts from light
// colours and the default size.
void CodeEditorTest::init() {
    m_defaults = std::make_unique<testing::FakeUserDefaults>();
    m_scale = std::make_unique<TextScale>(*m_defaults);
    QApplication::setPalette(testing::lightPalette());
}

// Covers an empty find text, one that does not occur, and a lone combining accent, which counts as
// no match. In each case the result must equal the input, its colour run included.
void CodeEditorTest::highlightWithoutFindTextChangesNothing() {
    const StyledText styled{QStringLiteral("{\"a\": 1}"), {run(1, 3, Theme::jsonString())}};
    QCOMPARE(FindHighlight::apply(QString(), styled), styled);
    QCOMPARE(FindHighlight::apply(QStringLiteral("zzz"), styled), styled);
    QCOMPARE(FindHighlight::apply(QStringLiteral("\u0301"), styled), styled);
}

// Matching ignores case and accents. In "Élan, été" a plain "e" is found at 0, 6 and 8, and the
// text itself keeps its accents.
void CodeEditorTest::highlightPaintsEveryMatch() {
    const QString text = QStringLiteral("\u00C9lan, \u00E9t\u00E9");
    const StyledText painted = FindHighlight::apply(QStringLiteral("e"), {text, {}});
    QCOMPARE(describe(painted.formats), (testing::strings({"0+1*", "6+1*", "8+1*"})));
    QCOMPARE(painted.text, text);
}

void CodeEditorTest::highlightCutsRunsAndFillsGaps() {
    // "key": 12 with the key and the number coloured and ": " left plain; the match spans all three.
    const QColor key = Theme::jsonString();
    const QColor number = Theme::jsonNumber();
    // The key with its quotes fills 0 to 4, the colon and the space 5 and 6, the number 7 and 8.
    const StyledText styled{QStringLiteral("\"key\": 12"), {run(0, 5, key, true), run(7, 2, number)}};
    const StyledText painted = FindHighlight::apply(QStringLiteral("\": 1"), styled);
    // The match runs from 4 to 7 and is cut wherever the format below it changes: the closing
    // quote, the uncoloured gap, then the first digit. What is left of each run, 0+4 and 8+1,
    // stays unpainted.
    QCOMPARE(describe(painted.formats), (testing::strings({"0+4", "4+1*", "5+2*", "7+1*", "8+1"})));
    QCOMPARE(painted.formats[0].format.foreground().color(), key);
    // A painted piece keeps the other properties of its run: the closing quote stays bold, and
    // only its colours change.
    QCOMPARE(painted.formats[1].format.fontWeight(), int(QFont::Bold));
    QCOMPARE(painted.formats[4].format.foreground().color(), number);
}

// The typed text holds straight quotes, a double hyphen, three dots and misspelt words, so any
// automatic substitution would show. Each key must give one textEdited signal, and the last must
// carry the whole text.
void CodeEditorTest::typingLeavesExactlyWhatWasTyped() {
    CodeEditor editor(*m_scale, 11, QString());
    QSignalSpy edits(&editor, &CodeEditor::textEdited);
    const QString typed = QStringLiteral("\"quoted\" -- teh recieve... 'single'");
    QTest::keyClicks(&editor, typed);
    QCOMPARE(editor.text(), typed);
    QCOMPARE(editor.toPlainText(), typed);
    QCOMPARE(edits.size(), typed.size());
    QCOMPARE(edits.last().first().toString(), typed);
}

void CodeEditorTest::pastedRichTextArrivesAsPlainText() {
    CodeEditor editor(*m_scale, 11, QStringLiteral("[]"));
    placeCursor(editor, 1, 1);
    // The clipboard offers HTML and plain text together and takes ownership of the object, so it
    // is not deleted here.
    auto* mime = new QMimeData;
    mime->setHtml(QStringLiteral("<b style=\"color:red\">bold</b> <i>word</i>"));
    mime->setText(QStringLiteral("bold word"));
    QApplication::clipboard()->setMimeData(mime);
    editor.paste();
    QCOMPARE(editor.text(), QStringLiteral("[bold word]"));
    QTextCursor inside(editor.document());
    // charFormat() describes the character before the cursor, here the "o" of "bold", which the
    // HTML makes bold and red.
    inside.setPosition(3);
    QVERIFY(inside.charFormat().fontWeight() != QFont::Bold);
    QVERIFY(!inside.charFormat().fontItalic());
    QVERIFY(!inside.charFormat().hasProperty(QTextFormat::ForegroundBrush));
    QCOMPARE(QFontInfo(inside.charFormat().font()).family(), QFontInfo(editor.font()).family());
}

// The 2000 characters without a space can only wrap inside the word. There must be nothing to
// scroll sideways, and the text must remain one block, since wrapping belongs to the layout and
// adds no line breaks.
void CodeEditorTest::longLinesWrapWithoutHorizontalScrolling() {
    CodeEditor editor(*m_scale, 11, QString(2000, u'x') + QStringLiteral(" ") + QString(300, u'y'));
    editor.resize(300, 200);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QCOMPARE(editor.horizontalScrollBar()->maximum(), 0);
    QCOMPARE(editor.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(editor.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(editor.document()->blockCount(), 1);
    QVERIFY(editor.document()->firstBlock().layout()->lineCount() > 10);
}

// Replaces the text from outside and checks where the selection ends up. Offsets that still fit
// are kept; a selection that reaches too far is cut, so 2 to 10 in a text of 5 becomes 2 to 5; a
// bare caret past the end is given up.
void CodeEditorTest::outsideChangeKeepsTheSelectionWhereItFits() {
    struct Case {
        const char* name;
        QString before;
        int anchor;
        int position;
        QString after;
        int keptAnchor; // -1: the replacement's own caret stays
        int keptPosition;
    };
    // In the last two cases the old offset falls inside a character. The emoji fills 9 and 10, so
    // a caret at 10 moves back to 9; the accent at 4 belongs to the "e" at 3, so a caret at 4
    // moves to 3.
    const QString twelve = QStringLiteral("0123456789ab");
    const QList<Case> cases = {
        {"caret stays", twelve, 10, 10, QStringLiteral("abcdefghijk"), 10, 10},
        {"selection cut to fit", twelve, 2, 10, QStringLiteral("vwxyz"), 2, 5},
        {"backward selection keeps its direction", twelve, 10, 2, QStringLiteral("vwxyz"), 5, 2},
        {"caret beyond the end is dropped", twelve, 10, 10, QStringLiteral("wxyz"), -1, -1},
        {"caret moves out of a surrogate pair", twelve, 10, 10, QStringLiteral("012345678\U0001F600x"), 9, 9},
        {"caret moves off a combining accent", twelve, 4, 4, QStringLiteral("abce\u0301fg"), 3, 3},
    };
    for (const Case& c : cases) {
        CodeEditor editor(*m_scale, 11, c.before);
        placeCursor(editor, c.anchor, c.position);
        editor.setText(c.after);
        QVERIFY2(editor.text() == c.after, c.name);
        // Anchor and position are compared one by one, because a forward and a backward selection
        // cover the same characters.
        if (c.keptAnchor >= 0) {
            QVERIFY2(editor.textCursor().anchor() == c.keptAnchor, c.name);
            QVERIFY2(editor.textCursor().position() == c.keptPosition, c.name);
        } else {
            QVERIFY2(!editor.textCursor().hasSelection(), c.name);
            QVERIFY2(editor.textCursor().position() <= c.after.size(), c.name);
        }
    }

    // Typing at the kept caret leaves the emoji whole.
    CodeEditor editor(*m_scale, 11, twelve);
    placeCursor(editor, 10, 10);
    editor.setText(QStringLiteral("012345678\U0001F600x"));
    // The caret has moved from 10 to 9, so the letter lands in front of the emoji. Typed at 10 it
    // would split the surrogate pair, and the UTF-8 bytes checked below would no longer hold the
    // emoji.
    QTest::keyClicks(&editor, QStringLiteral("y"));
    QCOMPARE(editor.text(), QStringLiteral("012345678y\U0001F600x"));
    QCOMPARE(editor.text().toUtf8(), QByteArray("012345678y\xF0\x9F\x98\x80x"));
}

// The text passed to the constructor is no undo step, while a later setText() is exactly one,
// separate from the typing before it. Undoing it must be reported through textEdited, as the text
// has changed for listeners too.
void CodeEditorTest::outsideChangeIsOneUndoableEdit() {
    CodeEditor editor(*m_scale, 11, QStringLiteral("first"));
    QVERIFY(!editor.document()->isUndoAvailable());
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor.text(), QStringLiteral("first"));

    moveToEnd(editor);
    QTest::keyClicks(&editor, QStringLiteral("X"));
    editor.setText(QStringLiteral("{\n  \"formatted\" : true\n}"));
    // The spy starts after the replacement, so the single signal counted below comes from the
    // undo.
    QSignalSpy edits(&editor, &CodeEditor::textEdited);

    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor.text(), QStringLiteral("firstX"));
    QCOMPARE(edits.size(), 1);
    QCOMPARE(edits.last().first().toString(), QStringLiteral("firstX"));
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor.text(), QStringLiteral("first"));
    // The history is already empty, so a further undo must not remove the initial text.
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor.text(), QStringLiteral("first"));

    // Two steps were undone, the "X" and the replacement, so two redos lead back to the formatted
    // text.
    editor.redo();
    editor.redo();
    QCOMPARE(editor.text(), QStringLiteral("{\n  \"formatted\" : true\n}"));
    QCOMPARE(editor.toPlainText(), editor.text());

    // Undo and redo across a replacement bring each text back with its own line ends.
    const QString crlf = QStringLiteral("{\"a\":\r\n1}");
    const QString lf = QStringLiteral("{\n  \"a\" : 1\n}");
    CodeEditor lineEnds(*m_scale, 11, crlf);
    lineEnds.setText(lf);
    lineEnds.undo();
    QCOMPARE(lineEnds.text(), crlf);
    moveToEnd(lineEnds);
    // Return has to use the line ends of the text now restored, \r\n, and not the \n of the
    // replacement just undone.
    QTest::keyClick(&lineEnds, Qt::Key_Return);
    QCOMPARE(lineEnds.text(), crlf + QStringLiteral("\r\n"));
    lineEnds.setText(lf);
    QTest::keyClick(&lineEnds, Qt::Key_Return);
    // The first undo takes back the Return, the second the replacement. The redo after them
    // therefore stops at the LF text, without the extra line.
    lineEnds.undo();
    lineEnds.undo();
    QCOMPARE(lineEnds.text(), crlf + QStringLiteral("\r\n"));
    lineEnds.redo();
    QCOMPARE(lineEnds.text(), lf);
    // Typing after an undo forgets the undone text and keeps the restored text's line ends.
    lineEnds.undo();
    moveToEnd(lineEnds);
    // Each of the twenty line breaks must come out as \r\n, although the replacement that was
    // undone before used \n.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClicks(&lineEnds, QStringLiteral("x"));
        QTest::keyClick(&lineEnds, Qt::Key_Return);
    }
    QCOMPARE(lineEnds.text(), crlf + QStringLiteral("\r\n") + QStringLiteral("x\r\n").repeated(20));
}

// Setting the text the editor already holds must be no edit at all: no document change, no signal,
// no new undo step and no moved selection.
void CodeEditorTest::refreshWithTheSameTextChangesNothing() {
    CodeEditor editor(*m_scale, 11, QStringLiteral("abc"));
    moveToEnd(editor);
    QTest::keyClicks(&editor, QStringLiteral("d"));
    placeCursor(editor, 1, 3);
    const int undoSteps = editor.document()->availableUndoSteps();
    QSignalSpy edits(&editor, &CodeEditor::textEdited);
    QSignalSpy changes(editor.document(), &QTextDocument::contentsChange);

    editor.setText(QStringLiteral("abcd"));
    QCOMPARE(changes.size(), 0);
    QCOMPARE(edits.size(), 0);
    QCOMPARE(editor.document()->availableUndoSteps(), undoSteps);
    QCOMPARE(editor.textCursor().anchor(), 1);
    QCOMPARE(editor.textCursor().position(), 3);
}

// QTextDocument turns no-break spaces into spaces and line separators into \n in its plain text,
// and keeps line breaks as blocks without their original form. text() has to give back the
// original characters all the same.
void CodeEditorTest::textComesBackAsItWasGiven() {
    struct Case {
        const char* name;
        QString given;
        QString typed; // at the end, then Return and "z"
        QString expected;
    };
    const QString nbsp = QStringLiteral("a\u00A0b");
    const QString separator = QStringLiteral("a\u2028b");
    // A new line break follows the ones already in the text, so Return gives \r\n after CRLF and
    // \r after CR. A text without line breaks gets \n.
    const QList<Case> cases = {
        {"no-break space", nbsp, QStringLiteral("x"), nbsp + QStringLiteral("x\nz")},
        {"line separator", separator, QStringLiteral("x"), separator + QStringLiteral("x\nz")},
        {"CRLF line ends", QStringLiteral("{\r\n  \"a\": 1\r\n}"), QStringLiteral("x"),
         QStringLiteral("{\r\n  \"a\": 1\r\n}x\r\nz")},
        {"CR line ends", QStringLiteral("a\rb"), QStringLiteral("x"), QStringLiteral("a\rbx\rz")},
        {"LF line ends", QStringLiteral("a\nb\n"), QStringLiteral("x"), QStringLiteral("a\nb\nx\nz")},
        {"tab and NUL", QStringLiteral("a\tb") + QChar(u'\0') + QStringLiteral("c"), QStringLiteral("x"),
         QStringLiteral("a\tb") + QChar(u'\0') + QStringLiteral("cx\nz")},
    };
    for (const Case& c : cases) {
        CodeEditor editor(*m_scale, 11, c.given);
        QVERIFY2(editor.text() == c.given, c.name);
        // The same text once more must be recognised as unchanged even where the document stores
        // it differently, as with CRLF.
        editor.setText(c.given);
        QVERIFY2(!editor.document()->isUndoAvailable(), c.name);

        QSignalSpy edits(&editor, &CodeEditor::textEdited);
        moveToEnd(editor);
        QTest::keyClicks(&editor, c.typed);
        QTest::keyClick(&editor, Qt::Key_Return);
        QTest::keyClicks(&editor, QStringLiteral("z"));
        QVERIFY2(editor.text() == c.expected, c.name);
        QVERIFY2(!edits.isEmpty() && edits.last().first().toString() == c.expected, c.name);
    }
}

// Matches are extra selections laid over the view and not formats in the document. That is why
// there is no contents change, no undo step and no modified flag.
void CodeEditorTest::findMatchesArePaintedForDisplayOnly() {
    CodeEditor editor(*m_scale, 11, QStringLiteral("\u00C9lan, \u00E9t\u00E9"));
    QSignalSpy changes(editor.document(), &QTextDocument::contentsChange);
    editor.setFind(QStringLiteral("E"));
    QCOMPARE(paintedMatches(editor), (testing::strings({"0+1", "6+1", "8+1"})));
    QCOMPARE(changes.size(), 0);
    QVERIFY(!editor.document()->isUndoAvailable());
    QVERIFY(!editor.document()->isModified());

    moveToEnd(editor);
    // QTest types Latin-1 only; the accent arrives as the input method would insert it.
    editor.insertPlainText(QStringLiteral(" e\u0301"));
    // The inserted text adds a space at 9, the letter at 10 and its accent at 11. The match covers
    // letter and accent together, hence 10+2.
    QCOMPARE(paintedMatches(editor), (testing::strings({"0+1", "6+1", "8+1", "10+2"})));

    // An accent without a letter finds nothing, "t" is found at 7 alone, and an empty find text
    // removes the selections altogether.
    editor.setFind(QStringLiteral("\u0301"));
    QCOMPARE(paintedMatches(editor), QStringList());
    editor.setFind(QStringLiteral("t"));
    QCOMPARE(paintedMatches(editor), testing::strings({"7+1"}));
    editor.setFind(QString());
    QCOMPARE(editor.extraSelections().size(), 0);

    // Undo takes back the typing, never a highlight.
    editor.setFind(QStringLiteral("e"));
    // One undo must remove the insertion, and the matches are worked out again for the shorter
    // text, so the one at 10 disappears.
    editor.undo();
    QCOMPARE(editor.text(), QStringLiteral("\u00C9lan, \u00E9t\u00E9"));
    QCOMPARE(paintedMatches(editor), (testing::strings({"0+1", "6+1", "8+1"})));
}

// One step up multiplies the size by 1.15, so 11 points become 12.65. The size must come from the
// widget font: a size written into the blocks would be a document change and could end up in the
// undo history.
void CodeEditorTest::textSizeStepRefontsTheWholeText() {
    CodeEditor editor(*m_scale, 11, QStringLiteral("line one\nline two"));
    QCOMPARE(Theme::points(editor.font()), 11.0);
    placeCursor(editor, 2, 12);
    QSignalSpy edits(&editor, &CodeEditor::textEdited);

    m_scale->bigger();
    QVERIFY(qAbs(Theme::points(editor.font()) - 12.65) < 0.01);
    QVERIFY(qAbs(editor.fontPoints() - 12.65) < 1e-9);
    QCOMPARE(editor.text(), QStringLiteral("line one\nline two"));
    QCOMPARE(editor.textCursor().anchor(), 2);
    QCOMPARE(editor.textCursor().position(), 12);
    QVERIFY(!editor.document()->isUndoAvailable());
    QCOMPARE(edits.size(), 0);
    for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next()) {
        QCOMPARE(block.charFormat().hasProperty(QTextFormat::FontPointSize), false);
    }

    // An editor created after the step starts at the scaled size, here 9 times 1.15, without
    // waiting for a change of the scale.
    CodeEditor small(*m_scale, 9, QString());
    QVERIFY(qAbs(Theme::points(small.font()) - 9 * 1.15) < 0.01);
}

void CodeEditorTest::controlWheelScrollsAndNeverZooms() {
    QStringList lines;
    for (int i = 0; i < 400; ++i) {
        lines << QStringLiteral("line %1").arg(i);
    }
    CodeEditor editor(*m_scale, 11, lines.join(u'\n'));
    editor.resize(300, 200);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const QFont font = editor.font();
    auto scrollBy = [&](Qt::KeyboardModifiers modifiers) {
        // Starting each turn from the top makes the two scroll distances comparable.
        editor.verticalScrollBar()->setValue(0);
        const QPointF at(50, 50);
        // One notch of a wheel turned towards the user, sent to the viewport, where scroll areas
        // receive wheel events.
        QWheelEvent wheel(at, editor.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(editor.viewport(), &wheel);
        return editor.verticalScrollBar()->value();
    };
    const int plain = scrollBy(Qt::NoModifier);
    QVERIFY(plain > 0);
    // With Control held the wheel must scroll just as far as without it, and change neither the
    // font nor the shared scale.
    QCOMPARE(scrollBy(Qt::ControlModifier), plain);
    QCOMPARE(editor.font(), font);
    QCOMPARE(m_scale->index(), TextScale::kDefaultIndex);
}

// The count and the clear button depend on the find text alone: a haystack is set from the start,
// yet both stay hidden until there is something to find.
void CodeEditorTest::findFieldShowsCountAndClearOnlyWithText() {
    FindField field(*m_scale);
    field.setHaystack(QStringLiteral("abc"));
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    QCOMPARE(field.lineEdit()->placeholderText(), QStringLiteral("Find"));
    QCOMPARE(field.lineEdit()->width(), 140);
    QVERIFY(!field.countLabel()->isVisible());
    QVERIFY(!field.clearButton()->isVisible());
    QCOMPARE(field.clearButton()->toolTip(), QStringLiteral("Clear (Esc)"));
    QCOMPARE(field.countLabel()->textFormat(), Qt::PlainText);

    field.setText(QStringLiteral("b"));
    QVERIFY(field.countLabel()->isVisible());
    QVERIFY(field.clearButton()->isVisible());
    QCOMPARE(field.countLabel()->text(), QStringLiteral("1"));
}

// Matches ignore case and accents and do not overlap: "AA" is found twice in "aaaa" but once in
// "aaa". No match is shown as the word "none" in the muted colour, not as a zero.
void CodeEditorTest::findFieldCountsByTheMatchingRule() {
    struct Case {
        QString find;
        QString haystack;
        QString count;
    };
    const QList<Case> cases = {
        {QStringLiteral("e"), QStringLiteral("\u00C9lan, \u00E9t\u00E9"), QStringLiteral("3")},
        {QStringLiteral("AA"), QStringLiteral("aaaa"), QStringLiteral("2")},
        {QStringLiteral("AA"), QStringLiteral("aaa"), QStringLiteral("1")},
        {QStringLiteral("zz"), QStringLiteral("aaa"), QStringLiteral("none")},
        {QStringLiteral("\u0301"), QStringLiteral("cafe\u0301"), QStringLiteral("none")},
        {QStringLiteral("x"), QString(), QStringLiteral("none")},
    };
    FindField field(*m_scale);
    for (const Case& c : cases) {
        field.setHaystack(c.haystack);
        field.setText(c.find);
        QCOMPARE(field.countLabel()->text(), c.count);
        const QColor expected = c.count == QStringLiteral("none") ? Theme::muted() : Theme::highlightLabel();
        QCOMPARE(field.countLabel()->palette().color(QPalette::WindowText), expected);
    }

    // The count follows the haystack as well as the find text.
    field.setText(QStringLiteral("a"));
    field.setHaystack(QStringLiteral("banana"));
    QCOMPARE(field.countLabel()->text(), QStringLiteral("3"));
    QSignalSpy changes(&field, &FindField::textChanged);
    field.lineEdit()->setFocus();
    // Puts the caret at the end without selecting, so the typed letter is appended. "aN" then
    // matches twice in "banana", and the one key gives one signal.
    field.lineEdit()->end(false);
    QTest::keyClicks(field.lineEdit(), QStringLiteral("N"));
    QCOMPARE(field.countLabel()->text(), QStringLiteral("2"));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.last().first().toString(), QStringLiteral("aN"));
}

void CodeEditorTest::escapeAndClearButtonEmptyTheFindText() {
    // A QDialog closes on Escape by default. The field must use up the key, so the dialog still
    // being visible is part of the check.
    QDialog dialog;
    auto* field = new FindField(*m_scale, &dialog);
    (new QVBoxLayout(&dialog))->addWidget(field);
    field->setHaystack(QStringLiteral("find me"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QSignalSpy changes(field, &FindField::textChanged);

    field->lineEdit()->setFocus();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("me"));
    QCOMPARE(field->countLabel()->text(), QStringLiteral("1"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
    QCOMPARE(field->text(), QString());
    QCOMPARE(changes.last().first().toString(), QString());
    QVERIFY(!field->countLabel()->isVisible());
    QVERIFY(!field->clearButton()->isVisible());
    QVERIFY(dialog.isVisible());

    QTest::keyClicks(field->lineEdit(), QStringLiteral("find"));
    QVERIFY(field->clearButton()->isVisible());
    // The button has the same effect as Escape: empty text, a signal carrying it, and the button
    // itself hidden again.
    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    QCOMPARE(field->text(), QString());
    QCOMPARE(changes.last().first().toString(), QString());
    QVERIFY(!field->clearButton()->isVisible());
}

void CodeEditorTest::controlFMovesFocusToTheFindField() {
    Window window(*m_scale, QStringLiteral("{\"name\": \"value\"}"));
    QVERIFY(window.show());
    window.editor->setFocus();
    QVERIFY(window.editor->hasFocus());
    QTest::keyClick(window.editor, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(window.field->lineEdit()->hasFocus());
    // The command must not type an "f" into the editor on its way to the field.
    QCOMPARE(window.editor->text(), QStringLiteral("{\"name\": \"value\"}"));

    // The field's text then reaches the editor's painting and follows its edits.
    QTest::keyClicks(window.field->lineEdit(), QStringLiteral("VALUE"));
    QCOMPARE(paintedMatches(*window.editor), testing::strings({"10+5"}));
    QCOMPARE(window.field->countLabel()->text(), QStringLiteral("1"));
    window.editor->setFocus();
    moveToEnd(*window.editor);
    QTest::keyClicks(window.editor, QStringLiteral(" value"));
    QCOMPARE(window.field->countLabel()->text(), QStringLiteral("2"));
    // The first match lies at 10, inside the quotes. The text was 17 characters long, so the added
    // space takes 17 and the second match starts at 18.
    QCOMPARE(paintedMatches(*window.editor), (testing::strings({"10+5", "18+5"})));
}

void CodeEditorTest::findFieldFollowsTheTextSize() {
    FindField field(*m_scale);
    QCOMPARE(Theme::points(field.lineEdit()->font()), 11.0);
    QCOMPARE(Theme::points(field.countLabel()->font()), 9.0);
    QCOMPARE(field.countLabel()->font().weight(), QFont::DemiBold);
    // kLastIndex presses are enough to reach the top step from any start. There both fonts are
    // twice their base size, while the field keeps its width of 140.
    for (int i = 0; i < TextScale::kLastIndex; ++i) {
        m_scale->bigger();
    }
    QCOMPARE(Theme::points(field.lineEdit()->font()), 22.0);
    QCOMPARE(Theme::points(field.countLabel()->font()), 18.0);
    QCOMPARE(field.lineEdit()->width(), 140);
}

void CodeEditorTest::editorAndFieldFollowThePalette() {
    Window window(*m_scale, QStringLiteral("alpha beta"));
    QVERIFY(window.show());
    window.field->setText(QStringLiteral("beta"));
    window.editor->setFind(QStringLiteral("beta"));
    const QColor lightLabel = Theme::highlightLabel();
    QCOMPARE(window.editor->palette().color(QPalette::Text), QColor(Qt::black));

    QApplication::setPalette(testing::darkPalette());
    QCoreApplication::processEvents();
    // Makes sure that the theme really changed; otherwise the colour comparisons below would prove
    // nothing.
    QVERIFY(Theme::highlightLabel() != lightLabel);
    QCOMPARE(window.editor->palette().color(QPalette::Text), QColor(Qt::white));
    // The editor's own background stays fully transparent, so the surface behind it shows through
    // in both palettes.
    QCOMPARE(window.editor->palette().color(QPalette::Base).alpha(), 0);
    QCOMPARE(paintedMatches(*window.editor), testing::strings({"6+4"}));
    QCOMPARE(window.field->countLabel()->palette().color(QPalette::WindowText), Theme::highlightLabel());
    QCOMPARE(window.editor->text(), QStringLiteral("alpha beta"));
    // Repainting in new colours must not count as an edit.
    QVERIFY(!window.editor->document()->isUndoAvailable());
}

// Saves four pictures for each pairing of palette and size: the empty field, the field and the
// whole window with matches, and the field without a match.
void CodeEditorTest::screenshots() {
    const QString body =
        QStringLiteral("{\n  \"name\" : \"Caf\u00E9 Ren\u00E9e\",\n  \"tags\" : [\"new\", \"cafe\"],\n"
                       "  \"note\" : \"Le caf\u00E9 est \u00E9tabli depuis 1912.\"\n}");
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? testing::darkPalette() : testing::lightPalette());
        for (const bool largest : {false, true}) {
            // Going up takes repeated steps, while reset() returns to the default; the loop ends
            // once the wanted index is reached.
            while (m_scale->index() != (largest ? TextScale::kLastIndex : TextScale::kDefaultIndex)) {
                largest ? m_scale->bigger() : m_scale->reset();
            }
            const QString suffix =
                QStringLiteral("-%1-%2").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                             largest ? QStringLiteral("200") : QStringLiteral("100"));
            // A new window for each round starts with an empty find text and is built at the size
            // just set.
            Window window(*m_scale, body);
            window.widget.resize(largest ? 760 : 440, largest ? 380 : 220);
            QVERIFY(window.show());
            QCOMPARE(window.field->countLabel()->isVisible(), false);
            QVERIFY(
                testing::saveScreenshot(picture(window.field), QStringLiteral("find-field-empty") + suffix));

            window.field->lineEdit()->setFocus();
            QTest::keyClicks(window.field->lineEdit(), QStringLiteral("cafe"));
            // "cafe" is found three times: in the name, in the tags and in the note, twice of them
            // with an accent.
            QCOMPARE(window.field->countLabel()->text(), QStringLiteral("3"));
            QVERIFY(testing::saveScreenshot(picture(window.field),
                                            QStringLiteral("find-field-matches") + suffix));
            QVERIFY(testing::saveScreenshot(picture(&window.widget),
                                            QStringLiteral("code-editor-matches") + suffix));

            // Lengthens the find text to "cafeteria", which does not occur, so the count changes
            // to "none".
            QTest::keyClicks(window.field->lineEdit(), QStringLiteral("teria"));
            QCOMPARE(window.field->countLabel()->text(), QStringLiteral("none"));
            QVERIFY(
                testing::saveScreenshot(picture(window.field), QStringLiteral("find-field-none") + suffix));
        }
    }
    m_scale->reset();
}

} // namespace quorvelin

// Widgets, clipboard and palette need an application object, which QTEST_MAIN creates before it
// runs the slots.
QTEST_MAIN(quorvelin::CodeEditorTest)
#include "CodeEditorTest.moc"
