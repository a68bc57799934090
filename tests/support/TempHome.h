#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quorvelin::testing {

// A fresh temporary folder set as HOME and XDG_CONFIG_HOME for the object's lifetime, so that
// nothing a test does reaches the real home folder. Removed, and the variables restored, at the end.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    std::optional<std::string> m_oldHome;
    std::optional<std::string> m_oldConfig;
};

} // namespace quorvelin::testing
