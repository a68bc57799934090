/*
 * Shows a request list with either a detail view or a selection bar under it. Model signals run
 * refresh(), which chooses the layout, makes, updates or drops the detail view and ends in
 * place(); place() sets the children's geometry from the stored choice and the pane's size. A
 * resize or a new list fraction needs only place(), while a new text scale or palette goes through
 * applyLook(). Deselect and the detail view's close callback only empty the model's selection, and
 * the layout follows from the model's signal.
 */
#include "UI/MainPanel/TrafficPane.h"

#include "Settings/TextScale.h"
#include "UI/Common/QtText.h"
#include "UI/Common/Theme.h"
#include "UI/Detail/TrafficDetailView.h"
#include "UI/MainPanel/GroupMenu.h"
#include "UI/MainPanel/Hairline.h"
#include "UI/MainPanel/TrafficList.h"
#include "UI/MainPanel/TrafficRowActions.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <cmath>

namespace quorvelin {

namespace {

// Text and icon size of the selection bar at scale factor 1. At factor 1.5 applyLook() asks for
// 16.5-point text and an icon size rounded to 17.
constexpr double kBarPoints = 11;

} // namespace

// The closures hold `state` by reference, so it must outlive the divider. A drag only writes the
// fraction there; the children move once the state's changed signal reaches place().
SplitDivider::Binding TrafficPane::listSplit(PanelState& state, std::function<double()> paneHeight) {
    return {[&state] { return state.listFraction(); },
            [&state](double fraction) { state.setListFraction(fraction); },
            [&state] { return state.dragStartFraction(); },
            [&state](std::optional<double> start) { state.setDragStartFraction(start); },
            std::move(paneHeight)};
}

TrafficPane::TrafficPane(PanelContext context, TrafficRowActions& actions, OpenBody openBody, QWidget* parent)
    : QWidget(parent)
    , m_ctx(context)
    , m_actions(actions)
    , m_openBody(std::move(openBody)) {
    setObjectName(QStringLiteral("trafficPane"));
    m_list = new TrafficList(m_ctx, m_actions, this);
    m_divider = new SplitDivider(SplitDivider::Axis::vertical,
                                 listSplit(m_ctx.state, [this] { return double(height()); }), this);
    m_divider->setObjectName(QStringLiteral("listDivider"));
    buildSelectionBar();

    m_modelChanged = m_ctx.model.changed.connect([this](AppModel::Property property) {
        if (property == AppModel::Property::traffic || property == AppModel::Property::selectedTrafficIDs) {
            refresh();
        }
    });
    m_appended = m_ctx.model.trafficAppended.connect([this](std::size_t) { refresh(); });
    // Dropping entries from the front shifts the rest, so the stored entryIndex is stale until
    // refresh() searches again: after two removals, index 5 becomes 3.
    m_removed = m_ctx.model.trafficRemovedFront.connect([this](std::size_t) { refresh(); });
    m_rowChanged = m_ctx.model.trafficRowChanged.connect([this](std::size_t) { refresh(); });
    m_stateChanged = m_ctx.state.changed.connect([this](PanelState::Property property) {
        if (property == PanelState::Property::listFraction) {
            place();
        }
    });
    m_scaleChanged = m_ctx.textScale.changed.connect([this] { applyLook(); });
    // applyLook() already ends in place(), with m_layout still at its default listAlone, so the
    // list and the bar's widgets must exist by now. refresh() then makes the first real choice.
    applyLook();
    refresh();
}

TrafficPane::~TrafficPane() = default;

void TrafficPane::buildSelectionBar() {
    m_selectionLine = new Hairline(this);
    m_selectionBar = new QWidget(this);
    m_selectionBar->setObjectName(QStringLiteral("selectionBar"));
    auto* row = new QHBoxLayout(m_selectionBar);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(8);
    // Made without a parent, like the two buttons below: adding them to the row, which is the
    // bar's layout, makes them children of the bar.
    m_selectionCount = new QLabel;
    m_selectionCount->setObjectName(QStringLiteral("selectionCount"));
    m_selectionCount->setTextFormat(Qt::PlainText);
    m_addToGroup = new QToolButton;
    m_addToGroup->setObjectName(QStringLiteral("addToGroupButton"));
    m_addToGroup->setText(QStringLiteral("Add to group"));
    m_addToGroup->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addToGroup->setAutoRaise(true);
    m_addToGroup->setPopupMode(QToolButton::InstantPopup);
    m_addToGroup->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* menu = new QMenu(m_addToGroup);
    menu->setObjectName(QStringLiteral("addToGroupMenu"));
    // The groups and the selection are read when the menu opens.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // The same menu object serves each opening, so without this the items would pile up.
        menu->clear();
        fillGroupMenu(menu, m_actions, m_ctx.model.selectedTrafficIDs());
    });
    m_addToGroup->setMenu(menu);
    m_deselect = new QPushButton(QStringLiteral("Deselect"));
    m_deselect->setObjectName(QStringLiteral("deselectButton"));
    m_deselect->setFlat(true);
    m_deselect->setAutoDefault(false);
    connect(m_deselect, &QPushButton::clicked, this, [this] { m_ctx.model.setSelectedTrafficIDs({}); });
    row->addWidget(m_selectionCount);
    row->addStretch(1);
    row->addWidget(m_addToGroup);
    row->addWidget(m_deselect);
}

void TrafficPane::refresh() {
    m_layout = TrafficPaneLayout::choose(m_ctx.model.traffic(), m_ctx.model.selectedTrafficIDs());
    const bool detail = m_layout.kind == TrafficPaneLayout::Kind::detail;
    if (detail) {
        // Within range, because choose() has just found this index in the same log.
        const TrafficEntry& entry = m_ctx.model.traffic()[m_layout.entryIndex];
        if (m_detail == nullptr) {
            TrafficDetailView::Callbacks callbacks;
            // The callbacks ask the view for its entry at the moment of the click. Capturing
            // `entry` would keep a reference into the log, where the entry can be removed, and
            // would miss a later setEntry().
            callbacks.onCompose = [this] { m_actions.editAndSend(m_detail->entry()); };
            callbacks.onOpenBody = [this](BodyDocument::Side side, const std::string& text) {
                m_openBody(m_detail->entry(), side, text);
            };
            callbacks.onClose = [this] { m_ctx.model.setSelectedTrafficIDs({}); };
            m_detail =
                new TrafficDetailView(entry, std::move(callbacks), m_ctx.textScale, m_ctx.pasteboard, this);
            // A child made after its parent is already on screen stays hidden until it is shown
            // explicitly.
            m_detail->show();
        } else if (!(m_detail->entry() == entry)) {
            // Reached only when the entry differs from the one on show, so a change elsewhere in
            // the log leaves the view alone.
            m_detail->setEntry(entry);
        }
    } else if (m_detail != nullptr) {
        // Its own close button may be what emptied the selection: let that click finish first.
        m_detail->hide();
        m_detail->deleteLater();
        // Cleared at once, although the object lives on until the event loop deletes it: the next
        // detail layout must build a new view, not reuse this one.
        m_detail = nullptr;
    }
    m_divider->setVisible(detail);
    const bool selection = m_layout.kind == TrafficPaneLayout::Kind::selection;
    m_selectionLine->setVisible(selection);
    m_selectionBar->setVisible(selection);
    if (selection) {
        m_selectionCount->setText(toQString(TrafficPaneLayout::selectionText(m_layout.selectedCount)));
    }
    place();
}

void TrafficPane::place() {
    const int w = width();
    const int h = height();
    switch (m_layout.kind) {
    case TrafficPaneLayout::Kind::listAlone:
        m_list->setGeometry(0, 0, w, h);
        break;
    case TrafficPaneLayout::Kind::detail: {
        const double list = TrafficPaneLayout::listHeight(h, m_ctx.state.listFraction());
        // Rounded once and then used for the list, the divider and the detail view alike, so that
        // no gap or overlap of a pixel opens between them.
        const int listHeight = int(std::lround(list));
        const int dividerHeight = int(TrafficPaneLayout::kDividerHeight);
        m_list->setGeometry(0, 0, w, listHeight);
        m_divider->setGeometry(0, listHeight, w, dividerHeight);
        if (m_detail != nullptr) {
            const int detailHeight = int(std::lround(TrafficPaneLayout::detailHeight(h, listHeight)));
            m_detail->setGeometry(0, listHeight + dividerHeight, w, detailHeight);
        }
        break;
    }
    case TrafficPaneLayout::Kind::selection: {
        const int bar = m_selectionBar->sizeHint().height();
        // The 1 is the hairline's pixel. With a height of 400 and a bar of 30, the list gets 369,
        // the line sits at 369 and the bar starts at 370. In a pane too short for the bar the list
        // shrinks to 0 and the bar runs past the lower edge.
        const int list = std::max(0, h - bar - 1);
        m_list->setGeometry(0, 0, w, list);
        m_selectionLine->setGeometry(0, list, w, 1);
        m_selectionBar->setGeometry(0, list + 1, w, bar);
        break;
    }
    }
}

void TrafficPane::resizeEvent(QResizeEvent*) {
    place();
}

void TrafficPane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (Theme::isPaletteChange(event)) {
        applyLook();
    }
}

void TrafficPane::applyLook() {
    const double factor = m_ctx.textScale.factor();
    m_selectionCount->setFont(Theme::systemFont(kBarPoints * factor, QFont::DemiBold));
    m_addToGroup->setFont(Theme::systemFont(kBarPoints * factor));
    const double icon = kBarPoints * factor;
    // The symbol is made with the muted colour of this moment, so a palette change has to make it
    // again.
    m_addToGroup->setIcon(Theme::symbol(QStringLiteral("folder.badge.plus"), icon, Theme::muted()));
    m_addToGroup->setIconSize(QSize(int(std::lround(icon)), int(std::lround(icon))));
    m_deselect->setFont(Theme::systemFont(kBarPoints * factor));
    QPalette palette = m_deselect->palette();
    palette.setColor(QPalette::ButtonText, Theme::muted());
    m_deselect->setPalette(palette);
    // The new fonts can change the bar's size hint, from which the selection layout takes its
    // heights.
    place();
}

} // namespace quorvelin
