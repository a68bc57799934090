/*
 * Cuts the colour runs of a text at the borders of the find matches and repaints the pieces inside
 * them. One sweep over the runs splits them, a second over the matches fills the stretches without
 * a run, and a final sort merges both sets of pieces. Both sweeps move forward only, so they rely
 * on runs and matches in ascending order.
 */
#include "UI/Body/FindHighlight.h"

#include "UI/Common/QtText.h"
#include "UI/Common/Theme.h"
#include "UI/Json/FindMatches.h"

#include <algorithm>
#include <string_view>

namespace quorvelin {

namespace {

using FormatRange = QTextLayout::FormatRange;

// Turns the half-open span from start to end into the start and length that a FormatRange holds.
FormatRange range(qsizetype start, qsizetype end, QTextCharFormat format) {
    FormatRange result;
    result.start = int(start);
    result.length = int(end - start);
    result.format = std::move(format);
    return result;
}

} // namespace

StyledText FindHighlight::apply(const QString& findText, StyledText styled) {
    if (findText.isEmpty()) {
        return styled;
    }
    const std::vector<FindMatch> matches = findMatches(utf16(styled.text), utf16(findText));
    if (matches.empty()) {
        return styled;
    }
    const QColor background = Theme::highlight();
    const QColor foreground = Theme::highlightText();
    // Works on its own copy of the format and overrides two properties, so font and other
    // attributes of the run survive.
    auto painted = [&](QTextCharFormat format) {
        format.setBackground(background);
        format.setForeground(foreground);
        return format;
    };
    const auto matchStart = [](const FindMatch& m) { return qsizetype(m.start); };
    const auto matchEnd = [](const FindMatch& m) { return qsizetype(m.start + m.length); };

    QList<FormatRange> runs = styled.formats;
    std::stable_sort(runs.begin(), runs.end(),
                     [](const FormatRange& a, const FormatRange& b) { return a.start < b.start; });

    // Each run is cut where a match begins or ends; the pieces inside a match are painted.
    QList<FormatRange> result;
    // A match has two ends and each can split a run, hence two extra pieces per match. A match
    // across many gaps may need more, and the list then grows.
    result.reserve(runs.size() + qsizetype(matches.size()) * 2);
    auto firstMatch = matches.begin();
    for (const FormatRange& run : runs) {
        const qsizetype runEnd = qsizetype(run.start) + run.length;
        qsizetype at = run.start;
        // Matches that end at or before this run cannot touch later runs either, so they are
        // dropped for good.
        while (firstMatch != matches.end() && matchEnd(*firstMatch) <= at) {
            ++firstMatch;
        }
        // A separate iterator is used because a match may reach into the next run, which must
        // start from it again. A run 0 to 10 with a match 3 to 5 becomes 0 to 3, 3 to 5 painted,
        // and 5 to 10.
        for (auto m = firstMatch; m != matches.end() && matchStart(*m) < runEnd && at < runEnd; ++m) {
            const qsizetype from = std::max(at, matchStart(*m));
            const qsizetype to = std::min(runEnd, matchEnd(*m));
            if (from > at) {
                result.append(range(at, from, run.format));
            }
            result.append(range(from, to, painted(run.format)));
            at = to;
        }
        if (at < runEnd) {
            result.append(range(at, runEnd, run.format));
        }
    }

    // Parts of a match that no run covers get the highlight alone.
    auto run = runs.cbegin();
    for (const FindMatch& m : matches) {
        qsizetype at = matchStart(m);
        const qsizetype end = matchEnd(m);
        while (at < end) {
            while (run != runs.cend() && qsizetype(run->start) + run->length <= at) {
                ++run;
            }
            // The first sweep has already painted this stretch, so skip to the end of the run or
            // of the match.
            if (run != runs.cend() && run->start <= at) {
                at = std::min(end, qsizetype(run->start) + run->length);
                continue;
            }
            // The gap ends at the next run or at the end of the match. For a match 4 to 9 over a
            // run 6 to 8, the gaps are 4 to 6 and 8 to 9.
            const qsizetype gapEnd = run == runs.cend() ? end : std::min(end, qsizetype(run->start));
            result.append(range(at, gapEnd, painted(QTextCharFormat())));
            at = gapEnd;
        }
    }

    // The gap pieces were appended after those of the runs, so the list is not yet in text order.
    std::stable_sort(result.begin(), result.end(),
                     [](const FormatRange& a, const FormatRange& b) { return a.start < b.start; });
    styled.formats = std::move(result);
    return styled;
}

} // namespace quorvelin
