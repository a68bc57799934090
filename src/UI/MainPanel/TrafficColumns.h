#pragma once

#include "UI/MainPanel/TrafficFilter.h"

#include <array>
#include <optional>
#include <string>

namespace quorvelin {

// The traffic list's columns, shared by its header and its rows so that every title stands over
// its column: the stub bar, then time, app, method, the path taking the free width, at least 4 pt
// of space, duration and status; 6 pt between neighbours and 8 pt inside either edge. Widths other
// than the bar's are points times the text-size factor. Pure.
class TrafficColumns {
public:
    enum class Column { bar, time, app, method, path, duration, status };
    static constexpr std::array<Column, 7> kAll{Column::bar,  Column::time,     Column::app,   Column::method,
                                                Column::path, Column::duration, Column::status};

    static constexpr double kInset = 8;
    static constexpr double kSpacing = 6;
    static constexpr double kMinimumSpace = 4;
    static constexpr double kBarWidth = 2;

    // One column's title in the header; every column but the bar has one.
    struct Title {
        std::string text;
        TrafficSort::Key key;
        // Right-aligned, with the arrow before the title instead of after it.
        bool trailing = false;

        bool operator==(const Title&) const = default;
    };
    static std::optional<Title> title(Column column);

    // The fixed width of a column at `factor`; none for the path, which takes what is left.
    static std::optional<double> width(Column column, double factor);

    struct Span {
        double x = 0;
        double width = 0;

        bool operator==(const Span&) const = default;
    };
    // Where each column lies in a row `rowWidth` points wide, in kAll's order. When the row is too
    // narrow the path shrinks to nothing and the rest keep their widths.
    static std::array<Span, 7> layout(double rowWidth, double factor);

    // The sort after a click on the title of `key`: the same key flips its direction, another key
    // starts in its own direction.
    static TrafficSort clicked(const TrafficSort& current, TrafficSort::Key key);
    // App, method and URL start ascending; time, duration and status newest or largest first.
    static bool startsAscending(TrafficSort::Key key);
    // "Sort by " and the title in lower case.
    static std::string tooltip(const Title& title);
    // The symbol of the active column's arrow.
    static std::string arrowSymbol(bool ascending);
};

} // namespace quorvelin
