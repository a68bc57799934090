/*
 * Keeps a 64-bit number beside the text that stands for it: typing updates the number, and
 * showValue() rewrites the text from it.
 */
#include "UI/RuleEditor/NumberField.h"

#include <QEvent>
#include <QLocale>

namespace quorvelin {

NumberField::NumberField(QWidget* parent)
    : QLineEdit(parent) {
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool ok = false;
        // 64 bits, like the rule's fields: a spin box would clamp to 32.
        const qlonglong parsed = QLocale().toLongLong(text, &ok);
        // With 12 stored, clearing the field fails to parse and keeps 12, which returns on
        // focus-out. Retyping 12 reports nothing.
        if (ok && parsed != m_value) {
            m_value = parsed;
            Q_EMIT valueEdited(m_value);
        }
    });
    connect(this, &QLineEdit::editingFinished, this, &NumberField::showValue);
    showValue();
}

void NumberField::setValue(std::int64_t value) {
    m_value = value;
    showValue();
}

void NumberField::showValue() {
    const QString shown = QLocale().toString(qlonglong(m_value));
    // setText() would move the cursor and clear the undo history even for equal text.
    if (text() != shown) {
        setText(shown);
    }
}

void NumberField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LocaleChange) {
        showValue();
    }
    QLineEdit::changeEvent(event);
}

} // namespace quorvelin
