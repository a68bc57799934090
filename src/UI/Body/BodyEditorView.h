#pragma once

#include "Model/AppModel.h"
#include "Support/Signal.h"
#include "UI/Body/BodyEditorState.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QShortcut;
class QStackedWidget;

namespace quorvelin {

class CodeEditor;
class FindField;
class TextScale;
class TextSizeControls;

// The body window's content: the model's viewingBody as editable text with find, its size, Format
// JSON, Copy and the action of its side; the hint while there is no document. Loads the document
// each time it is shown and whenever viewingBody changes while it is on screen. UI thread;
// everything in `services` outlives the view.
class BodyEditorView : public QWidget {
    Q_OBJECT

public:
    struct Services {
        AppModel& model;
        WindowOpener& windows;
        Pasteboard& pasteboard;
        TextScale& textScale;
    };

    static constexpr int kMinimumWidth = 560;
    static constexpr int kMinimumHeight = 360;

    explicit BodyEditorView(Services services, QWidget* parent = nullptr);
    ~BodyEditorView() override;

    BodyEditorState& state() { return m_state; }
    CodeEditor* editor() const { return m_editor; }
    FindField* findField() const { return m_find; }
    QLabel* hintLabel() const { return m_hint; }
    QLabel* sideLabel() const { return m_side; }
    QLabel* urlLabel() const { return m_url; }
    QLabel* sizeLabel() const { return m_size; }
    QLabel* problemLabel() const { return m_problem; }
    QPushButton* formatButton() const { return m_format; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* actionButton() const { return m_action; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildDocumentPage();
    void refresh();
    void refreshUrl();
    void applyLook();

    Services m_services;
    BodyEditorState m_state;

    QStackedWidget* m_pages = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_side = nullptr;
    QLabel* m_url = nullptr;
    QString m_urlText;
    FindField* m_find = nullptr;
    QLabel* m_size = nullptr;
    CodeEditor* m_editor = nullptr;
    TextSizeControls* m_textSize = nullptr;
    QPushButton* m_format = nullptr;
    QPushButton* m_copy = nullptr;
    QLabel* m_problem = nullptr;
    QPushButton* m_action = nullptr;
    QShortcut* m_actionShortcut = nullptr;
    std::vector<QWidget*> m_dividers;

    Signal<>::Connection m_stateConnection;
    Signal<AppModel::Property>::Connection m_modelConnection;
    Signal<>::Connection m_scaleConnection;
};

} // namespace quorvelin
