#pragma once

#include <filesystem>
#include <string_view>

namespace quorvelin {

// Whole-file replacement that a crash or a full disk cannot leave half written.
class AtomicFile {
public:
    AtomicFile() = delete;

    // Writes `bytes` into a new private (0600) file beside `file`, flushes it to disk, checks its
    // close and renames it over `file`; a link is never followed to create it. The folder must exist.
    // False, with `file` untouched and no temporary file left, on any failure.
    static bool write(const std::filesystem::path& file, std::string_view bytes);
};

} // namespace quorvelin
