#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

class CompiledPattern;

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
  // The matcher compiled when the rule was validated at load time, so that a scan need not
  // compile the same pattern again. Empty for rules that were never validated.
  std::shared_ptr<const CompiledPattern> compiled;
};

// One UX rule module.
struct UxPack {
  std::string default_severity;
  std::vector<std::string> ast_ids;
  std::vector<Pattern> regex;
};

}  // namespace tarnwick
