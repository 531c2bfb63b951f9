// A one-off script: logging is its output.
console.log("seeded", 42);
