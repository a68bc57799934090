#pragma once

#include <QString>
#include <string_view>

namespace quorvelin {

// Texts are UTF-8 std::string (or UTF-16 for the body views' logic) in the Qt-free code and QString
// in the widgets; these are the one way across.
inline QString toQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

inline QString toQString(std::u16string_view utf16) {
    return QString(reinterpret_cast<const QChar*>(utf16.data()), qsizetype(utf16.size()));
}

// The characters of `text` as the Qt-free text code takes them; valid while `text` is unchanged.
inline std::u16string_view utf16(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
}

} // namespace quorvelin
