#pragma once

#include "Model/Rule.h"
#include "Support/Signal.h"
#include "UI/MainPanel/PanelContext.h"

#include <QWidget>

class QListView;
class QMenu;

namespace quorvelin {

class RulesListModel;
class RulesListView;

// The Rules tab's list: one row per rule in match order, with its enable checkbox, name, summary and
// hit count. A click opens the rule in the editor, a click on the checkbox only toggles it, a drag
// moves the rule, and the context menu edits, duplicates or deletes it. Keeps no state of its own
// beyond the gesture under way. UI thread; the context must outlive the list.
class RulesList : public QWidget {
    Q_OBJECT

public:
    explicit RulesList(PanelContext context, QWidget* parent = nullptr);
    ~RulesList() override;

    // Hands the rule to the editor, brings the application forward and opens the editor.
    void editRule(const Rule& rule);
    void duplicateRule(const Rule& rule);

    // The context menu of a row, parented to the list; the caller shows or triggers it.
    QMenu* menuFor(int row);

    QListView* view() const;
    RulesListModel* listModel() const { return m_listModel; }
    // Where a row and its checkbox are, in the view's viewport.
    QRect rowRect(int row) const;
    QRect checkboxRect(int row) const;

private:
    PanelContext m_ctx;
    RulesListModel* m_listModel = nullptr;
    RulesListView* m_view = nullptr;
    Signal<>::Connection m_scaleConnection;
};

} // namespace quorvelin
