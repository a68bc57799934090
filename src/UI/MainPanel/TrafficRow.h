#pragma once

#include "Model/TrafficEntry.h"

#include <QRect>
#include <QStyledItemDelegate>
#include <functional>

class QPainter;
class QPalette;

namespace quorvelin {

class TextScale;

// One captured request drawn as one line: the stub bar, time, app, method, the short path with the
// matched rule's name under it, duration and status, in the columns of TrafficColumns. Every text
// is drawn as plain text, elided to its column. UI thread.
class TrafficRow {
public:
    TrafficRow() = delete;

    // The two row heights at one text size: 22 and 32 points, or more when the text needs it.
    struct Heights {
        int plain = 22;
        int withRule = 32;

        int of(const TrafficEntry& entry) const { return entry.ruleName ? withRule : plain; }
    };
    static Heights heights(const TextScale& scale);
    static void paint(QPainter& painter, const QRect& rect, const TrafficEntry& entry, const TextScale& scale,
                      bool selected, const QPalette& palette);
    // The app column of a row drawn in `rect`, where its tooltip shows.
    static QRect appRect(const QRect& rect, const TextScale& scale);
};

// Draws the rows of a list of captured requests with TrafficRow, one row per item; shows the app
// column's tooltip over that column only.
class TrafficRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // The entry an index shows, or null.
    using EntryAt = std::function<const TrafficEntry*(const QModelIndex&)>;

    TrafficRowDelegate(EntryAt entryAt, const TextScale& scale, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    EntryAt m_entryAt;
    const TextScale& m_scale;
};

} // namespace quorvelin
