/*
 * Builds, validates, writes and reads the records of the defect log. defect_from_flags turns
 * command-line flags into a DefectRecord, append_defect checks it and appends the one-line JSON
 * text from defect_line, and parse_defect_line reads such a line back, refusing any key outside
 * the five record fields. The keys in kFields and the keys written by defect_line must stay the
 * same set, or the log would refuse its own lines.
 */
#include "core/defects/defect_log.h"

#include <fmt/format.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/platform/files.h"
#include "core/platform/json_reader.h"
#include "core/platform/paths.h"

namespace tarnwick {

namespace {

// Accepts lowercase ASCII letters, digits and hyphens in any order, so "a-1" and "-" both pass
// while "A" or "a_b" fail.
bool is_kebab_text(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

// A decimal number of 1 to 4294967295, digits only.
std::optional<uint32_t> positive_u32(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Kept in 64 bits and checked after every digit, so the value cannot wrap before the limit test:
  // "4294967296" is refused at its last digit. Leading zeros are allowed, so "007" gives 7.
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  // Refuses "0" and "000" once all digits are read.
  if (value == 0) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// The keys read_record accepts; the error text below lists them again by hand, so both must change
// together.
constexpr std::string_view kFields[] = {"class", "file", "line", "source", "fingerprint"};

// The record's own fields are read first; a key it does not know is then refused, so that a
// line written by something else never passes for a finding.
platform::json::Result read_record(const platform::json::Value& root, DefectRecord& record) {
  namespace json = platform::json;
  auto read =
      root.read_object("struct DefectRecord", {
                                                  json::required("class", record.class_name),
                                                  json::required("file", record.file),
                                                  json::required("line", record.line),
                                                  json::required("source", record.source),
                                                  json::optional("fingerprint", record.fingerprint),
                                              });
  if (!read) return read;
  return root.for_each_entry([](const std::string& key, const json::Value& value) -> json::Result {
    if (std::find(std::begin(kFields), std::end(kFields), key) != std::end(kFields)) return {};
    return std::unexpected(value.error_here(fmt::format(
        "unknown field `{}`, expected one of `class`, `file`, `line`, `source`, `fingerprint`",
        key)));
  });
}

}  // namespace

std::string defects_log_path(std::string_view config_dir) {
  return platform::join_path(config_dir, "defects.jsonl");
}

std::string defect_line(const DefectRecord& record) {
  nlohmann::ordered_json object = {
      {"class", record.class_name},
      {"file", record.file},
      {"line", record.line},
      {"source", record.source},
  };
  if (record.fingerprint) object["fingerprint"] = *record.fingerprint;
  // Indent -1 gives one compact line; the replace handler writes invalid UTF-8 in a field as
  // U+FFFD instead of throwing, and the ordered object keeps the key order above.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::expected<void, std::string> append_defect(const std::string& config_dir,
                                               const DefectRecord& record) {
  if (!is_kebab_text(record.class_name)) {
    return std::unexpected(std::string("defect class must be non-empty kebab-case"));
  }
  // Checked before the path is built, so a refused record leaves the log untouched.
  if (record.file.empty() || record.source.empty() || record.line == 0) {
    return std::unexpected(
        std::string("defect file/source must be non-empty and line must be positive"));
  }
  const std::string path = defects_log_path(config_dir);
  if (auto appended = platform::append_line(path, defect_line(record)); !appended) {
    return std::unexpected(fmt::format("write {}: {}", path, appended.error()));
  }
  return {};
}

std::expected<DefectRecord, std::string> parse_defect_line(std::string_view line) {
  return platform::json::read_document(
      line, [](const platform::json::Value& root) -> std::expected<DefectRecord, std::string> {
        DefectRecord record;
        if (auto read = read_record(root, record); !read) return std::unexpected(read.error());
        return record;
      });
}

std::expected<DefectRecord, std::string> defect_from_flags(const DefectFlags& flags) {
  if (!flags.class_name) return std::unexpected(std::string("tarnwick: --class required"));
  if (!flags.file) return std::unexpected(std::string("tarnwick: --file required"));
  if (!flags.source) return std::unexpected(std::string("tarnwick: --source required"));
  // An absent --line and an unparsable one give the same message; the line is looked at only after
  // class, file and source are present.
  std::optional<uint32_t> line = flags.line ? positive_u32(*flags.line) : std::nullopt;
  if (!line) return std::unexpected(std::string("tarnwick: --line must be a positive integer"));
  // The fingerprint is optional and passed through unchecked.
  return DefectRecord{.class_name = *flags.class_name,
                      .file = *flags.file,
                      .line = *line,
                      .source = *flags.source,
                      .fingerprint = flags.fingerprint};
}

std::string defect_recorded_message(const DefectRecord& record) {
  return fmt::format("tarnwick: defect recorded — {} {}:{}", record.class_name, record.file,
                     record.line);
}

}  // namespace tarnwick
