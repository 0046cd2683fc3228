// What a numeric field accepts as typed text: a number or a small arithmetic
// expression of digits, "+", "-", "*", "/", parentheses, "." and spaces. Text
// that starts with an operator continues from the field's current value, so
// "+10" adds ten and "*2" doubles. Parsed by hand: typed text is never run as code.

export interface NumericRange {
  min?: number;
  max?: number;
}

export interface NumericBounds extends NumericRange {
  /** Decimal places kept; 0 when not given. */
  precision?: number;
}

type Token = { kind: "number"; value: number } | { kind: "operator"; value: "+" | "-" | "*" | "/" } | { kind: "open" } | { kind: "close" };

/** Deeper nesting than any person types; it keeps a pasted wall of parentheses from exhausting the stack. */
const MAX_NESTING = 64;

function tokenize(text: string): Token[] | null {
  const tokens: Token[] = [];
  let at = 0;
  while (at < text.length) {
    const char = text[at]!;
    if (char === " ") {
      at += 1;
    } else if (char === "+" || char === "-" || char === "*" || char === "/") {
      tokens.push({ kind: "operator", value: char });
      at += 1;
    } else if (char === "(") {
      tokens.push({ kind: "open" });
      at += 1;
    } else if (char === ")") {
      tokens.push({ kind: "close" });
      at += 1;
    } else if ((char >= "0" && char <= "9") || char === ".") {
      const match = /^(?:\d+\.?\d*|\.\d+)/.exec(text.slice(at));
      if (!match) return null;
      tokens.push({ kind: "number", value: Number(match[0]) });
      at += match[0].length;
    } else {
      return null;
    }
  }
  return tokens;
}

class Parser {
  private at = 0;
  private depth = 0;

  constructor(private readonly tokens: readonly Token[]) {}

  parse(): number | null {
    const value = this.sum();
    return value !== null && this.at === this.tokens.length ? value : null;
  }

  private peekOperator(...operators: string[]): string | null {
    const token = this.tokens[this.at];
    return token?.kind === "operator" && operators.includes(token.value) ? token.value : null;
  }

  private sum(): number | null {
    let value = this.product();
    for (let operator = this.peekOperator("+", "-"); value !== null && operator; operator = this.peekOperator("+", "-")) {
      this.at += 1;
      const right = this.product();
      if (right === null) return null;
      value = operator === "+" ? value + right : value - right;
    }
    return value;
  }

  private product(): number | null {
    let value = this.factor();
    for (let operator = this.peekOperator("*", "/"); value !== null && operator; operator = this.peekOperator("*", "/")) {
      this.at += 1;
      const right = this.factor();
      if (right === null) return null;
      value = operator === "*" ? value * right : value / right;
    }
    return value;
  }

  private factor(): number | null {
    const token = this.tokens[this.at];
    if (!token) return null;
    if (token.kind === "number") {
      this.at += 1;
      return token.value;
    }
    if (token.kind === "operator" && (token.value === "+" || token.value === "-")) {
      this.at += 1;
      const value = this.nested(() => this.factor());
      return value === null ? null : token.value === "-" ? -value : value;
    }
    if (token.kind === "open") {
      this.at += 1;
      const value = this.nested(() => this.sum());
      if (value === null || this.tokens[this.at]?.kind !== "close") return null;
      this.at += 1;
      return value;
    }
    return null;
  }

  private nested(parse: () => number | null): number | null {
    if (this.depth >= MAX_NESTING) return null;
    this.depth += 1;
    try {
      return parse();
    } finally {
      this.depth -= 1;
    }
  }
}

/**
 * The value of typed text, or null when it is not an expression of the allowed
 * characters or its result is not a finite number (a division by zero, say).
 */
export function evaluateNumericExpression(text: string, current: number): number | null {
  const tokens = tokenize(text);
  if (!tokens || tokens.length === 0) return null;
  if (tokens[0]!.kind === "operator") {
    if (!Number.isFinite(current)) return null;
    tokens.unshift({ kind: "number", value: current });
  }
  const value = new Parser(tokens).parse();
  return value !== null && Number.isFinite(value) ? value : null;
}

export function roundToPrecision(value: number, precision = 0): number {
  const places = Math.max(0, Math.min(10, Math.floor(precision)));
  const factor = 10 ** places;
  // Halves round away from zero for either sign; the tiny nudge keeps 1.005 at two places
  // from landing on 1.00 through its binary representation.
  const magnitude = Math.round(Math.abs(value) * (1 + Number.EPSILON) * factor) / factor;
  const rounded = Math.sign(value) * magnitude;
  return Object.is(rounded, -0) ? 0 : rounded;
}

export function clampToRange(value: number, { min = -Infinity, max = Infinity }: NumericRange): number {
  return Math.min(max, Math.max(min, value));
}

export function isInRange(value: number, { min = -Infinity, max = Infinity }: NumericRange): boolean {
  return value >= min && value <= max;
}

/** Rounded to the field's precision, then held inside its range. */
export function acceptNumber(value: number, bounds: NumericBounds): number {
  return clampToRange(roundToPrecision(value, bounds.precision ?? 0), bounds);
}

/** The text a field shows for a value. */
export function formatNumber(value: number, precision = 0): string {
  return Number.isFinite(value) ? String(roundToPrecision(value, precision)) : "";
}
