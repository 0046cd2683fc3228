#pragma once

#include <glib.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// Digests let the native tests, the WebAssembly builds and the page compare
// kernel outputs without storing the bytes. GLib computes them; only the tests
// link it, never the engine.
namespace qel::testing {

// The SHA-256 of `bytes` as 64 lowercase hex digits.
inline std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    const std::unique_ptr<gchar, decltype(&g_free)> hex(
        g_compute_checksum_for_data(G_CHECKSUM_SHA256, bytes.data(), bytes.size()), &g_free);
    return hex.get();
}

} // namespace qel::testing
