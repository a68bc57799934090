/*
 * Shows a vector of header rows as editable lines and writes each edit straight back into that
 * vector, which belongs to the caller. m_lines runs parallel to m_rows: line i shows row i, and
 * adding or removing a row changes both in step. Field handlers find their row by id, while
 * removeRow() uses the position to pick the line. If the caller changes the vector itself, it must
 * call rebuild() to restore the match. Each user edit ends in rowsEdited(), sent after the vector
 * is up to date.
 */
#include "UI/RuleEditor/HeaderRowsEditor.h"

#include "Settings/TextScale.h"
#include "UI/Common/Theme.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace quorvelin {

namespace {

constexpr int kSectionSpacing = 5;
constexpr int kLineSpacing = 6;
constexpr double kTitlePoints = 11;
constexpr double kRemoveSymbolPoints = 14;

} // namespace

HeaderRowsEditor::HeaderRowsEditor(std::vector<HeaderRow>& rows, TextScale& scale, Texts texts,
                                   QWidget* parent)
    : QWidget(parent)
    , m_rows(rows)
    , m_scale(scale)
    , m_texts(std::move(texts))
    , m_title(new QLabel(m_texts.title, this))
    , m_linesLayout(new QVBoxLayout)
    , m_add(new QPushButton(QStringLiteral("Add header"), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSectionSpacing);
    m_title->setTextFormat(Qt::PlainText);
    layout->addWidget(m_title);
    m_linesLayout->setContentsMargins(0, 0, 0, 0);
    m_linesLayout->setSpacing(kSectionSpacing);
    layout->addLayout(m_linesLayout);
    // A link: no frame, the accent colour, a pointing hand.
    m_add->setObjectName(QStringLiteral("addHeader"));
    m_add->setFlat(true);
    m_add->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_add, 0, Qt::AlignLeft);

    connect(m_add, &QPushButton::clicked, this, [this] {
        // The row is stored first, so that addLine() copies the id of the stored row and the new
        // line's handlers can find it.
        m_rows.push_back(HeaderRow{});
        addLine(m_rows.back());
        Q_EMIT rowsEdited();
    });
    m_scaleConnection = m_scale.changed.connect([this] { applyFonts(); });
    // No lines exist yet, so these two calls reach only the title and the link; addLine() gives
    // each line its own fonts and icon.
    applyFonts();
    applyColours();
    rebuild();
}

HeaderRowsEditor::~HeaderRowsEditor() = default;

void HeaderRowsEditor::rebuild() {
    for (const Line& line : m_lines) {
        // Deletes at once, unlike removeRow(). Calling rebuild() from inside a line widget's own
        // signal, for instance directly from rowsEdited() during typing, would destroy the sender
        // while it is still emitting.
        delete line.widget;
    }
    m_lines.clear();
    for (const HeaderRow& each : m_rows) {
        addLine(each);
    }
}

QLineEdit* HeaderRowsEditor::keyField(int index) const {
    // at() throws std::out_of_range for an index without a line, as in the two accessors below.
    return m_lines.at(std::size_t(index)).key;
}

QLineEdit* HeaderRowsEditor::valueField(int index) const {
    return m_lines.at(std::size_t(index)).value;
}

QToolButton* HeaderRowsEditor::removeButton(int index) const {
    return m_lines.at(std::size_t(index)).remove;
}

// The pointer goes into m_rows, so use it at once: adding or removing a row may invalidate it. It
// is null when the id is no longer there.
HeaderRow* HeaderRowsEditor::row(const Uuid& id) {
    const auto found =
        std::find_if(m_rows.begin(), m_rows.end(), [&](const HeaderRow& each) { return each.id == id; });
    return found == m_rows.end() ? nullptr : &*found;
}

void HeaderRowsEditor::addLine(const HeaderRow& each) {
    auto* widget = new QWidget(this);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kLineSpacing);
    auto* key = new QLineEdit(QString::fromStdString(each.key), widget);
    auto* value = new QLineEdit(QString::fromStdString(each.value), widget);
    key->setPlaceholderText(m_texts.keyHint);
    value->setPlaceholderText(m_texts.valueHint);
    key->setFont(Theme::mono(m_scale));
    value->setFont(Theme::mono(m_scale));
    auto* remove = new QToolButton(widget);
    remove->setAutoRaise(true);
    remove->setIcon(Theme::symbol(QStringLiteral("minus.circle"), kRemoveSymbolPoints, Theme::muted()));
    remove->setIconSize(QSize(int(kRemoveSymbolPoints), int(kRemoveSymbolPoints)));
    layout->addWidget(key, 1);
    layout->addWidget(value, 1);
    layout->addWidget(remove, 0, Qt::AlignVCenter);
    m_linesLayout->addWidget(widget);

    // By id, never by position: lines before this one may be removed meanwhile.
    const Uuid id = each.id;
    // textEdited fires for the user's typing but not for setText(). The handler captures a copy of
    // the id because `each` refers into a vector that may reallocate.
    connect(key, &QLineEdit::textEdited, this, [this, id](const QString& text) {
        if (HeaderRow* edited = row(id)) {
            edited->key = text.toStdString();
            Q_EMIT rowsEdited();
        }
    });
    connect(value, &QLineEdit::textEdited, this, [this, id](const QString& text) {
        if (HeaderRow* edited = row(id)) {
            edited->value = text.toStdString();
            Q_EMIT rowsEdited();
        }
    });
    connect(remove, &QToolButton::clicked, this, [this, id] { removeRow(id); });
    m_lines.push_back(Line{widget, key, value, remove});
}

void HeaderRowsEditor::removeRow(const Uuid& id) {
    const auto position =
        std::find_if(m_rows.begin(), m_rows.end(), [&](const HeaderRow& each) { return each.id == id; });
    if (position == m_rows.end()) {
        return;
    }
    // Taken before the erase, which invalidates the iterator. Removing the second of three rows
    // gives index 1, and dropping entry 1 from both vectors keeps the third row matched with its
    // line.
    const auto index = std::size_t(position - m_rows.begin());
    m_rows.erase(position);
    // The button being clicked belongs to this line: let the click finish before the line goes.
    m_lines[index].widget->hide();
    m_lines[index].widget->deleteLater();
    // The line leaves the list now although its widget still exists, so lineCount() and the
    // restyling loops no longer see it.
    m_lines.erase(m_lines.begin() + std::ptrdiff_t(index));
    Q_EMIT rowsEdited();
}

void HeaderRowsEditor::changeEvent(QEvent* event) {
    if (Theme::isPaletteChange(event)) {
        applyColours();
    }
    QWidget::changeEvent(event);
}

void HeaderRowsEditor::applyFonts() {
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    m_title->setFont(Theme::sized(system, kTitlePoints * m_scale.factor()));
    m_add->setFont(Theme::sized(system, kTitlePoints * m_scale.factor()));
    for (const Line& line : m_lines) {
        // Line fonts depend on the scale, so existing lines need them set again; the remove icons
        // keep a fixed size.
        line.key->setFont(Theme::mono(m_scale));
        line.value->setFont(Theme::mono(m_scale));
    }
}

void HeaderRowsEditor::applyColours() {
    QPalette title = m_title->palette();
    title.setColor(QPalette::WindowText, Theme::muted());
    m_title->setPalette(title);
    // The style sheet holds the link colour as fixed text and would not follow a palette change,
    // so it is written anew on each call.
    m_add->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }")
                             .arg(QGuiApplication::palette().color(QPalette::Link).name()));
    for (const Line& line : m_lines) {
        // The muted colour goes into the icon when it is made, so each line needs a new icon too.
        line.remove->setIcon(
            Theme::symbol(QStringLiteral("minus.circle"), kRemoveSymbolPoints, Theme::muted()));
    }
}

} // namespace quorvelin
