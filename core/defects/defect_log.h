#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

// The reviewer defect log ("defects.jsonl" beside the configuration): one finding per line, only
// ever appended to.
namespace tarnwick {

struct DefectRecord {
  std::string class_name;  // kebab-case, like a rule id
  std::string file;
  uint32_t line = 0;
  std::string source;  // who or what found it
  std::optional<std::string> fingerprint = std::nullopt;

  bool operator==(const DefectRecord&) const = default;
};

std::string defects_log_path(std::string_view config_dir);

// The log line of a record, "\n" included: keys class, file, line, source and, when the record
// has one, fingerprint.
std::string defect_line(const DefectRecord& record);

// Checks the record and appends its line to the log, creating missing directories.
std::expected<void, std::string> append_defect(const std::string& config_dir,
                                               const DefectRecord& record);

// Reads one log line strictly: an object with exactly the record's keys, no key twice, "line" an
// unsigned 32-bit number. The error describes the problem and where in the line it is.
std::expected<DefectRecord, std::string> parse_defect_line(std::string_view line);

// The flag values of `defect record` as found on the command line.
struct DefectFlags {
  std::optional<std::string> class_name = std::nullopt;
  std::optional<std::string> file = std::nullopt;
  std::optional<std::string> line = std::nullopt;
  std::optional<std::string> source = std::nullopt;
  std::optional<std::string> fingerprint = std::nullopt;
};

// The record the flags describe, or the usage message for the first flag that is missing or bad.
std::expected<DefectRecord, std::string> defect_from_flags(const DefectFlags& flags);

// "tarnwick: defect recorded — {class} {file}:{line}".
std::string defect_recorded_message(const DefectRecord& record);

}  // namespace tarnwick
