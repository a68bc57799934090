/*
 * Turns a rule into its row text and to and from its stored JSON object. Reading starts from a
 * default rule and overwrites the fields whose keys are present, while writing emits them all.
 * Both sides spell out the same keys, so a new field has to be added to each.
 */
#include "Model/Rule.h"

#include "Support/Json.h"

#include <utility>

namespace quorvelin {

namespace {

json::OrderedJson stringObject(const std::map<std::string, std::string>& map) {
    json::OrderedJson object = json::OrderedJson::object();
    for (const auto& [key, value] : map) {
        object[key] = value;
    }
    return object;
}

} // namespace

std::string Rule::summary() const {
    std::string text;
    // The comparison is exact: a method stored as "any" is shown, though RuleEngine upper-cases it
    // and treats it as "ANY".
    if (method != "ANY") {
        text += method;
        text += ' ';
    }
    text += pattern.empty() ? std::string("no pattern") : pattern;
    // A fail code hides forwarding: with -1009 and forwards set, only the code follows the
    // pattern.
    if (failCode != 0) {
        text += "  \u2715 ";
        text += std::to_string(failCode);
    } else if (forwards) {
        text += rewriteURL.empty() ? std::string("  \u2192 server") : "  \u2192 " + rewriteURL;
    }
    return text;
}

std::optional<Rule> Rule::fromJson(const json::Json& object) {
    json::ObjectReader reader(object);
    if (!reader.ok()) {
        return std::nullopt;
    }
    Rule rule;
    // Without an id the rule keeps its random one, so reading the same object twice gives two
    // different ids.
    if (const auto id = reader.string("id")) {
        const auto parsed = Uuid::parse(*id);
        if (!parsed) {
            return std::nullopt;
        }
        rule.id = *parsed;
    }
    const auto take = [](auto& field, auto&& value) {
        if (value) {
            field = std::move(*value);
        }
    };
    take(rule.enabled, reader.boolean("enabled"));
    take(rule.name, reader.string("name"));
    take(rule.method, reader.string("method"));
    take(rule.pattern, reader.string("pattern"));
    take(rule.status, reader.integer("status"));
    // A stored map replaces the default whole: an empty "headers" object leaves no Content-Type.
    take(rule.headers, reader.stringMap("headers"));
    take(rule.body, reader.string("body"));
    take(rule.delayMs, reader.integer("delayMs"));
    take(rule.failCode, reader.integer("failCode"));
    take(rule.hits, reader.integer("hits"));
    take(rule.bodyPattern, reader.string("bodyPattern"));
    take(rule.forwards, reader.boolean("forwards"));
    take(rule.rewriteURL, reader.string("rewriteURL"));
    take(rule.requestHeaders, reader.stringMap("requestHeaders"));
    // A malformed key looks like a missing one to take(), so the reader is asked again after the
    // last read.
    if (!reader.ok()) {
        return std::nullopt;
    }
    return rule;
}

json::OrderedJson Rule::toJson() const {
    // Defaults are written too, so a stored rule keeps its values if a default changes later.
    json::OrderedJson object = json::OrderedJson::object();
    object["id"] = id.text();
    object["enabled"] = enabled;
    object["name"] = name;
    object["method"] = method;
    object["pattern"] = pattern;
    object["status"] = status;
    object["headers"] = stringObject(headers);
    object["body"] = body;
    object["delayMs"] = delayMs;
    object["failCode"] = failCode;
    object["hits"] = hits;
    object["bodyPattern"] = bodyPattern;
    object["forwards"] = forwards;
    object["rewriteURL"] = rewriteURL;
    object["requestHeaders"] = stringObject(requestHeaders);
    return object;
}

} // namespace quorvelin
