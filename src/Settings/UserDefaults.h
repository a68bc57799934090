#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace quorvelin {

// A stored setting keeps its type: a boolean, an integer, a fractional number or a text.
using DefaultsValue = std::variant<bool, std::int64_t, double, std::string>;

// The user's settings, kept between runs. UI thread.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    // Absent when nothing of one of the four kinds is stored under the key.
    virtual std::optional<DefaultsValue> value(const std::string& key) const = 0;
    // Stores at once; a failure to store is silent, the value still reads back in this run.
    virtual void setValue(const std::string& key, DefaultsValue value) = 0;

    // $XDG_CONFIG_HOME/quorvelin (an absolute XDG_CONFIG_HOME only), else .config/quorvelin in the home
    // folder (Paths::homeFolder).
    static std::filesystem::path standardFolder();
};

} // namespace quorvelin
