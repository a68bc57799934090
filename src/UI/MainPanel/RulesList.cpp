/*
 * Shows the rules as painted rows and turns mouse gestures on them into changes of the application
 * model. The inner view tracks a press until its release and reports the outcome as row numbers
 * through callbacks; RulesList looks up the rule and calls the model or opens the editor. Painting
 * and hit testing share the same geometry helpers, so the checkbox reacts where it is drawn. The
 * list is not changed here directly: edits go to the application model, which the list model is
 * built on.
 */
#include "UI/MainPanel/RulesList.h"

#include "Model/AppModel.h"
#include "Settings/TextScale.h"
#include "UI/Common/Theme.h"
#include "UI/Common/WindowOpener.h"
#include "UI/MainPanel/RowDrag.h"
#include "UI/MainPanel/RulesListModel.h"
#include "UI/MainPanel/RulesTab.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

namespace quorvelin {

namespace {

constexpr int kInsetX = 8;
constexpr int kInsetY = 3;
constexpr int kPadY = 2;
constexpr int kSpacing = 7;
constexpr int kCheckbox = 12;

// Measuring and painting both take the font from here, so the row height matches the text drawn in
// it.
QFont nameFont(const TextScale& scale) {
    return Theme::sized(QApplication::font(), 11.5 * scale.factor());
}

// The row's content area, inside its insets and padding.
QRect contentRect(const QRect& row) {
    // A row 200 wide and 40 high at the origin leaves a content area at (8, 5), 184 wide and 30
    // high.
    return row.adjusted(kInsetX, kInsetY + kPadY, -kInsetX, -(kInsetY + kPadY));
}

QRect checkboxIn(const QRect& row) {
    const QRect content = contentRect(row);
    // QRect's centre rounds down, which the 1 makes up for. With content from y 5 to 34 the centre
    // is 19, so the box starts at 14 and ends at 25, leaving 9 pixels above and below.
    return {content.left(), content.center().y() - kCheckbox / 2 + 1, kCheckbox, kCheckbox};
}

// Paints a rule row: checkbox, then the name over the summary (dimmed for a disabled rule), then the
// hit count at the trailing edge.
class RuleRowDelegate : public QStyledItemDelegate {
public:
    explicit RuleRowDelegate(const TextScale& scale, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_scale(scale) {}

    // The height is the taller of checkbox and text, plus insets. Fonts 14 and 12 high give 14 + 1
    // + 12 = 27, and 27 + 10 = 37. The index is ignored, which is what allows the view to treat
    // all rows as equally high.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        const int text =
            QFontMetrics(nameFont(m_scale)).height() + 1 + QFontMetrics(Theme::monoSmall(m_scale)).height();
        return {200, std::max(text, kCheckbox) + 2 * (kInsetY + kPadY)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The painter is shared with the rows that follow, so the pen, font and above all the
        // opacity set below must be undone at the end.
        painter->save();
        const QRect content = contentRect(option.rect);
        QStyleOptionButton box;
        box.rect = checkboxIn(option.rect);
        box.state =
            QStyle::State_Enabled |
            (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        const QWidget* widget = option.widget;
        // A delegate may be asked to paint without a widget; the application's style then stands
        // in.
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
        // A style may outline the box in a shade of the window colour, which on a dark window is
        // darker still and all but vanishes: the edge is drawn again in the secondary text colour.
        painter->setPen(QPen(Theme::muted(), 1));
        painter->setBrush(Qt::NoBrush);
        // A pen one pixel wide is centred on its path, so moving the path in by half a pixel keeps
        // the stroke inside the box.
        painter->drawRect(QRectF(box.rect).adjusted(0.5, 0.5, -0.5, -0.5));

        const QFont small = Theme::monoSmall(m_scale);
        const QString hits = index.data(RulesListModel::HitsRole).toString();
        // `right` is the last pixel the name and summary may use, both ends counted. With it at
        // 191 and hits 20 wide, the count covers 172 to 191 and `right` becomes 169, leaving two
        // pixels free. Without a count the text gets the full width.
        int right = content.right();
        if (!hits.isEmpty()) {
            painter->setFont(small);
            painter->setPen(Theme::muted());
            const int width = QFontMetrics(small).horizontalAdvance(hits);
            painter->drawText(QRect(right - width + 1, content.top(), width, content.height()),
                              Qt::AlignVCenter | Qt::AlignRight, hits);
            right -= width + 2;
        }
        const int left = box.rect.right() + 1 + kSpacing;
        // A very narrow row would give a negative width; zero keeps the rectangles and the eliding
        // valid.
        const int width = std::max(0, right - left + 1);
        const QFont name = nameFont(m_scale);
        const int nameHeight = QFontMetrics(name).height();
        const int summaryHeight = QFontMetrics(small).height();
        const int top = content.center().y() - (nameHeight + 1 + summaryHeight) / 2;

        // Set after the checkbox and hit count are drawn, so those keep full strength and only the
        // name and summary are dimmed.
        painter->setOpacity(index.data(RulesListModel::OpacityRole).toDouble());
        painter->setFont(name);
        painter->setPen(Theme::text());
        painter->drawText(
            QRect(left, top, width, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(name).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
        painter->setFont(small);
        painter->setPen(Theme::muted());
        // The summary is shortened at its start and the name at its end, so a long summary keeps
        // its last part readable.
        painter->drawText(QRect(left, top + nameHeight + 1, width, summaryHeight),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(small).elidedText(index.data(RulesListModel::SummaryRole).toString(),
                                                         Qt::ElideLeft, width));
        painter->restore();
    }

private:
    const TextScale& m_scale;
};

} // namespace

// The list without selection: a press and release on one row is a click, a press that moves far
// enough is a drag that moves the rule where it is let go, and a press on the checkbox only toggles.
class RulesListView : public QListView {
public:
    // Rows are numbers in the list model at the time of the event. In `move`, `to` is the position
    // before which the row lands, counted with the row still in its old place, from 0 to the row
    // count; it can equal `from` or `from` + 1, where the row already is. `menu` must return a
    // menu on the heap, since the view has it deleted on closing.
    struct Callbacks {
        std::function<void(int row)> click;
        std::function<void(int row)> toggle;
        std::function<void(int from, int to)> move;
        std::function<QMenu*(int row)> menu;
    };

    explicit RulesListView(Callbacks callbacks)
        : m_callbacks(std::move(callbacks)) {
        setSelectionMode(QAbstractItemView::NoSelection);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Lets the view measure one row and use that size for all, which spares a size request per
        // rule.
        setUniformItemSizes(true);
        setMouseTracking(false);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
    }

    QRect checkboxRect(int row) const { return checkboxIn(visualRect(model()->index(row, 0))); }

protected:
    // The base class is not called, so its own selection, drag and editing do not start. Clearing
    // first means that pressing another button in mid-drag abandons the drag, and a press on empty
    // space leaves nothing for the move and release handlers to act on.
    void mousePressEvent(QMouseEvent* event) override {
        m_press.reset();
        m_dropRow.reset();
        if (event->button() != Qt::LeftButton) {
            return;
        }
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid()) {
            m_press = Press{index.row(), event->position().toPoint(),
                            checkboxRect(index.row()).contains(event->position().toPoint())};
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!m_press || m_press->onCheckbox) {
            return;
        }
        const QPoint at = event->position().toPoint();
        // The distance counts only until the drag has begun. After that, returning to the starting
        // point is still a drag, so letting go there moves the row instead of clicking it.
        if (!m_dropRow && !RowDrag::started(m_press->at, at)) {
            return;
        }
        m_dropRow = dropRowAt(at);
        viewport()->update();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        // Both fields are emptied before any callback runs, so a callback that opens a window or
        // changes the list finds no gesture under way. The release of any button ends the gesture,
        // but only the left one acts.
        const std::optional<Press> press = std::exchange(m_press, std::nullopt);
        const std::optional<int> drop = std::exchange(m_dropRow, std::nullopt);
        viewport()->update();
        if (!press || event->button() != Qt::LeftButton) {
            return;
        }
        if (drop) {
            m_callbacks.move(press->row, *drop);
            return;
        }
        const QModelIndex index = indexAt(event->position().toPoint());
        if (!index.isValid() || index.row() != press->row) {
            return;
        }
        if (press->onCheckbox) {
            // Sliding off the box before letting go cancels the toggle, and does not turn into a
            // click on the row either.
            if (checkboxRect(index.row()).contains(event->position().toPoint())) {
                m_callbacks.toggle(index.row());
            }
            return;
        }
        m_callbacks.click(index.row());
    }

    // Qt sends this in place of the second press. Treating it as a press makes two quick clicks on
    // the checkbox toggle twice.
    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }

    void contextMenuEvent(QContextMenuEvent* event) override {
        const QModelIndex index = indexAt(event->pos());
        if (!index.isValid()) {
            return;
        }
        QMenu* menu = m_callbacks.menu(index.row());
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // popup() returns at once, so the menu must outlive this call; the attribute above deletes
        // it when it closes.
        menu->popup(event->globalPos());
    }

    void paintEvent(QPaintEvent* event) override {
        // The rows are painted first, so the line lies on top of them.
        QListView::paintEvent(event);
        if (!m_dropRow) {
            return;
        }
        const int rows = model()->rowCount();
        // The line runs along the top of the row the drop goes before, or just under the last row
        // for a drop at the end.
        const int y = *m_dropRow < rows ? visualRect(model()->index(*m_dropRow, 0)).top()
                                        : visualRect(model()->index(rows - 1, 0)).bottom() + 1;
        RowDrag::paintDropLine(viewport(), y);
    }

private:
    struct Press {
        int row;
        QPoint at;
        bool onCheckbox;
    };

    // The position before which a row let go at `at` lands: above a row's middle, before it.
    int dropRowAt(const QPoint& at) const {
        const int rows = model()->rowCount();
        const QModelIndex index = indexAt(at);
        // With no row under the pointer, a place above the viewport means the first position and
        // any other the end.
        if (!index.isValid()) {
            return at.y() < 0 ? 0 : rows;
        }
        const QRect rect = visualRect(index);
        return at.y() < rect.center().y() ? index.row() : index.row() + 1;
    }

    Callbacks m_callbacks;
    std::optional<Press> m_press;
    // Holds a value only while a drag is under way, and so also marks the press as a drag.
    std::optional<int> m_dropRow;
};

RulesList::RulesList(PanelContext context, QWidget* parent)
    : QWidget(parent)
    , m_ctx(context) {
    setObjectName(QStringLiteral("rulesList"));
    m_listModel = new RulesListModel(m_ctx.model, this);
    m_view = new RulesListView(RulesListView::Callbacks{
        [this](int row) { editRule(m_listModel->rule(row)); },
        [this](int row) {
            const Rule& rule = m_listModel->rule(row);
            RulesTab::setEnabled(m_ctx.model, rule.id, !rule.enabled);
        },
        [this](int from, int to) { m_ctx.model.moveRules({std::size_t(from)}, std::size_t(to)); },
        [this](int row) { return menuFor(row); },
    });
    m_view->setModel(m_listModel);
    // A view does not own its delegate; the parent passed here is what deletes it. The delegate
    // keeps a reference to the text scale, which must outlive it.
    m_view->setItemDelegate(new RuleRowDelegate(m_ctx.textScale, m_view));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // Rows take their height from the fonts, so a new text size lays them out again.
    m_scaleConnection = m_ctx.textScale.changed.connect([this] { m_view->doItemsLayout(); });
}

RulesList::~RulesList() = default;

void RulesList::editRule(const Rule& rule) {
    // The rule is in the model before the window opens, so an editor that reads it on opening
    // finds this one.
    m_ctx.model.setEditingRule(rule);
    m_ctx.windows.activate();
    m_ctx.windows.open(WindowId::ruleEditor);
}

void RulesList::duplicateRule(const Rule& rule) {
    m_ctx.model.upsert(RulesTab::duplicate(rule));
}

QMenu* RulesList::menuFor(int row) {
    // A copy, captured by value in each action: the menu stays open after this returns, and by the
    // time an action fires the row may hold another rule.
    const Rule rule = m_listModel->rule(row);
    auto* menu = new QMenu(this);
    connect(menu->addAction(QStringLiteral("Edit")), &QAction::triggered, this,
            [this, rule] { editRule(rule); });
    connect(menu->addAction(QStringLiteral("Duplicate")), &QAction::triggered, this,
            [this, rule] { duplicateRule(rule); });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Delete")), &QAction::triggered, this,
            [this, rule] { m_ctx.model.deleteRule(rule); });
    return menu;
}

QListView* RulesList::view() const {
    return m_view;
}

// In the viewport's coordinates, so the result shifts as the list scrolls.
QRect RulesList::rowRect(int row) const {
    return m_view->visualRect(m_listModel->index(row, 0));
}

QRect RulesList::checkboxRect(int row) const {
    return m_view->checkboxRect(row);
}

} // namespace quorvelin
