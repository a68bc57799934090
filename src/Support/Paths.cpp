/*
 * Finds the user's home folder and creates private folders through POSIX calls, keeping no state.
 */
#include "Support/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvelin {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kFolderMode = 0700;

} // namespace

fs::path Paths::homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no figure, so 16384 is the starting size and ERANGE doubles it.
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    return found != nullptr && found->pw_dir != nullptr ? fs::path(found->pw_dir) : fs::path();
}

bool Paths::createFolder(const fs::path& folder) {
    std::error_code error;
    if (fs::is_directory(folder, error)) {
        return true;
    }
    if (folder.has_parent_path()) {
        fs::create_directories(folder.parent_path(), error);
    }
    // The umask can narrow mkdir's mode, hence the chmod, which runs only for a folder made here.
    if (::mkdir(folder.c_str(), kFolderMode) == 0) {
        ::chmod(folder.c_str(), kFolderMode);
    }
    // Asking again counts a folder that someone else created meanwhile as success.
    return fs::is_directory(folder, error);
}

} // namespace quorvelin
