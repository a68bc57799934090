#pragma once

#include <QString>
#include <string_view>

namespace quorvelin {

// The panel's texts are UTF-8 std::string in its logic and QString in its widgets.
inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace quorvelin
