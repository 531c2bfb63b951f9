/*
 * Loads the suppressions file, a JSON object whose "entries" array lists a rule id, a file and a
 * line hash for each entry, and answers whether a finding is suppressed. Once the file exists,
 * every failure gives no entries plus a warning: unreadable text, text that is not UTF-8, bad
 * syntax, a missing array or a bad entry. One bad entry therefore discards the whole file.
 */
#include "core/rules/suppressions.h"

#include "core/platform/files.h"
#include "core/platform/hash.h"
#include "core/platform/json_reader.h"
#include "core/platform/text.h"

namespace tarnwick {

namespace json = platform::json;

namespace {

Suppressions malformed(std::string warning) { return Suppressions{{}, std::move(warning)}; }

}  // namespace

Suppressions load_suppressions(const std::string& path) {
  // An empty path or an absent file is not a problem and gives neither entries nor a warning.
  if (path.empty() || !platform::exists(path)) return {};
  auto text = platform::read_file(path);
  if (!text) return malformed(text.error());
  return parse_suppressions(*text);
}

Suppressions parse_suppressions(std::string_view text) {
  if (!platform::is_valid_utf8(text)) return malformed("stream did not contain valid UTF-8");

  json::Document doc(text);
  if (auto ok = doc.check_syntax(); !ok) return malformed(ok.error());
  // The document is judged as a whole first, so entries are read as an already-parsed tree:
  // their messages carry no position.
  std::optional<json::Value> entries = doc.root().find("entries");
  // A missing "entries" key and one holding a value that is not an array get the same warning.
  if (!entries || entries->kind() != json::Kind::array) {
    return malformed("\"entries\" is not an array");
  }
  Suppressions out;
  auto ok = entries->detached().for_each_element([&](const json::Value& item) -> json::Result {
    Entry entry;
    auto read = item.read_object("struct Entry", {
                                                     json::required("id", entry.id),
                                                     json::required("file", entry.file),
                                                     json::required("lineHash", entry.line_hash),
                                                 });
    if (!read) return read;
    out.entries.push_back(std::move(entry));
    return {};
  });
  if (!ok) return malformed(ok.error());
  return out;
}

bool is_suppressed(std::string_view id, std::string_view file, std::string_view full_line,
                   const std::vector<Entry>& entries) {
  // The hash is computed lazily, at most once per call and only after some entry matches both id
  // and file, so a line with no candidate entries is never hashed.
  std::string hash;
  for (const Entry& entry : entries) {
    if (entry.id != id || entry.file != file) continue;
    if (hash.empty()) hash = platform::sha1_hex(platform::trim_unicode(full_line));
    if (entry.line_hash == hash) return true;
  }
  return false;
}

}  // namespace tarnwick
