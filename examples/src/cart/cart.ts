import { type Cents, cents } from "./money";

export interface CartLine {
  sku: string;
  unitPrice: Cents;
  quantity: number;
}

export function lineTotal(line: CartLine): Cents {
  return cents(line.unitPrice * line.quantity);
}

export function cartTotal(lines: readonly CartLine[]): Cents {
  return cents(lines.reduce((sum, line) => sum + lineTotal(line), 0));
}

export function addLine(lines: readonly CartLine[], added: CartLine): CartLine[] {
  const existing = lines.find((line) => line.sku === added.sku);
  if (!existing) return [...lines, added];
  return lines.map((line) =>
    line.sku === added.sku ? { ...line, quantity: line.quantity + added.quantity } : line,
  );
}
