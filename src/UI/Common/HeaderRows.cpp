#include "UI/Common/HeaderRows.h"

#include "Support/UnicodeText.h"

#include <algorithm>
#include <utility>

namespace quorvelin {

std::vector<HeaderRow> rowsFromHeaders(const std::map<std::string, std::string>& headers) {
    // UTF-8 byte order is Unicode scalar order; the composed form makes canonically equivalent keys
    // sort together.
    std::vector<std::pair<std::string, HeaderRow>> keyed;
    keyed.reserve(headers.size());
    for (const auto& [key, value] : headers) {
        keyed.emplace_back(text::nfc(key), HeaderRow{Uuid::random(), key, value});
    }
    // Stable: two keys with one composed form keep the map's (byte) order, so the result never varies.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    std::vector<HeaderRow> rows;
    rows.reserve(keyed.size());
    for (auto& [sortKey, row] : keyed) {
        rows.push_back(std::move(row));
    }
    return rows;
}

std::map<std::string, std::string> headersFromRows(const std::vector<HeaderRow>& rows) {
    std::map<std::string, std::string> headers;
    for (const HeaderRow& row : rows) {
        if (!text::trimBlanks(row.key).empty()) {
            headers.insert_or_assign(row.key, row.value);
        }
    }
    return headers;
}

} // namespace quorvelin
