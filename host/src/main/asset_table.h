#pragma once

#include "main/result.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qel::host {

// The web application's files, each Brotli-compressed, packed into one blob
// that is linked into the executable's read-only data. Entries stay
// compressed until a request asks for them.
//
// Blob layout (little endian): "QELASSET", u32 format version, u32 count,
// then per entry u32 key length, u64 data offset, u64 compressed size,
// u64 original size and the key bytes; then the data.
class AssetTable {
  public:
    struct Entry {
        std::span<const std::uint8_t> compressed;
        std::uint64_t original_size = 0;
    };

    // Reads the index of a blob; every offset and size is checked against it.
    static Result<AssetTable> parse(std::span<const std::uint8_t> blob);

    const Entry* find(std::string_view key) const;

    // The key that answers request path P: P, then P + ".html", then
    // P + "/index.html", else "/index.html" so deep links of the single-page
    // application load the start page.
    std::string_view resolve(std::string_view request_path) const;

    Result<std::vector<std::uint8_t>> read(const Entry& entry) const;

    std::size_t size() const { return entries_.size(); }
    std::vector<std::string> keys() const;

  private:
    std::map<std::string, Entry, std::less<>> entries_;
};

// Compresses and packs files (key, bytes) into a blob that `parse` reads.
// Keys are absolute paths beginning with "/".
std::vector<std::uint8_t>
pack_asset_blob(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files);

// The Content-Type a file is served with, chosen by its extension.
std::string_view content_type_for(std::string_view path);

} // namespace qel::host
