#pragma once

#include <QString>
#include <string_view>

namespace quorvelin {

// The characters of `text` as the Qt-free text code takes them; valid while `text` is unchanged.
inline std::u16string_view utf16(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
}

} // namespace quorvelin
