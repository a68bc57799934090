#pragma once

#include <QImage>
#include <QPalette>
#include <QString>

namespace quorvelin::testing {

// Saves `image` as build/screenshots/<name>.png for a reviewer to look at; false when it cannot.
bool saveScreenshot(const QImage& image, const QString& name);

// Complete light and dark palettes, for screenshots and tests of both looks.
QPalette lightPalette();
QPalette darkPalette();

} // namespace quorvelin::testing
