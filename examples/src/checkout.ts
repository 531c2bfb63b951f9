import { type CartLine, cartTotal } from "./cart/cart";
import { formatPrice } from "./cart/money";

interface OrderResponse {
  orderId: string;
}

export async function submitOrder(lines: CartLine[]): Promise<string> {
  const response = await fetch("/api/orders", {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ lines, total: cartTotal(lines) }),
  });
  // The kind of shortcut the gate exists to stop: the response is never validated.
  const body = (await response.json()) as any;
  return (body as OrderResponse).orderId;
}

export function summary(lines: CartLine[]): string {
  return `${lines.length} item(s), ${formatPrice(cartTotal(lines))}`;
}
