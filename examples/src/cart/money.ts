// Prices are kept in whole cents so that sums never pick up floating-point drift.
export type Cents = number & { readonly __brand: "Cents" };

export function cents(amount: number): Cents {
  if (!Number.isInteger(amount)) {
    throw new RangeError(`cents must be a whole number, got ${amount}`);
  }
  return amount as Cents;
}

export function formatPrice(value: Cents, currency = "EUR"): string {
  return new Intl.NumberFormat("en-GB", { style: "currency", currency }).format(value / 100);
}
