#pragma once

#include "Support/Uuid.h"

#include <map>
#include <string>
#include <vector>

namespace quorvelin {

// One editable header line of the rule editor and the request composer. Identified by `id`; every
// row made gets a fresh one.
struct HeaderRow {
    Uuid id = Uuid::random();
    std::string key;
    std::string value;

    bool operator==(const HeaderRow&) const = default;
};

// One row per entry, keys and values as they are, sorted by key in Unicode scalar order after canonical
// composition (so "B" comes before "a"). Every call makes fresh row ids.
std::vector<HeaderRow> rowsFromHeaders(const std::map<std::string, std::string>& headers);

// The way back: rows whose key is blank (tabs and space separators only; a line break is not blank) are
// dropped, keys and values go in untrimmed, and of two rows with the same key (exact comparison) the
// later one wins.
std::map<std::string, std::string> headersFromRows(const std::vector<HeaderRow>& rows);

} // namespace quorvelin
