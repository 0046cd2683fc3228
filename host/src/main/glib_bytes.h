#pragma once

#include <glib.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qel::host {

// Hands a byte vector to GLib without copying it: the GBytes owns the vector
// and frees it when its last reference goes.
inline GBytes* bytes_from_vector(std::vector<std::uint8_t> data) {
    auto owned = std::make_unique<std::vector<std::uint8_t>>(std::move(data));
    auto* raw = owned.get();
    return g_bytes_new_with_free_func(
        raw->data(), raw->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
        owned.release());
}

} // namespace qel::host
