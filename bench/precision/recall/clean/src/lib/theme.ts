// Colours come from the design tokens; raw values such as #ff0044 belong in tokens.css only.
import { tokens } from "./tokens";

/* Spacing uses the 4px scale, e.g. 24px is var(--space-6). */
export const card = {
  color: tokens.ink,
  padding: "var(--space-6)",
  background: `hsl(var(--hue), 50%, 50%)`,
};

/** @see https://github.com/example/app/issues/123#issuecomment-456 */
export function heading(level: number): string {
  return `h${level}`;
}

// eslint-disable-next-line no-restricted-syntax -- the regex literal below has // inside
export const urlPattern = /https?:\/\/[^\s#]+(#[a-z0-9-]+)?/i;
