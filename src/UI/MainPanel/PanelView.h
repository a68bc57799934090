#pragma once

#include "Model/AppModel.h"
#include "Support/Signal.h"
#include "UI/MainPanel/PanelContext.h"
#include "UI/MainPanel/PanelState.h"

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class QButtonGroup;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace quorvelin {

class GroupsPane;
class PanelFooter;
class PanelHeader;
class RulesList;
class TrafficList;
class TrafficPane;
class TrafficRowActions;

// The root view of the docked panel: the header, the tab picker over the pane of the chosen tab, the
// footer, and the group-name prompt. Its view state lives in the context's PanelState. UI thread;
// everything in the context must outlive the view.
class PanelView : public QWidget {
    Q_OBJECT

public:
    using Tab = PanelState::Tab;
    static constexpr auto kAllTabs = PanelState::kAllTabs;
    using CreateGroup = PanelState::CreateGroup;
    using RenameGroup = PanelState::RenameGroup;
    using GroupPrompt = PanelState::GroupPrompt;

    // Shows the tab held in the context's state.
    explicit PanelView(PanelContext context, QWidget* parent = nullptr);
    ~PanelView() override;

    // `text` with each "⌘" as "Ctrl+" on platforms other than macOS.
    static std::string keyGlyphs(std::string_view text);

    PanelState& state() const { return m_ctx.state; }
    Tab tab() const { return m_ctx.state.tab(); }
    void setTab(Tab tab) { m_ctx.state.setTab(tab); }
    bool pointerIsOverTraffic() const { return m_ctx.state.pointerIsOverTraffic(); }
    void setPointerIsOverTraffic(bool over) { m_ctx.state.setPointerIsOverTraffic(over); }
    double listFraction() const { return m_ctx.state.listFraction(); }
    void setListFraction(double fraction) { m_ctx.state.setListFraction(fraction); }
    std::optional<double> dragStartFraction() const { return m_ctx.state.dragStartFraction(); }
    void setDragStartFraction(std::optional<double> fraction) { m_ctx.state.setDragStartFraction(fraction); }
    const std::optional<GroupPrompt>& groupPrompt() const { return m_ctx.state.groupPrompt(); }
    const std::string& groupPromptName() const { return m_ctx.state.groupPromptName(); }
    const std::set<Uuid>& collapsedGroups() const { return m_ctx.state.collapsedGroups(); }
    void setCollapsedGroups(std::set<Uuid> groups) { m_ctx.state.setCollapsedGroups(std::move(groups)); }
    const TrafficSort& sort() const { return m_ctx.state.sort(); }
    void setSort(const TrafficSort& sort) { m_ctx.state.setSort(sort); }
    const std::string& query() const { return m_ctx.state.query(); }
    void setQuery(std::string query) { m_ctx.state.setQuery(std::move(query)); }

    // Sets the typed name, brings the application to the front, then opens the prompt.
    void openGroupPrompt(GroupPrompt prompt, std::string name);
    // The prompt's Cancel: closes it; the typed name stays.
    void cancelGroupPrompt();

    // What the panes do with captured requests: stub, edit and send, copy, add to a group.
    TrafficRowActions& rowActions() const { return *m_rowActions; }
    // Hands one body of `entry` to the body window as a new document, brings the application to
    // the front, then opens the window.
    void openBody(const TrafficEntry& entry, BodyDocument::Side side, const std::string& text);

    // The centred, muted empty-state text of a tab.
    QWidget* empty(const std::string& text);

    // For tests and the other panes: the widgets of the shell.
    PanelHeader* header() const { return m_header; }
    PanelFooter* footer() const { return m_footer; }
    RulesList* rulesList() const { return m_rulesList; }
    GroupsPane* groupsPane() const { return m_groupsPane; }
    QButtonGroup* tabPicker() const { return m_tabPicker; }
    QStackedWidget* panes() const { return m_panes; }
    TrafficPane* trafficPane() const { return m_trafficPane; }
    TrafficList* trafficList() const;
    QDialog* promptDialog() const { return m_promptDialog; }
    QLabel* promptTitleLabel() const { return m_promptTitle; }
    QLabel* promptMessageLabel() const { return m_promptMessage; }
    QLineEdit* promptNameField() const { return m_promptName; }
    QPushButton* promptConfirmButton() const { return m_promptConfirm; }
    QPushButton* promptCancelButton() const { return m_promptCancel; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildPicker(QVBoxLayout* layout);
    void applyChrome();
    void styleTabPicker();
    void buildPrompt();
    void commitGroupPrompt();
    void refreshPanes();
    void refreshPrompt();
    void showTab();

    PanelContext m_ctx;
    std::unique_ptr<TrafficRowActions> m_rowActions;

    PanelHeader* m_header = nullptr;
    PanelFooter* m_footer = nullptr;
    RulesList* m_rulesList = nullptr;
    GroupsPane* m_groupsPane = nullptr;
    QButtonGroup* m_tabPicker = nullptr;
    QStackedWidget* m_panes = nullptr;
    TrafficPane* m_trafficPane = nullptr;
    QDialog* m_promptDialog = nullptr;
    QLabel* m_promptTitle = nullptr;
    QLabel* m_promptMessage = nullptr;
    QLineEdit* m_promptName = nullptr;
    QPushButton* m_promptConfirm = nullptr;
    QPushButton* m_promptCancel = nullptr;
    // Per tab but Traffic, whose list has its own: the empty-state text, shown while the tab has
    // nothing to list.
    std::array<QWidget*, 3> m_emptyStates{};
    Signal<AppModel::Property>::Connection m_modelConnection;
    Signal<PanelState::Property>::Connection m_stateConnection;
};

} // namespace quorvelin
