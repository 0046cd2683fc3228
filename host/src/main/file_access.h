#pragma once

#include "main/posix_io.h"
#include "main/result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qel::host {

Result<std::vector<std::uint8_t>> read_file_bytes(const std::string& path);

// Part of a file, with what it takes to read the rest consistently.
struct FileRange {
    std::vector<std::uint8_t> bytes;
    std::uint64_t file_size = 0;
    // Changes whenever the file is replaced or modified (device, inode, size, modification time).
    std::string version;
};

// Reads up to `length` bytes from `offset` (fewer at the end of the file).
Result<FileRange> read_file_range(const std::string& path, std::uint64_t offset, std::uint64_t length);

// Fails with a decoding error text when the file is not valid UTF-8.
Result<std::string> read_file_text(const std::string& path);

// The stable part of the hidden sibling an atomic write goes through:
// "." + file name + ".qel-tmp-" + process id, or "file" in place of a
// missing or non-UTF-8 file name.
std::string atomic_write_temp_prefix(const std::string& target, long process_id);

// The prefix followed by "-" and 16 random hex digits, so nobody can plant
// anything at the name in advance.
std::string atomic_write_temp_path(const std::string& target, long process_id);

// Removes this application's temporary files ("." + name + ".qel-tmp-" +
// process id, with any suffix) in `folder` that belong to this user and to
// processes that no longer run: what a crash or kill left behind. Returns how
// many were removed.
std::size_t remove_dead_temp_files(const std::string& folder);

// Builds a file beside its target and puts it in place in one rename, so
// readers see either the old or the whole new content. The temporary file is
// created exclusively (never through an existing file or link) and private,
// takes the mode and, where allowed, the owner of the file it replaces (or
// the usual mode of a new file) before any byte is written, is flushed to
// disk before the rename, and is removed if the writer is dropped
// uncommitted.
class AtomicFileWriter {
  public:
    // Creates missing parent folders of `target`, clears dead processes'
    // leftovers there, then creates the temporary file.
    static Result<AtomicFileWriter> create(const std::string& target, std::string temp_path);

    AtomicFileWriter(AtomicFileWriter&& other) noexcept;
    AtomicFileWriter& operator=(AtomicFileWriter&&) = delete;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    // Each returns the error text, or nullopt.
    std::optional<std::string> append(std::span<const std::uint8_t> bytes);
    std::optional<std::string> write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    std::optional<std::string> commit();

  private:
    AtomicFileWriter(std::string target, std::string temp, UniqueFd fd)
        : target_(std::move(target)), temp_(std::move(temp)), fd_(std::move(fd)) {}
    // Drops the temporary file and hands back `error`.
    std::optional<std::string> fail(std::string error);

    std::string target_;
    std::string temp_;
    UniqueFd fd_;
};

// Writes `bytes` to `path` so that readers see either the old or the whole new
// content: missing parent folders are created, the bytes go to the temporary
// sibling (created exclusively, never through an existing file or link, and
// flushed to disk) which is then renamed over the target. On failure the
// temporary file is removed and the target is left untouched. Returns the
// error text, or nullopt on success.
std::optional<std::string> write_file_atomically(const std::string& path,
                                                 std::span<const std::uint8_t> bytes);

// The same, for content that arrives in pieces (written in order, never
// joined in memory first).
std::optional<std::string> write_file_atomically(const std::string& path,
                                                 std::span<const std::span<const std::uint8_t>> pieces);

} // namespace qel::host
