// Build tool: packs the web application's build output into the asset blob
// that the host links into its read-only data.
#include "main/asset_table.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

// Returns 2 for wrong usage, 1 for a missing index.html or a read or write failure, and 0 on
// success.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <ui-build-directory> <output-blob>\n", argv[0]);
        return 2;
    }
    const fs::path root(argv[1]);
    if (!fs::is_regular_file(root / "index.html")) {
        std::fprintf(stderr, "asset packer: %s has no index.html; build the UI first\n", argv[1]);
        return 1;
    }
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    // Each regular file is keyed by "/" plus its path relative to the build folder, with forward
    // slashes, so "assets/app.js" becomes "/assets/app.js" on any platform.
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (!item.is_regular_file())
            continue;
        std::ifstream in(item.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        // A stream that is neither good nor at end means the file could not be opened or read.
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "asset packer: cannot read %s\n", item.path().c_str());
            return 1;
        }
        files.emplace_back("/" + fs::relative(item.path(), root).generic_string(), std::move(bytes));
    }
    // Sorting by key makes the blob independent of directory iteration order, so the same build
    // gives the same bytes.
    std::sort(files.begin(), files.end());
    const std::vector<std::uint8_t> blob = qel::host::pack_asset_blob(files);
    const fs::path out_path(argv[2]);
    // The whole blob is written to a ".tmp" file beside the output and then renamed over it, so an
    // existing output is replaced only after a complete write.
    const fs::path temp = out_path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
        if (!out) {
            std::fprintf(stderr, "asset packer: cannot write %s\n", temp.c_str());
            return 1;
        }
    }
    fs::rename(temp, out_path);
    std::printf("asset packer: %zu files packed into %zu bytes\n", files.size(), blob.size());
    return 0;
}
