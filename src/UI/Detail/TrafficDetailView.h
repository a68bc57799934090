#pragma once

#include "Model/BodyDocument.h"
#include "Model/TrafficEntry.h"
#include "Support/Signal.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QScrollArea;
class QShortcut;
class QToolButton;

namespace quorvelin {

class ElidedLabel;
class JSONBodyView;
class Pasteboard;
class PlainTextBlock;
class SplitDivider;
class TextScale;

// The detail pane of one captured request: the title bar, the overview of the exchange, the find
// bar while there is a body to search, and the Request and Response columns with the divider
// between them. Built from an entry value and shown again from each new value in place, so that the
// pane's own state (split, find text, focus, scroll positions) and each body viewer's state stay;
// only the find text is cleared when another entry is shown. Captured data is shown as plain text.
// UI thread; `scale` and `pasteboard` must outlive the pane.
class TrafficDetailView : public QWidget {
    Q_OBJECT

public:
    struct Callbacks {
        // Opens this request in the composer; without it there is no compose button.
        std::function<void()> onCompose;
        // Opens one body, as stored, in the body window; without it the viewers have no Editor action.
        std::function<void(BodyDocument::Side side, const std::string& text)> onOpenBody;
        // Closes the pane (the close button).
        std::function<void()> onClose;
    };

    TrafficDetailView(TrafficEntry entry, Callbacks callbacks, TextScale& scale, Pasteboard& pasteboard,
                      QWidget* parent = nullptr);
    ~TrafficDetailView() override;

    // Shows `entry` in place of the one shown; the find text is cleared when its id is another.
    void setEntry(TrafficEntry entry);
    const TrafficEntry& entry() const { return m_entry; }

    const QString& find() const { return m_find; }
    // As if typed into the find field.
    void setFind(const QString& find);
    double requestFraction() const { return m_requestFraction; }
    std::optional<double> dragStartFraction() const { return m_dragStartFraction; }

    // For tests and the embedding pane.
    QLineEdit* findEdit() const { return m_findEdit; }
    QWidget* findBar() const { return m_findBar; }
    JSONBodyView* requestViewer() const;
    JSONBodyView* responseViewer() const;
    QScrollArea* requestScroll() const;
    QScrollArea* responseScroll() const;
    QWidget* requestColumn() const;
    QWidget* responseColumn() const;
    SplitDivider* columnDivider() const { return m_divider; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Side;
    class Columns;

    void buildTitleBar(QWidget* bar);
    void buildOverview(QWidget* overview);
    void buildFindBar();
    Side buildSide(BodyDocument::Side which, const QString& title);
    QToolButton* copyButton(const QString& help, std::function<std::string()> text);

    // Shows m_entry; a viewer is given its body again only when that differs from what it shows.
    void refresh();
    void refreshTitleBar();
    void refreshOverview();
    void refreshSide(Side& side, const std::optional<TrafficEntry>& before);
    void showViewerInputs();
    void refreshLook();
    void applyFind(const QString& find);
    void openBody(BodyDocument::Side side);

    TrafficEntry m_entry;
    // What the pane showed before the last refresh; none before the first.
    std::optional<TrafficEntry> m_shown;
    Callbacks m_callbacks;
    TextScale& m_scale;
    Pasteboard& m_pasteboard;

    double m_requestFraction = 0.5;
    std::optional<double> m_dragStartFraction;
    QString m_find;

    QLabel* m_method = nullptr;
    ElidedLabel* m_title = nullptr;
    QToolButton* m_compose = nullptr;
    QToolButton* m_close = nullptr;
    QLabel* m_status = nullptr;
    ElidedLabel* m_rule = nullptr;
    ElidedLabel* m_app = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_duration = nullptr;
    QLabel* m_size = nullptr;
    QToolButton* m_copyURL = nullptr;
    PlainTextBlock* m_url = nullptr;
    QWidget* m_forwardRow = nullptr;
    QLabel* m_forwardIcon = nullptr;
    PlainTextBlock* m_forwarded = nullptr;
    PlainTextBlock* m_error = nullptr;
    QWidget* m_findBar = nullptr;
    QWidget* m_findDivider = nullptr;
    QLabel* m_findIcon = nullptr;
    QLineEdit* m_findEdit = nullptr;
    QToolButton* m_findClear = nullptr;
    QShortcut* m_findShortcut = nullptr;
    Columns* m_columns = nullptr;
    SplitDivider* m_divider = nullptr;
    std::unique_ptr<Side> m_request;
    std::unique_ptr<Side> m_response;
    bool m_refreshingLook = false;
    Signal<>::Connection m_scaleConnection;
};

} // namespace quorvelin
