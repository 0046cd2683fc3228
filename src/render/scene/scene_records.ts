// Writes the scene engine's seven-float operation records
// (engine/scene/op_record.h):
//
//   f0 opcode   0 remove   1 set    2 translate   3 translate (exact)
//   f1 slot     slot       slot     slot          slot
//   f2..f5      0          box      dx, dy, 0, 0  dx high, dy high, dx low, dy low
//   f6          0          z        0             0
//
// Opcode 3 carries a delta that a 32-bit float would round: the upper and
// lower 32-bit words of the double's bit pattern travel as the bits of f2/f4
// and f3/f5, written through an integer view so that no word is canonicalised
// on the way.

export const OP_FLOATS = 7;

export const OPCODE_REMOVE = 0;
export const OPCODE_SET = 1;
export const OPCODE_TRANSLATE = 2;
export const OPCODE_TRANSLATE_EXACT = 3;

const scratch = new Float64Array(1);
const scratchWords = new Uint32Array(scratch.buffer);

/** True when a 32-bit float holds the value as it is (NaN and −0 included). */
export function exactAsFloat32(value: number): boolean {
  return Object.is(Math.fround(value), value);
}

/** A growable buffer of records, written in order and handed to the engine whole. */
export class SceneOpWriter {
  private floats = new Float32Array(OP_FLOATS * 64);
  private words = new Uint32Array(this.floats.buffer);
  private count = 0;

  /** How many records were written since the last clear. */
  get length(): number {
    return this.count;
  }

  /** The written records, as a view valid until the next write. */
  records(): Float32Array {
    return this.floats.subarray(0, this.count * OP_FLOATS);
  }

  clear(): void {
    this.count = 0;
  }

  set(slot: number, minX: number, minY: number, maxX: number, maxY: number, z: number): void {
    const o = this.next();
    const f = this.floats;
    f[o] = OPCODE_SET;
    f[o + 1] = slot;
    f[o + 2] = minX;
    f[o + 3] = minY;
    f[o + 4] = maxX;
    f[o + 5] = maxY;
    f[o + 6] = z;
  }

  remove(slot: number): void {
    const o = this.next();
    this.floats.fill(0, o, o + OP_FLOATS);
    this.floats[o + 1] = slot;
  }

  /** Writes opcode 2 when both deltas are exact as floats, else opcode 3; returns the opcode. */
  translate(slot: number, dx: number, dy: number): number {
    const o = this.next();
    const f = this.floats;
    f[o + 1] = slot;
    f[o + 6] = 0;
    if (exactAsFloat32(dx) && exactAsFloat32(dy)) {
      f[o] = OPCODE_TRANSLATE;
      f[o + 2] = dx;
      f[o + 3] = dy;
      f[o + 4] = 0;
      f[o + 5] = 0;
      return OPCODE_TRANSLATE;
    }
    f[o] = OPCODE_TRANSLATE_EXACT;
    // Little-endian: word 0 of a double is its low half.
    scratch[0] = dx;
    this.words[o + 2] = scratchWords[1]!;
    this.words[o + 4] = scratchWords[0]!;
    scratch[0] = dy;
    this.words[o + 3] = scratchWords[1]!;
    this.words[o + 5] = scratchWords[0]!;
    return OPCODE_TRANSLATE_EXACT;
  }

  private next(): number {
    const offset = this.count * OP_FLOATS;
    if (offset + OP_FLOATS > this.floats.length) {
      const grown = new Float32Array(this.floats.length * 2);
      grown.set(this.floats);
      this.floats = grown;
      this.words = new Uint32Array(grown.buffer);
    }
    this.count++;
    return offset;
  }
}
