/*
 * Shows the saved groups as a tree of sections with a detail pane below it. The tree view turns
 * presses, drags and context-menu requests into callbacks, and the pane answers them by writing to
 * the model or the panel state. The change signals then lead back into applyExpansion,
 * applySelection and applyLayout, which bring the widgets in line again. Selection, layout and
 * detail share m_picked; pick and moveEntry set it before they write to the model, because the
 * handlers of the model's signal read it.
 */
#include "UI/MainPanel/GroupsPane.h"

#include "Settings/TextScale.h"
#include "UI/Common/QtText.h"
#include "UI/Common/Theme.h"
#include "UI/Detail/SplitDivider.h"
#include "UI/Detail/TrafficDetailView.h"
#include "UI/MainPanel/GroupsTreeModel.h"
#include "UI/MainPanel/RowDrag.h"
#include "UI/MainPanel/TrafficPane.h"
#include "UI/MainPanel/TrafficPaneLayout.h"
#include "UI/MainPanel/TrafficRow.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>
#include <cmath>

namespace quorvelin {

namespace {

using Kind = GroupsTreeModel::Kind;

// Shared by the painting and the press test, so the chevron stays where a press looks for it.
constexpr int kInsetX = 8;
constexpr int kInsetY = 3;
constexpr int kChevron = 14;

QFont nameFont(const TextScale& scale) {
    QFont font = Theme::sized(QApplication::font(), 11.5 * scale.factor());
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont placeholderFont(const TextScale& scale) {
    return Theme::sized(QApplication::font(), 11 * scale.factor());
}

// Draws the section headers, the placeholder of an empty group and the copies.
class GroupRowDelegate : public QStyledItemDelegate {
public:
    // Holds the set by reference, so it must outlive the delegate; a changed set shows at the next
    // repaint without a call here. The delegate for the copies is owned through its parent, this
    // object.
    GroupRowDelegate(const GroupsTreeModel& model, const TextScale& scale, const std::set<Uuid>& collapsed,
                     QObject* parent)
        : QStyledItemDelegate(parent)
        , m_scale(scale)
        , m_collapsed(collapsed)
        , m_rows(new TrafficRowDelegate([&model](const QModelIndex& index) { return model.entry(index); },
                                        scale, this)) {}

    // Heights come from the scaled fonts, so they change with the text size. The placeholder's 8
    // extra pixels are the 4 above and 4 below that paint takes off.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        switch (GroupsTreeModel::kind(index)) {
        case Kind::group:
            return {200, QFontMetrics(nameFont(m_scale)).height() + 2 * (kInsetY + 3)};
        case Kind::placeholder:
            return {200, QFontMetrics(placeholderFont(m_scale)).height() + 8};
        case Kind::entry:
            break;
        }
        return m_rows->sizeHint(option, index);
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (GroupsTreeModel::kind(index) == Kind::entry) {
            return m_rows->helpEvent(event, view, option, index);
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The cast needs the view to hold the groups model directly, without a proxy in between.
        const auto* model = static_cast<const GroupsTreeModel*>(index.model());
        const QRect row = option.rect.adjusted(kInsetX, kInsetY, -kInsetX, -kInsetY);
        switch (GroupsTreeModel::kind(index)) {
        case Kind::group:
            paintHeader(painter, row, model->groups().at(std::size_t(index.row())), index);
            break;
        case Kind::placeholder:
            painter->setFont(placeholderFont(m_scale));
            painter->setPen(Theme::muted());
            painter->drawText(option.rect.adjusted(22, 4, -8, -4), Qt::AlignLeft | Qt::AlignVCenter,
                              index.data().toString());
            break;
        case Kind::entry:
            m_rows->paint(painter, option, index);
            break;
        }
        painter->restore();
    }

private:
    // Works inwards from both edges: chevron and folder from the left, the count from the right.
    // The name gets the space between them and is cut with an ellipsis.
    void paintHeader(QPainter* painter, const QRect& row, const TrafficGroup& group,
                     const QModelIndex& index) const {
        const double f = m_scale.factor();
        const QColor muted = Theme::muted();
        // The disclosure chevron: pointing down while expanded, right while collapsed.
        const QPointF c(row.left() + kChevron / 2.0, row.center().y() + 0.5);
        const double s = 3.5;
        QPolygonF chevron;
        if (GroupsTab::isExpanded(m_collapsed, group.id)) {
            chevron << QPointF(c.x() - s, c.y() - s / 2) << QPointF(c.x() + s, c.y() - s / 2)
                    << QPointF(c.x(), c.y() + s / 2 + 1);
        } else {
            chevron << QPointF(c.x() - s / 2, c.y() - s) << QPointF(c.x() - s / 2, c.y() + s)
                    << QPointF(c.x() + s / 2 + 1, c.y());
        }
        painter->setPen(Qt::NoPen);
        painter->setBrush(muted);
        painter->drawPolygon(chevron);

        int left = row.left() + kChevron + 4;
        const double folder = 10 * f;
        const QPixmap icon = Theme::symbol(QStringLiteral("folder"), folder, muted);
        painter->drawPixmap(QPointF(left, row.center().y() - folder / 2 + 1), icon);
        // Rounded up so the name clears a fractional icon: at a factor of 1.25 the folder is 12.5
        // wide and left moves on by 13 + 6 = 19.
        left += int(std::ceil(folder)) + 6;

        const QFont small = Theme::monoSmall(m_scale);
        const QString count = index.data(GroupsTreeModel::CountRole).toString();
        const int countWidth = QFontMetrics(small).horizontalAdvance(count);
        painter->setFont(small);
        painter->setPen(muted);
        // QRect::right() is the last pixel inside, hence the + 1: with right at 191 and a count 14
        // wide, the text starts at 178 and ends on 191.
        painter->drawText(QRect(row.right() - countWidth + 1, row.top(), countWidth, row.height()),
                          Qt::AlignRight | Qt::AlignVCenter, count);

        const QFont name = nameFont(m_scale);
        const int width = std::max(0, row.right() - countWidth - 4 - left);
        painter->setFont(name);
        painter->setPen(Theme::text());
        painter->drawText(QRect(left, row.top(), width, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(name).elidedText(toQString(group.name), Qt::ElideRight, width));
    }

    const TextScale& m_scale;
    const std::set<Uuid>& m_collapsed;
    // The copies are drawn as the Traffic tab draws its rows.
    TrafficRowDelegate* m_rows;
};

} // namespace

// The tree without Qt's own click handling: the model's selection is written only here, by the
// user's press on a copy; a press on a header's chevron expands or collapses it; a press that moves
// far enough drags the copy within its own section.
class GroupsTreeView : public QTreeView {
public:
    // What the user's gestures ask for. An empty position in pick takes the selection away. In
    // move, `to` is the entry the copy lands in front of, counted while it is still in its old
    // place, or the section's entry count for the end. menu may return null; the view has a
    // returned menu deleted once it closes.
    struct Callbacks {
        std::function<void(std::optional<GroupsTab::Position>)> pick;
        std::function<void(std::size_t group)> toggle;
        std::function<void(GroupsTab::Position from, std::size_t to)> move;
        std::function<QMenu*(const QModelIndex&)> menu;
    };

    explicit GroupsTreeView(Callbacks callbacks)
        : m_callbacks(std::move(callbacks)) {
        setHeaderHidden(true);
        setRootIsDecorated(false);
        setIndentation(0);
        setItemsExpandable(true);
        setExpandsOnDoubleClick(false);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setFrameShape(QFrame::NoFrame);
        setAutoScroll(false);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::NoFocus);
        viewport()->setAutoFillBackground(false);
    }

    GroupsTreeModel* treeModel() const { return static_cast<GroupsTreeModel*>(model()); }

protected:
    // The base handler is not called, so Qt neither selects nor expands nor starts a drag of its
    // own. Both fields are reset before the button is checked, so a press with another button ends
    // a drag under way.
    void mousePressEvent(QMouseEvent* event) override {
        m_press.reset();
        m_drop.reset();
        if (event->button() != Qt::LeftButton) {
            return;
        }
        const QPoint at = event->position().toPoint();
        const QModelIndex index = indexAt(at);
        if (!index.isValid()) {
            return;
        }
        if (GroupsTreeModel::kind(index) == Kind::group) {
            // The whole height of the header counts, up to 4 pixels past the chevron: with the row
            // at x = 0, a press left of 8 + 14 + 4 = 26 toggles. The rest of the header does
            // nothing.
            if (at.x() < visualRect(index).left() + kInsetX + kChevron + 4) {
                m_callbacks.toggle(std::size_t(index.row()));
            }
            return;
        }
        const auto row = treeModel()->position(index);
        if (!row) {
            return;
        }
        // Read before the callback runs, because pick changes the selection this asks about.
        const bool deselect =
            (event->modifiers() & Qt::ControlModifier) && selectionModel()->isSelected(index);
        m_callbacks.pick(deselect ? std::nullopt : row);
        m_press = Press{*row, at};
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!m_press) {
            return;
        }
        const QPoint at = event->position().toPoint();
        // The threshold matters for the start alone: once there is a drop, moving back close to
        // the press goes on with the drag.
        if (!m_drop && !RowDrag::started(m_press->at, at)) {
            return;
        }
        m_drop = dropAt(at);
        viewport()->update();
    }

    void mouseReleaseEvent(QMouseEvent*) override {
        // Both are cleared before the move, since the model change can repaint the view and the
        // drop line must not be worked out from the old row.
        const auto press = std::exchange(m_press, std::nullopt);
        const auto drop = std::exchange(m_drop, std::nullopt);
        viewport()->update();
        if (press && drop) {
            m_callbacks.move(press->row, *drop);
        }
    }

    // Qt sends this in place of the second press of a quick pair; treated as a press, two fast
    // clicks on a chevron toggle twice.
    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }

    void contextMenuEvent(QContextMenuEvent* event) override {
        if (QMenu* menu = m_callbacks.menu(indexAt(event->pos()))) {
            // popup returns at once, so the menu has to delete itself when it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(event->globalPos());
        }
    }

    void paintEvent(QPaintEvent* event) override {
        QTreeView::paintEvent(event);
        if (!m_drop || !m_press) {
            return;
        }
        const std::size_t count = treeModel()->groups().at(m_press->row.group).entries.size();
        // The position after the last copy has no row of its own, so the line goes under the last
        // one: with 3 copies, a drop of 3 is drawn below row 2.
        const bool atEnd = *m_drop >= count;
        const QRect rect =
            visualRect(treeModel()->indexOf({m_press->row.group, atEnd ? count - 1 : *m_drop}));
        const int y = atEnd ? rect.bottom() + 1 : rect.top();
        RowDrag::paintDropLine(viewport(), y);
    }

private:
    struct Press {
        GroupsTab::Position row;
        QPoint at;
    };

    // Where in its own section a copy let go at `at` lands; above or below the section, its ends.
    std::size_t dropAt(const QPoint& at) const {
        const std::size_t group = m_press->row.group;
        const std::size_t count = treeModel()->groups().at(group).entries.size();
        const QRect first = visualRect(treeModel()->indexOf({group, 0}));
        const QRect last = visualRect(treeModel()->indexOf({group, count - 1}));
        if (at.y() < first.top()) {
            return 0;
        }
        if (at.y() > last.bottom()) {
            return count;
        }
        const auto row = treeModel()->position(indexAt(at));
        if (!row || row->group != group) {
            return count;
        }
        // The upper half of a row means in front of it, the lower half behind it: on row 2 that
        // gives 2 or 3. For the copy in row 2 itself, both stand for its present place.
        return at.y() < visualRect(indexAt(at)).center().y() ? row->entry : row->entry + 1;
    }

    Callbacks m_callbacks;
    std::optional<Press> m_press;
    std::optional<std::size_t> m_drop;
};

GroupsPane::GroupsPane(PanelContext context, TrafficRowActions& actions,
                       TrafficRowActions::OpenGroupPrompt openGroupPrompt, OpenBody openBody, QWidget* parent)
    : QWidget(parent)
    , m_ctx(context)
    , m_actions(actions)
    , m_openGroupPrompt(std::move(openGroupPrompt))
    , m_openBody(std::move(openBody)) {
    setObjectName(QStringLiteral("groupsPane"));
    m_treeModel = new GroupsTreeModel(m_ctx.model, this);
    m_view = new GroupsTreeView(GroupsTreeView::Callbacks{
        [this](std::optional<GroupsTab::Position> row) { pick(row); },
        [this](std::size_t group) {
            const Uuid& id = m_treeModel->groups().at(group).id;
            setExpanded(group, !GroupsTab::isExpanded(m_ctx.state.collapsedGroups(), id));
        },
        [this](GroupsTab::Position from, std::size_t to) { moveEntry(from, to); },
        [this](const QModelIndex& index) { return menuFor(index); },
    });
    m_view->setObjectName(QStringLiteral("groupsList"));
    m_view->setModel(m_treeModel);
    m_view->setItemDelegate(
        new GroupRowDelegate(*m_treeModel, m_ctx.textScale, m_ctx.state.collapsedGroups(), m_view));
    m_handle = new SplitDivider(SplitDivider::Axis::vertical,
                                TrafficPane::listSplit(m_ctx.state, [this] { return double(height()); }));
    m_detail = new QWidget;
    m_detail->setObjectName(QStringLiteral("groupDetail"));
    auto* detailLayout = new QVBoxLayout(m_detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_handle);
    layout->addWidget(m_detail, 1);

    // Qt's tree starts the rows it makes collapsed; the sections take their state from the panel's
    // collapsed set again. Nothing here writes to the model or the state.
    connect(m_treeModel, &QAbstractItemModel::rowsInserted, this, [this] { applyExpansion(); });
    connect(m_treeModel, &QAbstractItemModel::modelReset, this, [this] { applyExpansion(); });
    m_modelConnection = m_ctx.model.changed.connect([this](AppModel::Property property) {
        if (property == AppModel::Property::groups || property == AppModel::Property::selectedGroupEntry) {
            applySelection();
        }
    });
    m_stateConnection = m_ctx.state.changed.connect([this](PanelState::Property property) {
        if (property == PanelState::Property::collapsedGroups) {
            applyExpansion();
        } else if (property == PanelState::Property::listFraction) {
            applyLayout();
        }
    });
    m_scaleConnection = m_ctx.textScale.changed.connect([this] { m_view->doItemsLayout(); });
    applyExpansion();
    applySelection();
}

GroupsPane::~GroupsPane() = default;

QTreeView* GroupsPane::view() const {
    return m_view;
}

void GroupsPane::pick(std::optional<GroupsTab::Position> row) {
    // Set before the model, whose signal runs applySelection: that keeps the picked row when it
    // matches the model's ref, so of two rows with the same ids the one pressed stays selected.
    m_picked = row;
    m_ctx.model.setSelectedGroupEntry(row ? std::optional(GroupsTab::ref(m_treeModel->groups(), *row))
                                          : std::nullopt);
    // Needed when the ref is the same as before, as with a press on the twin of the selected copy,
    // where no change signal can be counted on.
    applySelection();
}

void GroupsPane::moveEntry(GroupsTab::Position from, std::size_t to) {
    const Uuid group = m_treeModel->groups().at(from.group).id;
    // The picked copy moves with its row.
    if (m_picked == from) {
        // `to` counts the copy at its old place, so a move down loses one: from 1 to 3 ends in row
        // 2, from 3 to 1 in row 1. Done before the move, so the handlers of its signal already
        // find the new row.
        m_picked = GroupsTab::Position{from.group, to > from.entry ? to - 1 : to};
    }
    m_ctx.model.move(group, {from.entry}, to);
}

void GroupsPane::setExpanded(std::size_t group, bool expanded) {
    const Uuid& id = m_treeModel->groups().at(group).id;
    // Writes the state alone; its signal leads to applyExpansion, which folds the tree.
    m_ctx.state.setCollapsedGroups(GroupsTab::expanding(m_ctx.state.collapsedGroups(), id, expanded));
}

QMenu* GroupsPane::menuFor(const QModelIndex& index) {
    if (!index.isValid() || GroupsTreeModel::kind(index) == Kind::placeholder) {
        return nullptr;
    }
    const bool header = GroupsTreeModel::kind(index) == Kind::group;
    auto* menu = new QMenu(this);
    // The model can change while the menu is open. A persistent index follows its row and turns
    // invalid when the row is removed, and then the action does nothing.
    const QPersistentModelIndex row(index);
    for (const GroupsTab::MenuItem& item : header ? GroupsTab::headerMenu() : GroupsTab::entryMenu()) {
        if (item.destructive) {
            menu->addSeparator();
        }
        // Qt takes a single "&" as a mnemonic, so "Edit & Send" needs it doubled to show its own.
        QAction* action =
            menu->addAction(toQString(item.title).replace(QLatin1Char('&'), QStringLiteral("&&")));
        connect(action, &QAction::triggered, this, [this, row, what = item.action] {
            if (row.isValid()) {
                run(what, row);
            }
        });
    }
    return menu;
}

void GroupsPane::run(GroupsTab::Action action, const QModelIndex& index) {
    if (GroupsTreeModel::kind(index) == Kind::group) {
        // Copied, because the prompt or the deletion may change the groups while the values are
        // still in use.
        const TrafficGroup group = m_treeModel->groups().at(std::size_t(index.row()));
        if (action == GroupsTab::Action::rename) {
            m_openGroupPrompt(PanelState::RenameGroup{group}, group.name);
        } else if (action == GroupsTab::Action::deleteGroup) {
            m_ctx.model.deleteGroup(group.id);
        }
        return;
    }
    const auto row = m_treeModel->position(index);
    if (!row) {
        return;
    }
    const TrafficEntry entry = *m_treeModel->entry(index);
    switch (action) {
    case GroupsTab::Action::stub:
        m_actions.stubRequest(entry);
        break;
    case GroupsTab::Action::editAndSend:
        m_actions.editAndSend(entry);
        break;
    case GroupsTab::Action::copyURL:
        m_actions.copyURL(entry);
        break;
    case GroupsTab::Action::remove:
        m_ctx.model.remove(GroupsTab::ref(m_treeModel->groups(), *row));
        break;
    default:
        break;
    }
}

void GroupsPane::applyExpansion() {
    const auto& groups = m_treeModel->groups();
    for (std::size_t row = 0; row < groups.size(); ++row) {
        m_view->setExpanded(m_treeModel->groupIndex(row),
                            GroupsTab::isExpanded(m_ctx.state.collapsedGroups(), groups[row].id));
    }
    // The chevrons are painted from the set, not from the tree's own state, so they need a repaint
    // too.
    m_view->viewport()->update();
}

void GroupsPane::applySelection() {
    // Finds the row again by its ids, since a refresh can shift it; an empty result clears the
    // selection and closes the detail through applyLayout.
    m_picked = GroupsTab::selectedRow(m_treeModel->groups(), m_ctx.model.selectedGroupEntry(), m_picked);
    QItemSelectionModel* selection = m_view->selectionModel();
    const QModelIndex index = m_picked ? m_treeModel->indexOf(*m_picked) : QModelIndex();
    if (index.isValid()) {
        selection->select(index, QItemSelectionModel::ClearAndSelect);
    } else {
        selection->clearSelection();
    }
    applyLayout();
}

void GroupsPane::applyDetail() {
    const std::vector<TrafficGroup>& groups = m_treeModel->groups();
    // applyLayout also runs on resizes and changes of the list share, so the row is checked
    // against the groups as they stand now.
    const bool shown = m_picked && m_picked->group < groups.size() &&
                       m_picked->entry < groups[m_picked->group].entries.size();
    if (!shown) {
        if (m_detailView != nullptr) {
            // Its own close button may be what emptied the selection: let that click finish first.
            m_detailView->hide();
            m_detailView->deleteLater();
            m_detailView = nullptr;
        }
        return;
    }
    const TrafficEntry& entry = groups[m_picked->group].entries[m_picked->entry];
    if (m_detailView == nullptr) {
        TrafficDetailView::Callbacks callbacks;
        // The callbacks ask the view for its entry when they run, because setEntry can give the
        // same view another copy later.
        callbacks.onCompose = [this] { m_actions.editAndSend(m_detailView->entry()); };
        callbacks.onOpenBody = [this](BodyDocument::Side side, const std::string& text) {
            m_openBody(m_detailView->entry(), side, text);
        };
        // Clearing the model's ref is enough: its signal comes back through applySelection and
        // takes this view down.
        callbacks.onClose = [this] { m_ctx.model.setSelectedGroupEntry(std::nullopt); };
        m_detailView = new TrafficDetailView(entry, std::move(callbacks), m_ctx.textScale, m_ctx.pasteboard);
        m_detail->layout()->addWidget(m_detailView);
        m_detailView->show();
    } else if (!(m_detailView->entry() == entry)) {
        m_detailView->setEntry(entry);
    }
}

// Runs after each change of the selection, the list share or the pane's size. The detail goes
// first, so that its host appears with its content already in place.
void GroupsPane::applyLayout() {
    applyDetail();
    const bool detail = m_picked.has_value();
    m_handle->setVisible(detail);
    m_detail->setVisible(detail);
    if (detail) {
        // A fixed height sets minimum and maximum both, so the other branch has to undo both
        // before the list can fill the pane.
        m_view->setFixedHeight(
            int(std::lround(TrafficPaneLayout::listHeight(height(), m_ctx.state.listFraction()))));
    } else {
        m_view->setMinimumHeight(0);
        m_view->setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

void GroupsPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyLayout();
}

} // namespace quorvelin
