#pragma once

#include "Model/Rule.h"
#include "Support/Uuid.h"

#include <optional>
#include <string>

namespace quorvelin {

class AppModel;

// The Rules tab's decisions: what one row shows, and the operations of its checkbox and menu.
class RulesTab {
public:
    RulesTab() = delete;

    // The opacity of a disabled rule's name and summary; the checkbox and the count stay opaque.
    static constexpr double kDisabledOpacity = 0.45;

    struct Row {
        bool enabled = true;
        // "Untitled" for an empty name; a name of blanks is shown as it is.
        std::string name;
        std::string summary;
        double opacity = 1.0;
        // Absent below one hit.
        std::optional<std::string> hits;
        bool operator==(const Row&) const = default;
    };
    static Row row(const Rule& rule);

    // A copy with a fresh id, " copy" after its name and no hits; every other field unchanged.
    static Rule duplicate(const Rule& rule);

    // Sets `enabled` on the rule stored now under `id` (not on an older copy of it, which could undo
    // a change made meanwhile); nothing when no rule has that id.
    static void setEnabled(AppModel& model, const Uuid& id, bool enabled);
};

} // namespace quorvelin
