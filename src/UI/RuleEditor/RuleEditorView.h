#pragma once

#include "Support/Signal.h"
#include "UI/RuleEditor/RuleEditorState.h"

#include <QSize>
#include <QWidget>
#include <utility>
#include <vector>

class QAbstractButton;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace quorvelin {

class AppModel;
class CodeEditor;
class FindField;
class HeaderRowsEditor;
class NumberField;
class TextScale;
class WindowOpener;

// The "Rule" window: the form over a RuleEditorState, and the footer with the text size, Format JSON,
// the problem line, Delete and Save rule (Ctrl+S, wherever the focus is). Shows the model's editingRule
// from the start and follows its changes. Closing the window is its dismissal. UI thread; the services
// must outlive the view.
class RuleEditorView : public QWidget {
    Q_OBJECT

public:
    struct Services {
        AppModel& model;
        WindowOpener& windows;
        TextScale& textScale;
    };

    static constexpr QSize kMinimumSize{560, 520};

    explicit RuleEditorView(Services services, QWidget* parent = nullptr);
    ~RuleEditorView() override;

    RuleEditorState& state() { return m_state; }

    // For tests and screenshots.
    QLineEdit* nameField() const { return m_name; }
    QComboBox* methodPicker() const { return m_method; }
    QLineEdit* patternField() const { return m_pattern; }
    CodeEditor* bodyPatternEditor() const { return m_bodyPattern; }
    QLabel* bodyPatternHint() const { return m_bodyPatternHint; }
    QAbstractButton* stubChoice() const { return m_stubChoice; }
    QAbstractButton* forwardChoice() const { return m_forwardChoice; }
    QLabel* actionCaption() const { return m_actionCaption; }
    NumberField* statusField() const { return m_status; }
    NumberField* delayField() const { return m_delay; }
    QComboBox* failurePicker() const { return m_failure; }
    QLineEdit* rewriteField() const { return m_rewrite; }
    HeaderRowsEditor* responseHeaders() const { return m_responseHeaders; }
    HeaderRowsEditor* requestHeaders() const { return m_requestHeaders; }
    CodeEditor* bodyEditor() const { return m_body; }
    FindField* findField() const { return m_find; }
    QToolButton* editorButton() const { return m_editorButton; }
    QLabel* bodyWarning() const { return m_bodyWarning; }
    QLabel* problemLabel() const { return m_problem; }
    QPushButton* formatButton() const { return m_format; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* saveButton() const { return m_save; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildForm();
    void addMatchSection(QVBoxLayout* column);
    void addActionSection(QVBoxLayout* column);
    std::vector<QWidget*> forwardParts();
    std::vector<QWidget*> stubParts();
    QWidget* buildFooter();
    // A wrapping plain-text label in the scaled system font of `points`.
    QLabel* caption(const QString& text, double points);
    // The same in the muted colour.
    QLabel* mutedCaption(const QString& text, double points);
    QWidget* labelled(const QString& label, QWidget* control);
    QWidget* framed(QWidget* editor);

    // Shows every value of the state, after a load.
    void showDraft();
    // Brings what depends on the draft (captions, visibility, warning, problem) up to date.
    void refresh();
    void refreshChoices();
    void applyFonts();
    void applyColours();
    void save();

    TextScale& m_scale;
    RuleEditorState m_state;

    QFrame* m_divider = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_method = nullptr;
    QLineEdit* m_pattern = nullptr;
    CodeEditor* m_bodyPattern = nullptr;
    QLabel* m_bodyPatternHint = nullptr;
    QAbstractButton* m_stubChoice = nullptr;
    QAbstractButton* m_forwardChoice = nullptr;
    QLabel* m_actionCaption = nullptr;
    QWidget* m_statusRow = nullptr;
    NumberField* m_status = nullptr;
    NumberField* m_delay = nullptr;
    QComboBox* m_failure = nullptr;
    std::vector<QWidget*> m_forwardParts;
    std::vector<QWidget*> m_stubParts;
    QLineEdit* m_rewrite = nullptr;
    HeaderRowsEditor* m_requestHeaders = nullptr;
    HeaderRowsEditor* m_responseHeaders = nullptr;
    CodeEditor* m_body = nullptr;
    FindField* m_find = nullptr;
    QToolButton* m_editorButton = nullptr;
    QLabel* m_bodyWarning = nullptr;
    QLabel* m_problem = nullptr;
    QPushButton* m_format = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_save = nullptr;
    // The outlines of the two code editors.
    std::vector<QWidget*> m_codeFrames;
    // Labels in the scaled system font, with their base sizes.
    std::vector<std::pair<QWidget*, double>> m_scaledFonts;
    std::vector<QWidget*> m_monoFields;
    std::vector<QLabel*> m_mutedLabels;
    Signal<>::Connection m_loadedConnection;
    Signal<>::Connection m_scaleConnection;
};

} // namespace quorvelin
