#pragma once

#include "Settings/UserDefaults.h"

#include <map>
#include <optional>
#include <string>

namespace quorvelin::bench {

// User defaults that live only as long as the benchmark: the bench preset builds no test support.
class MemoryDefaults : public UserDefaults {
public:
    std::optional<DefaultsValue> value(const std::string& key) const override {
        const auto found = m_values.find(key);
        return found == m_values.end() ? std::nullopt : std::optional<DefaultsValue>(found->second);
    }
    void setValue(const std::string& key, DefaultsValue value) override { m_values[key] = std::move(value); }

private:
    std::map<std::string, DefaultsValue> m_values;
};

} // namespace quorvelin::bench
