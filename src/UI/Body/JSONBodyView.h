#pragma once

#include "Support/Signal.h"
#include "UI/Body/JSONBodyState.h"

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QTextEdit;
class QToolButton;

namespace quorvelin {

class JSONTreeView;
class TextScale;

// Shows one body as a JSON tree, pretty-printed text or raw text, with the control bar above it
// (mode, Expand/Collapse, Editor, match count, size), the decoder's note, and find painted in every
// mode. It takes the height of its content; embedders put it in a scroll area. Follows the text
// scale and palette changes. Every text from the body is shown as plain text. UI thread; `scale`
// must outlive the viewer.
class JSONBodyView : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        // The body; for a binary body the textual preview of it.
        QString text;
        // Only changes the wording of the label shown when there is no tree.
        bool truncated = false;
        std::optional<QString> note;
        // Never parsed; shown as raw text.
        bool isBinary = false;
        // Empty: no find.
        QString find;
        // Opens the body in the body window; without it there is no "Editor" button.
        std::function<void()> onOpenEditor;
        // The real size of a binary body, which its preview text does not tell.
        std::optional<std::uint64_t> binaryBytes;
    };

    JSONBodyView(TextScale& scale, QWidget* parent = nullptr);
    ~JSONBodyView() override;

    // The embedder's inputs, given again whenever they may have changed: a different text is
    // parsed again (back to Tree with the default expansion), and containers holding matches of
    // the find text are opened.
    void setInputs(Inputs inputs);
    void setFind(const QString& find);

    const JSONBodyState& state() const { return m_state; }
    QToolButton* modeButton(JSONBodyMode mode) const { return m_modeButtons[std::size_t(mode)]; }
    QToolButton* expandButton() const { return m_expand; }
    QToolButton* collapseButton() const { return m_collapse; }
    QToolButton* editorButton() const { return m_editor; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* matchLabel() const { return m_matches; }
    QLabel* sizeLabel() const { return m_size; }
    QLabel* noteLabel() const { return m_note; }
    QLabel* footnoteLabel() const { return m_footnote; }
    QTextEdit* textBlock() const;
    JSONTreeView* tree() const { return m_tree; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshControls();
    void refreshContent();
    void refreshLook();
    // Shortens the titles of the bar's buttons and status, as far as needed, to fit the bar in
    // `width`.
    void fitControls(int width);
    bool narrow() const { return JSONBodyState::isNarrow(m_width); }

    TextScale& m_scale;
    JSONBodyState m_state;
    Inputs m_inputs;
    double m_width = 0;

    class ClippedRow;
    ClippedRow* m_bar;
    std::array<QToolButton*, 3> m_modeButtons{};
    QWidget* m_picker;
    QToolButton* m_expand;
    QToolButton* m_collapse;
    QLabel* m_status;
    QToolButton* m_editor;
    QLabel* m_matches;
    QLabel* m_size;
    // What the bar shows, with whole titles; the bar may show them shortened.
    JSONBodyControls m_controls;
    QLabel* m_note;
    class BodyFrame;
    BodyFrame* m_frame;
    JSONTreeView* m_tree;
    class TextBlock;
    TextBlock* m_text;
    QLabel* m_footnote;
    Signal<>::Connection m_scaleConnection;
};

} // namespace quorvelin
