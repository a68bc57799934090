#include "Model/RuleEngine.h"

#include "Support/UnicodeText.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quorvelin {

namespace {

// Capture text is substituted again by the later steps, so a hostile URL can make a text grow
// geometrically. Substitution may add at most this much to one text; a step that would go further is
// not made, and the text keeps the form it had before that step.
constexpr std::size_t kMaxSubstitutionGrowth = 16 * 1024 * 1024;

// Every occurrence of `token`, left to right and without overlap; inserted text is not searched again
// within this pass. False, with `text` unchanged, when the result would be longer than `limit`.
bool replaceAll(std::string& text, const std::string& token, const std::string& replacement,
                std::size_t limit) {
    std::size_t found = text.find(token);
    if (found == std::string::npos) {
        return true;
    }
    std::size_t occurrences = 0;
    for (std::size_t at = found; at != std::string::npos; at = text.find(token, at + token.size())) {
        ++occurrences;
    }
    // Neither factor exceeds the text sizes involved, so the product cannot overflow.
    const std::size_t resultSize =
        text.size() - occurrences * token.size() + occurrences * replacement.size();
    if (resultSize > limit) {
        return false;
    }
    std::string result;
    result.reserve(resultSize);
    std::size_t from = 0;
    while (found != std::string::npos) {
        result.append(text, from, found - from);
        result += replacement;
        from = found + token.size();
        found = text.find(token, from);
    }
    result.append(text, from, std::string::npos);
    text = std::move(result);
    return true;
}

// Highest index first, so that "$10" is taken before "$1" can take its prefix. Capture text that
// itself holds "$k" with a lower k is replaced again by the later steps.
void substitute(std::string& text, const std::vector<std::string>& captures) {
    const std::size_t limit = text.size() + kMaxSubstitutionGrowth;
    for (std::size_t i = captures.size(); i-- > 0;) {
        if (text.find('$') == std::string::npos) {
            return;
        }
        std::string token(1, '$');
        token += std::to_string(i);
        if (!replaceAll(text, token, captures[i], limit)) {
            return;
        }
    }
}

// Methods are ASCII words: their upper case needs no trip through ICU.
std::string upperCased(std::string_view text) {
    if (!text::isAscii(text)) {
        return text::toUpper(text);
    }
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

std::uint64_t load8(const char* bytes) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The first eight bytes of an upper-cased method, zero-padded: most methods fit whole, so one compare
// of this and the length tells them apart.
std::uint64_t methodHead(std::string_view method) {
    std::uint64_t head = 0;
    std::memcpy(&head, method.data(), std::min(method.size(), sizeof head));
    return head;
}

} // namespace

RuleEngine::Match::Match(std::shared_ptr<const void> keep, const Rule& rule,
                         std::vector<std::string> captures)
    : m_keep(std::move(keep))
    , m_rule(&rule)
    , m_captures(std::move(captures)) {}

std::string RuleEngine::Match::substituted(const std::string& text) const {
    std::string result = text;
    substitute(result, m_captures);
    return result;
}

std::map<std::string, std::string>
RuleEngine::Match::substitutedValues(const std::map<std::string, std::string>& map) const {
    std::map<std::string, std::string> result = map;
    for (auto& [name, value] : result) {
        substitute(value, m_captures);
    }
    return result;
}

Rule RuleEngine::Match::substitutedRule() const {
    Rule result = *m_rule;
    substitute(result.body, m_captures);
    result.headers = substitutedValues(result.headers);
    substitute(result.rewriteURL, m_captures);
    result.requestHeaders = substitutedValues(result.requestHeaders);
    return result;
}

RuleEngine::RuleEngine()
    : m_compiled(std::make_shared<const Snapshot>()) {}

void RuleEngine::update(bool enabled, const std::vector<Rule>& rules) {
    // Only this thread installs lists, so the current one can be read without the lock's help
    // beyond taking it.
    std::shared_ptr<const Snapshot> previous;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        previous = m_compiled;
    }
    std::unordered_map<std::string_view, const Compiled*> byPattern;
    std::unordered_map<std::string_view, const Compiled*> byBodyPattern;
    for (const Compiled& entry : previous->entries) {
        byPattern.emplace(entry.rule.pattern, &entry);
        byBodyPattern.emplace(entry.rule.bodyPattern, &entry);
    }

    auto compiled = std::make_shared<Snapshot>();
    compiled->entries.reserve(rules.size());
    for (const Rule& rule : rules) {
        std::string method = upperCased(rule.method);
        if (method == "ANY") {
            method.clear();
        }
        // An uncompilable URL pattern is left without a regex, so it catches every URL like an empty one.
        std::shared_ptr<const Regex> regex;
        if (const auto known = byPattern.find(rule.pattern); known != byPattern.end()) {
            regex = known->second->regex;
        } else if (!rule.pattern.empty()) {
            regex = Regex::compile(rule.pattern);
        }
        const auto knownBody = byBodyPattern.find(rule.bodyPattern);
        BodyMatcher body =
            knownBody != byBodyPattern.end() ? knownBody->second->body : BodyMatcher(rule.bodyPattern);
        compiled->entries.push_back(Compiled{rule, std::move(method), std::move(regex), std::move(body)});
    }
    for (const Compiled& entry : compiled->entries) {
        if (!entry.rule.enabled) {
            continue;
        }
        compiled->bodyShape.add(entry.body);
        std::string& texts = compiled->texts;
        const auto store = [&](const std::string& text) {
            const auto start = static_cast<std::uint32_t>(texts.size());
            texts += text;
            return start;
        };
        const std::string& prefix = entry.regex ? entry.regex->requiredPrefix() : std::string();
        const std::string& required = entry.regex ? entry.regex->requiredText() : std::string();
        compiled->probes.push_back(Probe{
            .entry = &entry,
            .methodHead = methodHead(entry.method),
            .methodLength = static_cast<std::uint32_t>(entry.method.size()),
            .prefixTail = prefix.size() >= 8 ? load8(prefix.data() + prefix.size() - 8) : 0,
            .prefixStart = store(prefix),
            .prefixLength = static_cast<std::uint32_t>(prefix.size()),
            .requiredStart = store(required),
            .requiredLength = static_cast<std::uint32_t>(required.size()),
            .bodyKind = entry.body.kind(),
            .hasPattern = entry.regex != nullptr,
        });
    }
    std::shared_ptr<const Snapshot> installed = std::move(compiled);
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_enabled = enabled;
        m_compiled.swap(installed);
    }
    // `installed` now holds the former list, released here outside the lock.
}

std::optional<RuleEngine::Match> RuleEngine::decide(std::string_view method, std::string_view url,
                                                    const BodySource& body) {
    bool enabled = false;
    std::shared_ptr<const Snapshot> compiled;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        enabled = m_enabled;
        compiled = m_compiled;
    }
    if (!enabled) {
        return std::nullopt;
    }

    const std::string_view texts = compiled->texts;
    std::optional<std::string> requestMethod;
    std::uint64_t requestHead = 0;
    std::optional<RegexSubject> urlSubject;
    std::optional<BodySubject> bodySubject;
    for (const Probe& probe : compiled->probes) {
        if (probe.methodLength != 0) {
            if (!requestMethod) {
                requestMethod = upperCased(method);
                requestHead = methodHead(*requestMethod);
            }
            if (probe.methodHead != requestHead || probe.methodLength != requestMethod->size() ||
                (probe.methodLength > sizeof requestHead && probe.entry->method != *requestMethod)) {
                continue;
            }
        }
        std::optional<std::vector<std::string>> captures;
        if (probe.hasPattern) {
            if ((probe.prefixLength >= 8 &&
                 (url.size() < probe.prefixLength ||
                  load8(url.data() + probe.prefixLength - 8) != probe.prefixTail)) ||
                !url.starts_with(texts.substr(probe.prefixStart, probe.prefixLength)) ||
                (probe.requiredLength != 0 &&
                 url.find(texts.substr(probe.requiredStart, probe.requiredLength)) ==
                     std::string_view::npos)) {
                continue;
            }
            if (!urlSubject) {
                urlSubject.emplace(url);
            }
            captures = probe.entry->regex->firstMatch(*urlSubject);
            if (!captures) {
                continue;
            }
        }
        // A blank pattern passes and an unusable one fails without reading the body.
        if (probe.bodyKind == BodyMatcher::Kind::invalid) {
            continue;
        }
        const Compiled& entry = *probe.entry;
        if (probe.bodyKind != BodyMatcher::Kind::any) {
            if (!bodySubject) {
                bodySubject.emplace(body ? body() : std::nullopt, &compiled->bodyShape);
            }
            if (!entry.body.matches(*bodySubject)) {
                continue;
            }
        }

        {
            const std::lock_guard<std::mutex> guard(m_lock);
            ++m_pendingHits[entry.rule.id];
        }
        if (!captures) {
            captures.emplace(1, std::string(url));
        }
        return Match(compiled, entry.rule, std::move(*captures));
    }
    return std::nullopt;
}

std::optional<Rule> RuleEngine::match(std::string_view method, std::string_view url,
                                      const std::optional<std::string_view>& body) {
    const auto decided = decide(method, url, [&] { return body; });
    if (!decided) {
        return std::nullopt;
    }
    return decided->substitutedRule();
}
std::unordered_map<Uuid, std::int64_t> RuleEngine::takeHits() {
    std::unordered_map<Uuid, std::int64_t> taken;
    const std::lock_guard<std::mutex> guard(m_lock);
    taken.swap(m_pendingHits);
    return taken;
}

} // namespace quorvelin
