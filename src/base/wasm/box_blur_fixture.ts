// The cross-build identity fixture for the box blur kernel
// (engine/raster/testdata/box_blur_golden.json): every build of the kernel, in
// every host, must turn the generated input into bytes with `outputSha256`.
// The native tests generate the same input in engine/testing/xorshift_noise.h.

export interface BoxBlurFixture {
  width: number;
  height: number;
  radius: number;
  passes: number;
  input: { generator: string; seed: number };
  inputSha256: string;
  outputSha256: string;
}

/**
 * The fixture's input pixels: width × height × 4 bytes, one xorshift32 step
 * (shifts 13, 17, 5) per byte, each byte the state's top eight bits.
 */
export function makeBlurFixtureInput(fixture: BoxBlurFixture): Uint8Array<ArrayBuffer> {
  if (fixture.input.generator !== "xorshift32") {
    throw new Error(`Unknown fixture generator "${fixture.input.generator}"`);
  }
  if (fixture.input.seed === 0) throw new Error("An xorshift32 seed must not be 0");
  const bytes = new Uint8Array(fixture.width * fixture.height * 4);
  let state = fixture.input.seed >>> 0;
  for (let i = 0; i < bytes.length; i++) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    bytes[i] = state >>> 24;
  }
  return bytes;
}

/** Lower-case hex SHA-256, the form the fixture stores. */
export async function sha256Hex(bytes: Uint8Array<ArrayBuffer>): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, "0")).join("");
}
