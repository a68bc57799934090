#pragma once

#include "Model/Rule.h"

#include <cstddef>
#include <string>
#include <vector>

namespace quorvelin::bench {

// `count` - 1 rules that do not match the benchmarks' URLs (https://api.example.com/v1/users/<n>)
// and, last, one that does, so every request is matched against all of them.
inline std::vector<Rule> resolveRules(std::size_t count) {
    std::vector<Rule> rules;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        Rule rule;
        rule.name = "resource " + std::to_string(i);
        rule.pattern = "^https://api\\.example\\.com/v1/resource" + std::to_string(i) + "/(\\d+)$";
        rule.body = "{\"id\":$1}";
        rules.push_back(rule);
    }
    Rule users;
    users.name = "users";
    users.pattern = "^https://api\\.example\\.com/v1/users/(\\d+)$";
    users.body = "{\"id\":$1}";
    rules.push_back(users);
    return rules;
}

} // namespace quorvelin::bench
