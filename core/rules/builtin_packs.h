#pragma once

#include <expected>
#include <span>
#include <string>

#include "core/rules/embedded_packs.h"
#include "core/rules/pack_document.h"

namespace tarnwick {

// The three documents compiled into the program: "baseline.json", "stack.json" and "ux.json".
struct BuiltinPacks {
  PackMap baseline;
  PackMap stack;
  UxMap ux;
};

// Reads the built-in documents. They are constants, so a failure is an internal error naming the
// document.
std::expected<BuiltinPacks, std::string> read_builtin_packs();
// The same over any set of documents (the program passes its embedded ones).
std::expected<BuiltinPacks, std::string> read_builtin_packs(std::span<const EmbeddedPack> docs);

}  // namespace tarnwick
