/*
 * Defines the titles, widths and sort behaviour of the traffic columns as pure functions. The
 * layout places the first four columns from the left and the last two from the right, then gives
 * the path what remains between them.
 */
#include "UI/MainPanel/TrafficColumns.h"

#include "Support/UnicodeText.h"

#include <algorithm>

namespace quorvelin {

namespace {

using Key = TrafficSort::Key;
using Column = TrafficColumns::Column;

} // namespace

std::optional<TrafficColumns::Title> TrafficColumns::title(Column column) {
    switch (column) {
    case Column::bar:
        return std::nullopt;
    case Column::time:
        return Title{"Time", Key::time, false};
    case Column::app:
        return Title{"App", Key::app, false};
    case Column::method:
        return Title{"Method", Key::method, false};
    case Column::path:
        return Title{"URL", Key::url, false};
    case Column::duration:
        return Title{"Duration", Key::duration, true};
    case Column::status:
        return Title{"Status", Key::status, true};
    }
    return std::nullopt;
}

std::optional<double> TrafficColumns::width(Column column, double factor) {
    switch (column) {
    case Column::bar:
        return kBarWidth;
    case Column::time:
        return 50 * factor;
    case Column::app:
        return 84 * factor;
    case Column::method:
        return 36 * factor;
    case Column::path:
        return std::nullopt;
    case Column::duration:
        return 58 * factor;
    case Column::status:
        return 30 * factor;
    }
    return std::nullopt;
}

std::array<TrafficColumns::Span, 7> TrafficColumns::layout(double rowWidth, double factor) {
    std::array<Span, 7> spans{};
    double x = kInset;
    for (std::size_t i = 0; i < 4; ++i) {
        // The first four columns have a fixed width, so the optional holds a value; the path at
        // index 4 has none and is handled apart. At factor 1 they start at 8, 16, 72 and 162,
        // leaving x at 204.
        spans[i] = {x, *width(kAll[i], factor)};
        x += spans[i].width + kSpacing;
    }
    const double statusWidth = *width(Column::status, factor);
    const double durationWidth = *width(Column::duration, factor);
    // The second operand is the leftmost place for status with an empty path. At factor 1 it is
    // 284, so a row of 500 puts status at 462, while a row of 300 keeps 284 and runs past the
    // edge.
    const double statusX = std::max(rowWidth - kInset - statusWidth,
                                    x + 2 * kSpacing + kMinimumSpace + durationWidth + kSpacing);
    const double durationX = statusX - kSpacing - durationWidth;
    // In the row of 500, duration starts at 398 and the path gets 398 - 16 - 204 = 178.
    spans[4] = {x, std::max(0.0, durationX - kSpacing - kMinimumSpace - kSpacing - x)};
    spans[5] = {durationX, durationWidth};
    spans[6] = {statusX, statusWidth};
    return spans;
}

bool TrafficColumns::startsAscending(Key key) {
    return key == Key::app || key == Key::method || key == Key::url;
}

TrafficSort TrafficColumns::clicked(const TrafficSort& current, Key key) {
    if (current.key == key) {
        // From time descending, a click on app gives app ascending, and a second click app
        // descending.
        return {key, !current.ascending};
    }
    return {key, startsAscending(key)};
}

std::string TrafficColumns::tooltip(const Title& title) {
    return "Sort by " + text::toLower(title.text);
}

std::string TrafficColumns::arrowSymbol(bool ascending) {
    return ascending ? "chevron.up" : "chevron.down";
}

} // namespace quorvelin
