#include "Settings/JsonFileUserDefaults.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quorvelin {

namespace {

bool writeAll(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

JsonFileUserDefaults::JsonFileUserDefaults(std::filesystem::path file)
    : m_file(std::move(file))
    , m_values(json::Json::object()) {
    std::ifstream in(m_file, std::ios::binary);
    if (!in) {
        return;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
    std::visit([&](auto&& v) { m_values[key] = v; }, std::move(value));
    save();
}

void JsonFileUserDefaults::save() const {
    std::error_code error;
    const std::filesystem::path folder = m_file.parent_path();
    std::filesystem::create_directories(folder, error);
    std::string temp = (folder / (m_file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return;
    }
    const bool ok = writeAll(fd, json::dump(m_values, 2) + "\n") && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), m_file.c_str()) != 0) {
        ::unlink(temp.c_str());
    }
}

} // namespace quorvelin
