#pragma once

#include "UI/Body/JSONBodyState.h"

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QTextLayout;

namespace quorvelin {

class TextScale;

// The tree of a JSON body viewer: one widget that lays its rows out with QTextLayout, takes their
// whole height, and paints only the rows inside the exposed part (its embedder scrolls it). A click
// on a row is reported; a scalar row's context menu copies its value, which stands in for
// selecting it. UI thread; `state` and `scale` must outlive it.
class JSONTreeView : public QWidget {
    Q_OBJECT

public:
    JSONTreeView(const JSONBodyState& state, const TextScale& scale, QWidget* parent);
    ~JSONTreeView() override;

    // Takes the rows anew from the state, laid out narrow or wide.
    void reload(bool narrow);
    // After a change of the find text or of the palette: the rows stay, their painting changes.
    void repaintRows();

    const std::vector<JSONBodyRow>& rows() const { return m_rows; }
    // The row under a point of this widget, or -1.
    int rowAt(QPoint point) const;
    QRect rowRect(int index) const;
    // The plain text of a row's lines, one line feed between lines.
    QString rowText(int index) const;
    // The value a scalar row shows, as it shows it; empty for other rows.
    QString valueText(int index) const;
    // Puts valueText() on the clipboard as plain text (the row's "Copy value" action).
    void copyValue(int index) const;
    const std::optional<QString>& rowLimitText() const { return m_rowLimit; }
    // How many rows the last paint drew.
    int paintedRowCount() const { return m_paintedRows; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void rowClicked(int index);
    void heightChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Placed {
        int top = 0;
        int height = 0;
    };
    void relayout();
    // The laid-out lines of one line of a row, at most six when it shows a value; nullptr-free.
    std::unique_ptr<QTextLayout> layoutLine(const RowLine& line, bool highlight) const;
    int lineHeight(const RowLine& line) const;

    const JSONBodyState& m_state;
    const TextScale& m_scale;
    bool m_narrow = false;
    std::vector<JSONBodyRow> m_rows;
    std::vector<RowModel> m_models;
    std::vector<Placed> m_placed;
    std::optional<QString> m_rowLimit;
    int m_laidOutWidth = -1;
    int m_totalHeight = 0;
    int m_paintedRows = 0;
};

} // namespace quorvelin
