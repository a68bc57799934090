#pragma once

#include <QImage>
#include <QString>

namespace quorvelin::testing {

// Saves `image` as build/screenshots/<name>.png for a reviewer to look at; false when it cannot.
bool saveScreenshot(const QImage& image, const QString& name);

} // namespace quorvelin::testing
