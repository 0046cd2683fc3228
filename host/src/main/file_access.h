#pragma once

#include "main/result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qel::host {

Result<std::vector<std::uint8_t>> read_file_bytes(const std::string& path);

// Fails with a decoding error text when the file is not valid UTF-8.
Result<std::string> read_file_text(const std::string& path);

// The hidden sibling an atomic write goes through:
// "." + file name + ".qel-tmp-" + process id, or "file" in place of a
// missing or non-UTF-8 file name.
std::string atomic_write_temp_path(const std::string& target, long process_id);

// Writes `bytes` to `path` so that readers see either the old or the whole new
// content: missing parent folders are created, the bytes go to the temporary
// sibling (created exclusively, never through an existing file or link, and
// flushed to disk) which is then renamed over the target. On failure the
// temporary file is removed and the target is left untouched. Returns the
// error text, or nullopt on success.
std::optional<std::string> write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes);

} // namespace qel::host
