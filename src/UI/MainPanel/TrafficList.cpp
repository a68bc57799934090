/*
 * Shows the captured traffic as a filterable, sortable table and keeps it in step with the
 * application model, the panel state and the text scale. Query and sort go from the panel state to
 * the proxy model, whose row signals then refresh heights, selection and visibility. Selection
 * runs both ways: the model's ids are applied to the rows, and the table reports back only what
 * was selected while it handled a mouse or key event. Scrolling to the newest entry is put off to
 * the event loop. The constructor builds the widgets before it calls connectModel(), because the
 * handlers connected there use them.
 */
#include "UI/MainPanel/TrafficList.h"

#include "Settings/TextScale.h"
#include "UI/Common/QtText.h"
#include "UI/Common/Theme.h"
#include "UI/MainPanel/EmptyStateView.h"
#include "UI/MainPanel/GroupMenu.h"
#include "UI/MainPanel/Hairline.h"
#include "UI/MainPanel/TrafficColumnHeader.h"
#include "UI/MainPanel/TrafficProxyModel.h"
#include "UI/MainPanel/TrafficRowActions.h"
#include "UI/MainPanel/TrafficSelection.h"
#include "UI/MainPanel/TrafficTableModel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace quorvelin {

namespace {

constexpr const char* kEmptyLog =
    "Nothing captured yet.\n\nRun your app with the dylib injected, then tap around. "
    "Requests appear here and you can turn any of them into a rule.";
constexpr const char* kPlaceholder = "Filter by URL, app, method, status \u2014 404, 5xx, POST\u2026";
// Both sizes are for a scale factor of 1 and are multiplied by the factor where they are used; the
// radius and opacity below are not scaled.
constexpr double kFieldPoints = 11;
constexpr double kSymbolPoints = 10;
constexpr double kFieldRadius = 6;
constexpr double kFieldOpacity = 0.6;

// Menu texts take "&" for a mnemonic; a captured or typed "&" must show as itself.
QString menuText(const std::string& text) {
    // A doubled "&" is drawn as a single one: "a=1&b=2" is passed on as "a=1&&b=2".
    return toQString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

std::string noMatchText(const std::string& query) {
    return "No requests match \u201c" + query + "\u201d.";
}

// The rounded field behind the search row.
class SearchBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { Theme::paintRoundedSurface(this, kFieldRadius, kFieldOpacity); }
};

// One of our symbols, muted, at a size that follows the text scale.
class SymbolIcon : public QWidget {
public:
    // Keeps a reference to the scale, which must therefore outlive the icon.
    SymbolIcon(QString name, TextScale& scale, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_name(std::move(name))
        , m_scale(scale) {
        resizeToScale();
        m_scaleChanged = m_scale.changed.connect([this] { resizeToScale(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(0, 0, Theme::symbol(m_name, kSymbolPoints * m_scale.factor(), Theme::muted()));
    }

private:
    void resizeToScale() {
        // Rounded up so that a fractional size is not cut off: a factor of 1.25 gives 12.5 and a
        // side of 13.
        const int side = int(std::ceil(kSymbolPoints * m_scale.factor()));
        setFixedSize(side, side);
        // Needed even when the side stays the same: factors 1.21 and 1.25 both give 13, but the
        // symbol is drawn at a different size.
        update();
    }

    QString m_name;
    TextScale& m_scale;
    Signal<>::Connection m_scaleChanged;
};

} // namespace

TrafficTableView::TrafficTableView(QWidget* parent)
    : QTableView(parent) {}

void TrafficTableView::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    // The base call installs a new selection model, so the connection must come after it and be
    // made again for each model.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Catches changes made during user input that did not pass through selectionCommand();
        // changes the list makes itself at other times are ignored.
        if (m_userInput) {
            m_selected = true;
        }
    });
}

// Qt asks here what an event should do to the selection. The answer is passed on unchanged and
// only noted, in members that are mutable because this method is const.
QItemSelectionModel::SelectionFlags TrafficTableView::selectionCommand(const QModelIndex& index,
                                                                       const QEvent* event) const {
    const auto command = QTableView::selectionCommand(index, event);
    if (m_userInput && command != QItemSelectionModel::NoUpdate) {
        // Also when nothing changes: a plain click on the one selected row still drops the ids the
        // filter hides.
        m_selected = true;
        // A plain click yields ClearAndSelect, which contains Clear; the Toggle of a Ctrl-click
        // does not.
        m_replaces = command.testFlag(QItemSelectionModel::Clear);
    }
    return command;
}

// Brackets one event: the notes are reset, the base handler runs and fills them, and at most one
// report follows, however often the selection was touched. The report comes after the handler, so
// the receiver reads the finished selection, and after m_userInput is dropped, so changes it makes
// are not taken for the user's.
template <typename Handle> void TrafficTableView::asUserInput(const Handle& handle) {
    m_userInput = true;
    m_selected = false;
    m_replaces = false;
    handle();
    m_userInput = false;
    if (m_selected && onUserSelection) {
        onUserSelection(m_replaces);
    }
}

template <typename Handle> void TrafficTableView::asMouseInput(QMouseEvent* event, const Handle& handle) {
    // A right click opens the row's menu and leaves the selection alone.
    if (event->button() == Qt::RightButton || event->buttons() == Qt::RightButton) {
        event->accept();
        return;
    }
    asUserInput(handle);
}

void TrafficTableView::mousePressEvent(QMouseEvent* event) {
    asMouseInput(event, [&] { QTableView::mousePressEvent(event); });
}

void TrafficTableView::mouseMoveEvent(QMouseEvent* event) {
    // Dragging with the left button can extend the selection, so moves are watched like presses.
    asMouseInput(event, [&] { QTableView::mouseMoveEvent(event); });
}

void TrafficTableView::mouseReleaseEvent(QMouseEvent* event) {
    asMouseInput(event, [&] { QTableView::mouseReleaseEvent(event); });
}

void TrafficTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler emits doubleClicked, which the list turns into a stub request; a right
    // double click never gets that far.
    asMouseInput(event, [&] { QTableView::mouseDoubleClickEvent(event); });
}

void TrafficTableView::keyPressEvent(QKeyEvent* event) {
    asUserInput([&] { QTableView::keyPressEvent(event); });
}

// The callbacks only observe: every event still goes on to the base class.
bool TrafficTableView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Enter:
        if (onHover) {
            onHover(true);
        }
        break;
    case QEvent::Leave:
        if (onHover) {
            onHover(false);
        }
        break;
    case QEvent::Resize:
        if (onViewportWidth) {
            // The viewport's width leaves out a vertical scroll bar that takes up space, so the
            // header can line up with the rows themselves.
            onViewportWidth(viewport()->width());
        }
        break;
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}

TrafficList::TrafficList(PanelContext context, TrafficRowActions& actions, QWidget* parent)
    : QWidget(parent)
    , m_ctx(context)
    , m_actions(actions)
    , m_tableModel(new TrafficTableModel(context.model, this))
    , m_proxy(new TrafficProxyModel(*m_tableModel, this))
    , m_heights(TrafficRow::heights(context.textScale))
    , m_follow(std::nullopt, false) {
    setObjectName(QStringLiteral("trafficList"));
    // Set before the table and the signal handlers exist, so the first rows the table sees are
    // already filtered and sorted.
    m_proxy->setQuery(m_ctx.state.query());
    m_proxy->setSort(m_ctx.state.sort());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Made without a parent; adding a widget to the layout gives it one, and with it an owner.
    m_emptyState = new EmptyStateView(kEmptyLog, m_ctx.textScale);
    layout->addWidget(m_emptyState, 1);

    m_content = new QWidget;
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildSearchField());
    m_header = new TrafficColumnHeader(m_ctx.state, m_ctx.textScale);
    column->addWidget(m_header);
    column->addWidget(new Hairline);
    m_noMatch = new EmptyStateView(noMatchText(m_ctx.state.query()), m_ctx.textScale);
    m_noMatch->setObjectName(QStringLiteral("noMatch"));
    // Shares its place with the table below; refreshVisibility() shows at most one of the two.
    column->addWidget(m_noMatch, 1);
    buildTable();
    column->addWidget(m_table, 1);
    layout->addWidget(m_content, 1);

    connectModel();
    applyTextScale();
    queryChanged();
    const auto& traffic = m_ctx.model.traffic();
    // Replaces the placeholder state from the initialiser list now that the rows are known.
    // queryChanged() has already queued a follow(), but that runs from the event loop and so
    // starts from this state.
    m_follow = FollowNewest(traffic.empty() ? std::nullopt : std::optional<std::string>(traffic.back().id),
                            rowsShown());
    // The model may hold a selection from before this list was built.
    applySelectionFromModel();
}

TrafficList::~TrafficList() = default;

QWidget* TrafficList::buildSearchField() {
    auto* area = new QWidget;
    auto* outer = new QVBoxLayout(area);
    outer->setContentsMargins(8, 0, 8, 6);
    auto* box = new SearchBackground;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(6);
    row->addWidget(new SymbolIcon(QStringLiteral("magnifyingglass"), m_ctx.textScale), 0, Qt::AlignVCenter);

    m_searchField = new QLineEdit;
    m_searchField->setObjectName(QStringLiteral("trafficFilter"));
    m_searchField->setFrame(false);
    m_searchField->setPlaceholderText(toQString(kPlaceholder));
    m_searchField->setAccessibleName(QStringLiteral("Filter"));
    QPalette palette = m_searchField->palette();
    // Lets the rounded background behind the field show through.
    palette.setColor(QPalette::Base, Qt::transparent);
    m_searchField->setPalette(palette);
    m_searchField->installEventFilter(this);
    // textEdited fires for the user's typing only, so the setText() in queryChanged() does not
    // write back to the state.
    connect(m_searchField, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_ctx.state.setQuery(text.toStdString()); });
    row->addWidget(m_searchField, 1);

    m_clearButton = new QToolButton;
    m_clearButton->setObjectName(QStringLiteral("clearFilter"));
    m_clearButton->setAutoRaise(true);
    m_clearButton->setToolTip(QStringLiteral("Clear filter (Esc)"));
    // Keeps the keyboard focus where it was, so the user can go on typing after a click here.
    m_clearButton->setFocusPolicy(Qt::NoFocus);
    // Only the state is changed; queryChanged() then empties the field and hides this button.
    connect(m_clearButton, &QToolButton::clicked, this, [this] { m_ctx.state.setQuery({}); });
    row->addWidget(m_clearButton, 0, Qt::AlignVCenter);

    outer->addWidget(box);
    return area;
}

void TrafficList::buildTable() {
    m_table = new TrafficTableView;
    m_table->setObjectName(QStringLiteral("trafficRows"));
    m_table->setModel(m_proxy);
    m_table->setItemDelegate(new TrafficRowDelegate(
        [this](const QModelIndex& index) { return entryAt(index.row()); }, m_ctx.textScale, m_table));
    // One column holds the whole row; the others are there for the item model's readers.
    for (int column = 1; column < m_tableModel->columnCount(); ++column) {
        m_table->setColumnHidden(column, true);
    }
    m_table->horizontalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    // Row heights are clamped to this minimum, so it is lowered to let the delegate's heights
    // apply as they are.
    m_table->verticalHeader()->setMinimumSectionSize(1);
    m_table->verticalHeader()->setDefaultSectionSize(m_heights.plain);
    m_table->setShowGrid(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setWordWrap(false);
    // Makes the table emit customContextMenuRequested, whose position is in viewport coordinates;
    // hence the mapping through the viewport below.
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    // The rows sit on the panel's own background.
    QPalette palette = m_table->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_table->setPalette(palette);
    m_table->viewport()->setAutoFillBackground(false);

    m_table->onHover = [this](bool over) { m_ctx.state.setPointerIsOverTraffic(over); };
    m_table->onViewportWidth = [this](int width) { m_header->setRowWidth(width); };
    m_table->onUserSelection = [this](bool replacing) { writeSelectionToModel(replacing); };
    connect(m_table, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const TrafficEntry* entry = entryAt(index.row())) {
            m_actions.stubRequest(*entry);
        }
    });
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = m_table->indexAt(pos);
        // The empty space below the last row has no index and opens no menu.
        if (index.isValid()) {
            openContextMenu(index.row(), m_table->viewport()->mapToGlobal(pos));
        }
    });
}

void TrafficList::connectModel() {
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                // New rows arrive with the default height and unselected. The table connected its
                // own slots in buildTable(), before this one, so it already knows the rows here.
                setRowHeights(first, last);
                selectRowsFromModel(first, last);
                refreshVisibility();
            });
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, [this] { refreshVisibility(); });
    const auto rowsRearranged = [this] {
        // Any row may have moved, so heights and selection are worked out for all of them. Without
        // rows the range is 0 to -1 and nothing is done.
        setRowHeights(0, m_proxy->rowCount() - 1);
        applySelectionFromModel();
        refreshVisibility();
    };
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, rowsRearranged);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, rowsRearranged);
    m_appended = m_ctx.model.trafficAppended.connect([this](std::size_t) {
        // Entries that all fail the query insert no row here, yet a log that was empty must still
        // change from the empty-log text to the no-match text.
        refreshVisibility();
        scheduleFollow();
    });
    m_removed = m_ctx.model.trafficRemovedFront.connect([this](std::size_t) { scheduleFollow(); });
    m_modelChanged = m_ctx.model.changed.connect([this](AppModel::Property property) {
        if (property == AppModel::Property::traffic) {
            refreshVisibility();
            scheduleFollow();
        } else if (property == AppModel::Property::selectedTrafficIDs && !m_writingSelection) {
            applySelectionFromModel();
        }
    });
    m_stateChanged = m_ctx.state.changed.connect([this](PanelState::Property property) {
        if (property == PanelState::Property::query) {
            queryChanged();
        } else if (property == PanelState::Property::sort) {
            // Sorting does not change which entries pass, so visibility needs no refresh.
            m_proxy->setSort(m_ctx.state.sort());
            scheduleFollow();
        }
    });
    m_scaleChanged = m_ctx.textScale.changed.connect([this] { applyTextScale(); });
}

bool TrafficList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_searchField && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_ctx.state.setQuery({});
        // Escape stops here even when the query is already empty, so neither the field nor its
        // parents see it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool TrafficList::rowsShown() const {
    return !m_ctx.model.traffic().empty() && m_proxy->rowCount() > 0;
}

// Maps the displayed row through the proxy to its source row. The pointer leads into the table
// model, so use it at once and copy the entry if it is needed later, as openContextMenu() does.
const TrafficEntry* TrafficList::entryAt(int row) const {
    if (row < 0 || row >= m_proxy->rowCount()) {
        return nullptr;
    }
    return &m_tableModel->entry(m_proxy->mapToSource(m_proxy->index(row, 0)).row());
}

void TrafficList::refreshVisibility() {
    const bool logEmpty = m_ctx.model.traffic().empty();
    m_emptyState->setVisible(logEmpty);
    m_content->setVisible(!logEmpty);
    // With five entries logged and none passing, the content stays visible with the no-match text
    // in place of the table, so the query can still be edited.
    const bool shown = rowsShown();
    m_noMatch->setVisible(!logEmpty && !shown);
    m_table->setVisible(shown);
    // Rows that go away under the pointer send no leave event; without this the list would never
    // follow new captures again.
    if (!shown) {
        m_ctx.state.setPointerIsOverTraffic(false);
    }
}

void TrafficList::queryChanged() {
    const std::string& query = m_ctx.state.query();
    // While the user types, the field already holds this text; setting it again would move the
    // cursor to the end.
    if (m_searchField->text().toStdString() != query) {
        m_searchField->setText(toQString(query));
    }
    m_clearButton->setVisible(!query.empty());
    m_noMatch->setText(noMatchText(query));
    // Must precede refreshVisibility(), which counts the proxy's rows.
    m_proxy->setQuery(query);
    refreshVisibility();
    scheduleFollow();
}

void TrafficList::applyTextScale() {
    const double factor = m_ctx.textScale.factor();
    m_searchField->setFont(Theme::sized(QApplication::font(), kFieldPoints * factor));
    const double symbol = kSymbolPoints * factor;
    m_clearButton->setIcon(QIcon(Theme::symbol(QStringLiteral("xmark.circle.fill"), symbol, Theme::muted())));
    m_clearButton->setIconSize(QSize(int(std::ceil(symbol)), int(std::ceil(symbol))));
    m_heights = TrafficRow::heights(m_ctx.textScale);
    // The default serves rows still to come; rows already there get their own heights next.
    m_table->verticalHeader()->setDefaultSectionSize(m_heights.plain);
    setRowHeights(0, m_proxy->rowCount() - 1);
    m_table->viewport()->update();
}

// Both ends are included. The height depends on the entry, so it cannot be left to the default.
void TrafficList::setRowHeights(int first, int last) {
    for (int row = first; row <= last; ++row) {
        if (const TrafficEntry* entry = entryAt(row)) {
            m_table->setRowHeight(row, m_heights.of(*entry));
        }
    }
}

void TrafficList::selectRowsFromModel(int first, int last) {
    const auto& selected = m_ctx.model.selectedTrafficIDs();
    if (selected.empty()) {
        return;
    }
    QItemSelection selection;
    for (int row = first; row <= last; ++row) {
        const TrafficEntry* entry = entryAt(row);
        if (entry != nullptr && selected.contains(entry->id)) {
            selection.select(m_proxy->index(row, 0), m_proxy->index(row, 0));
        }
    }
    if (!selection.isEmpty()) {
        // Adds to the selection without clearing, so rows outside the range keep their state. Rows
        // widens each index to all columns, which selectedRows() requires before it counts a row.
        m_table->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void TrafficList::applySelectionFromModel() {
    const auto& selected = m_ctx.model.selectedTrafficIDs();
    QItemSelection selection;
    if (!selected.empty()) {
        for (int row = 0; row < m_proxy->rowCount(); ++row) {
            if (selected.contains(entryAt(row)->id)) {
                selection.select(m_proxy->index(row, 0), m_proxy->index(row, 0));
            }
        }
    }
    // An empty selection clears the table. Selected ids that the filter hides stay in the model,
    // and selectRowsFromModel() selects their rows again when they are inserted.
    m_table->selectionModel()->select(selection,
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Passes on the shown ids and the selected ones among them separately. With a and b shown and x
// hidden, a deselected b is in the first set only, while x is in neither, so the two cases can be
// told apart.
void TrafficList::writeSelectionToModel(bool replacing) {
    std::set<std::string> shown;
    for (int row = 0; row < m_proxy->rowCount(); ++row) {
        shown.insert(entryAt(row)->id);
    }
    std::set<std::string> shownSelected;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) {
        if (const TrafficEntry* entry = entryAt(index.row())) {
            shownSelected.insert(entry->id);
        }
    }
    m_writingSelection = true;
    m_ctx.model.setSelectedTrafficIDs(
        TrafficSelection::afterClick(m_ctx.model.selectedTrafficIDs(), shown, shownSelected, replacing));
    m_writingSelection = false;
}

void TrafficList::scheduleFollow() {
    // Once per pass of the event loop, after every change of that pass has reached the rows.
    if (m_followPending) {
        return;
    }
    m_followPending = true;
    // With this list as the context object, a call still queued when the list is destroyed is
    // dropped.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared first, so a change made during follow() can queue another pass.
            m_followPending = false;
            follow();
        },
        Qt::QueuedConnection);
}

void TrafficList::follow() {
    const auto& traffic = m_ctx.model.traffic();
    // The log runs oldest first, so its last entry is the newest.
    const auto newest = traffic.empty() ? std::nullopt : std::optional<std::string>(traffic.back().id);
    const auto scroll = m_follow.update(newest, rowsShown(), m_ctx.model.selectedTrafficIDs().empty(),
                                        m_ctx.state.pointerIsOverTraffic(), m_ctx.state.sort());
    if (!scroll) {
        return;
    }
    // Source rows match log positions: with 200 entries the newest is source row 199. A negative
    // result means the row is not displayed, and nothing scrolls.
    const int row = m_proxy->rowOfSource(int(traffic.size()) - 1);
    if (row < 0) {
        return;
    }
    m_table->scrollTo(m_proxy->index(row, 0), scroll->toBottom ? QAbstractItemView::PositionAtBottom
                                                               : QAbstractItemView::PositionAtTop);
}

QMenu* TrafficList::openContextMenu(int row, const QPoint& globalPos) {
    const TrafficEntry* shown = entryAt(row);
    if (shown == nullptr) {
        return nullptr;
    }
    // The actions run later, when new captures may have moved or removed the row, so they hold
    // copies of the entry.
    const TrafficEntry entry = *shown;
    const std::set<std::string> targets = m_actions.targets(entry);
    if (m_menu) {
        m_menu->close();
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("trafficRowMenu"));
    // Closing deletes the menu, and the QPointer m_menu then turns null by itself.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // These act on the clicked row alone, whatever the selection.
    const auto addRowAction = [this, menu](const RowMenuItem& item, std::function<void()> act) {
        connect(menu->addAction(menuText(item.title)), &QAction::triggered, this, std::move(act));
    };
    for (const RowMenuItem& item : TrafficRowActions::rowMenuItems(targets.size())) {
        switch (item.kind) {
        case RowMenuItem::Kind::addToGroup: {
            // Unlike the other actions, this one gets the whole target set worked out when the
            // menu opened.
            fillGroupMenu(menu->addMenu(menuText(item.title)), m_actions, targets);
            break;
        }
        case RowMenuItem::Kind::divider:
            menu->addSeparator();
            break;
        case RowMenuItem::Kind::stubRequest:
            addRowAction(item, [this, entry] { m_actions.stubRequest(entry); });
            break;
        case RowMenuItem::Kind::editAndSend:
            addRowAction(item, [this, entry] { m_actions.editAndSend(entry); });
            break;
        case RowMenuItem::Kind::copyURL:
            addRowAction(item, [this, entry] { m_actions.copyURL(entry); });
            break;
        }
    }
    m_menu = menu;
    // Returns at once, so the caller receives a menu that is still open.
    menu->popup(globalPos);
    return menu;
}

} // namespace quorvelin
