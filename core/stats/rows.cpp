/*
 * Writes and reads the incident log's JSON lines. row_line serialises one violation with the
 * shared RowContext into a compact line. parse_rows splits log text on newlines and passes each
 * line through row_from_json, which uses take_text and take_count to keep only objects whose known
 * fields have the right types.
 */
#include "core/stats/rows.h"

#include <nlohmann/json.hpp>

#include "core/platform/files.h"
#include "core/stats/json_fields.h"

namespace tarnwick {

namespace {

using nlohmann::json;

json text_or_null(const std::optional<std::string>& value) {
  if (!value) return nullptr;
  return *value;
}

bool take_count(const json& object, const char* key, std::optional<uint64_t>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  // "line" must be a non-negative integer, which the parser stores as unsigned. A negative or
  // fractional number rejects the whole row.
  if (!it->is_number_unsigned()) return false;
  out = it->get<uint64_t>();
  return true;
}

std::optional<Row> row_from_json(const json& object) {
  if (!object.is_object()) return std::nullopt;
  Row row;
  // A wrong-typed field discards the whole row. Keys not read here, such as "mode", "projectPath"
  // and "sessionId", are ignored.
  bool ok = take_text(object, "file", row.file) && take_count(object, "line", row.line) &&
            take_text(object, "model", row.model) && take_text(object, "ts", row.ts) &&
            take_text(object, "category", row.category) &&
            take_text(object, "severity", row.severity) &&
            take_text(object, "project", row.project) && take_text(object, "ruleId", row.rule_id) &&
            take_text(object, "engine", row.engine);
  if (!ok) return std::nullopt;
  return row;
}

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

}  // namespace

std::string row_line(const Violation& v, const RowContext& context) {
  // nlohmann's object keeps its keys sorted, which is the byte order the log format asks for.
  json row = {
      {"category", v.category},
      {"engine", v.engine},
      {"file", v.file},
      {"line", v.line},
      {"mode", "staged"},
      {"model", context.model},
      {"project", context.project},
      {"projectPath", context.project_path},
      {"ruleId", v.id},
      {"sessionId", text_or_null(context.session_id)},
      {"severity", v.severity},
      {"ts", context.ts},
  };
  // Indent -1 gives one line with no added spaces. The replace handler writes invalid UTF-8 as
  // U+FFFD instead of throwing.
  return row.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::vector<Row> parse_rows(std::string_view text) {
  std::vector<Row> rows;
  size_t start = 0;
  // The `<=` reads the segment after the last newline. Text ending in "\n" leaves an empty final
  // segment, which is_blank skips.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (is_blank(line)) continue;
    json parsed = json::parse(line, nullptr, /*allow_exceptions=*/false);
    // A malformed line is skipped; it does not end the parse.
    if (parsed.is_discarded()) continue;
    if (auto row = row_from_json(parsed)) rows.push_back(std::move(*row));
  }
  return rows;
}

std::vector<Row> read_rows(const std::string& path) {
  auto text = platform::read_file(path);
  if (!text) return {};
  return parse_rows(*text);
}

}  // namespace tarnwick
