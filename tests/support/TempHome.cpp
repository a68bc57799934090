/*
 * Points the process's home variables at a new folder and puts them back on destruction. The
 * constructor saves the old values before it changes anything. The environment belongs to the
 * whole process, so lifetimes should nest.
 */
#include "TempHome.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace quorvelin::testing {

namespace {

std::optional<std::string> getEnv(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// An unset variable is removed again rather than set to an empty string, which programs can tell
// apart.
void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

} // namespace

TempHome::TempHome()
    : m_oldHome(getEnv("HOME"))
    , m_oldConfig(getEnv("XDG_CONFIG_HOME")) {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvelin-home-XXXXXX").string();
    // mkdtemp() writes the chosen name over the X characters in place, so it needs the string's
    // own buffer. A throw here leaves the environment untouched.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
    ::setenv("HOME", m_path.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (m_path / ".config").c_str(), 1);
}

TempHome::~TempHome() {
    restore("HOME", m_oldHome);
    restore("XDG_CONFIG_HOME", m_oldConfig);
    std::error_code ignored;
    // The error_code overload reports failures without a filesystem exception, which must not
    // leave a destructor.
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace quorvelin::testing
