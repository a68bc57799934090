#pragma once

#include "Model/AppModel.h"
#include "Support/Signal.h"
#include "UI/Detail/SplitDivider.h"
#include "UI/MainPanel/PanelContext.h"
#include "UI/MainPanel/PanelState.h"
#include "UI/MainPanel/TrafficPaneLayout.h"

#include <QWidget>
#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QToolButton;

namespace quorvelin {

class Hairline;
class TrafficDetailView;
class TrafficList;
class TrafficRowActions;

// The Traffic tab's content, chosen anew from the log and the selection at every change of
// either: the traffic list alone; the list over the divider and the detail pane of the one selected
// entry; or the list over the selection bar when several ids are selected. The list's share of the
// height is the panel's (PanelState::listFraction), shared with the Groups tab. The detail pane
// is made when the detail layout begins, shown again in place as its entry changes, and dropped
// when the layout ends. UI thread; the context's referents and `actions` must outlive the pane.
class TrafficPane : public QWidget {
    Q_OBJECT

public:
    // Opens a body of a captured entry in the body window (PanelView::openBody).
    using OpenBody =
        std::function<void(const TrafficEntry& entry, BodyDocument::Side side, const std::string& text)>;

    TrafficPane(PanelContext context, TrafficRowActions& actions, OpenBody openBody,
                QWidget* parent = nullptr);
    ~TrafficPane() override;

    // The list/detail divider's hold on the panel's shared list share, over a pane `paneHeight` high.
    static SplitDivider::Binding listSplit(PanelState& state, std::function<double()> paneHeight);

    const TrafficPaneLayout& layoutChoice() const { return m_layout; }

    // For tests and the panel.
    TrafficList* list() const { return m_list; }
    SplitDivider* divider() const { return m_divider; }
    // Null unless the detail layout is on show.
    TrafficDetailView* detail() const { return m_detail; }
    QWidget* selectionBar() const { return m_selectionBar; }
    QLabel* selectionCount() const { return m_selectionCount; }
    QToolButton* addToGroupButton() const { return m_addToGroup; }
    QPushButton* deselectButton() const { return m_deselect; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildSelectionBar();
    void refresh();
    void place();
    void applyLook();

    PanelContext m_ctx;
    TrafficRowActions& m_actions;
    OpenBody m_openBody;
    TrafficPaneLayout m_layout;

    TrafficList* m_list = nullptr;
    SplitDivider* m_divider = nullptr;
    TrafficDetailView* m_detail = nullptr;
    Hairline* m_selectionLine = nullptr;
    QWidget* m_selectionBar = nullptr;
    QLabel* m_selectionCount = nullptr;
    QToolButton* m_addToGroup = nullptr;
    QPushButton* m_deselect = nullptr;

    Signal<AppModel::Property>::Connection m_modelChanged;
    Signal<std::size_t>::Connection m_appended;
    Signal<std::size_t>::Connection m_removed;
    Signal<std::size_t>::Connection m_rowChanged;
    Signal<PanelState::Property>::Connection m_stateChanged;
    Signal<>::Connection m_scaleChanged;
};

} // namespace quorvelin
