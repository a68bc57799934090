#pragma once

#include "Support/JsonFwd.h"
#include "Support/Uuid.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace quorvelin {

// One user rule: which intercepted requests it catches and what the stub service does with them.
// A plain value; equality covers all fifteen fields, `hits` included.
struct Rule {
    Uuid id = Uuid::random();
    bool enabled = true;
    std::string name;
    std::string method = "ANY";
    std::string pattern;
    std::int64_t status = 200;
    std::map<std::string, std::string> headers{{"Content-Type", "application/json"}};
    std::string body;
    std::int64_t delayMs = 0;
    std::int64_t failCode = 0;
    std::int64_t hits = 0;
    std::string bodyPattern;
    bool forwards = false;
    std::string rewriteURL;
    std::map<std::string, std::string> requestHeaders;

    bool operator==(const Rule&) const = default;

    // The one-line description shown in rule rows, such as "GET /users/(\d+)  ✕ -1009".
    std::string summary() const;

    // Reads one stored rule object: absent or null keys take their defaults, unknown keys are ignored.
    // Absent when the value is not an object or any present key is malformed.
    static std::optional<Rule> fromJson(const json::Json& object);
    // All fifteen keys in field order, with the id in upper case.
    json::OrderedJson toJson() const;
};

} // namespace quorvelin
