// Pixel-selection contours can be large; snapshots name them instead of
// copying them. Each contours array object gets one "contours-<n>" name.

export class ContoursRegistry {
  private readonly names = new WeakMap<readonly unknown[], string>();
  private readonly arrays = new Map<string, readonly unknown[]>();
  private counter = 0;

  nameOf(contours: readonly unknown[]): string {
    let name = this.names.get(contours);
    if (name === undefined) {
      this.counter += 1;
      name = `contours-${this.counter}`;
      this.names.set(contours, name);
      this.arrays.set(name, contours);
    }
    return name;
  }

  /** The registered contours, or an empty list for a name this registry never gave. */
  resolve(name: unknown): readonly unknown[] {
    return (typeof name === "string" && this.arrays.get(name)) || [];
  }
}
