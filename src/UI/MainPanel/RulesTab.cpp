/*
 * Turns a rule into what its row shows, and makes the changed copies behind duplicating and
 * toggling. It keeps no state, and only setEnabled reaches the application model.
 */
#include "UI/MainPanel/RulesTab.h"

#include "Model/AppModel.h"

#include <algorithm>

namespace quorvelin {

RulesTab::Row RulesTab::row(const Rule& rule) {
    Row row;
    row.enabled = rule.enabled;
    row.name = rule.name.empty() ? std::string("Untitled") : rule.name;
    row.summary = rule.summary();
    row.opacity = rule.enabled ? 1.0 : kDisabledOpacity;
    if (rule.hits >= 1) {
        row.hits = std::to_string(rule.hits);
    }
    return row;
}

Rule RulesTab::duplicate(const Rule& rule) {
    Rule copy = rule;
    copy.id = Uuid::random();
    copy.name += " copy";
    copy.hits = 0;
    return copy;
}

void RulesTab::setEnabled(AppModel& model, const Uuid& id, bool enabled) {
    const auto& rules = model.rules();
    const auto stored = std::find_if(rules.begin(), rules.end(), [&](const Rule& r) { return r.id == id; });
    if (stored == rules.end()) {
        return;
    }
    Rule changed = *stored;
    changed.enabled = enabled;
    // The list is read-only here, so the change is made on a copy and handed back whole under its
    // unchanged id.
    model.upsert(changed);
}

} // namespace quorvelin
