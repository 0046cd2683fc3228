// Types for the unit tests that read PNG files.
export interface PngImage {
  width: number;
  height: number;
  pixels: Uint8Array;
}
export function pngImage(source: string | Uint8Array): PngImage;
export function pixelAt(image: PngImage, x: number, y: number): number[];
export function pngFile(width: number, height: number, rgba: Uint8Array): Uint8Array;
