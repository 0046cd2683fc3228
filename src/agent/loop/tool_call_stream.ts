// Tool calls arrive in fragments, each naming the call's `index`: the id is
// set once, the name and the argument text are concatenated.

export interface StepToolCall {
  readonly id: string;
  readonly name: string;
  /** The arguments as JSON text, as the model wrote them. */
  readonly arguments: string;
}

interface PartialCall {
  id: string;
  name: string;
  arguments: string;
}

export interface ToolCallFragment {
  index?: unknown;
  id?: unknown;
  function?: { name?: unknown; arguments?: unknown };
}

export class ToolCallAccumulator {
  private readonly calls = new Map<number, PartialCall>();

  add(fragment: ToolCallFragment): void {
    const index = typeof fragment.index === "number" && Number.isInteger(fragment.index) ? fragment.index : this.calls.size;
    let call = this.calls.get(index);
    if (!call) {
      call = { id: "", name: "", arguments: "" };
      this.calls.set(index, call);
    }
    if (typeof fragment.id === "string" && fragment.id) call.id = fragment.id;
    if (typeof fragment.function?.name === "string") call.name += fragment.function.name;
    if (typeof fragment.function?.arguments === "string") call.arguments += fragment.function.arguments;
  }

  /** The calls in index order; a call the model gave no id gets one. */
  result(): StepToolCall[] {
    return [...this.calls.entries()]
      .sort(([a], [b]) => a - b)
      .filter(([, call]) => call.name)
      .map(([index, call]) => ({ id: call.id || `call_${index}`, name: call.name, arguments: call.arguments }));
  }
}
