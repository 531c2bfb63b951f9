export const tokens = { ink: "var(--ink)" };
