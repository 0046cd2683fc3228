/*
 * Helpers shared by the host's tests: a scratch folder removed when its owner goes out of scope,
 * whole-file write and read, and a listing of the other names in a folder. This is used to spot
 * files a write left behind.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qel::host::testing {

// A fresh directory under the system temp folder, removed with its contents.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qel-host-test-XXXXXX").string();
        // mkdtemp fills in the XXXXXX of its writable buffer in place, which is why the pattern is
        // a local string passed by data().
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code form keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Gives a string, so results compare directly with functions that return std::string paths.
    std::string operator/(const std::string& relative) const { return (path_ / relative).string(); }

  private:
    std::filesystem::path path_;
};

inline void write_text(const std::filesystem::path& path, const std::string& text) {
    // Replaces any earlier contents; binary mode writes the bytes unchanged.
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty string, not an error.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names in `dir` other than the given one: leftovers of a write.
inline std::vector<std::string> other_entries(const std::filesystem::path& dir,
                                              const std::string& except = "") {
    // Names come in directory order, unsorted; with the default empty `except`, every name is
    // listed.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().filename() != except)
            names.push_back(entry.path().filename().string());
    }
    return names;
}

} // namespace qel::host::testing
