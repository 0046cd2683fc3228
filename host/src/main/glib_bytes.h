#pragma once

#include <glib.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qel::host {

struct GBytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

// Owns one reference to a GBytes and drops it when it goes out of scope.
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// Hands a byte vector to GLib without copying it: the GBytes owns the vector
// and frees it when its last reference goes.
inline GBytesPtr bytes_from_vector(std::vector<std::uint8_t> data) {
    auto owned = std::make_unique<std::vector<std::uint8_t>>(std::move(data));
    auto* raw = owned.get();
    return GBytesPtr(g_bytes_new_with_free_func(
        raw->data(), raw->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
        owned.release()));
}

} // namespace qel::host
