#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "core/config/loaded_config.h"
#include "core/gate/baseline_file.h"
#include "core/platform/output.h"
#include "core/scan/violation.h"

// The `baseline` command: take, re-take (--update) or prune (--prune) the ratchet snapshot.
namespace tarnwick {

struct BaselineOptions {
  bool update = false;  // --update: re-absorb every current violation
  bool prune = false;   // --prune: drop entries no longer found (ignored together with --update)
};

// What a snapshot is made of: a whole-repository scan with checkers, filtered by the staged
// severity set and the suppressions. Warning lines go to `err`.
std::vector<Violation> baseline_violations(const LoadedConfig& config, const platform::Writer& err);

// Fingerprint -> entry for each violation, counting the violations that share a fingerprint; the
// last of them names the entry.
BaselineEntries entries_for(const std::vector<Violation>& violations);

// The update summary: occurrences beyond the old counts, occurrences no longer found, and the
// absorbed occurrences per rule id.
struct UpdateCounts {
  size_t newly = 0;
  size_t resolved = 0;
  std::vector<std::pair<std::string, size_t>> absorbed_by_rule;  // count desc, then id
};
UpdateCounts count_update(const BaselineEntries& old_entries,
                          const std::vector<Violation>& violations);

// The lines printed on standard output after a successful update (one or two, each with its line
// feed).
std::string update_message(size_t written, const UpdateCounts& counts);

// An exit status, or the error message the command line prints (status 1).
std::expected<int, std::string> run_baseline_command(const LoadedConfig& config,
                                                     BaselineOptions options,
                                                     const platform::Writer& out,
                                                     const platform::Writer& err);

}  // namespace tarnwick
