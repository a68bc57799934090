#pragma once

#include "Model/BodyMatcher.h"
#include "Model/Rule.h"
#include "Support/Regex.h"
#include "Support/Uuid.h"

#include <cstdint>
#include <functional>
#include <map>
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
    // The body of one request, asked for at most once per decision and only when a rule that has
    // passed the method and URL tests has a body pattern that reads it. Absent: no body.
    using BodySource = std::function<std::optional<std::string_view>()>;

    // The rule that caught a request, as compiled, with the URL's captures. Holds the compiled rule
    // list it came from, so it stays valid however the rules change meanwhile; use it on one thread.
    class Match {
    public:
        // `hits` is the count at the last update.
        const Rule& rule() const { return *m_rule; }
        // The captures substituted into one text of the rule, as match() does it.
        std::string substituted(const std::string& text) const;
        std::map<std::string, std::string>
        substitutedValues(const std::map<std::string, std::string>& map) const;
        // A copy of the rule with its body, header values, rewrite URL and request-header values
        // substituted.
        Rule substitutedRule() const;

    private:
        friend class RuleEngine;
        Match(std::shared_ptr<const void> keep, const Rule& rule, std::vector<std::string> captures);

        std::shared_ptr<const void> m_keep;
        const Rule* m_rule;
        std::vector<std::string> m_captures;
    };

    // Switch on, no rules, no pending hits.
    RuleEngine();
    RuleEngine(const RuleEngine&) = delete;
    RuleEngine& operator=(const RuleEngine&) = delete;

    // UI thread. Compiles every rule and installs them with the switch; pending hits stay. Patterns
    // that the installed rules already had are not compiled again, so their matchers stay warm.
    void update(bool enabled, const std::vector<Rule>& rules);

    // Server thread. The first enabled rule that catches the request; counts its hit. Absent when
    // the switch is off or nothing catches the request.
    std::optional<Match> decide(std::string_view method, std::string_view url, const BodySource& body);

    // The same decision as a copy of the rule with the URL's capture groups substituted into its body,
    // header values, rewrite URL and request-header values.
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
    // What the walk over the rules reads of one enabled rule, packed so that rejecting a rule touches
    // little memory: its method's first bytes and length, and its prefilter texts, which live one after
    // another in the snapshot's text store.
    struct Probe {
        const Compiled* entry;
        std::uint64_t methodHead;
        std::uint32_t methodLength;
        // The last eight bytes of a prefix of eight or more: rules often share the start of their
        // prefixes (the same host), so the end tells them apart in one compare.
        std::uint64_t prefixTail;
        std::uint32_t prefixStart;
        std::uint32_t prefixLength;
        std::uint32_t requiredStart;
        std::uint32_t requiredLength;
        BodyMatcher::Kind bodyKind;
        // Whether the rule has a URL pattern; the walk over the rules reads only its probes.
        bool hasPattern;
    };
    struct Snapshot {
        std::vector<Compiled> entries;
        std::vector<Probe> probes; // the enabled rules, in order
        std::string texts;
        // What the enabled rules' JSON body patterns look at.
        JsonBodyShape bodyShape;
    };

    std::mutex m_lock;
    bool m_enabled = true;
    std::shared_ptr<const Snapshot> m_compiled;
    std::unordered_map<Uuid, std::int64_t> m_pendingHits;
};

} // namespace quorvelin
