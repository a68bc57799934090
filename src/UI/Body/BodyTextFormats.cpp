/*
 * Turns printed JSON with role runs into Qt text with format ranges, coloured from the theme.
 * Colours are looked up at the time of the call, so a palette change needs a new conversion.
 */
#include "UI/Body/BodyTextFormats.h"

#include "UI/Common/QtText.h"
#include "UI/Common/Theme.h"

namespace quorvelin {

QColor roleColor(TextRole role) {
    switch (role) {
    case TextRole::text:
        return Theme::text();
    case TextRole::muted:
        return Theme::muted();
    case TextRole::jsonString:
        return Theme::jsonString();
    case TextRole::jsonNumber:
        return Theme::jsonNumber();
    case TextRole::jsonLiteral:
        // Shares the final return, which also covers a value without a case.
        break;
    }
    return Theme::jsonLiteral();
}

StyledText styledText(const RoleText& text, const QFont& font) {
    StyledText styled{toQString(text.text), {}};
    styled.formats.reserve(qsizetype(text.runs.size()));
    for (const RoleRun& run : text.runs) {
        QTextLayout::FormatRange range;
        // Offsets carry over unconverted, because the run text and QString both count UTF-16
        // units.
        range.start = int(run.start);
        range.length = int(run.length);
        range.format.setFont(font);
        range.format.setForeground(roleColor(run.role));
        styled.formats.push_back(range);
    }
    return styled;
}

} // namespace quorvelin
