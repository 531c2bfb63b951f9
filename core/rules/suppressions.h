#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// One entry of the project's suppressions file.
struct Entry {
  std::string id;
  std::string file;
  std::string line_hash;  // lower-case hex SHA-1 of the trimmed source line
};

struct Suppressions {
  std::vector<Entry> entries;
  std::optional<std::string> warning;  // why a malformed file counts as empty
};

// Never fails: a missing file gives no entries; a malformed one gives no entries and a warning.
Suppressions load_suppressions(const std::string& path);
// The same for the file's text once read.
Suppressions parse_suppressions(std::string_view text);

// True when an entry has this rule id, this file and the SHA-1 of the trimmed line.
bool is_suppressed(std::string_view id, std::string_view file, std::string_view full_line,
                   const std::vector<Entry>& entries);

}  // namespace tarnwick
