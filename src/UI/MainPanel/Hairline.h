#pragma once

#include <QWidget>

namespace quorvelin {

// A divider one point high across its parent, in the theme's hairline colour.
class Hairline : public QWidget {
    Q_OBJECT

public:
    explicit Hairline(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quorvelin
