#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// The ratchet's memory: baseline.json beside the configuration, keyed by fingerprint.
namespace tarnwick {

// Where a baselined fingerprint came from. Informational: matching uses the fingerprint alone.
struct BaselineEntry {
  std::string rule_id;
  std::string file;

  bool operator==(const BaselineEntry&) const = default;
};

// Fingerprint -> entry, in ascending byte order of the fingerprint (the order the file is written
// in).
using BaselineEntries = std::map<std::string, BaselineEntry>;

struct Baseline {
  BaselineEntries entries;
  bool missing = false;              // there was no file at all
  std::optional<std::string> error;  // the file was unusable; `entries` is then empty
};

// Never fails: a missing file sets `missing`, an unreadable or malformed one sets `error`.
Baseline read_baseline(const std::string& path);

// The file's exact text: version 1, `generated`, the entries sorted by fingerprint, two-space
// indentation and a final line feed.
std::string baseline_text(const BaselineEntries& entries, std::string_view generated);

// Replaces the file atomically; the number of entries written, or "write {path}: {system text}".
std::expected<size_t, std::string> write_baseline(const std::string& path,
                                                  const BaselineEntries& entries,
                                                  std::string_view generated);

}  // namespace tarnwick
