/*
 * Writes an image as a PNG into a folder fixed at build time, creating missing parent folders
 * before saving.
 */
#include "Screenshot.h"

#include <QDir>

namespace quorvelin::testing {

bool saveScreenshot(const QImage& image, const QString& name) {
    const QString folder = QStringLiteral(QUORVELIN_SCREENSHOT_DIR);
    if (!QDir().mkpath(folder)) {
        return false;
    }
    return image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
}

} // namespace quorvelin::testing
