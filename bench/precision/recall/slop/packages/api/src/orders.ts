import { db } from "./db";

// Removed the retry loop because it kept timing out in CI  // expect: narrated-comment
// Updated to use the new pricing client  // expect: narrated-comment
// Was: const total = sum(items)  // expect: narrated-comment
// Changed from axios to fetch since axios broke the edge build  // expect: narrated-comment
// Previously this read the cache directly  // expect: narrated-comment
// Now uses the batch endpoint instead of one call per order  // expect: narrated-comment
// No longer validates the currency here  // expect: narrated-comment
export async function loadOrders(userId: string) {
  console.log("loading orders", userId); // expect: console-log-debug
  const rows = (await db.query("orders", userId)) as any; // expect: as-any-cast
  const extra: any = rows.meta; // expect: explicit-any-annotation
  // @ts-ignore  // expect: ts-suppress-added
  const first = rows[0].total.toFixed(2);
  return { rows, extra, first };
}

export function priceOf(order: { items: number[] }) {
  // TODO: implement discounts  // expect: no-stubs-placeholder todo-fixme-hack-marker
  throw new Error("not implemented"); // expect: no-stubs-placeholder
}

export function applyRule(rule: string, input: unknown) {
  const fn = new Function("input", rule); // expect: eval-dynamic-code
  return eval(rule) ?? fn(input); // expect: eval-dynamic-code
}

export function cacheKey(user: { email: string }) {
  // In a real app this would use a proper hash  // expect: no-stubs-placeholder
  console.debug("key for", user.email); // expect: console-log-debug
  return user.email;
}

export const handlers: Record<string, any> = {}; // expect: explicit-any-annotation record-string-any-generic
export async function all(): Promise<any> { // expect: explicit-any-annotation promise-any-generic
  return [];
}
// FIXME: the tax rounding is wrong for JPY  // expect: todo-fixme-hack-marker
const fallback = process.env.HOME || "/tmp"; // expect: process-env-home-fallback
export { fallback };
