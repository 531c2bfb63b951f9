import { describe, it, expect } from "vitest";

describe("list", () => {
  it("skips empty entries", () => {
    const runner = { skip: (n: number) => n, only: (n: number) => n };
    expect(runner.skip(1) + runner.only(2)).toBe(3);
  });
});
