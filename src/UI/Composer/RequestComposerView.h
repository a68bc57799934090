#pragma once

#include "Support/Signal.h"
#include "UI/Composer/RequestComposerState.h"

#include <QColor>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QShortcut;
class QSplitter;
class QVBoxLayout;

namespace quorvelin {

class CodeEditor;
class HeaderRowsEditor;
class TextScale;

// The content of the "Request" window: the request side (method, URL, header rows, body) and the
// response side of the last send, split side by side above the footer with Format JSON and Send
// (Ctrl+Return). Owns its RequestComposerState. UI thread; the services must outlive the view.
class RequestComposerView : public QWidget {
    Q_OBJECT

public:
    struct Services {
        AppModel& model;
        ComposerSender& sender;
        WindowOpener& windows;
        TextScale& textScale;
    };

    explicit RequestComposerView(Services services, QWidget* parent = nullptr);
    ~RequestComposerView() override;

    RequestComposerState& state() { return m_state; }

    // The colour of a response's status: captured traffic's rule, applied to the response.
    static QColor statusColor(const ComposedResponse& response);

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* makeRequestSide();
    QWidget* makeFooter();
    QWidget* makeResponseContent();
    void addResponseResult(QVBoxLayout& layout, const ComposedResponse& response);

    // Shows the draft and its rows afresh, after a load.
    void showDraft();
    void showMethod();
    void fixHeaderNameWidths();
    void showBodyNote();
    void showResponse();
    void refreshFooter();
    // Fonts and colours, again after a text-size step or a palette change.
    void applyLook();

    TextScale& m_textScale;
    RequestComposerState m_state;

    QSplitter* m_split = nullptr;
    QWidget* m_divider = nullptr;

    QLabel* m_requestTitle = nullptr;
    QComboBox* m_method = nullptr;
    QLineEdit* m_url = nullptr;
    HeaderRowsEditor* m_headers = nullptr;
    QLabel* m_bodyTitle = nullptr;
    QWidget* m_bodyFrame = nullptr;
    CodeEditor* m_bodyEditor = nullptr;
    QLabel* m_bodyNote = nullptr;
    QLabel* m_footnote = nullptr;

    QLabel* m_responseTitle = nullptr;
    QVBoxLayout* m_responseLayout = nullptr;
    QWidget* m_responseContent = nullptr;

    QPushButton* m_formatJson = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_send = nullptr;
    QShortcut* m_sendShortcut = nullptr;

    Signal<RequestComposerState::Change>::Connection m_stateConnection;
    Signal<>::Connection m_scaleConnection;
};

} // namespace quorvelin
