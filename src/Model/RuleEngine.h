#pragma once

#include "Model/BodyMatcher.h"
#include "Model/Rule.h"
#include "Support/Regex.h"
#include "Support/Uuid.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvelin {

// The compiled, thread-safe form of the rule list. One mutex guards the switch, the compiled snapshot
// and the pending hit counts; it is held only to copy, swap or count, never to search or parse.
class RuleEngine {
public:
    // Switch on, no rules, no pending hits.
    RuleEngine();
    RuleEngine(const RuleEngine&) = delete;
    RuleEngine& operator=(const RuleEngine&) = delete;

    // UI thread. Compiles every rule and installs them with the switch; pending hits stay.
    void update(bool enabled, const std::vector<Rule>& rules);

    // Server thread. The first enabled rule that catches the request, with the URL's capture groups
    // substituted into its body, header values, rewrite URL and request-header values; counts its hit.
    // Absent when the switch is off or nothing catches the request.
    std::optional<Rule> match(std::string_view method, std::string_view url,
                              const std::optional<std::string_view>& body);

    // UI thread. The hits counted per rule id since the last call; leaves none pending.
    std::unordered_map<Uuid, std::int64_t> takeHits();

private:
    struct Compiled {
        Rule rule;
        // Upper-cased once here; empty when the rule catches every method.
        std::string method;
        std::shared_ptr<const Regex> regex;
        BodyMatcher body;
    };
    using Snapshot = std::vector<Compiled>;

    std::mutex m_lock;
    bool m_enabled = true;
    std::shared_ptr<const Snapshot> m_compiled;
    std::unordered_map<Uuid, std::int64_t> m_pendingHits;
};

} // namespace quorvelin
