import type { Rect } from "../../cubic_bounds";
import { idsWithinRectAmong } from "../selection/click_units";
import { pastThreshold, type GestureHost, type PointerInput, type ToolGesture } from "./gesture";

// A drag on the empty board: the nodes the rectangle touches are selected,
// added to the selection held at the press when Shift was down.

export class MarqueeGesture implements ToolGesture {
  readonly kind = "marquee";
  private moved = false;
  private readonly base: readonly string[];
  rect: Rect | null = null;

  constructor(
    private readonly host: GestureHost,
    private readonly start: PointerInput,
  ) {
    const engine = host.engine;
    this.base = start.shiftKey ? [...engine.getSelectedIds()] : [];
    // Without Shift a press on the empty board clears the selection at once.
    if (!start.shiftKey) engine.select(null);
  }

  move(input: PointerInput): void {
    if (!this.moved && !pastThreshold(this.start, input)) return;
    this.moved = true;
    const a = this.host.toDocPoint(this.start.clientX, this.start.clientY);
    const b = this.host.toDocPoint(input.clientX, input.clientY);
    this.rect = { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), width: Math.abs(b.x - a.x), height: Math.abs(b.y - a.y) };
    // Selection changes during the drag stay out of the history; the release records the result.
    const rect = this.rect;
    const engine = this.host.engine;
    // The index narrows the nodes to those near the rectangle; each is then tested on its outline.
    const near = engine.getSpatialIndex().search({ minX: rect.x, minY: rect.y, maxX: rect.x + rect.width, maxY: rect.y + rect.height }).map((item) => item.node);
    const caught = idsWithinRectAmong(engine.getDocument(), near, rect);
    engine.mute(() => engine.selectExactly([...new Set([...this.base, ...caught])]));
    this.host.requestPaint();
  }

  end(): void {
    this.rect = null;
    const engine = this.host.engine;
    if (this.moved) engine.selectExactly(engine.getSelectedIds());
    this.host.requestPaint();
  }

  cancel(): void {
    this.rect = null;
    if (this.moved) this.host.engine.mute(() => this.host.engine.selectExactly(this.base));
    this.host.requestPaint();
  }
}
