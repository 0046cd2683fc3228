#pragma once

// The seven-float operation records callers write into a scene's op buffer:
//
//   f0 opcode   0 remove   1 set    2 translate   3 translate (exact)
//   f1 slot     slot       slot     slot          slot
//   f2          0          minX     dx            dx, high word
//   f3          0          minY     dy            dy, high word
//   f4          0          maxX     0             dx, low word
//   f5          0          maxY     0             dy, low word
//   f6          0          z        0             0
//
// Opcode 3 carries a delta that a 32-bit float cannot hold: f2/f4 and f3/f5
// are the upper and lower 32 bits of the 64-bit double's bit pattern, each
// stored as the float with those bits, so the delta arrives bit for bit. (A
// float and its rounding remainder hold only 48 of a double's 53 bits.) The
// words must be written through an integer view of the buffer: assigning a
// number would canonicalise a NaN pattern.
//
// Any opcode other than 0, 2 and 3 is a set. The slot is converted with
// saturation: NaN and negatives are slot 0.

#include <cstdint>
#include <span>

namespace qel::scene {

inline constexpr std::size_t kOpFloats = 7;

enum class OpCode { remove = 0, set = 1, translate = 2, translate_exact = 3 };

struct OpRecord {
    OpCode code = OpCode::set;
    std::uint32_t slot = 0;
    // remove and set: the box; translations: (a, b) is the delta.
    double a = 0, b = 0, c = 0, d = 0;
    float z = 0;
};

OpRecord read_op(std::span<const float, kOpFloats> record);

// Saturating float → unsigned conversion of the slot field.
std::uint32_t slot_of(float value);

// Writers used by native callers (tests, benchmarks); the UI writes the same
// words from TypeScript.
void write_set(std::span<float, kOpFloats> record, std::uint32_t slot, float min_x, float min_y, float max_x,
               float max_y, float z);
void write_remove(std::span<float, kOpFloats> record, std::uint32_t slot);
// Opcode 2 when both deltas are exact as floats, else opcode 3.
void write_translate(std::span<float, kOpFloats> record, std::uint32_t slot, double dx, double dy);

} // namespace qel::scene
