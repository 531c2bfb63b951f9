#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// What `init` finds out about a project before it writes a configuration: source roots, the
// extensions in use, the directory names to skip and the external checkers that can run. Only
// reads the file system and starts a few version probes; nothing here fails (whatever cannot be
// read counts as absent). Every path is relative to the project directory given.
namespace tarnwick {

struct DetectedRoots {
  std::vector<std::string> roots;  // in ascending byte order, without duplicates
  bool none_found = false;         // no root was found; `roots` is then just "src"
};

// A checker is switched on (true) or given a table of whole-number options.
using CheckerOptions = std::map<std::string, int64_t>;
using DetectedChecker = std::variant<bool, CheckerOptions>;
using DetectedCheckers = std::map<std::string, DetectedChecker>;  // by name, in byte order

// Whether the walks of detection pass over a directory of this name. The configuration
// directory `.tarnwick` is one of them, so a second `init` never finds its own fixtures.
bool walk_skips(std::string_view name);

// `src` itself, directories named `src` at most three levels down (deeper below `apps`,
// `packages` and `workers`), and `src` below each directory the package.json workspaces name.
DetectedRoots detect_roots(const std::string& dir);

// Which of .ts .tsx .astro .js .jsx .vue .svelte occur under the roots (outside `tests`), in that
// order; .ts .tsx .astro when none does.
std::vector<std::string> detect_extensions(const std::string& dir,
                                           const std::vector<std::string>& roots);

// node_modules, dist, tests, .worktrees, then those of .next .open-next .astro build .turbo
// coverage that are present.
std::vector<std::string> detect_skip_dirs(const std::string& dir);

// The checkers whose tools are installed in the project (or, for shellcheck, actionlint and
// typos, runnable from the search path) and that have something to check; diff-shape always.
DetectedCheckers detect_checkers(const std::string& dir);

// Whether the project holds a shell script (by extension or by a "#!...sh" first line) within
// five directory levels.
bool has_shell_file(const std::string& dir);

}  // namespace tarnwick
