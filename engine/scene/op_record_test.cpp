/*
 * Checks the op record codec on its own, with no scene involved. The checks cover saturating
 * conversion of the slot field, bit-exact round trips of translation deltas through
 * write_translate and read_op, the choice between opcodes 2 and 3, and that any unrecognised
 * opcode reads back as a set with its box and z intact.
 */
#include "scene/op_record.h"

#include <gtest/gtest.h>

#include "scene/bits.h"
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using namespace qel::scene;

TEST(OpRecord, SlotFieldSaturates) {
    const float inf = std::numeric_limits<float>::infinity();
    // A fraction such as 7.9 truncates to 7. Infinity and 2^32 both saturate to the largest slot,
    // while 2^24 still converts exactly.
    const struct {
        float field;
        std::uint32_t slot;
    } cases[] = {
        {0, 0},
        {7, 7},
        {7.9f, 7},
        {-1, 0},
        {-inf, 0},
        {std::nanf(""), 0},
        {inf, 0xffffffffu},
        {4294967296.0f, 0xffffffffu},
        {16777216.0f, 16777216},
    };
    for (const auto& c : cases)
        EXPECT_EQ(slot_of(c.field), c.slot) << c.field;
}

// Every NaN is the same delta; anything else must keep all 64 bits (-0 included).
bool same_bits(double got, double want) {
    // NaN deltas travel as opcode 2, where the float conversion need not keep the payload, so any
    // NaN is accepted. Every other value is compared bit for bit, so a -0 that comes back as +0
    // fails.
    return std::isnan(want)
               ? std::isnan(got)
               : qel::scene::bits_as<std::uint64_t>(got) == qel::scene::bits_as<std::uint64_t>(want);
}

TEST(OpRecord, TranslationsArriveBitForBit) {
    // This is a quiet NaN with a nonzero payload, so a lost payload would show if bits were
    // compared.
    const double nan_payload = qel::scene::bits_as<double>(0x7ff8000000000123ull);
    // The list mixes kinds of value. 0.5, 16.25 and 3.0 fit in a float. 0.1 and 1/3 round in a
    // float. 5e-324 underflows a float and 1e300 overflows one. It also holds signed zero,
    // infinity and NaN.
    const double deltas[] = {0.1,
                             -0.1,
                             1e-300,
                             5e-324,
                             1e300,
                             -0.0,
                             0.5,
                             16.25,
                             3.0,
                             1.0 / 3,
                             std::numeric_limits<double>::infinity(),
                             nan_payload};
    for (const double dx : deltas) {
        // Pairing dx with itself sends both deltas through the same encoding path.
        for (const double dy : {0.2, -7.0, dx}) {
            std::array<float, kOpFloats> r{};
            write_translate(r, 9, dx, dy);
            const OpRecord op = read_op(r);
            EXPECT_EQ(op.slot, 9u);
            EXPECT_TRUE(same_bits(op.a, dx)) << dx;
            EXPECT_TRUE(same_bits(op.b, dy)) << dy;
        }
    }
}

TEST(OpRecord, ChoosesTheSplitOpcodeOnlyWhenAFloatWouldRound) {
    const struct {
        double dx, dy;
        OpCode code;
    } cases[] = {
        {5, -3, OpCode::translate},          {0.5, 0.25, OpCode::translate},
        {0.1, 0, OpCode::translate_exact},   {0, 0.1, OpCode::translate_exact},
        {1e300, 0, OpCode::translate_exact}, {16777217, 0, OpCode::translate_exact},
    };
    for (const auto& c : cases) {
        std::array<float, kOpFloats> r{};
        write_translate(r, 0, c.dx, c.dy);
        EXPECT_EQ(read_op(r).code, c.code) << c.dx << ", " << c.dy;
    }
}

TEST(OpRecord, OtherOpcodesAreSets) {
    // None of these equals 0, 2 or 3, including the fraction 2.5 and NaN.
    for (const float code : {1.0f, 4.0f, -1.0f, 2.5f, std::nanf("")}) {
        const std::array<float, kOpFloats> r{code, 3, 1, 2, 3, 4, 5};
        const OpRecord op = read_op(r);
        EXPECT_EQ(op.code, OpCode::set) << code;
        // For a set, a, d and z come straight from f2, f5 and f6.
        EXPECT_EQ(op.a, 1);
        EXPECT_EQ(op.d, 4);
        EXPECT_EQ(op.z, 5);
    }
}

} // namespace
