#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// The ratchet's memory: baseline.json beside the configuration, keyed by fingerprint.
namespace tarnwick {

// Where a baselined fingerprint came from, and how many findings of the snapshot carry it. A
// fingerprint leaves the line number out (a finding survives code moving), so identical lines of
// one file share it; the count keeps a further copy of such a line from passing as old.
struct BaselineEntry {
  std::string rule_id;
  std::string file;
  uint32_t count = 1;  // written only when above 1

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
// The same for the file's text once read.
Baseline parse_baseline(std::string_view text);

// The file's exact text: version 1, `generated`, the entries sorted by fingerprint, two-space
// indentation and a final line feed.
std::string baseline_text(const BaselineEntries& entries, std::string_view generated);

// Replaces the file atomically; the number of entries written, or "write {path}: {system text}".
std::expected<size_t, std::string> write_baseline(const std::string& path,
                                                  const BaselineEntries& entries,
                                                  std::string_view generated);

}  // namespace tarnwick
