/*
 * Maps 64-bit keys to 32-bit values with open addressing and linear probing, where a value of
 * `missing` marks a free slot. find_or_insert grows the table before any insert that would make it
 * more than half full. grow doubles the capacity and reinserts every live entry, so the hash shift
 * and probe mask always match the current power-of-two capacity. clear only resets the values.
 */
#include "scene/key_table.h"

#include <algorithm>

namespace qel::scene {

// shift_ is 64 minus log2(capacity), so the top bits of the product pick the slot: with 64 slots
// the shift is 58 and the slot is the top 6 bits.
std::size_t KeyTable::slot_of(std::uint64_t key) const {
    // Fibonacci hashing: the multiply spreads neighbouring cells over the table.
    return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> shift_);
}

std::uint32_t KeyTable::find(std::uint64_t key) const {
    if (size_ == 0)
        return missing;
    const std::size_t mask = keys_.size() - 1;
    // This ends because the table is never more than half full, so a free slot is always reached.
    // The mask wraps the probe from the last slot back to slot 0.
    for (std::size_t i = slot_of(key);; i = (i + 1) & mask) {
        if (values_[i] == missing)
            return missing;
        if (keys_[i] == key)
            return values_[i];
    }
}

std::uint32_t KeyTable::find_or_insert(std::uint64_t key, std::uint32_t value) {
    // Kept at most half full, so probes stay short and always end.
    if ((size_ + 1) * 2 > keys_.size())
        grow();
    const std::size_t mask = keys_.size() - 1;
    for (std::size_t i = slot_of(key);; i = (i + 1) & mask) {
        if (values_[i] == missing) {
            keys_[i] = key;
            values_[i] = value;
            ++size_;
            return value;
        }
        if (keys_[i] == key)
            return values_[i];
    }
}

void KeyTable::clear() {
    // Keys are left in place; a free slot is known by its value alone.
    if (size_ == 0)
        return;
    std::fill(values_.begin(), values_.end(), missing);
    size_ = 0;
}

void KeyTable::grow() {
    std::vector<std::uint64_t> old_keys = std::move(keys_);
    std::vector<std::uint32_t> old_values = std::move(values_);
    // The first growth gives 64 slots and each later one doubles them; the loop then takes one off
    // the shift per halving, for example 64 slots gives a shift of 58.
    const std::size_t capacity = old_keys.empty() ? 64 : old_keys.size() * 2;
    keys_.assign(capacity, 0);
    values_.assign(capacity, missing);
    shift_ = 64;
    for (std::size_t c = capacity; c > 1; c >>= 1)
        --shift_;
    // The reinserts count size_ up again. They cannot trigger another grow, because the old
    // entries fill at most a quarter of the new capacity.
    size_ = 0;
    for (std::size_t i = 0; i < old_keys.size(); ++i)
        if (old_values[i] != missing)
            find_or_insert(old_keys[i], old_values[i]);
}

} // namespace qel::scene
