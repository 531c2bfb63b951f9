describe.skip("cart", () => { // expect: disabled-focused-test
  fit("empties", () => {}); // expect: disabled-focused-test
});
