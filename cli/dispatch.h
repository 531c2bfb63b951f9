#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/load_config.h"
#include "core/gate/report.h"
#include "core/platform/output.h"
#include "core/scan/scope.h"

// The command line: argument tests, the command table, flag checks and the messages they produce,
// and the run of the chosen command's row. Apart from running a row, nothing here touches the file
// system or the process.
namespace tarnwick::cli {

using Args = std::span<const std::string>;  // the arguments after the program name

// A word is present when any argument equals it, wherever it stands.
bool has_word(Args args, std::string_view word);
// The argument right after the first `flag`; nothing when the flag is absent or last. The value
// is taken as it comes, even when it looks like another flag.
std::optional<std::string> flag_value(Args args, std::string_view flag);
bool first_is(Args args, std::string_view word);

enum class Command {
  help,
  version,
  init,
  stats,
  install_hooks,
  agent_hooks,
  install_skills,
  audit,
  baseline,
  defect,
  harvest,
  gate,
};

// What a command is handed when it runs.
struct Context {
  Args args;
  std::string home;  // HOME, or "/" when unset
  platform::Writer out;
  platform::Writer err;
};

// A command's flag checks and the messages they produce: the parsed request or the usage message
// (exit status 2).
using Usage = std::string;

// What a command ends with: an exit status, or an error message (exit status 1).
using Outcome = std::expected<int, std::string>;

// What a command needs of the configuration named by --config. A command that needs it gets it
// through the configuration requirement: a missing --config value or a failing load is reported
// before the handler runs and ends the command with exit status 2.
enum class ConfigNeed {
  none,    // the handler reads --config itself, if at all
  loaded,  // the loaded configuration
  // loaded but for git's project root, which git is still looking for (see PendingConfig), so
  // the command can start work meanwhile
  loaded_while_git_runs,
};

// A command's handler, of the form that fits what it needs of the configuration.
struct Handler {
  ConfigNeed config = ConfigNeed::none;
  Outcome (*plain)(const Context&) = nullptr;
  Outcome (*loaded)(const Context&, const LoadedConfig&) = nullptr;
  Outcome (*pending)(const Context&, PendingConfig) = nullptr;
};
constexpr Handler without_config(Outcome (*run)(const Context&)) {
  return Handler{.config = ConfigNeed::none, .plain = run};
}
constexpr Handler with_config(Outcome (*run)(const Context&, const LoadedConfig&)) {
  return Handler{.config = ConfigNeed::loaded, .loaded = run};
}
constexpr Handler with_config_while_git_runs(Outcome (*run)(const Context&, PendingConfig)) {
  return Handler{.config = ConfigNeed::loaded_while_git_runs, .pending = run};
}

// One command: its word test, the usage check made before the configuration is required (none
// for most), and its handler.
struct CommandRow {
  Command command;
  std::string_view name;
  bool (*chosen)(Args args);
  std::expected<void, Usage> (*usage_first)(Args args);
  Handler handler;
};

// Every command in the fixed order of its word test; the first row whose test holds wins, so a
// command word placed after another command's flags still wins by this order. The last row (the
// gate commands) always holds. The rows and their handlers live in cli/commands.cpp.
std::span<const CommandRow> command_table();
Command choose_command(Args args);
std::string_view command_name(Command command);

// Runs the row chosen by the arguments: its usage check, the configuration requirement and the
// handler.
Outcome run_command(const Context& ctx);

std::string_view help_text();  // printed with a final line feed
inline constexpr std::string_view kVersionLine = "tarnwick 0.1.0";

// Messages for people start with "tarnwick: "; one that already does is printed unchanged.
std::string error_line(std::string_view message);
// The answer of a command whose subsystem is not part of this build.
std::string not_built(std::string_view command);
// A message for arguments that are not valid UTF-8; nothing when all are.
std::optional<std::string> check_utf8(Args args);

inline constexpr std::string_view kConfigRequired =
    "tarnwick: --config <path> required — run 'tarnwick --help'";

// Flag checks. Each gives the parsed request or the usage message (exit status 2).

inline constexpr std::string_view kStatsGroups[] = {"rule",     "model",  "project",
                                                    "severity", "engine", "category"};
struct StatsRequest {
  std::optional<std::string> by;
  std::optional<std::string> since;
  bool json = false;
  std::optional<std::string> config;
};
std::expected<StatsRequest, Usage> parse_stats(Args args);

inline constexpr std::string_view kAgentIds[] = {"claude", "codex", "grok", "gemini"};
enum class AgentHooksAction { status, install, reinstall, remove, unknown };
struct AgentHooksRequest {
  AgentHooksAction action = AgentHooksAction::status;
  std::optional<std::vector<std::string>> agents;  // from --agent, in the order given
};
// An unknown sub-command is not a usage error here: it shows the status listing, then exits 2.
std::expected<AgentHooksRequest, Usage> parse_agent_hooks(Args args);

struct AuditRequest {
  uint32_t since_days = 90;
  bool json = false;
  std::optional<std::string> html;  // where the page form goes, besides standard output
};
std::expected<AuditRequest, Usage> parse_audit(Args args);

std::expected<void, Usage> check_defect_usage(Args args);
std::expected<void, Usage> check_harvest_usage(Args args);

struct InitRequest {
  std::optional<std::string> dir;  // nothing: the current directory
};
InitRequest parse_init(Args args);

struct InstallSkillsRequest {
  bool force = false;
};
InstallSkillsRequest parse_install_skills(Args args);

enum class GateMode { self_test, staged, file, repo };
struct GateRequest {
  GateMode mode = GateMode::staged;
  std::optional<Tier> tier;  // nothing: the gate run picks its default
  std::string file;          // for GateMode::file
  ReportFormat format = ReportFormat::human;
};
// The checks of the gate commands, after the configuration has loaded.
std::expected<GateRequest, Usage> parse_gate(Args args);

// The outermost boundary: runs `command`, prints an error message (prefix rule) on `err` and turns
// it, or any stray exception, into exit status 1.
int finish(const std::function<Outcome()>& command, const platform::Writer& err);

}  // namespace tarnwick::cli
