#pragma once

#include <QLineEdit>
#include <cstdint>

namespace quorvelin {

// A field for a whole number in the user's locale. Typed text that reads as a whole number changes the
// value at once; other text leaves it. On focus-out, on Return and on showValue() the field shows the
// value again, so what it shows is what is stored. UI thread.
class NumberField : public QLineEdit {
    Q_OBJECT

public:
    explicit NumberField(QWidget* parent = nullptr);

    std::int64_t value() const { return m_value; }
    // Shows `value` without reporting it.
    void setValue(std::int64_t value);
    // Replaces whatever text is typed with the value's own.
    void showValue();

Q_SIGNALS:
    // The user typed a new whole number.
    void valueEdited(std::int64_t value);

protected:
    void changeEvent(QEvent* event) override;

private:
    std::int64_t m_value = 0;
};

} // namespace quorvelin
