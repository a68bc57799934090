/*
 * Small file helpers for tests, all inline so that several test sources can include them. Contents
 * pass through in binary mode, byte for byte.
 */
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace quorvelin::testing {

// A file that cannot be opened gives nullopt, while an empty file gives an empty string.
inline std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The permission bits of `path`.
inline mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    // A failed stat() marks the test as failed but does not stop it; the zeroed struct then yields
    // 0.
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Drops the file type and special bits: 0100600 becomes 0600.
    return info.st_mode & 0777;
}

// The names in `folder`, sorted.
inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        names.push_back(item.path().filename().string());
    }
    // Directory iteration has no specified order, so sorting is what lets tests compare whole
    // lists.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace quorvelin::testing
