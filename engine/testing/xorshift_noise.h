#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qel::testing {

// Deterministic noise that TypeScript reproduces bit for bit (see
// src/render/engine/box_blur_fixture.ts): xorshift32 with shifts 13, 17, 5,
// one step per byte, each byte the state's top eight bits after its step. The
// seed must be non-zero, since zero is the generator's fixed point.
inline std::vector<std::uint8_t> xorshift32_bytes(std::uint32_t seed, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::uint32_t state = seed;
    for (std::uint8_t& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

} // namespace qel::testing
