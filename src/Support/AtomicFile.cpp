/*
 * Fills a uniquely named temporary in the target's own folder, then renames it over the target, so
 * that the rename stays within one directory and swaps the name in one step. The rename runs only
 * after mode, write, fsync and close have all succeeded.
 */
#include "Support/AtomicFile.h"

#include "Support/Uuid.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvelin {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kFileMode = 0600;
constexpr int kNameAttempts = 8;

bool writeAll(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // A short write just loops for the rest; requests are capped at 1 GiB, so 2.5 GiB takes at
        // least three.
        const ssize_t written = ::write(fd, data, std::min<std::size_t>(left, std::size_t{1} << 30));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure too, since retrying without progress could loop forever.
        if (written <= 0) {
            return false;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

bool AtomicFile::write(const fs::path& file, std::string_view bytes) {
    // A bare name such as "a.txt" has no parent path.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = ".";
        name += file.filename().string();
        name += '.';
        name += Uuid::random().text();
        name += ".tmp";
        const fs::path temp = folder / name;
        // Private from its first byte: the secrets never sit in a file others can read.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kFileMode);
        if (fd < 0) {
            // Only a name clash earns another try, with a fresh UUID.
            if (errno == EEXIST) {
                continue;
            }
            return false;
        }
        // The umask can only have taken bits away; make the mode exact.
        bool ok = ::fchmod(fd, kFileMode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
        // close() stands first so that it runs even when ok is already false.
        ok = ::close(fd) == 0 && ok;
        if (ok && ::rename(temp.c_str(), file.c_str()) == 0) {
            return true;
        }
        ::unlink(temp.c_str());
        return false;
    }
    return false;
}

} // namespace quorvelin
