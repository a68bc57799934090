#pragma once

#include "Model/Rule.h"
#include "Model/TrafficEntry.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvelin {

// The model's two files, rules.json and groups.json beside it. Every write replaces a file whole and
// atomically with a private (0600) file. A file found unreadable or undecodable at load is kept: it is
// moved aside to "<name>.unreadable" (then "-2", "-3", ...) before the first write that replaces it.
// Failures are silent. UI thread only; not thread-safe.
class Store {
public:
    // The whole content of rules.json.
    struct Persisted {
        bool enabled = true;
        std::vector<Rule> rules;

        bool operator==(const Persisted&) const = default;
    };

    explicit Store(std::filesystem::path rulesFile);

    const std::filesystem::path& rulesFile() const { return m_rules.path; }
    const std::filesystem::path& groupsFile() const { return m_groups.path; }

    // Absent when the file is missing, unreadable or does not decode.
    std::optional<Persisted> loadRules();
    std::optional<std::vector<TrafficGroup>> loadGroups();

    // False when nothing was written.
    bool saveRules(bool enabled, const std::vector<Rule>& rules);
    bool saveGroups(const std::vector<TrafficGroup>& groups);

    // rules.json: compact, "enabled" then "rules", each rule's keys in field order, "/" written "\/".
    static std::string encodeRules(bool enabled, const std::vector<Rule>& rules);
    // Both keys are required; a single bad rule fails the whole document.
    static std::optional<Persisted> decodeRules(std::string_view text);
    // groups.json: pretty-printed (two-space indent, " : " after keys), keys of every object sorted
    // bytewise, "/" written "\/".
    static std::string encodeGroups(const std::vector<TrafficGroup>& groups);
    // A single bad group or entry fails the whole document.
    static std::optional<std::vector<TrafficGroup>> decodeGroups(std::string_view text);

private:
    struct File {
        std::filesystem::path path;
        // Found at load but unreadable or undecodable: to be moved aside before it is replaced.
        bool keepAside = false;
    };

    static std::optional<std::string> read(File& file);
    static bool save(File& file, std::string_view bytes);

    File m_rules;
    File m_groups;
};

} // namespace quorvelin
