#pragma once

#include "Model/AppModel.h"
#include "Model/TrafficEntry.h"
#include "Support/Signal.h"
#include "Support/Uuid.h"
#include "UI/MainPanel/TrafficFilter.h"

#include <QWidget>
#include <array>
#include <functional>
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

class SimulatorWatcher;
class TextScale;

// The root view of the docked panel: the tab picker over the pane of the chosen tab, and the
// group-name prompt. Holds the panel's view state, none of which is saved. UI thread; everything in
// the environment must outlive the view.
class PanelView : public QWidget {
    Q_OBJECT

public:
    enum class Tab { traffic, rules, groups };
    static constexpr std::array<Tab, 3> kAllTabs{Tab::traffic, Tab::rules, Tab::groups};
    // "Traffic", "Rules", "Groups".
    static std::string rawValue(Tab tab);
    // Exactly one of the three raw values (case-sensitive), else none.
    static std::optional<Tab> tabFromRawValue(std::string_view raw);

    struct Environment {
        AppModel& model;
        SimulatorWatcher& watcher;
        TextScale& textScale;
        // Opens a window by its identifier ("rule-editor", "composer", "body-editor").
        std::function<void(std::string_view id)> openWindow;
        // Brings the application to the front; empty: raises and activates the panel's window.
        std::function<void()> activate;
    };

    // What the open group-name prompt is for: a new group with copies of these requests (maybe
    // none), or a new name for this group (only its id is used).
    struct CreateGroup {
        std::set<std::string> ids;
        bool operator==(const CreateGroup&) const = default;
    };
    struct RenameGroup {
        TrafficGroup group;
        bool operator==(const RenameGroup&) const = default;
    };
    using GroupPrompt = std::variant<CreateGroup, RenameGroup>;

    PanelView(Tab tab, Environment environment, QWidget* parent = nullptr);
    ~PanelView() override;

    // The prompt's texts, pure functions of the prompt and the typed name.
    static std::string promptTitle(const std::optional<GroupPrompt>& prompt);
    static std::string promptConfirmTitle(const std::optional<GroupPrompt>& prompt);
    // False for a name that is blank after trimming white space and line breaks: the model would
    // drop such a name.
    static bool promptConfirmEnabled(std::string_view name);
    static std::optional<std::string> promptMessage(const std::optional<GroupPrompt>& prompt);
    // `text` with each "⌘" as "Ctrl+" on platforms other than macOS.
    static std::string keyGlyphs(std::string_view text);

    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    bool pointerIsOverTraffic() const { return m_pointerIsOverTraffic; }
    void setPointerIsOverTraffic(bool over) { m_pointerIsOverTraffic = over; }
    double listFraction() const { return m_listFraction; }
    void setListFraction(double fraction) { m_listFraction = fraction; }
    std::optional<double> dragStartFraction() const { return m_dragStartFraction; }
    void setDragStartFraction(std::optional<double> fraction) { m_dragStartFraction = fraction; }
    const std::optional<GroupPrompt>& groupPrompt() const { return m_groupPrompt; }
    const std::string& groupPromptName() const { return m_groupPromptName; }
    const std::set<Uuid>& collapsedGroups() const { return m_collapsedGroups; }
    void setCollapsedGroups(std::set<Uuid> groups) { m_collapsedGroups = std::move(groups); }
    const TrafficSort& sort() const { return m_sort; }
    void setSort(const TrafficSort& sort) { m_sort = sort; }
    const std::string& query() const { return m_query; }
    void setQuery(std::string query) { m_query = std::move(query); }

    // Sets the typed name, brings the application to the front, then opens the prompt.
    void openGroupPrompt(GroupPrompt prompt, std::string name);
    // The prompt's Cancel: closes it; the typed name stays.
    void cancelGroupPrompt();

    // The centred, muted empty-state text of a tab.
    QWidget* empty(const std::string& text);

    // For tests and the other panes: the widgets of the shell.
    QButtonGroup* tabPicker() const { return m_tabPicker; }
    QStackedWidget* panes() const { return m_panes; }
    QDialog* promptDialog() const { return m_promptDialog; }
    QLabel* promptTitleLabel() const { return m_promptTitle; }
    QLabel* promptMessageLabel() const { return m_promptMessage; }
    QLineEdit* promptNameField() const { return m_promptName; }
    QPushButton* promptConfirmButton() const { return m_promptConfirm; }
    QPushButton* promptCancelButton() const { return m_promptCancel; }

private:
    void buildPicker(QVBoxLayout* layout);
    void buildPrompt();
    void commitGroupPrompt();
    void refreshPanes();
    void refreshPrompt();
    void applyTextScale();

    Environment m_env;
    Tab m_tab;
    bool m_pointerIsOverTraffic = false;
    double m_listFraction = 0.5;
    std::optional<double> m_dragStartFraction;
    std::optional<GroupPrompt> m_groupPrompt;
    std::string m_groupPromptName;
    std::set<Uuid> m_collapsedGroups;
    TrafficSort m_sort{TrafficSort::Key::time, false};
    std::string m_query;

    QButtonGroup* m_tabPicker = nullptr;
    QStackedWidget* m_panes = nullptr;
    QDialog* m_promptDialog = nullptr;
    QLabel* m_promptTitle = nullptr;
    QLabel* m_promptMessage = nullptr;
    QLineEdit* m_promptName = nullptr;
    QPushButton* m_promptConfirm = nullptr;
    QPushButton* m_promptCancel = nullptr;
    std::vector<QLabel*> m_emptyLabels;
    // Per tab: the empty-state text, shown while the tab has nothing to list.
    std::array<QWidget*, 3> m_emptyStates{};
    Signal<AppModel::Property>::Connection m_modelConnection;
    Signal<std::size_t>::Connection m_appendConnection;
    Signal<std::size_t>::Connection m_removeConnection;
    Signal<>::Connection m_scaleConnection;
};

} // namespace quorvelin
