#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/rules/pattern.h"

namespace tarnwick {

// Pack name → rules in document order; packs in byte order of their names.
using PackMap = std::map<std::string, std::vector<Pattern>>;
// UX module name → module.
using UxMap = std::map<std::string, UxPack>;

// Reads a rule pack document (a JSON object of pack name → array of rules). Errors are the JSON
// reader's messages with their position; a document that fails yields nothing.
std::expected<PackMap, std::string> read_pack_document(std::string_view text);

// Reads the UX document (a JSON object of module name → module).
std::expected<UxMap, std::string> read_ux_document(std::string_view text);

}  // namespace tarnwick
