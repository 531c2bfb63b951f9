#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/checkers/checker_table.h"
#include "core/config/loaded_config.h"
#include "core/scan/violation.h"

// What every checker has in common: how it sees the run, what it returns, and the routines that
// find and run outside programs and read their output.
namespace tarnwick {

// The run as a checker sees it: the scope name ("file", "staged" or "full") and, for "file" and
// "staged", the files the scan's discovery found.
struct CheckScope {
  std::string name;
  std::vector<std::string> files;
};

struct Availability {
  bool available = false;
  std::string reason;  // why not, when not available
};

struct CheckerOutput {
  std::vector<Violation> violations;
  std::vector<std::string> errors;  // why the checker could not do all of its work
};

// An outside program run to its end, its output decoded as UTF-8 with invalid sequences replaced.
struct ToolRun {
  std::string out;
  std::string err;
  bool started = false;
  std::string spawn_error;
  bool exited = false;  // ended by exiting rather than by a signal
  int exit_code = -1;
  int signal = 0;
  bool timed_out = false;
  std::optional<std::chrono::milliseconds> time_limit;  // the limit it ran under

  bool exited_with(int code) const { return started && exited && exit_code == code; }
};

// The time limit a checker's table sets with `timeout` (whole seconds); `fallback` otherwise.
std::optional<std::chrono::milliseconds> table_time_limit(
    const CheckerTable& table, std::optional<std::chrono::milliseconds> fallback = std::nullopt);

// `node_modules/.bin/<program>` under the project root when that file exists. Nothing is run.
std::optional<std::string> local_program(const std::string& project_root, std::string_view program);

// The configured program (`bin`), or else the first of node_modules/.bin, .tarnwick/bin, bin and
// the search path whose probe (`<candidate> <probe_arg>` exiting with 0) passes.
std::optional<std::string> find_program(const std::string& project_root, const CheckerTable& table,
                                        std::string_view program, std::string_view probe_arg);

// "no {} binary (configured/local/PATH)".
std::string no_binary_reason(std::string_view program);

// The detect operation of a checker whose program find_program looks up.
Availability program_availability(const std::string& project_root, const CheckerTable& table,
                                  std::string_view program, std::string_view probe_arg);

// Runs `argv` in the project root with no standard input and waits for it, stopping it when
// `time_limit` passes.
ToolRun run_tool(const std::string& project_root, const std::vector<std::string>& argv,
                 std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

// Why a run that did not exit normally failed: the spawn error ("spawn failed" when there is none)
// for a program that did not start; "timed out after {}s (killed by signal {})" for one stopped at
// its time limit; "killed by signal {}" for one ended by a signal.
std::string run_failure(const ToolRun& run);

// A JSON tool run: runs the program and checks that its whole standard output is one JSON document,
// whatever the exit code. Errors: "{name} failed: {}" (not started, or stopped at its time limit)
// and "{name} JSON parse error: {}". The caller's parser reads the output of the returned run.
std::expected<ToolRun, std::string> run_json_tool(
    std::string_view name, const std::string& project_root, const std::vector<std::string>& argv,
    std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

// The staged files git reports as added, copied, modified or renamed; empty when git fails.
std::vector<std::string> staged_list(const std::string& project_root);

// The files a checker that honours the scope is offered in a "staged" run (git's staged list, so
// files outside the scanned roots and extensions count too) or a "file" run (the run's file);
// empty for "full", where each such checker looks for its files itself.
std::vector<std::string> scoped_files(const std::string& project_root, const CheckScope& scope);

// The text after the last "." of a path's file name; nothing when there is no dot or the name's
// only dot is its first character (".bashrc", ".yml").
std::optional<std::string_view> file_extension(std::string_view path);

// A path a tool reported, made project-relative with "/" separators where it lies under the root.
std::string normalize_tool_path(const std::string& project_root, std::string_view path);

// Line `n` (1-based) of the project file `file`; empty when unreadable or out of range.
std::string source_line(const std::string& project_root, const std::string& file, uint32_t n);

// The first `n` characters of `text` (code points), no ellipsis.
std::string excerpt(std::string_view text, size_t n);
inline constexpr size_t kTextExcerpt = 90;     // a violation's `text`
inline constexpr size_t kOutputExcerpt = 180;  // program output quoted in an error

// Standard error, trimmed, or standard output when standard error is empty after trimming; at most
// 180 characters.
std::string output_excerpt(const ToolRun& run);

// The `cache` directory of the configuration directory, created when missing, with a `.gitignore`
// holding "*" so nothing in it is committed.
std::expected<std::string, std::string> cache_dir(const std::string& config_dir);

// A private new directory in the system's temporary directory, removed with its content when the
// owner goes away.
class TempDir {
 public:
  static std::expected<TempDir, std::string> create(std::string_view prefix);
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&&) = delete;
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  explicit TempDir(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace tarnwick
