#pragma once

#include "Support/Json.h"
#include "Support/Regex.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quorvelin {

class BodyMatcher;

// What the JSON body patterns of a set of rules can look at in a body: the members they name, level by
// level, and the elements of the arrays they hold. A body read for them keeps only that, so a large
// body costs one scan rather than a value for every member. Immutable once built.
class JsonBodyShape {
public:
    struct Node;

    JsonBodyShape();
    ~JsonBodyShape();
    JsonBodyShape(JsonBodyShape&&) noexcept;
    JsonBodyShape& operator=(JsonBodyShape&&) noexcept;

    // Widens the shape by what a JSON body pattern looks at; other patterns look at no members.
    void add(const BodyMatcher& matcher);
    const Node& root() const { return *m_root; }

private:
    std::unique_ptr<Node> m_root;
};

// The request body of one decision, as the body patterns of many rules read it: parsed as JSON and
// converted for regular-expression search at most once, on first need. Not thread-safe; the viewed text
// and the shape must outlive it.
class BodySubject {
public:
    // With a shape, the JSON read keeps only what it names: every pattern used with this subject must
    // have been added to it. Without one, the whole body is read.
    explicit BodySubject(std::optional<std::string_view> body, const JsonBodyShape* shape = nullptr);

    const std::optional<std::string_view>& text() const { return m_text; }
    // The body read as JSON; nullptr when there is no body or it is not JSON (deeper than
    // json::kMaxDepth included).
    const json::Json* parsed();
    // The body prepared for searching; an absent body is searched as the empty text.
    const RegexSubject& searchable();
    // The member of an object of the parsed body whose key is canonically equivalent to `nfcKey`
    // (which must be in NFC); nullptr when there is none. An exact key wins, else the first such key in
    // the object's key order.
    const json::Json* member(const json::Json& object, const std::string& nfcKey);

private:
    std::optional<std::string_view> m_text;
    const JsonBodyShape* m_shape;
    bool m_parseTried = false;
    std::optional<json::Json> m_parsed;
    std::optional<RegexSubject> m_searchable;
    // Per object of the parsed body: the NFC forms of its non-ASCII keys, built on the first lookup
    // that misses.
    std::unordered_map<const json::Json*, std::unordered_map<std::string, const json::Json*>> m_keyIndex;
};

// The classified body pattern of one rule. Immutable; copies share the compiled pattern, and may be
// used from several threads at once.
class BodyMatcher {
public:
    enum class Kind { json, regex, any, invalid };

    // Blank (white space and line breaks only): any; else JSON when the trimmed text reads as JSON
    // (top-level scalars too); else regex when the untrimmed text compiles; else invalid.
    explicit BodyMatcher(std::string_view pattern);

    Kind kind() const { return m_kind; }

    // Whether a request body (absent = none) passes. Never fails; invalid passes nothing.
    bool matches(const std::optional<std::string_view>& body) const;
    // The same, reusing what earlier patterns already read of this body.
    bool matches(BodySubject& body) const;

private:
    friend class JsonBodyShape;
    struct JsonPattern;

    Kind m_kind;
    std::shared_ptr<const JsonPattern> m_json;
    // What m_json looks at, for bodies read for this pattern alone.
    std::shared_ptr<const JsonBodyShape> m_shape;
    std::shared_ptr<const Regex> m_regex;
};

} // namespace quorvelin
