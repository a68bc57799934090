#pragma once

#include "Model/AppModel.h"
#include "Support/Signal.h"
#include "UI/MainPanel/GroupsTab.h"
#include "UI/MainPanel/PanelContext.h"
#include "UI/MainPanel/PanelState.h"
#include "UI/MainPanel/TrafficRowActions.h"

#include <QWidget>
#include <functional>
#include <optional>

class QMenu;
class QTreeView;

namespace quorvelin {

class GroupsTreeModel;
class GroupsTreeView;
class SplitDivider;
class TrafficDetailView;

// The Groups tab: one collapsible section per saved group with its copies, the one selected copy
// bound to the model's selectedGroupEntry, and under the list (split like the Traffic tab, sharing
// its list share) the detail pane of that copy. The view only mirrors the model and the panel's
// state: refreshes never write back; the model is changed by the user's clicks, drags and menus.
// UI thread; the context and the actions must outlive the pane.
class GroupsPane : public QWidget {
    Q_OBJECT

public:
    // Shows one body of the copy in the body window.
    using OpenBody = std::function<void(const TrafficEntry&, BodyDocument::Side, const std::string&)>;

    // `actions` serve the copies' menu and the detail pane's Edit & Send; `openGroupPrompt` renames a
    // group.
    GroupsPane(PanelContext context, TrafficRowActions& actions,
               TrafficRowActions::OpenGroupPrompt openGroupPrompt, OpenBody openBody,
               QWidget* parent = nullptr);
    ~GroupsPane() override;

    // The context menu of a group or entry row, parented to the pane; none for the placeholder.
    QMenu* menuFor(const QModelIndex& index);
    // Expands or collapses the section of the group in row `group`.
    void setExpanded(std::size_t group, bool expanded);

    // The copy shown in the detail pane, at the row the user picked.
    std::optional<GroupsTab::Position> shownRow() const { return m_picked; }

    QTreeView* view() const;
    GroupsTreeModel* treeModel() const { return m_treeModel; }
    QWidget* detailHost() const { return m_detail; }
    // Null unless a copy is picked.
    TrafficDetailView* detail() const { return m_detailView; }
    SplitDivider* splitHandle() const { return m_handle; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void pick(std::optional<GroupsTab::Position> row);
    void moveEntry(GroupsTab::Position from, std::size_t to);
    void run(GroupsTab::Action action, const QModelIndex& index);
    void applyExpansion();
    void applySelection();
    void applyLayout();
    void applyDetail();

    PanelContext m_ctx;
    TrafficRowActions& m_actions;
    TrafficRowActions::OpenGroupPrompt m_openGroupPrompt;
    GroupsTreeModel* m_treeModel = nullptr;
    GroupsTreeView* m_view = nullptr;
    SplitDivider* m_handle = nullptr;
    QWidget* m_detail = nullptr;
    TrafficDetailView* m_detailView = nullptr;
    OpenBody m_openBody;
    std::optional<GroupsTab::Position> m_picked;
    Signal<AppModel::Property>::Connection m_modelConnection;
    Signal<PanelState::Property>::Connection m_stateConnection;
    Signal<>::Connection m_scaleConnection;
};

} // namespace quorvelin
