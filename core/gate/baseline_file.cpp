#include "core/gate/baseline_file.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <set>
#include <vector>

#include "core/platform/files.h"
#include "core/platform/text.h"

namespace tarnwick {

namespace {

using nlohmann::json;

// nlohmann keeps the last of two equal member names silently. A repeated member inside one entry
// object makes the file unusable, so the parser callback watches the members of each entry.
class RepeatedMemberWatch {
 public:
  bool on_event(int /*depth*/, json::parse_event_t event, const json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        frames_.push_back(Frame{event == json::parse_event_t::object_start,
                                frames_.empty() ? std::string() : frames_.back().last_key,
                                {},
                                {}});
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!frames_.empty()) frames_.pop_back();
        break;
      case json::parse_event_t::key: {
        if (frames_.empty() || !parsed.is_string()) break;
        Frame& top = frames_.back();
        top.last_key = parsed.get<std::string>();
        if (!top.seen.insert(top.last_key).second && inside_entry() && !repeated_) {
          repeated_ = fmt::format("duplicate field `{}` in entry \"{}\"", top.last_key,
                                  frames_[1].last_key);
        }
        break;
      }
      case json::parse_event_t::value:
        break;
    }
    return true;
  }

  const std::optional<std::string>& repeated() const { return repeated_; }

 private:
  struct Frame {
    bool is_object;
    std::string key_in_parent;
    std::set<std::string> seen;
    std::string last_key;
  };

  // The innermost open object is the value of a member of the top-level "entries" object.
  bool inside_entry() const {
    return frames_.size() == 3 && frames_[0].is_object && frames_[1].is_object &&
           frames_[1].key_in_parent == "entries" && frames_[2].is_object;
  }

  std::vector<Frame> frames_;
  std::optional<std::string> repeated_;
};

// "{what} at line {} column {}", counted from the byte offset the parser stopped at.
std::string parse_error_text(const json::parse_error& e, std::string_view text) {
  std::string what = e.what();
  // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..."
  size_t colon = what.find(": ");
  std::string description = colon == std::string::npos ? what : what.substr(colon + 2);
  size_t end = std::min<size_t>(e.byte == 0 ? 0 : e.byte - 1, text.size());
  size_t line = 1;
  size_t column = 1;
  for (size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return fmt::format("{} at line {} column {}", description, line, column);
}

std::expected<std::string, std::string> string_member(const json& entry, const char* key,
                                                      const std::string& fingerprint) {
  auto it = entry.find(key);
  if (it == entry.end()) {
    return std::unexpected(fmt::format("missing field `{}` in entry \"{}\"", key, fingerprint));
  }
  if (!it->is_string()) {
    return std::unexpected(
        fmt::format("invalid type: {}, expected a string for `{}` in entry \"{}\"", it->type_name(),
                    key, fingerprint));
  }
  return it->get<std::string>();
}

std::expected<BaselineEntry, std::string> read_entry(const json& value,
                                                     const std::string& fingerprint) {
  if (value.is_object()) {
    auto rule_id = string_member(value, "ruleId", fingerprint);
    if (!rule_id) return std::unexpected(rule_id.error());
    auto file = string_member(value, "file", fingerprint);
    if (!file) return std::unexpected(file.error());
    return BaselineEntry{*rule_id, *file};
  }
  if (value.is_array()) {
    if (value.size() != 2) {
      return std::unexpected(fmt::format("invalid length {}, expected 2 elements in entry \"{}\"",
                                         value.size(), fingerprint));
    }
    for (const json& item : value) {
      if (!item.is_string()) {
        return std::unexpected(fmt::format("invalid type: {}, expected a string in entry \"{}\"",
                                           item.type_name(), fingerprint));
      }
    }
    return BaselineEntry{value[0].get<std::string>(), value[1].get<std::string>()};
  }
  return std::unexpected(
      fmt::format("invalid type: {}, expected an object or a [ruleId, file] array in entry \"{}\"",
                  value.type_name(), fingerprint));
}

Baseline unusable(std::string error) {
  Baseline b;
  b.error = std::move(error);
  return b;
}

}  // namespace

Baseline read_baseline(const std::string& path) {
  if (path.empty() || !platform::exists(path)) {
    Baseline b;
    b.missing = true;
    return b;
  }
  auto text = platform::read_file(path);
  if (!text) return unusable(text.error());
  if (!platform::is_valid_utf8(*text)) return unusable("stream did not contain valid UTF-8");

  RepeatedMemberWatch watch;
  json doc;
  try {
    doc = json::parse(*text, [&watch](int depth, json::parse_event_t event, json& parsed) {
      return watch.on_event(depth, event, parsed);
    });
  } catch (const json::parse_error& e) {
    return unusable(parse_error_text(e, *text));
  }
  auto entries = doc.is_object() ? doc.find("entries") : doc.end();
  if (!doc.is_object() || entries == doc.end() || !entries->is_object()) {
    return unusable("\"entries\" is not an object");
  }
  if (watch.repeated()) return unusable(*watch.repeated());

  Baseline result;
  for (const auto& [fingerprint, value] : entries->items()) {
    auto entry = read_entry(value, fingerprint);
    if (!entry) return unusable(entry.error());
    result.entries.insert_or_assign(fingerprint, std::move(*entry));
  }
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
    members[fingerprint] = std::move(e);
  }
  doc["entries"] = std::move(members);
  return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::expected<size_t, std::string> write_baseline(const std::string& path,
                                                  const BaselineEntries& entries,
                                                  std::string_view generated) {
  auto written = platform::write_file_atomic(path, baseline_text(entries, generated));
  if (!written) return std::unexpected(fmt::format("write {}: {}", path, written.error()));
  return entries.size();
}

}  // namespace tarnwick
