/*
 * Loads a JSON object file into memory once and serves reads from that copy. setValue changes the
 * copy first and then writes the whole of it out, so members this class cannot represent survive a
 * rewrite.
 */
#include "Settings/JsonFileUserDefaults.h"

#include "Support/AtomicFile.h"
#include "Support/Json.h"
#include "Support/Paths.h"

#include <fstream>
#include <iterator>

namespace quorvelin {

JsonFileUserDefaults::JsonFileUserDefaults(std::filesystem::path file)
    : m_file(std::move(file))
    , m_values(json::Json::object()) {
    std::ifstream in(m_file, std::ios::binary);
    if (!in) {
        return;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Anything but an object leaves m_values the empty object, because find and operator[] need an
    // object to work on.
    if (auto parsed = json::parse(text); parsed && parsed->is_object()) {
        m_values = std::move(*parsed);
    }
}

std::optional<DefaultsValue> JsonFileUserDefaults::value(const std::string& key) const {
    const auto it = m_values.find(key);
    if (it == m_values.end()) {
        return std::nullopt;
    }
    if (it->is_boolean()) {
        return DefaultsValue(*json::asBool(*it));
    }
    // Holds for unsigned numbers too: 2^63 does not fit int64_t and comes back as a double.
    if (it->is_number_integer()) {
        // An unsigned number beyond the signed range is kept as the fraction-capable kind.
        if (const auto integer = json::asInt64(*it)) {
            return DefaultsValue(*integer);
        }
        return DefaultsValue(it->get<double>());
    }
    if (it->is_number_float()) {
        return DefaultsValue(it->get<double>());
    }
    if (it->is_string()) {
        return DefaultsValue(*json::asString(*it));
    }
    return std::nullopt;
}

void JsonFileUserDefaults::setValue(const std::string& key, DefaultsValue value) {
    // visit assigns the held alternative itself, so an int64_t becomes a JSON integer and a bool a
    // JSON boolean.
    std::visit([&](auto&& v) { m_values[key] = v; }, std::move(value));
    save();
}

void JsonFileUserDefaults::save() const {
    // Failures are silent: the values stay in memory and the next change tries again.
    if (Paths::createFolder(m_file.parent_path())) {
        AtomicFile::write(m_file, json::dump(m_values, 2) + "\n");
    }
}

} // namespace quorvelin
