/*
 * Keeps the panel's view state and derives the prompt's texts. The setters pass through one
 * helper, which compares, stores and then emits, so a listener that reads a getter during
 * `changed` finds the new value. The prompt functions read nothing but their arguments, so the
 * view can call them at any time to fill its dialog.
 */
#include "UI/MainPanel/PanelState.h"

#include "Support/UnicodeText.h"

#include <utility>

namespace quorvelin {

std::string PanelState::rawValue(Tab tab) {
    switch (tab) {
    case Tab::traffic:
        return "Traffic";
    case Tab::rules:
        return "Rules";
    case Tab::groups:
        return "Groups";
    }
    // Reached only by a value cast from outside the enumeration.
    return {};
}

std::optional<PanelState::Tab> PanelState::tabFromRawValue(std::string_view raw) {
    for (const Tab tab : kAllTabs) {
        // Going through rawValue keeps the two directions in step: a tab added to it and to
        // kAllTabs is found here too.
        if (rawValue(tab) == raw) {
            return tab;
        }
    }
    return std::nullopt;
}

std::string PanelState::promptTitle(const std::optional<GroupPrompt>& prompt) {
    if (!prompt) {
        return {};
    }
    return std::holds_alternative<CreateGroup>(*prompt) ? "New group" : "Rename group";
}

std::string PanelState::promptConfirmTitle(const std::optional<GroupPrompt>& prompt) {
    return prompt && std::holds_alternative<RenameGroup>(*prompt) ? "Rename" : "Create";
}

bool PanelState::promptConfirmEnabled(std::string_view name) {
    return !text::trimWhitespaceAndNewlines(name).empty();
}

std::optional<std::string> PanelState::promptMessage(const std::optional<GroupPrompt>& prompt) {
    // Renaming adds no requests, so it has no message; the view hides the label on none.
    if (!prompt || !std::holds_alternative<CreateGroup>(*prompt)) {
        return std::nullopt;
    }
    const auto count = static_cast<long long>(std::get<CreateGroup>(*prompt).ids.size());
    if (count == 0) {
        return std::nullopt;
    }
    if (count == 1) {
        return "1 request will be added.";
    }
    return std::to_string(count) + " requests will be added.";
}

PanelState::PanelState(Tab tab)
    : m_tab(tab) {}

// The value is taken by copy and moved into the field, so a caller's reference into the same field
// stays harmless. A NaN fraction differs from itself and is announced each time.
template <typename T> void PanelState::assign(T& field, T value, Property property) {
    if (field == value) {
        return;
    }
    field = std::move(value);
    changed.emit(property);
}

void PanelState::setTab(Tab tab) {
    assign(m_tab, tab, Property::tab);
}
void PanelState::setPointerIsOverTraffic(bool over) {
    assign(m_pointerIsOverTraffic, over, Property::pointerIsOverTraffic);
}
void PanelState::setListFraction(double fraction) {
    assign(m_listFraction, fraction, Property::listFraction);
}
void PanelState::setDragStartFraction(std::optional<double> fraction) {
    assign(m_dragStartFraction, fraction, Property::dragStartFraction);
}
void PanelState::setGroupPrompt(std::optional<GroupPrompt> prompt) {
    assign(m_groupPrompt, std::move(prompt), Property::groupPrompt);
}
void PanelState::setGroupPromptName(std::string name) {
    assign(m_groupPromptName, std::move(name), Property::groupPromptName);
}
void PanelState::setCollapsedGroups(std::set<Uuid> groups) {
    assign(m_collapsedGroups, std::move(groups), Property::collapsedGroups);
}
void PanelState::setSort(const TrafficSort& sort) {
    assign(m_sort, sort, Property::sort);
}
void PanelState::setQuery(std::string query) {
    assign(m_query, std::move(query), Property::query);
}

} // namespace quorvelin
