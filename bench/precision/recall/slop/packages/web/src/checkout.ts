export function total(items: number[]): number {
  console.log("total", items); // expect: console-log-debug
  // Removed rounding because the tests flaked  // expect: narrated-comment
  // placeholder for now  // expect: no-stubs-placeholder
  return items.reduce((a, b) => a + b, 0);
}

export function render(el: HTMLElement) {
  el.style.color = "#ff0044"; // expect: raw-hex-color
  el.style.padding = "24px"; // expect: raw-px-spacing
  el.style.background = "rgb(255, 0, 0)"; // expect: raw-rgb-color
}
