/*
 * Helpers shared by the checkers: locating and probing tool binaries, running them under time
 * limits and describing failures. They also get scope file lists from git, normalise tool paths,
 * read one source line, cut text to excerpts and manage the cache and temporary directories.
 * run_tool is the path through which the shown checkers start processes, and run_json_tool adds a
 * JSON syntax check on stdout. TempDir owns a directory and removes it when destroyed.
 */
#include "core/checkers/shared.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "core/platform/files.h"
#include "core/platform/git.h"
#include "core/platform/json_reader.h"
#include "core/platform/paths.h"
#include "core/platform/process.h"
#include "core/platform/text.h"

namespace tarnwick {

namespace {

// A candidate counts only when running it with probe_arg exits with status 0.
bool probe_passes(const std::string& project_root, const std::string& candidate,
                  std::string_view probe_arg) {
  return run_tool(project_root, {candidate, std::string(probe_arg)}).exited_with(0);
}

std::string trimmed(std::string_view text) { return std::string(platform::trim_unicode(text)); }

}  // namespace

std::optional<std::chrono::milliseconds> table_time_limit(
    const CheckerTable& table, std::optional<std::chrono::milliseconds> fallback) {
  // E.g. timeout = 30 gives 30000 ms; without a "timeout" the fallback is returned unchanged,
  // which may be nullopt.
  std::optional<uint64_t> seconds = table.whole_number("timeout");
  if (!seconds) return fallback;
  constexpr uint64_t kMaxSeconds = 1'000'000'000;  // saturate instead of overflowing
  // The cap at 10^9 seconds keeps the multiplication by 1000 within uint64_t.
  return std::chrono::milliseconds(std::min(*seconds, kMaxSeconds) * 1000);
}

std::optional<std::string> local_program(const std::string& project_root,
                                         std::string_view program) {
  std::string path =
      platform::join_path(project_root, fmt::format("node_modules/.bin/{}", program));
  // Only existence is checked, not whether the file can be executed.
  if (!platform::exists(path)) return std::nullopt;
  return path;
}

std::optional<std::string> find_program(const std::string& project_root, const CheckerTable& table,
                                        std::string_view program, std::string_view probe_arg) {
  // A configured bin replaces the search entirely; when it fails the probe, no other candidate is
  // tried. A value with a separator that does not start with '/' is resolved under the project
  // root, e.g. "tools/sc" becomes <root>/tools/sc. A bare name is kept as given.
  if (std::optional<std::string> bin = table.string("bin"); bin && !bin->empty()) {
    std::string candidate = *bin;
    if (bin->find_first_of("/\\") != std::string::npos && !bin->starts_with('/')) {
      candidate = platform::join_path(project_root, *bin);
    }
    if (probe_passes(project_root, candidate, probe_arg)) return candidate;
    return std::nullopt;
  }
  std::vector<std::string> candidates;
  if (std::optional<std::string> local = local_program(project_root, program)) {
    candidates.push_back(*local);
  }
  for (std::string_view dir : {".tarnwick/bin", "bin"}) {
    candidates.push_back(platform::join_path(project_root, fmt::format("{}/{}", dir, program)));
  }
  // The bare program name is tried last.
  candidates.emplace_back(program);
  for (const std::string& candidate : candidates) {
    if (probe_passes(project_root, candidate, probe_arg)) return candidate;
  }
  return std::nullopt;
}

std::string no_binary_reason(std::string_view program) {
  return fmt::format("no {} binary (configured/local/PATH)", program);
}

Availability program_availability(const std::string& project_root, const CheckerTable& table,
                                  std::string_view program, std::string_view probe_arg) {
  if (find_program(project_root, table, program, probe_arg)) return {true, {}};
  return {false, no_binary_reason(program)};
}

// Output bytes are converted to UTF-8 lossily, and the time limit is kept so run_failure can
// report it.
ToolRun run_tool(const std::string& project_root, const std::vector<std::string>& argv,
                 std::optional<std::chrono::milliseconds> time_limit) {
  platform::ProcessRequest request{argv, project_root, std::nullopt, time_limit};
  platform::ProcessResult result = platform::run_process(request);
  ToolRun run;
  run.out = platform::lossy_utf8(result.out);
  run.err = platform::lossy_utf8(result.err);
  run.started = result.started;
  run.spawn_error = std::move(result.spawn_error);
  run.exited = result.exited;
  run.exit_code = result.exit_code;
  run.signal = result.signal;
  run.timed_out = result.timed_out;
  run.time_limit = time_limit;
  return run;
}

// Cases are checked in this order: not started, timed out, killed by a signal, exit code. A limit
// of 90500 ms reads "timed out after 90s", because duration_cast truncates.
std::string run_failure(const ToolRun& run) {
  if (!run.started) return run.spawn_error.empty() ? "spawn failed" : run.spawn_error;
  if (run.timed_out) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        run.time_limit.value_or(std::chrono::milliseconds{0}));
    return fmt::format("timed out after {}s (killed by signal {})", seconds.count(), run.signal);
  }
  if (!run.exited) return fmt::format("killed by signal {}", run.signal);
  return fmt::format("exit code {}", run.exit_code);
}

// A nonzero exit is accepted as long as stdout is valid JSON; only a start failure, a timeout or a
// syntax error is an error.
std::expected<ToolRun, std::string> run_json_tool(
    std::string_view name, const std::string& project_root, const std::vector<std::string>& argv,
    std::optional<std::chrono::milliseconds> time_limit) {
  ToolRun run = run_tool(project_root, argv, time_limit);
  if (!run.started || run.timed_out) {
    return std::unexpected(fmt::format("{} failed: {}", name, run_failure(run)));
  }
  platform::json::Document doc(run.out);
  if (auto syntax = doc.check_syntax(); !syntax) {
    return std::unexpected(fmt::format("{} JSON parse error: {}", name, syntax.error()));
  }
  return run;
}

std::vector<std::string> staged_list(const std::string& project_root) {
  // "-z" separates names with NUL so paths containing newlines survive, and ACMR leaves deleted
  // files out. A git failure gives an empty list.
  auto out = platform::git_output({"diff", "--cached", "--name-only", "--diff-filter=ACMR", "-z"},
                                  project_root);
  if (!out) return {};
  std::vector<std::string> paths;
  for (std::string& field : platform::split_nul(*out)) {
    if (field.empty()) continue;
    std::string path = platform::lossy_utf8(field);
    std::replace(path.begin(), path.end(), '\\', '/');
    paths.push_back(std::move(path));
  }
  return paths;
}

std::vector<std::string> scoped_files(const std::string& project_root, const CheckScope& scope) {
  // Only the "staged" and "file" scopes carry a list; any other scope gives an empty one.
  if (scope.name == "staged") return staged_list(project_root);
  if (scope.name == "file") return scope.files;
  return {};
}

std::optional<std::string_view> file_extension(std::string_view path) {
  std::string_view name = platform::file_name(path);
  size_t dot = name.rfind('.');
  // A leading dot is not an extension: ".bashrc" and "Makefile" give nullopt, "a.tar.gz" gives
  // "gz", and "a." gives an empty extension.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// E.g. "./src/a.ts" becomes "src/a.ts". An absolute path outside project_root stays absolute.
std::string normalize_tool_path(const std::string& project_root, std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  if (out.starts_with("./")) out.erase(0, 2);
  if (out.starts_with('/')) {
    if (std::optional<std::string> rel = platform::strip_root(out, project_root)) return *rel;
  }
  return out;
}

std::string source_line(const std::string& project_root, const std::string& file, uint32_t n) {
  if (n == 0) return {};
  auto text = platform::read_file(platform::join_path(project_root, file));
  if (!text) return {};
  std::string_view rest = *text;
  for (uint32_t i = 1;; ++i) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (i == n) {
      if (line.ends_with('\r')) line.remove_suffix(1);
      return platform::lossy_utf8(line);
    }
    if (end == std::string_view::npos) return {};
    rest.remove_prefix(end + 1);
  }
}

// n counts code points, not bytes, so a multi-byte character is never split.
std::string excerpt(std::string_view text, size_t n) {
  return std::string(platform::prefix_code_points(text, n));
}

std::string output_excerpt(const ToolRun& run) {
  // Stderr is preferred; stdout is used only when stderr is blank after trimming.
  std::string text = trimmed(run.err);
  if (text.empty()) text = trimmed(run.out);
  return excerpt(text, kOutputExcerpt);
}

std::expected<std::string, std::string> cache_dir(const std::string& config_dir) {
  std::string dir = platform::join_path(config_dir, "cache");
  if (auto made = platform::make_dirs(dir); !made) {
    return std::unexpected(fmt::format("mkdir {}: {}", dir, made.error()));
  }
  std::string ignore = platform::join_path(dir, ".gitignore");
  // An existing .gitignore is left alone, and a failure to write one is ignored.
  if (!platform::exists(ignore)) (void)platform::write_file_atomic(ignore, "*\n");
  return dir;
}

std::expected<TempDir, std::string> TempDir::create(std::string_view prefix) {
  auto path = platform::make_temp_dir(prefix);
  if (!path) return std::unexpected(path.error());
  return TempDir(std::move(*path));
}

// The moved-from object's path is emptied, so only one owner removes the directory.
TempDir::TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempDir::~TempDir() {
  // An empty path marks a moved-from object, which removes nothing.
  if (!path_.empty()) platform::remove_tree(path_);
}

}  // namespace tarnwick
