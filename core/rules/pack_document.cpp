/*
 * Turns the JSON text of rule pack and UX documents into maps, leaving parsing and key binding to
 * the platform JSON reader. read_pack_document and read_ux_document each walk the root object's
 * entries. A pack entry is an array read by read_rules, and a UX module is an object whose "regex"
 * array goes through the same read_rules. The first failing entry ends the walk and its message
 * becomes the document's error, so no partial map is ever returned.
 */
#include "core/rules/pack_document.h"

#include "core/platform/json_reader.h"

namespace tarnwick {

namespace json = platform::json;

namespace {

// JSON keys are camelCase while the fields are snake_case, so includeGlobs fills include_globs.
// `compiled` has no key and stays empty until validation fills it.
json::Result read_rule(const json::Value& v, Pattern& rule) {
  // Listed in the record's order, so the first missing required key is the one reported.
  return v.read_object("struct Pattern", {
                                             json::required("id", rule.id),
                                             json::optional("title", rule.title),
                                             json::optional("category", rule.category),
                                             json::required("severity", rule.severity),
                                             json::required("pattern", rule.pattern),
                                             json::optional("flags", rule.flags),
                                             json::optional("description", rule.description),
                                             json::required("resolution", rule.resolution),
                                             json::optional("includeGlobs", rule.include_globs),
                                             json::optional("excludeGlobs", rule.exclude_globs),
                                             json::optional("scanTestFiles", rule.scan_test_files),
                                             json::optional("canary", rule.canary),
                                             json::optional("negativeCanary", rule.negative_canary),
                                             json::optional("minFiles", rule.min_files),
                                             json::optional("matchIn", rule.match_in),
                                         });
}

// Rules are appended in array order. On a failing element, the rules read before it stay in `out`,
// but each caller here throws its local vector or pack away on failure.
json::Result read_rules(const json::Value& v, std::vector<Pattern>& out) {
  return v.for_each_element([&](const json::Value& item) -> json::Result {
    Pattern rule;
    if (auto ok = read_rule(item, rule); !ok) return ok;
    out.push_back(std::move(rule));
    return {};
  });
}

// "regex" is bound through a callback rather than to a field, because each element of a rule list
// has to be read by read_rules.
json::Result read_ux_pack(const json::Value& v, UxPack& pack) {
  return v.read_object(
      "struct UxPack",
      {
          json::required("defaultSeverity", pack.default_severity),
          json::required("astIds", pack.ast_ids),
          json::required("regex",
                         [&](const json::Value& list) { return read_rules(list, pack.regex); }),
      });
}

}  // namespace

std::expected<PackMap, std::string> read_pack_document(std::string_view text) {
  return json::read_document(
      text, [](const json::Value& root) -> std::expected<PackMap, std::string> {
        PackMap packs;
        auto ok =
            root.for_each_entry([&](const std::string& name, const json::Value& v) -> json::Result {
              std::vector<Pattern> rules;
              if (auto r = read_rules(v, rules); !r) return r;
              // This is an assignment, so should for_each_entry yield a name twice, the later
              // array replaces the earlier one.
              packs[name] = std::move(rules);
              return {};
            });
        if (!ok) return std::unexpected(ok.error());
        return packs;
      });
}

std::expected<UxMap, std::string> read_ux_document(std::string_view text) {
  return json::read_document(
      text, [](const json::Value& root) -> std::expected<UxMap, std::string> {
        UxMap modules;
        auto ok =
            root.for_each_entry([&](const std::string& name, const json::Value& v) -> json::Result {
              UxPack pack;
              if (auto r = read_ux_pack(v, pack); !r) return r;
              modules[name] = std::move(pack);
              return {};
            });
        if (!ok) return std::unexpected(ok.error());
        return modules;
      });
}

}  // namespace tarnwick
