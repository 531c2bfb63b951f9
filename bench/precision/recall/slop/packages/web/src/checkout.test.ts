import { describe, it, expect } from "vitest";
import { total } from "./checkout";

describe.only("checkout", () => { // expect: disabled-focused-test
  it.skip("adds tax", () => { // expect: disabled-focused-test
    expect(total([1, 2])).toBe(3.3);
  });
  test.only("rounds", () => { // expect: disabled-focused-test
    expect(total([0.1, 0.2])).toBe(0.3);
  });
  it("keeps the currency", () => {
    expect(total([])).toBe(0);
  });
});
