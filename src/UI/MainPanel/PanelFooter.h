#pragma once

#include "Model/AppModel.h"
#include "Support/Signal.h"
#include "UI/MainPanel/PanelContext.h"
#include "UI/MainPanel/PanelState.h"

#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

namespace quorvelin {

// The panel's bottom row: buttons that start a new rule, a new request and (on the Groups tab) a new
// group, and at the right the Traffic tab's Clear button or the Rules and Groups tabs' count.
// UI thread; the context must outlive the footer.
class PanelFooter : public QWidget {
    Q_OBJECT

public:
    // `newGroup` opens the group-name prompt for an empty group.
    PanelFooter(PanelContext context, std::function<void()> newGroup, QWidget* parent = nullptr);
    ~PanelFooter() override;

    // Hands a default rule to the rule editor, brings the application forward and opens the editor.
    void newRule();
    // Hands an empty GET to the composer, brings the application forward and opens the composer.
    void newRequest();

    QToolButton* newRuleButton() const { return m_newRule; }
    QToolButton* newRequestButton() const { return m_newRequest; }
    QToolButton* newGroupButton() const { return m_newGroup; }
    QToolButton* clearButton() const { return m_clear; }
    QLabel* countLabel() const { return m_count; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QToolButton* addButton(const char* title, const char* symbol);
    void refresh();
    void applyTextScale();

    PanelContext m_ctx;
    std::function<void()> m_newGroupAction;
    QToolButton* m_newRule = nullptr;
    QToolButton* m_newRequest = nullptr;
    QToolButton* m_newGroup = nullptr;
    QToolButton* m_clear = nullptr;
    QLabel* m_count = nullptr;
    Signal<AppModel::Property>::Connection m_modelConnection;
    Signal<PanelState::Property>::Connection m_stateConnection;
    Signal<>::Connection m_scaleConnection;
};

} // namespace quorvelin
