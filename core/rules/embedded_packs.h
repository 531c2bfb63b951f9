#pragma once

#include <span>
#include <string_view>

namespace tarnwick {

// A built-in rule pack document compiled into the executable.
struct EmbeddedPack {
  std::string_view name;  // file name, e.g. "baseline.json"
  std::string_view text;
};

std::span<const EmbeddedPack> embedded_packs();

}  // namespace tarnwick
