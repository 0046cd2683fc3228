/*
 * Converts between the seven-float op records and OpRecord. read_op decodes the opcode, the
 * saturated slot and either the box or the delta. The write functions encode the same layout. An
 * exact translation splits the double's bit pattern into two 32-bit words, and memcpy moves those
 * words in and out of the floats, so the bits pass through unchanged.
 */
#include "scene/op_record.h"

#include "scene/bits.h"
#include <cmath>
#include <cstring>

namespace qel::scene {

namespace {

// memcpy copies the bits without any numeric conversion, so a word that reads as a NaN float keeps
// its exact pattern.
std::uint32_t word_of(const float* field) {
    std::uint32_t word;
    std::memcpy(&word, field, sizeof word);
    return word;
}

void put_word(float* field, std::uint32_t word) {
    std::memcpy(field, &word, sizeof word);
}

double join_words(std::uint32_t high, std::uint32_t low) {
    return bits_as<double>((std::uint64_t{high} << 32) | low);
}

// A NaN counts as exact, so a NaN delta is sent as opcode 2 even though its payload may not
// survive the float conversion.
bool exact_as_float(double v) {
    return std::isnan(v) || static_cast<double>(static_cast<float>(v)) == v;
}

} // namespace

std::uint32_t slot_of(float value) {
    // This comparison is false for NaN as well as for zero and negatives, so all three give slot
    // 0.
    if (!(value > 0))
        return 0;
    // 4294967296 is 2^32, the first float past the uint32 range. Infinity also lands here.
    if (value >= 4294967296.0f)
        return 0xffffffffu;
    return static_cast<std::uint32_t>(value);
}

OpRecord read_op(std::span<const float, kOpFloats> f) {
    OpRecord op;
    op.slot = slot_of(f[1]);
    // Only exact matches with 0, 2 and 3 pick those opcodes. NaN, fractions and every other number
    // fall through to set.
    if (f[0] == 0)
        op.code = OpCode::remove;
    else if (f[0] == 2)
        op.code = OpCode::translate;
    else if (f[0] == 3)
        op.code = OpCode::translate_exact;
    else
        op.code = OpCode::set;

    if (op.code == OpCode::translate_exact) {
        op.a = join_words(word_of(&f[2]), word_of(&f[4]));
        op.b = join_words(word_of(&f[3]), word_of(&f[5]));
        return op;
    }
    op.a = f[2];
    op.b = f[3];
    op.c = f[4];
    op.d = f[5];
    op.z = f[6];
    return op;
}

void write_set(std::span<float, kOpFloats> r, std::uint32_t slot, float min_x, float min_y, float max_x,
               float max_y, float z) {
    r[0] = 1;
    r[1] = static_cast<float>(slot);
    r[2] = min_x;
    r[3] = min_y;
    r[4] = max_x;
    r[5] = max_y;
    r[6] = z;
}

void write_remove(std::span<float, kOpFloats> r, std::uint32_t slot) {
    r[0] = 0;
    r[1] = static_cast<float>(slot);
    r[2] = r[3] = r[4] = r[5] = r[6] = 0;
}

void write_translate(std::span<float, kOpFloats> r, std::uint32_t slot, double dx, double dy) {
    r[1] = static_cast<float>(slot);
    r[6] = 0;
    // For example, 0.5 and 16.25 survive the trip to float and back and use opcode 2. A delta of
    // 0.1 rounds, so it takes the opcode 3 path.
    if (exact_as_float(dx) && exact_as_float(dy)) {
        r[0] = 2;
        r[2] = static_cast<float>(dx);
        r[3] = static_cast<float>(dy);
        r[4] = r[5] = 0;
        return;
    }
    r[0] = 3;
    const auto x = bits_as<std::uint64_t>(dx);
    const auto y = bits_as<std::uint64_t>(dy);
    // The high words go in f2 and f3 and the low words in f4 and f5. read_op joins f2 with f4 and
    // f3 with f5.
    put_word(&r[2], static_cast<std::uint32_t>(x >> 32));
    put_word(&r[3], static_cast<std::uint32_t>(y >> 32));
    put_word(&r[4], static_cast<std::uint32_t>(x));
    put_word(&r[5], static_cast<std::uint32_t>(y));
}

} // namespace qel::scene
