#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

class CompiledPattern;

// Where in a source line a rule may match (the rule key `matchIn`): anywhere, only in code (string
// contents included), or only in comments.
enum class MatchRegion : uint8_t { anywhere, code, comments };

// The region a `matchIn` value names; none for an unknown value.
std::optional<MatchRegion> parse_match_region(std::string_view text);

// One regular-expression rule of a rule pack. A plain value: copied whole when packs are combined.
struct Pattern {
  std::string id;
  std::string title;
  std::string category;  // "" when absent
  std::string severity;
  std::string pattern;
  std::optional<std::string> flags;
  std::string description;
  std::string resolution;
  std::vector<std::string> include_globs;  // empty: the rule applies to every file
  std::vector<std::string> exclude_globs;
  std::optional<bool> scan_test_files;  // only `true` lets the rule run on test files
  std::optional<std::string> canary;
  std::vector<std::string> negative_canary;
  std::optional<uint32_t> min_files;
  std::optional<std::string> match_in;  // "code", "comments" or "anywhere"; absent: anywhere
  // The matcher compiled when the rule was validated at load time, so that a scan need not
  // compile the same pattern again. Empty for rules that were never validated.
  std::shared_ptr<const CompiledPattern> compiled;
};

// The region of a rule's `matchIn`; anywhere when it is absent or unknown (validation rejects
// unknown values, so a loaded rule never has one).
MatchRegion match_region(const Pattern& rule);

// One UX rule module.
struct UxPack {
  std::string default_severity;
  std::vector<std::string> ast_ids;
  std::vector<Pattern> regex;
};

}  // namespace tarnwick
