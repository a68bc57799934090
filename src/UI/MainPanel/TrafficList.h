#pragma once

#include "Model/AppModel.h"
#include "Support/Signal.h"
#include "UI/MainPanel/FollowNewest.h"
#include "UI/MainPanel/PanelContext.h"
#include "UI/MainPanel/PanelState.h"
#include "UI/MainPanel/TrafficRow.h"

#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <QWidget>
#include <functional>

class QLineEdit;
class QToolButton;

namespace quorvelin {

class EmptyStateView;
class TrafficColumnHeader;
class TrafficProxyModel;
class TrafficRowActions;
class TrafficTableModel;

// The table of traffic rows. Only what the user does writes the selection back (see
// inUserInput()); a right click leaves the selection as it is; the pointer entering and leaving the
// rows is reported.
class TrafficTableView : public QTableView {
    Q_OBJECT

public:
    explicit TrafficTableView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    // Called after a mouse or key event of the user that selected: `replacing` for a plain click,
    // which replaces the selection, false for Ctrl- and Shift-clicks, which change it. Selections
    // made any other way (the list's own refreshes) are not reported.
    std::function<void(bool replacing)> onUserSelection;
    std::function<void(bool over)> onHover;
    std::function<void(int width)> onViewportWidth;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    template <typename Handle> void asUserInput(const Handle& handle);
    template <typename Handle> void asMouseInput(QMouseEvent* event, const Handle& handle);

    bool m_userInput = false;
    // What the event being handled did to the selection.
    mutable bool m_selected = false;
    mutable bool m_replaces = false;
};

// The Traffic tab's list: the empty-log text, or the filter field, the column header, a hairline and
// the rows of the entries that pass the query in the chosen order (or the no-match text). The
// selection lives in the application model; the list mirrors it and writes back only the user's
// clicks. Built from the panel's context alone, so the detail pane can sit under it. UI thread;
// the context's referents and the actions must outlive the list.
class TrafficList : public QWidget {
    Q_OBJECT

public:
    TrafficList(PanelContext context, TrafficRowActions& actions, QWidget* parent = nullptr);
    ~TrafficList() override;

    // For tests and the panes around the list.
    EmptyStateView* emptyState() const { return m_emptyState; }
    QWidget* content() const { return m_content; }
    QLineEdit* searchField() const { return m_searchField; }
    QToolButton* clearButton() const { return m_clearButton; }
    TrafficColumnHeader* columnHeader() const { return m_header; }
    TrafficTableView* table() const { return m_table; }
    EmptyStateView* noMatch() const { return m_noMatch; }
    TrafficTableModel* tableModel() const { return m_tableModel; }
    TrafficProxyModel* proxy() const { return m_proxy; }
    // The row menu last opened, while it is open.
    QMenu* contextMenu() const { return m_menu; }

    // True while rows are on show: the log has entries and some pass the query.
    bool rowsShown() const;
    // The entry shown at `row` of the table, or null.
    const TrafficEntry* entryAt(int row) const;
    // Opens the context menu of the row at `row` at `globalPos` and returns it.
    QMenu* openContextMenu(int row, const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildSearchField();
    void buildTable();
    void connectModel();
    void refreshVisibility();
    void queryChanged();
    void applyTextScale();
    void setRowHeights(int first, int last);
    void selectRowsFromModel(int first, int last);
    void applySelectionFromModel();
    void writeSelectionToModel(bool replacing);
    void scheduleFollow();
    void follow();

    PanelContext m_ctx;
    TrafficRowActions& m_actions;
    TrafficTableModel* m_tableModel = nullptr;
    TrafficProxyModel* m_proxy = nullptr;
    EmptyStateView* m_emptyState = nullptr;
    QWidget* m_content = nullptr;
    QLineEdit* m_searchField = nullptr;
    QToolButton* m_clearButton = nullptr;
    TrafficColumnHeader* m_header = nullptr;
    TrafficTableView* m_table = nullptr;
    EmptyStateView* m_noMatch = nullptr;
    QPointer<QMenu> m_menu;
    TrafficRow::Heights m_heights;
    FollowNewest m_follow;
    bool m_followPending = false;
    // Set while the list writes the selection, so that the model's echo is not applied back.
    bool m_writingSelection = false;
    Signal<std::size_t>::Connection m_appended;
    Signal<std::size_t>::Connection m_removed;
    Signal<AppModel::Property>::Connection m_modelChanged;
    Signal<PanelState::Property>::Connection m_stateChanged;
    Signal<>::Connection m_scaleChanged;
};

} // namespace quorvelin
