#pragma once

#include "Settings/UserDefaults.h"
#include "Support/Json.h"

#include <filesystem>

namespace quorvelin {

// User defaults kept in one JSON object file, read once at construction and rewritten whole and
// atomically (a temporary file renamed over it) on every change. A missing or unreadable file
// reads as empty; members of other kinds (null, lists, objects) read as absent and are kept.
class JsonFileUserDefaults : public UserDefaults {
public:
    explicit JsonFileUserDefaults(std::filesystem::path file);

    std::optional<DefaultsValue> value(const std::string& key) const override;
    void setValue(const std::string& key, DefaultsValue value) override;

    const std::filesystem::path& file() const { return m_file; }

private:
    void save() const;

    std::filesystem::path m_file;
    json::Json m_values;
};

} // namespace quorvelin
