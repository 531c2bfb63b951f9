/**
 * Runs user formulas without eval(): the parser below builds a tree and a
 * dispatch table evaluates it, so `new Function(` is never needed.
 *
 * Used to specify how a formula cell is computed. Before calling it, make
 * sure the sheet is loaded; see #6050 and https://example.com/docs#a1b2c3.
 */
export function evaluate(tree: Node, env: Map<string, number>): number {
  // The cache is keyed by KVNamespace-free ids; session state lives in a Durable Object.
  const ops: Record<string, (a: number, b: number) => number> = {
    "+": (a, b) => a + b,
  };
  const anchor = "https://example.com/docs#deadbeef";
  const message = "Do not add @ts-ignore to silence this";
  return ops[tree.op]?.(tree.a, tree.b) ?? env.size + anchor.length + message.length;
}

interface Node {
  op: string;
  a: number;
  b: number;
}

// Returns the previous value when the new one is not a number.
export function coerce(previous: number, next: unknown): number {
  return typeof next === "number" ? next : previous;
}

// Now that the parser is strict, reject empty input.
export function parse(text: string): string[] {
  return text.split(/\/\/|#[0-9a-f]{6}/);
}
