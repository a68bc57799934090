#include "UI/Body/FindHighlight.h"
#include "UI/Common/Theme.h"

#include <QApplication>
#include <QTest>

namespace quorvelin {

class CodeEditorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void highlightWithoutFindTextChangesNothing();
    void highlightPaintsEveryMatch();
    void highlightCutsRunsAndFillsGaps();
};

namespace {

using FormatRange = QTextLayout::FormatRange;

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

bool isPainted(const FormatRange& range) {
    return range.format.background().color() == Theme::highlight() &&
           range.format.foreground().color() == Theme::highlightText();
}

// "start+length" of each range, with "*" for the painted ones.
QStringList describe(const QList<FormatRange>& formats) {
    QStringList result;
    for (const FormatRange& range : formats) {
        result << QStringLiteral("%1+%2%3")
                      .arg(range.start)
                      .arg(range.length)
                      .arg(isPainted(range) ? QStringLiteral("*") : QString());
    }
    return result;
}

} // namespace

void CodeEditorTest::highlightWithoutFindTextChangesNothing() {
    const StyledText styled{QStringLiteral("{\"a\": 1}"), {run(1, 3, Theme::jsonString())}};
    QCOMPARE(FindHighlight::apply(QString(), styled), styled);
    QCOMPARE(FindHighlight::apply(QStringLiteral("zzz"), styled), styled);
    QCOMPARE(FindHighlight::apply(QStringLiteral("\u0301"), styled), styled);
}

void CodeEditorTest::highlightPaintsEveryMatch() {
    const StyledText painted =
        FindHighlight::apply(QStringLiteral("e"), {QStringLiteral("\u00C9lan, \u00E9t\u00E9"), {}});
    QCOMPARE(describe(painted.formats), (QStringList{"0+1*", "6+1*", "8+1*"}));
    QCOMPARE(painted.text, QStringLiteral("\u00C9lan, \u00E9t\u00E9"));
}

void CodeEditorTest::highlightCutsRunsAndFillsGaps() {
    // "key": 12 with the key and the number coloured and ": " left plain; the match spans all three.
    const QColor key = Theme::jsonString();
    const QColor number = Theme::jsonNumber();
    const StyledText styled{QStringLiteral("\"key\": 12"), {run(0, 5, key, true), run(7, 2, number)}};
    const StyledText painted = FindHighlight::apply(QStringLiteral("\": 1"), styled);
    QCOMPARE(describe(painted.formats), (QStringList{"0+4", "4+1*", "5+2*", "7+1*", "8+1"}));
    QCOMPARE(painted.formats[0].format.foreground().color(), key);
    QCOMPARE(painted.formats[1].format.fontWeight(), int(QFont::Bold));
    QCOMPARE(painted.formats[4].format.foreground().color(), number);
}

} // namespace quorvelin

QTEST_MAIN(quorvelin::CodeEditorTest)
#include "CodeEditorTest.moc"
