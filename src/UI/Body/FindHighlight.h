#pragma once

#include <QList>
#include <QString>
#include <QTextLayout>

namespace quorvelin {

// Text with colour runs, ready for a QTextLayout: `formats` index `text` in UTF-16 code units and
// do not overlap.
struct StyledText {
    QString text;
    QList<QTextLayout::FormatRange> formats;

    bool operator==(const StyledText&) const = default;
};

namespace FindHighlight {

// A copy of `styled` with every match of `findText` (the find rule of FindMatches.h) painted with
// the background Theme::highlight() and the text colour Theme::highlightText(), over whatever
// colour the run had; the other attributes of a run stay. An empty find text changes nothing.
// UI thread (the colours follow the current palette).
StyledText apply(const QString& findText, StyledText styled);

} // namespace FindHighlight

} // namespace quorvelin
