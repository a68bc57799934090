#pragma once

#include "Model/TrafficEntry.h"
#include "Support/Uuid.h"

#include <optional>
#include <string>

namespace quorvelin {

// The document of the body window: one body text, its title and what it belongs to.
// Every builder gives it a fresh id, by which the window tells a new document from the one it shows.
struct BodyDocument {
    enum class Side {
        request,  // the request body of a captured entry
        response, // the response body of a captured entry or of a composed request
        rule,     // the response body of a rule
    };

    Uuid id = Uuid::random();
    std::string title;
    std::string text;
    Side side = Side::request;
    // The captured request whose body this is (sides request and response).
    std::optional<TrafficEntry> entry;
    // The rule whose response body this is (side rule).
    std::optional<Uuid> ruleID;

    bool operator==(const BodyDocument&) const = default;
};

} // namespace quorvelin
