#pragma once

#include <QPoint>

class QWidget;

namespace quorvelin {

// What the panel's lists share when a row is dragged to a new place.
class RowDrag {
public:
    RowDrag() = delete;

    // Whether a press at `from`, now at `at`, has become a drag rather than a click.
    static bool started(const QPoint& from, const QPoint& at);
    // Draws where the dragged row will land: a line across `viewport` at `y`.
    static void paintDropLine(QWidget* viewport, int y);
};

} // namespace quorvelin
