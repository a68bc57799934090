/*
 * Shows the state of one body in widgets: a control bar, a note, a framed tree or text block, and
 * a footnote. Inputs, find text and bar clicks first change m_state, then refresh() reads it back
 * into the bar and the content; a click on a tree row reloads the tree alone. Widths are handed
 * down and heights come back up: the frame gives its child a width, the child works out its height
 * for that width, and the frame then follows it. Scale and palette changes enter through
 * refreshLook(), which sets fonts and colours and ends in refresh(), as both alter what has been
 * measured and styled.
 */
#include "UI/Body/JSONBodyView.h"

#include "Settings/TextScale.h"
#include "UI/Body/BarFit.h"
#include "UI/Body/BodyTextFormats.h"
#include "UI/Body/FindHighlight.h"
#include "UI/Body/JSONTreeView.h"
#include "UI/Common/Theme.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace quorvelin {

namespace {

constexpr int kStackSpacing = 4;
// Used both by the bar's layout and by the sum in fitControls(); the two must agree, or the titles
// are shortened for a width the layout does not produce.
constexpr int kBarSpacing = 8;
constexpr int kBlockSpacing = 2;
constexpr int kMargin = 6;
constexpr double kCornerRadius = 4;
// The point size at scale factor 1; refreshLook() multiplies it by the current factor.
constexpr double kBarPoints = 9;
constexpr QChar kEllipsis = QChar(0x2026);

// Plain text is set explicitly because a QLabel by default guesses the format, and a note or
// footnote that looks like HTML would be rendered as markup.
QLabel* plainLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QToolButton* flatButton(QWidget* parent, const char* name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    // A click leaves the keyboard focus where it was, for instance in the text block with its
    // selection.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

// Sets the text of a button or label; a button with an icon and no text shows its icon alone.
void setTitle(QWidget* widget, const QString& title) {
    if (auto* button = qobject_cast<QToolButton*>(widget)) {
        button->setText(title);
        // Only a button with an icon changes style here; the others stay text-only as flatButton()
        // made them.
        if (!button->icon().isNull()) {
            button->setToolButtonStyle(title.isEmpty() ? Qt::ToolButtonIconOnly
                                                       : Qt::ToolButtonTextBesideIcon);
        }
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(title);
    }
}

// Shortens the title `widget` shows, `title`, at its end with "…" until the widget is no wider than
// `width`, but never beyond `shortest`. Measured by the widget itself, so that no rounding of its
// font's widths can make it wider than it was allowed.
void shortenTitle(QWidget* widget, const QString& title, const QString& shortest, int width) {
    // Tries the longest cut first: "Expand" becomes "Expan…", then "Expa…", down to "E…", and
    // stops at the first that fits. A title that already fits is left whole, since the width is
    // checked before each cut.
    for (qsizetype letters = title.size() - 1; letters >= 1 && widget->sizeHint().width() > width;
         --letters) {
        setTitle(widget, title.left(letters) + kEllipsis);
    }
    // Reached when even one letter is too wide, or the title has just one letter and the loop
    // never ran. The widget may still be wider than allowed after this.
    if (widget->sizeHint().width() > width) {
        setTitle(widget, shortest);
    }
}

} // namespace

// The frame of a text block and of the tree: the surface, inside a hairline along a rounded
// rectangle, with a margin all round; it takes the height of the one child it shows.
class JSONBodyView::BodyFrame : public QWidget {
public:
    explicit BodyFrame(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("bodyFrame"));
        // The width comes from the layout alone, so a wide child never pushes the viewer wider;
        // the height is set by fit().
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    // Expects `child` to be a direct child of the frame. It gets its width first, because its
    // height depends on how its text wraps, and the frame takes its own height from the result.
    void show(QWidget* child) {
        // Only direct children are switched; a deeper search would also hide the inner widgets of
        // the text block, such as its viewport.
        for (QWidget* other : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            other->setVisible(other == child);
        }
        m_child = child;
        placeChild();
        fit();
    }

    // After the child's height changed.
    void fit() {
        // The text block and the tree can report a height before show() has chosen a child; there
        // is nothing to follow until then.
        if (m_child != nullptr) {
            setFixedHeight(m_child->height() + 2 * kMargin);
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        placeChild();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset centres the one-pixel pen on whole pixels: in a frame 100 wide the
        // outline runs from 0.5 to 99.5, so it stays sharp and is not cut off at the edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
        painter.fillPath(path, Theme::surface());
        painter.setPen(QPen(Theme::hairline(), 1));
        painter.drawPath(path);
    }

private:
    void placeChild() {
        if (m_child != nullptr) {
            // Changes only the width and keeps the height the child chose for itself. A frame 200
            // wide gives its child 188; before the first layout the frame can be narrower than its
            // margins, and the child then gets 1 instead of a negative width.
            m_child->setGeometry(kMargin, kMargin, std::max(1, width() - 2 * kMargin), m_child->height());
        }
    }

    QWidget* m_child = nullptr;
};

// Holds a row at its natural width, however narrow the holder, once `fit` has made it as narrow as
// it goes for the holder's width: what still does not fit is cut off at the right.
class JSONBodyView::ClippedRow : public QWidget {
public:
    ClippedRow(QWidget* parent, std::function<void(int width)> fit)
        : QWidget(parent)
        , m_content(new QWidget(this))
        , m_fit(std::move(fit)) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    QWidget* content() const { return m_content; }

    // Runs on every resize and must also be called after a control is shown, hidden or retitled.
    // The fit callback comes first because it changes the titles, and with them the size hint read
    // next.
    void place() {
        m_fit(width());
        const QSize hint = m_content->sizeHint();
        // The content may be wider than this widget, which clips it as its parent. When there is
        // room to spare the content fills it, so that the stretch in the bar's layout can push the
        // last labels to the right.
        m_content->setGeometry(0, 0, std::max(width(), hint.width()), hint.height());
        // Setting the height can bring another resize event and so another call; the second call
        // finds the height right and ends there.
        if (height() != hint.height()) {
            setFixedHeight(hint.height());
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }

private:
    QWidget* m_content;
    std::function<void(int width)> m_fit;
};

// A selectable, read-only, wrapping text that takes the whole height of its text and never zooms.
class JSONBodyView::TextBlock : public QTextEdit {
public:
    TextBlock(QWidget* parent, std::function<void()> heightChanged)
        : QTextEdit(parent)
        , m_heightChanged(std::move(heightChanged)) {
        setObjectName(QStringLiteral("bodyText"));
        setReadOnly(true);
        setUndoRedoEnabled(false);
        setFrameShape(QFrame::NoFrame);
        setLineWrapMode(QTextEdit::WidgetWidth);
        // Breaks inside a word when it must, since a long token without spaces would otherwise run
        // past the right edge with no scroll bar to reach it.
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        document()->setDocumentMargin(0);
        viewport()->setAutoFillBackground(false);
        setAttribute(Qt::WA_TranslucentBackground);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        setPalette(palette);
    }

    // Replaces the text by `styled`, run by run, as plain text.
    void show(const StyledText& styled, const QFont& font) {
        document()->setDefaultFont(font);
        document()->clear();
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        QTextCharFormat plain;
        plain.setFont(font);
        plain.setForeground(Theme::text());
        qsizetype at = 0;
        // Needs the ranges sorted by start and free of overlap, as an overlap would insert the
        // shared characters twice. For "ab12" with one range at 2 of length 2, "ab" goes in as
        // plain text and "12" in the format of the range.
        for (const QTextLayout::FormatRange& range : styled.formats) {
            if (range.start > at) {
                cursor.insertText(styled.text.mid(at, range.start - at), plain);
            }
            cursor.insertText(styled.text.mid(range.start, range.length), range.format);
            at = range.start + range.length;
        }
        // The rest after the last range, or the whole text when there are no ranges.
        if (at < styled.text.size()) {
            cursor.insertText(styled.text.mid(at), plain);
        }
        cursor.endEditBlock();
        fitHeight();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QTextEdit::resizeEvent(event);
        fitHeight();
    }

    void wheelEvent(QWheelEvent* event) override {
        // No zoom and no scrolling of its own: the embedder's scroll area takes the wheel.
        event->ignore();
    }

private:
    void fitHeight() {
        // The document must wrap at the current width before its height means anything.
        document()->setTextWidth(viewport()->width());
        const int height = int(std::ceil(document()->size().height()));
        // An empty text still takes the height of one line.
        const int fitted = std::max(height, fontMetrics().height());
        // Reporting only real changes ends the cycle of a new height causing a resize event, which
        // leads back here.
        if (fitted != this->height()) {
            setFixedHeight(fitted);
            m_heightChanged();
        }
    }

    std::function<void()> m_heightChanged;
};

JSONBodyView::JSONBodyView(TextScale& scale, QWidget* parent)
    : QWidget(parent)
    , m_scale(scale) {
    setObjectName(QStringLiteral("jsonBodyView"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(kStackSpacing);

    // The bar never holds the viewer wider than its embedder's column.
    m_bar = new ClippedRow(this, [this](int width) { fitControls(width); });
    m_bar->setObjectName(QStringLiteral("controlBar"));
    QWidget* barContent = m_bar->content();
    auto* bar = new QHBoxLayout(barContent);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(kBarSpacing);
    m_picker = new QWidget(barContent);
    m_picker->setObjectName(QStringLiteral("modePicker"));
    auto* pickerLayout = new QHBoxLayout(m_picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    auto* group = new QButtonGroup(m_picker);
    group->setExclusive(true);
    // The value of each mode is its index in m_modeButtons, which has three places;
    // refreshControls() and modeButton() rely on the same indexing.
    for (const JSONBodyMode mode : kJSONBodyModes) {
        auto* button = new QToolButton(m_picker);
        const std::string_view title = modeTitle(mode);
        button->setObjectName(QStringLiteral("mode") +
                              QString::fromLatin1(title.data(), qsizetype(title.size())));
        button->setText(QString::fromLatin1(title.data(), qsizetype(title.size())));
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        group->addButton(button);
        pickerLayout->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, mode] {
            m_state.setMode(mode);
            refresh();
        });
        m_modeButtons[std::size_t(mode)] = button;
    }
    bar->addWidget(m_picker);
    m_expand = flatButton(barContent, "expandButton");
    m_collapse = flatButton(barContent, "collapseButton");
    m_status = plainLabel(barContent, "statusLabel");
    m_editor = flatButton(barContent, "editorButton");
    m_editor->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_editor->setToolTip(QStringLiteral("Open in a full-size editor window"));
    m_matches = plainLabel(barContent, "matchLabel");
    m_size = plainLabel(barContent, "sizeLabel");
    bar->addWidget(m_expand);
    bar->addWidget(m_collapse);
    bar->addWidget(m_status);
    bar->addWidget(m_editor);
    bar->addStretch(1);
    bar->addWidget(m_matches);
    bar->addWidget(m_size);
    stack->addWidget(m_bar);

    m_note = plainLabel(this, "noteLabel");
    m_note->setWordWrap(true);
    // A long unbroken note cannot force the viewer wider than its column.
    m_note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    stack->addWidget(m_note);

    // A nested layout, so that the footnote sits closer to the frame (2) than the other parts of
    // the stack sit to each other (4).
    auto* block = new QVBoxLayout;
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(kBlockSpacing);
    // The tree and the text block must be direct children of the frame, which shows one and hides
    // the other. The frame has to exist before them, as both report their height changes to it.
    m_frame = new BodyFrame(this);
    m_tree = new JSONTreeView(m_state, m_scale, m_frame);
    m_text = new TextBlock(m_frame, [this] { m_frame->fit(); });
    connect(m_tree, &JSONTreeView::heightChanged, this, [this] { m_frame->fit(); });
    block->addWidget(m_frame);
    m_footnote = plainLabel(this, "footnoteLabel");
    block->addWidget(m_footnote);
    stack->addLayout(block);
    // Takes up spare height, keeping everything above it at the top.
    stack->addStretch(1);

    connect(m_expand, &QToolButton::clicked, this, [this] {
        m_state.expandAll();
        refresh();
    });
    connect(m_collapse, &QToolButton::clicked, this, [this] {
        m_state.collapse();
        refresh();
    });
    connect(m_editor, &QToolButton::clicked, this, [this] {
        if (m_inputs.onOpenEditor) {
            m_inputs.onOpenEditor();
        }
    });
    // The index counts rows of the tree's last reload, so the row is looked up in the tree's own
    // list. When toggle() returns false the tree is left as it is.
    connect(m_tree, &JSONTreeView::rowClicked, this, [this](int index) {
        if (m_state.toggle(m_tree->rows()[std::size_t(index)])) {
            m_tree->reload(narrow());
        }
    });
    // Connected only now that all the widgets exist, because refreshLook() touches every one of
    // them.
    m_scaleConnection = m_scale.changed.connect([this] { refreshLook(); });
    QCoreApplication::instance()->installEventFilter(this);
    refreshLook();
}

JSONBodyView::~JSONBodyView() = default;

// Defined here because the header only declares TextBlock, and the conversion to QTextEdit* needs
// the complete class.
QTextEdit* JSONBodyView::textBlock() const {
    return m_text;
}

// The find text goes to the state before the body, so it is already in place when the state takes
// the new text.
void JSONBodyView::setInputs(Inputs inputs) {
    m_inputs = std::move(inputs);
    m_state.setFind(m_inputs.find.toStdU16String());
    m_state.setText(m_inputs.text.toStdU16String(), m_inputs.isBinary);
    refresh();
}

// The find text is kept twice: the tree reads it from the state, while refreshContent() highlights
// the text block from m_inputs. Both copies must change together.
void JSONBodyView::setFind(const QString& find) {
    m_inputs.find = find;
    m_state.setFind(find.toStdU16String());
    refresh();
}

void JSONBodyView::refresh() {
    refreshControls();
    refreshContent();
}

// Sets visibility and the fixed-width labels, but not the titles of Expand, Collapse and the
// status; fitControls() writes those when the bar is placed.
void JSONBodyView::refreshControls() {
    // The byte count is passed on only for a binary body, so a count given along with a text body
    // has no effect.
    const JSONBodyControls controls =
        m_state.controls(narrow(), m_inputs.truncated, bool(m_inputs.onOpenEditor),
                         m_inputs.isBinary ? m_inputs.binaryBytes : std::nullopt);
    m_picker->setVisible(controls.modePicker);
    // The exclusive group unchecks the other buttons. setChecked() does not emit clicked(), so
    // this cannot lead back into another refresh.
    m_modeButtons[std::size_t(m_state.mode())]->setChecked(true);
    m_expand->setVisible(!controls.expandTitle.empty());
    m_collapse->setVisible(!controls.collapseTitle.empty());
    m_status->setVisible(controls.status.has_value());
    m_editor->setVisible(controls.editorButton);
    m_matches->setVisible(controls.matchLabel.has_value());
    m_matches->setText(QString::fromStdString(controls.matchLabel.value_or(std::string())));
    Theme::setTextColour(m_matches, controls.matchesFound ? Theme::highlightLabel() : Theme::muted());
    m_size->setText(QString::fromStdString(controls.sizeLabel));
    m_note->setVisible(m_inputs.note.has_value());
    m_note->setText(m_inputs.note.value_or(QString()));
    // Must be stored before place(), whose fit callback takes the whole titles from here.
    m_controls = controls;
    m_bar->place();
}

// Starts from the whole titles on every call, so titles shortened in a narrow bar grow back when
// it widens. Each shown title is measured at its shortest and its full length, fitBar() shares out
// the width, and only the titles given less than their natural width are cut.
void JSONBodyView::fitControls(int width) {
    struct Control {
        QWidget* widget;
        // Empty for a control that keeps its width.
        QString title;
        // The title shortened as far as it goes: its first letter and "…"; for the Editor button
        // nothing, as its icon and tooltip still name it.
        QString shortest;
    };
    const auto control = [](QWidget* widget, const std::string& title) {
        const QString whole = QString::fromStdString(title);
        return Control{widget, whole, whole.left(1) + kEllipsis};
    };
    const std::array<Control, 7> bar{{
        {m_picker, {}, {}},
        control(m_expand, m_controls.expandTitle),
        control(m_collapse, m_controls.collapseTitle),
        control(m_status, m_controls.status.value_or(std::string())),
        {m_editor, QStringLiteral("Editor"), QString()},
        {m_matches, {}, {}},
        {m_size, {}, {}},
    }};
    std::vector<const Control*> shown;
    std::vector<BarItem> items;
    for (const Control& each : bar) {
        // isHidden() tells whether the control itself was hidden; isVisible() would also be false
        // for all of them while the window is not yet on screen.
        if (each.widget->isHidden()) {
            continue;
        }
        // Controls without a title skip the measuring below, so their shortest width is their
        // natural one and they have nothing to give up.
        int shortest = each.widget->sizeHint().width();
        if (!each.title.isEmpty()) {
            setTitle(each.widget, each.shortest);
            shortest = each.widget->sizeHint().width();
            setTitle(each.widget, each.title);
        }
        const int natural = each.widget->sizeHint().width();
        shown.push_back(&each);
        // Adding "…" can make a very short title wider than it was whole, so the shortest width is
        // capped at the natural one.
        items.push_back({natural, std::min(natural, shortest)});
    }
    const std::vector<int> widths = fitBar(items, kBarSpacing, width);
    // `shown`, `items` and `widths` share one index, which counts only the visible controls.
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const Control& each = *shown[i];
        const bool shortened = widths[i] < items[i].natural;
        if (shortened) {
            shortenTitle(each.widget, each.title, each.shortest, widths[i]);
        }
        // A shortened title is still there to read on hover; the Editor button has its own tooltip.
        if (each.widget != m_editor && !each.title.isEmpty()) {
            each.widget->setToolTip(shortened ? each.title : QString());
        }
    }
}

void JSONBodyView::refreshContent() {
    // A body without a parsed document is shown as raw text whatever the mode says.
    const bool tree = m_state.document() && m_state.mode() == JSONBodyMode::tree;
    // Comes before the content is filled in, so that the tree or text wraps at the width the frame
    // has just given it.
    m_frame->show(tree ? static_cast<QWidget*>(m_tree) : m_text);
    if (tree) {
        m_footnote->setVisible(false);
        m_tree->reload(narrow());
        return;
    }
    const BodyBlock block = m_state.document() && m_state.mode() == JSONBodyMode::pretty
                                ? m_state.prettyBlock()
                                : m_state.rawBlock();
    const QFont mono = Theme::mono(m_scale);
    m_text->show(FindHighlight::apply(m_inputs.find, styledText(block.text, mono)), mono);
    m_footnote->setVisible(block.footnote.has_value());
    m_footnote->setText(QString::fromStdString(block.footnote.value_or(std::string())));
}

void JSONBodyView::refreshLook() {
    const double factor = m_scale.factor();
    const QFont bar = Theme::systemFont(kBarPoints * factor);
    // The match label is styled apart: its font is heavier, and its colour depends on whether
    // there are matches, so refreshControls() sets it.
    for (QToolButton* button : m_modeButtons) {
        button->setFont(bar);
    }
    Theme::styleSegments({m_modeButtons.begin(), m_modeButtons.end()}, Theme::SegmentSize::mini);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{m_expand, m_collapse, m_status, m_editor, m_size}) {
        widget->setFont(bar);
        Theme::setTextColour(widget, Theme::muted());
    }
    m_matches->setFont(Theme::systemFont(kBarPoints * factor, QFont::DemiBold));
    const double iconPoints = kBarPoints * factor;
    m_editor->setIcon(Theme::symbol(QStringLiteral("arrow.up.forward.square"), iconPoints, Theme::muted()));
    // Rounded to whole pixels: at a factor of 1.5 the 13.5 points give an icon size of 14.
    m_editor->setIconSize(QSize(int(std::lround(iconPoints)), int(std::lround(iconPoints))));
    m_note->setFont(Theme::monoSmall(m_scale));
    Theme::setTextColour(m_note, Theme::bad());
    m_footnote->setFont(Theme::monoSmall(m_scale));
    Theme::setTextColour(m_footnote, Theme::muted());
    // The tree's row heights and the text block's character formats still hold the old fonts and
    // colours, so both are built again.
    refresh();
}

void JSONBodyView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Read before m_width changes, since narrow() is computed from it. Only crossing the limit
    // needs a refresh; for other widths the bar, the text and the tree adapt in their own resize
    // events.
    const bool wasNarrow = narrow();
    m_width = width();
    if (narrow() != wasNarrow) {
        refresh();
    }
}

bool JSONBodyView::eventFilter(QObject* watched, QEvent* event) {
    // The application's own palette event: widgets inside a window are not always told.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        refreshLook();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quorvelin
