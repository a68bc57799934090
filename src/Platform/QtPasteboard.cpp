/*
 * Puts UTF-8 text on the application's clipboard, replacing what it held before.
 */
#include "Platform/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace quorvelin {

void QtPasteboard::setString(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

} // namespace quorvelin
