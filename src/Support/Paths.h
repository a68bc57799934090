#pragma once

#include <filesystem>

namespace quorvelin {

// Where the current user's files live.
class Paths {
public:
    Paths() = delete;

    // $HOME, else the password database's entry for the current user; empty when neither is known.
    static std::filesystem::path homeFolder();
    // Creates `folder` with mode 0700 (missing parents with the default mode). An existing folder is
    // left as it is. False when it does not exist afterwards.
    static bool createFolder(const std::filesystem::path& folder);
};

} // namespace quorvelin
