#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/loaded_config.h"
#include "core/config/raw_config.h"
#include "core/platform/process.h"

namespace tarnwick {

// Loads the configuration file given after --config: makes the path absolute, finds the project
// root, refuses legacy script configurations, reads the TOML and resolves it. Every error message
// begins with "tarnwick: ".
std::expected<LoadedConfig, std::string> load_config(const std::string& path);

// A loaded configuration whose project root git is still looking for. Every loading error is
// known before git answers, so a command can start work meanwhile: work that does not depend on
// the root, or work done with the root git will most likely report and checked afterwards.
class PendingConfig {
 public:
  PendingConfig(PendingConfig&&) noexcept = default;
  PendingConfig& operator=(PendingConfig&&) noexcept = default;
  ~PendingConfig();

  // The configuration with the directory above the configuration directory as project root:
  // git's answer for the usual layout (.tarnwick at the top of the repository) and the fallback
  // outside a repository.
  const LoadedConfig& provisional() const { return config_; }

  // Waits for git and returns the configuration load_config would have returned.
  LoadedConfig finish() &&;

 private:
  friend std::expected<PendingConfig, std::string> begin_load_config(const std::string& path);
  PendingConfig() = default;

  RawConfig raw_;
  std::string engine_;
  std::string config_dir_;  // as text, before normalisation
  std::string git_dir_;     // where git runs: the configuration directory, normalised
  platform::ChildProcess git_;
  LoadedConfig config_;
};

// The first part of load_config: everything but the answer of git, which keeps running.
std::expected<PendingConfig, std::string> begin_load_config(const std::string& path);

// Loads a TOML text that is not a file yet (a configuration about to be written). The
// configuration directory is "."; a parse failure is "tarnwick: parse config: {}".
std::expected<LoadedConfig, std::string> load_config_from_text(std::string_view text);

// Builds the loaded configuration from a parsed file: defaults, paths joined to the configuration
// directory or the project root and normalised, sets, and the active rule packs.
std::expected<LoadedConfig, std::string> resolve_config(const RawConfig& raw,
                                                        const std::string& config_dir,
                                                        const std::string& project_root);

// The extension that decides whether a configuration file is a legacy script: the text after the
// last "." of the file name, lower-cased (ASCII); nothing for a name without a "." of its own.
std::optional<std::string> config_extension(std::string_view file_name);

// The two-line refusal of a configuration written as a JavaScript module.
std::string legacy_config_message(std::string_view path);

}  // namespace tarnwick
