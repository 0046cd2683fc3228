#pragma once

#include "main/asset_table.h"

namespace qel::host {

// The asset table linked into this executable, read once on first use.
// Returns nullptr (after saying why on standard error) if the blob is broken.
const AssetTable* embedded_asset_table();

} // namespace qel::host
