/*
 * Builds two palettes from fixed colours. Each setColor() call without a group applies to the
 * active, inactive and disabled states alike, so disabled text looks the same as enabled text
 * here.
 */
#include "Palettes.h"

#include <QColor>

namespace quorvelin::testing {

QPalette lightPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(236, 236, 236));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Button, QColor(236, 236, 236));
    palette.setColor(QPalette::ButtonText, Qt::black);
    // Black at alpha 110 of 255, about 43% opaque, so the hint takes on some of the field's
    // colour.
    palette.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 110));
    return palette;
}

QPalette darkPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(40, 40, 40));
    // Fields are darker than the window (30 against 40) and buttons lighter (50), which keeps them
    // apart without borders.
    palette.setColor(QPalette::Base, QColor(30, 30, 30));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, QColor(50, 50, 50));
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 110));
    palette.setColor(QPalette::Highlight, QColor(10, 95, 200));
    palette.setColor(QPalette::Link, QColor(80, 160, 255));
    return palette;
}

} // namespace quorvelin::testing
