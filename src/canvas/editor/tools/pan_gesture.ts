import type { GestureHost, PointerInput, ToolGesture } from "./gesture";

// The hand tool (and the middle button): the view follows the pointer.

export class PanGesture implements ToolGesture {
  readonly kind = "pan";
  private last: PointerInput;

  constructor(
    private readonly host: GestureHost,
    start: PointerInput,
  ) {
    this.last = start;
  }

  move(input: PointerInput): void {
    this.host.panBy(input.clientX - this.last.clientX, input.clientY - this.last.clientY);
    this.last = input;
  }

  end(input: PointerInput): void {
    this.move(input);
  }

  cancel(): void {}
}
