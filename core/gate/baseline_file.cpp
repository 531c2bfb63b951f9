/*
 * Reads and writes baseline.json. read_baseline separates a missing file from an unusable one, and
 * parse_baseline checks UTF-8 and JSON syntax before reading each member of "entries" through
 * read_entry. baseline_text and write_baseline produce the file that this reading accepts.
 */
#include "core/gate/baseline_file.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/platform/files.h"
#include "core/platform/json_reader.h"
#include "core/platform/text.h"

namespace tarnwick {

namespace {

namespace json = platform::json;

// A count that is not a whole number of 1 or more counts as 1; a huge one is capped.
json::Result read_count(const json::Value& value, uint32_t& count) {
  // Set before any check, so a non-number, zero or any value as_u64 cannot give ends as 1: 7 stays
  // 7, while 0 and "3" become 1.
  count = 1;
  if (value.kind() != json::Kind::number) return {};
  auto n = value.as_u64();
  if (n && *n > 0) count = static_cast<uint32_t>(std::min<uint64_t>(*n, UINT32_MAX));
  return {};
}

// An entry is an object with "ruleId", "file" and maybe "count", or the pair [ruleId, file].
json::Result read_entry(const json::Value& value, BaselineEntry& entry) {
  if (value.kind() == json::Kind::array) {
    auto items = value.as_string_list();
    if (!items) return std::unexpected(items.error());
    // as_string_list has already required every item to be a string; only the length is checked
    // here.
    if (items->size() != 2) {
      return std::unexpected(value.error_here(
          fmt::format("invalid length {}, expected a [ruleId, file] pair", items->size())));
    }
    entry = BaselineEntry{std::move((*items)[0]), std::move((*items)[1])};
    return {};
  }
  return value.read_object(
      "struct BaselineEntry",
      {json::required("ruleId", entry.rule_id), json::required("file", entry.file),
       json::optional("count", [&](const json::Value& v) { return read_count(v, entry.count); })});
}

Baseline unusable(std::string error) {
  Baseline b;
  b.error = std::move(error);
  return b;
}

}  // namespace

Baseline read_baseline(const std::string& path) {
  // An empty path is treated like an absent file: missing, not an error.
  if (path.empty() || !platform::exists(path)) {
    Baseline b;
    b.missing = true;
    return b;
  }
  auto text = platform::read_file(path);
  if (!text) return unusable(text.error());
  return parse_baseline(*text);
}

Baseline parse_baseline(std::string_view text) {
  // UTF-8 is checked before the JSON reader sees the text, so invalid bytes give this fixed
  // message.
  if (!platform::is_valid_utf8(text)) return unusable("stream did not contain valid UTF-8");

  json::Document doc(text);
  if (auto syntax = doc.check_syntax(); !syntax) return unusable(syntax.error());
  json::Value root = doc.root();
  std::optional<json::Value> entries = root.find("entries");
  if (!entries || entries->kind() != json::Kind::object) {
    return unusable("\"entries\" is not an object");
  }

  Baseline result;
  auto read =
      entries->for_each_entry([&](const std::string& fingerprint, const json::Value& value) {
        BaselineEntry entry;
        if (auto ok = read_entry(value, entry); !ok) return ok;
        // A fingerprint written twice keeps its later entry.
        result.entries.insert_or_assign(fingerprint, std::move(entry));
        return json::Result{};
      });
  // One bad entry discards every entry already read, and the baseline is then unusable as a whole.
  if (!read) return unusable(read.error());
  return result;
}

std::string baseline_text(const BaselineEntries& entries, std::string_view generated) {
  nlohmann::ordered_json doc;
  doc["version"] = 1;
  doc["generated"] = std::string(generated);
  nlohmann::ordered_json members = nlohmann::ordered_json::object();
  for (const auto& [fingerprint, entry] : entries) {
    nlohmann::ordered_json e;
    e["ruleId"] = entry.rule_id;
    e["file"] = entry.file;
    // A count of 1 is left out of the file, so single occurrences are written without a count key.
    if (entry.count > 1) e["count"] = entry.count;
    members[fingerprint] = std::move(e);
  }
  doc["entries"] = std::move(members);
  // Indent 2 with a final line feed; invalid UTF-8 in a field is written as U+FFFD instead of
  // throwing.
  return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::expected<size_t, std::string> write_baseline(const std::string& path,
                                                  const BaselineEntries& entries,
                                                  std::string_view generated) {
  auto written = platform::write_file_atomic(path, baseline_text(entries, generated));
  if (!written) return std::unexpected(fmt::format("write {}: {}", path, written.error()));
  // Returns the number of entries written, which the baseline command prints.
  return entries.size();
}

}  // namespace tarnwick
