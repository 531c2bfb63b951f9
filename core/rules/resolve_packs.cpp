/*
 * Builds the active rule set from a PackSelection in a fixed order: built-in baseline packs, then
 * built-in stack packs, then project pack files, then enabled UX modules. Each rule is validated
 * and compiled as it is copied into one candidate list. dedupe_rules then keeps one rule per id,
 * so a later source overrides an earlier one while keeping the earlier one's position.
 * resolve_packs also gathers the AST rule directories and id sets. Any failure ends resolution
 * with a message naming where the rule came from.
 */
#include "core/rules/resolve_packs.h"

#include <fmt/format.h>

#include <string_view>
#include <unordered_map>

#include "core/platform/files.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"
#include "core/rules/validate.h"

namespace tarnwick {

namespace {

// Joins the map's keys with ", " for the "known:" part of an error; an empty map gives an empty
// string.
template <class Map>
std::string known_names(const Map& map) {
  std::vector<std::string_view> names;
  for (const auto& [name, value] : map) names.push_back(name);
  return fmt::format("{}", fmt::join(names, ", "));  // a std::map is already in name order
}

// Appends the rules of the built-in packs named in `names`; `kind` is "baseline" or "stack".
std::expected<void, std::string> add_builtin(const std::vector<std::string>& names,
                                             const PackMap& packs, std::string_view kind,
                                             std::vector<Pattern>& out) {
  for (const std::string& name : names) {
    auto pack = packs.find(name);
    if (pack == packs.end()) {
      return std::unexpected(fmt::format("tarnwick: unknown {} pack \"{}\" (known: {})", kind, name,
                                         known_names(packs)));
    }
    // The rule is taken by value, so validate_and_compile fills `compiled` on a copy and the
    // built-in PackMap stays unchanged for later resolutions.
    for (Pattern rule : pack->second) {
      if (auto ok = validate_and_compile(rule); !ok) {
        return std::unexpected(fmt::format("{} (from {}:{})", ok.error(), kind, name));
      }
      out.push_back(std::move(rule));
    }
  }
  return {};
}

// A read error passes through with platform::read_file's message, and text that is not UTF-8 is
// refused before any JSON parsing.
std::expected<std::string, std::string> read_text_file(const std::string& path) {
  auto text = platform::read_file(path);
  if (!text) return text;
  if (!platform::is_valid_utf8(*text)) {
    return std::unexpected(std::string("stream did not contain valid UTF-8"));
  }
  return text;
}

std::expected<void, std::string> add_project(const PackSelection& selection,
                                             std::vector<Pattern>& out) {
  for (const std::string& written : selection.rules) {
    // Each listed file is resolved against config_dir rather than the working directory.
    std::string path = platform::join_normalized(selection.config_dir, written);
    auto text = read_text_file(path);
    if (!text) {
      return std::unexpected(
          fmt::format("tarnwick: cannot read project rule pack \"{}\": {}", path, text.error()));
    }
    auto packs = read_pack_document(*text);
    if (!packs) {
      return std::unexpected(
          fmt::format("tarnwick: invalid project rule pack \"{}\": {}", path, packs.error()));
    }
    // Packs come out of the PackMap in name order, not file order, so the rules of pack "a"
    // precede those of pack "b" wherever each was written in the file.
    for (const auto& [name, rules] : *packs) {
      for (Pattern rule : rules) {
        if (auto ok = validate_and_compile(rule); !ok) {
          return std::unexpected(fmt::format("{} (from project:{} in {})", ok.error(), name, path));
        }
        out.push_back(std::move(rule));
      }
    }
  }
  return {};
}

// The severity an enabled module runs at; nothing when the setting leaves it off.
std::optional<std::string> module_severity(const UxChoice& choice, const UxPack& module) {
  // Cases: true gives the module's default severity, false turns the module off, "report" or
  // "advisory" becomes "medium", any other text such as "high" is used as written, and the other
  // kind turns the module off.
  switch (choice.kind) {
    case UxChoice::Kind::flag:
      if (choice.flag) return module.default_severity;
      return std::nullopt;
    case UxChoice::Kind::text:
      if (choice.text == "report" || choice.text == "advisory") return "medium";
      return choice.text;
    case UxChoice::Kind::other:
      break;
  }
  return std::nullopt;
}

// Appends the regex rules of the enabled modules and records their AST ids' severities. Returns
// whether an enabled module brought AST ids.
std::expected<bool, std::string> add_ux(const PackSelection& selection, const UxMap& modules,
                                        std::vector<Pattern>& out, ResolvedPacks& resolved) {
  bool has_ast_ids = false;
  for (const auto& [name, choice] : selection.ux) {
    auto module = modules.find(name);
    if (module == modules.end()) {
      return std::unexpected(fmt::format("tarnwick: unknown ux sub-module \"{}\" (known: {})", name,
                                         known_names(modules)));
    }
    std::optional<std::string> severity = module_severity(choice, module->second);
    if (!severity) continue;
    for (const Pattern& rule : module->second.regex) {
      // The rule is copied so its severity can be overwritten with the chosen one without touching
      // the shared UxMap.
      Pattern copy = rule;
      copy.severity = *severity;
      if (auto ok = validate_and_compile(copy); !ok) {
        return std::unexpected(fmt::format("{} (from ux:{})", ok.error(), name));
      }
      out.push_back(std::move(copy));
    }
    // When two enabled modules share an AST id, the module later in name order sets its severity.
    for (const std::string& id : module->second.ast_ids) resolved.ux_ast_severities[id] = *severity;
    // A module enabled with an empty ast_ids list does not count, so rules/ux/ast is added only
    // when some enabled module names AST ids.
    has_ast_ids = has_ast_ids || !module->second.ast_ids.empty();
  }
  return has_ast_ids;
}

}  // namespace

// Example: ids A, B, A' yield [A', B], because the second A replaces the first at position 0
// instead of being appended.
std::vector<Pattern> dedupe_rules(std::vector<Pattern> candidates) {
  std::vector<Pattern> out;
  std::unordered_map<std::string, size_t> position;
  for (Pattern& rule : candidates) {
    auto [it, fresh] = position.try_emplace(rule.id, out.size());
    if (fresh) {
      out.push_back(std::move(rule));
    } else {
      out[it->second] = std::move(rule);
    }
  }
  return out;
}

// Reads the embedded documents on every call and returns their error unchanged.
std::expected<ResolvedPacks, std::string> resolve_packs(const PackSelection& selection) {
  auto builtin = read_builtin_packs();
  if (!builtin) return std::unexpected(builtin.error());
  return resolve_packs(selection, *builtin);
}

std::expected<ResolvedPacks, std::string> resolve_packs(const PackSelection& selection,
                                                        const BuiltinPacks& builtin) {
  ResolvedPacks resolved;
  std::vector<Pattern> candidates;
  if (auto ok = add_builtin(selection.baseline, builtin.baseline, "baseline", candidates); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = add_builtin(selection.stack, builtin.stack, "stack", candidates); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = add_project(selection, candidates); !ok) return std::unexpected(ok.error());
  auto ux_ast = add_ux(selection, builtin.ux, candidates, resolved);
  if (!ux_ast) return std::unexpected(ux_ast.error());

  resolved.rules = dedupe_rules(std::move(candidates));
  for (const auto& [name, module] : builtin.ux) {
    resolved.ux_ast_ids.insert(module.ast_ids.begin(), module.ast_ids.end());
  }
  // The baseline AST directory is pushed unconditionally and comes first, followed by the project
  // directory and then the UX directory.
  resolved.ast_rule_dirs.push_back(
      platform::join_path(selection.engine_root, "rules/baseline/ast"));
  if (selection.ast_rules) {
    std::string dir = platform::join_normalized(selection.config_dir, *selection.ast_rules);
    // A configured AST directory that is not a directory is dropped without failing resolution.
    if (platform::is_directory(dir)) resolved.ast_rule_dirs.push_back(dir);
  }
  if (*ux_ast)
    resolved.ast_rule_dirs.push_back(platform::join_path(selection.engine_root, "rules/ux/ast"));
  resolved.disabled_ast_ids.insert(selection.ast_disable.begin(), selection.ast_disable.end());
  return resolved;
}

}  // namespace tarnwick
