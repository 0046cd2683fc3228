/*
 * Packs and reads a blob of Brotli-compressed files. pack_asset_blob writes a header, then an
 * index of fixed-size entry headers each followed by its key, then every compressed body in index
 * order. AssetTable::parse reads that index back into a sorted map whose entries are spans into
 * the blob itself, so the blob must outlive the table. Serving a request runs resolve to pick a
 * key, find to get its entry and read to decompress it to its recorded size. content_type_for
 * picks both the served type and, at pack time, the compression settings.
 */
#include "main/asset_table.h"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <array>
#include <cstring>

namespace qel::host {

namespace {

constexpr std::array<char, 8> kMagic = {'Q', 'E', 'L', 'A', 'S', 'S', 'E', 'T'};
constexpr std::uint32_t kFormatVersion = 1;
// Key length (u32) plus offset, compressed size and original size (u64 each): 28 bytes per entry
// before its key bytes.
constexpr std::size_t kEntryHeaderSize = 4 + 8 + 8 + 8;
constexpr std::string_view kStartPage = "/index.html";

// Reads little-endian integers from a span, refusing to run past its end.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    template <class T> bool read(T& out) {
        // Comparing against the remaining length instead of pos_ + sizeof(T) cannot overflow, and
        // pos_ never passes the span's end.
        if (bytes_.size() - pos_ < sizeof(T))
            return false;
        T value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<T>(bytes_[pos_ + i]) << (8 * i);
        pos_ += sizeof(T);
        out = value;
        return true;
    }
    bool read_text(std::size_t length, std::string& out) {
        if (bytes_.size() - pos_ < length)
            return false;
        out.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), length);
        pos_ += length;
        return true;
    }
    std::size_t position() const { return pos_; }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

template <class T> void append_le(std::vector<std::uint8_t>& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

bool is_text_type(std::string_view type) {
    // Chooses Brotli's text mode for these types and generic mode for all others.
    return type.starts_with("text/") || type.starts_with("application/json") || type == "image/svg+xml";
}

// Formats that carry their own compression (font faces, pictures) shrink by a
// few percent at most, so the highest quality would only slow every build.
bool is_precompressed_type(std::string_view type) {
    return type == "font/woff2" || type == "font/woff" || type == "image/png" || type == "image/jpeg" ||
           type == "image/webp" || type == "image/gif";
}

std::vector<std::uint8_t> brotli_compress(std::span<const std::uint8_t> input, std::string_view type) {
    // Large binaries (model runtimes, the drawing module) at the highest
    // quality would make every build slow for a few percent of size.
    const bool text = is_text_type(type);
    // Already-compressed types get quality 1, and inputs above 2u << 20 = 2,097,152 bytes get 9. A
    // 3 MB .wasm is packed at 9, and a 100 KB .js file at the maximum.
    int quality = is_precompressed_type(type) ? 1 : input.size() > (2u << 20) ? 9 : BROTLI_MAX_QUALITY;
    // `size` is the buffer capacity going in and the written length coming out. A zero bound means
    // Brotli could not bound the input, so a margin of 1024 bytes is used instead.
    std::size_t size = BrotliEncoderMaxCompressedSize(input.size());
    if (size == 0)
        size = input.size() + 1024;
    std::vector<std::uint8_t> out(size);
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC,
                               input.size(), input.data(), &size, out.data())) {
        // The empty vector is packed as-is. read later rejects such an entry unless its original
        // size is zero too.
        out.clear();
        return out;
    }
    out.resize(size);
    return out;
}

} // namespace

Result<AssetTable> AssetTable::parse(std::span<const std::uint8_t> blob) {
    Reader reader(blob);
    std::string magic;
    std::uint32_t version = 0, count = 0;
    if (!reader.read_text(kMagic.size(), magic) ||
        std::memcmp(magic.data(), kMagic.data(), kMagic.size()) != 0)
        return Result<AssetTable>::failure("asset blob: bad magic");
    if (!reader.read(version) || version != kFormatVersion)
        return Result<AssetTable>::failure("asset blob: unsupported format version");
    // Each entry needs at least 28 bytes, so a larger count cannot fit. A 1000-byte blob allows at
    // most 35 entries, which stops a damaged count from driving a huge loop.
    if (!reader.read(count) || count > blob.size() / kEntryHeaderSize)
        return Result<AssetTable>::failure("asset blob: bad entry count");

    AssetTable table;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t key_length = 0;
        std::uint64_t offset = 0, compressed = 0, original = 0;
        std::string key;
        if (!reader.read(key_length) || !reader.read(offset) || !reader.read(compressed) ||
            !reader.read(original) || !reader.read_text(key_length, key))
            return Result<AssetTable>::failure("asset blob: truncated index");
        // `offset` is checked first so that `blob.size() - offset` cannot wrap. Together the two
        // checks keep the subspan inside the blob.
        if (offset > blob.size() || compressed > blob.size() - offset)
            return Result<AssetTable>::failure("asset blob: entry " + key + " lies outside the blob");
        // Request paths always begin with '/', so a key without it could never be found.
        if (key.empty() || key.front() != '/')
            return Result<AssetTable>::failure("asset blob: bad key " + key);
        // emplace keeps the first entry when a key repeats, so later duplicates are ignored.
        table.entries_.emplace(std::move(key), Entry{blob.subspan(offset, compressed), original});
    }
    return Result<AssetTable>::success(std::move(table));
}

const AssetTable::Entry* AssetTable::find(std::string_view key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

std::string_view AssetTable::resolve(std::string_view request_path) const {
    // Returns the map's own key, a view that lives as long as the table, rather than the caller's
    // path.
    if (auto it = entries_.find(request_path); it != entries_.end())
        return it->first;
    std::string candidate(request_path);
    candidate += ".html";
    if (auto it = entries_.find(candidate); it != entries_.end())
        return it->first;
    candidate.assign(request_path);
    if (!candidate.ends_with('/'))
        candidate += '/';
    candidate += "index.html";
    if (auto it = entries_.find(candidate); it != entries_.end())
        return it->first;
    // Returned even when the table lacks "/index.html"; find then yields null for it.
    return kStartPage;
}

Result<std::vector<std::uint8_t>> AssetTable::read(const Entry& entry) const {
    std::vector<std::uint8_t> out(entry.original_size);
    std::size_t size = out.size();
    // Short-circuits empty files, since `out.data()` may be null for an empty vector.
    if (entry.original_size == 0 && entry.compressed.empty())
        return Result<std::vector<std::uint8_t>>::success({});
    // The size comparison rejects data that decodes to fewer bytes than the index promised.
    if (BrotliDecoderDecompress(entry.compressed.size(), entry.compressed.data(), &size, out.data()) !=
            BROTLI_DECODER_RESULT_SUCCESS ||
        size != out.size())
        return Result<std::vector<std::uint8_t>>::failure("asset could not be decompressed");
    return Result<std::vector<std::uint8_t>>::success(std::move(out));
}

std::vector<std::string> AssetTable::keys() const {
    std::vector<std::string> out;
    for (const auto& [key, entry] : entries_)
        out.push_back(key);
    return out;
}

std::vector<std::uint8_t>
pack_asset_blob(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files) {
    std::vector<std::vector<std::uint8_t>> compressed;
    // Magic (8) plus version and count (4 + 4), then 28 bytes and the key for each file. One file
    // "/a" puts its data at offset 8 + 8 + 28 + 2 = 46.
    std::size_t index_size = kMagic.size() + 8;
    for (const auto& [key, bytes] : files) {
        compressed.push_back(brotli_compress(bytes, content_type_for(key)));
        index_size += kEntryHeaderSize + key.size();
    }
    std::vector<std::uint8_t> blob(kMagic.begin(), kMagic.end());
    append_le<std::uint32_t>(blob, kFormatVersion);
    append_le<std::uint32_t>(blob, static_cast<std::uint32_t>(files.size()));
    std::uint64_t offset = index_size;
    for (std::size_t i = 0; i < files.size(); ++i) {
        append_le<std::uint32_t>(blob, static_cast<std::uint32_t>(files[i].first.size()));
        append_le<std::uint64_t>(blob, offset);
        append_le<std::uint64_t>(blob, compressed[i].size());
        append_le<std::uint64_t>(blob, files[i].second.size());
        blob.insert(blob.end(), files[i].first.begin(), files[i].first.end());
        // Bodies are appended in the same order below, so each offset is the running sum of the
        // earlier compressed sizes.
        offset += compressed[i].size();
    }
    for (const auto& data : compressed)
        blob.insert(blob.end(), data.begin(), data.end());
    return blob;
}

std::string_view content_type_for(std::string_view path) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".wasm", "application/wasm"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".webp", "image/webp"},
        {".gif", "image/gif"},
        {".ico", "image/x-icon"},
        {".icns", "image/icns"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".txt", "text/plain; charset=utf-8"},
        {".md", "text/markdown; charset=utf-8"},
        {".onnx", "application/octet-stream"},
        {".mp4", "video/mp4"},
        {".webm", "video/webm"},
        {".glb", "model/gltf-binary"},
    };
    // Only the last path segment counts, so a dot in a directory name is ignored.
    std::string_view name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    std::size_t dot = name.rfind('.');
    // No dot, or only a leading one as in "/.env", means no extension.
    if (dot == std::string_view::npos || dot == 0) {
        // LICENSE, NOTICE and the like.
        return "text/plain; charset=utf-8";
    }
    std::string extension(name.substr(dot));
    // ASCII lower-casing, so ".WASM" matches ".wasm".
    for (char& c : extension)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const auto& [ext, type] : kTypes) {
        if (extension == ext)
            return type;
    }
    return "application/octet-stream";
}

} // namespace qel::host
