/*
 * Parses the asset blob linked between two assembler symbols into an AssetTable once, on the first
 * call. Each call then gets a pointer to that table.
 */
#include "main/embedded_assets.h"

#include <cstdio>

// Defined in asset_blob.S, which includes the packed blob with .incbin.
extern "C" const std::uint8_t qel_asset_blob_start[];
extern "C" const std::uint8_t qel_asset_blob_end[];

namespace qel::host {

const AssetTable* embedded_asset_table() {
    static const auto table = [] {
        std::span<const std::uint8_t> blob(qel_asset_blob_start, qel_asset_blob_end);
        auto parsed = AssetTable::parse(blob);
        if (!parsed)
            std::fprintf(stderr, "QEL Dozaze: the embedded user interface is damaged: %s\n",
                         parsed.error().c_str());
        return parsed;
    }();
    // After a failed parse the error is printed once, and every call returns null.
    return table ? &table.value() : nullptr;
}

} // namespace qel::host
