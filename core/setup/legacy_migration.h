#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

// Moving a project from a legacy JavaScript configuration module to config.toml: node evaluates
// the module, the converter turns its export into TOML, and the text is checked before it is
// written. The legacy file is neither changed nor deleted.
namespace tarnwick {

// The first of .tarnwick/config.mjs, .tarnwick/config.cjs, .tarn-wick/config.mjs and
// .tarn-wick/config.cjs that exists in `dir`, as `dir` joined with it.
std::optional<std::string> find_legacy_config(const std::string& dir);

// The legacy `rules` the converted configuration leaves out, for the user to re-author.
struct Migrated {
  std::vector<std::string> legacy_rules;
};

// Evaluates `legacy` with node, converts and checks its export and writes the result to
// `config_file` (creating its directory). The error is the reason the migration failed.
std::expected<Migrated, std::string> migrate_legacy_config(const std::string& legacy,
                                                           const std::string& config_file);

// The script node runs with `-e`: it imports the module named by its first argument and prints
// the default export (or the module object) as JSON; on any error it prints the message on
// standard error and exits with status 3.
extern const char* const kLegacyEvaluator;

}  // namespace tarnwick
