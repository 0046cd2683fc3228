#pragma once

// An open-addressing hash table from a packed pair of 32-bit indices (a cell
// or a tile) to a 32-bit value. Entries are never removed one by one; the
// table is only cleared as a whole, which keeps probing simple and fast.

#include <cstdint>
#include <vector>

namespace qel::scene {

// (x, y) packed into one key; every pair of 32-bit integers is a valid key.
inline std::uint64_t pack_index_pair(std::int32_t x, std::int32_t y) {
    return (std::uint64_t{static_cast<std::uint32_t>(x)} << 32) | static_cast<std::uint32_t>(y);
}
inline std::int32_t unpack_x(std::uint64_t key) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 32));
}
inline std::int32_t unpack_y(std::uint64_t key) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(key));
}

class KeyTable {
  public:
    static constexpr std::uint32_t missing = 0xffffffffu;

    // The value stored for `key`, or `missing`.
    std::uint32_t find(std::uint64_t key) const;
    // The value stored for `key`; when there is none, stores `value` and
    // returns it. `value` must not be `missing`.
    std::uint32_t find_or_insert(std::uint64_t key, std::uint32_t value);
    void clear();
    std::size_t size() const { return size_; }

  private:
    std::size_t slot_of(std::uint64_t key) const;
    void grow();

    std::vector<std::uint64_t> keys_;
    std::vector<std::uint32_t> values_; // `missing` marks a free slot
    std::size_t size_ = 0;
    int shift_ = 64;
};

} // namespace qel::scene
