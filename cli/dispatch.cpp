/*
 * Parses and checks the command line, then runs the chosen command. The arguments are matched
 * against the rows of command_table() in order, and the first row whose word test holds is taken.
 * run_command then makes the row's usage check, then meets the configuration requirement, then
 * calls the handler form that fits the row's ConfigNeed. The parse_* and check_* functions turn
 * the argument list into request structs or a usage message. finish() wraps a command so that an
 * error message or a stray exception becomes a prefixed line and exit status 1.
 */
#include "cli/dispatch.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>

#include "core/platform/text.h"

namespace tarnwick::cli {

namespace {

// The text has no final line feed; the help command adds one when printing it.
constexpr std::string_view kHelp = R"(tarnwick — anti-slop commit gate

USAGE
  tarnwick <command> [flags]

  Gate commands need --config <path> (path to a tarnwick config .toml).
  init, stats, install-skills, agent-hooks and --help do not.

COMMANDS
  --staged --config <path> [--tier fast|commit]   gate staged files
  scan --scope repo --config <path> [--tier commit] [--format human|json|github]
                                           immutable full-repository CI gate
  --file <path> --config <path> [--tier fast|commit]   gate a single file
  --self-test --config <path>                    run rule-engine self-test
  stats [--by D] [--since <iso>] [--json] [--config <path>]
                                           show blocked-incident stats
  baseline --config <path> [--update|--prune]   manage ratchet baseline
  audit --config <path> [--since-days N] [--json] [--html <file>]   audit baseline drift
  defect record --config <path> --class <id> --file <path> --line <n> --source <name>
                                           append reviewer finding
  harvest --check --config <path>          enforce twice-found rule law
  init [dir]                               scaffold config
  install-hooks --config <path>            install pre-commit hook
  install-skills [--force]                 install bundled agent skills
  agent-hooks [status|install|reinstall|remove] [--agent <id>]
                                           manage agent hooks
  --help, -h                               show help

EXAMPLES
  tarnwick scan --scope repo --tier commit --format github --config .tarnwick/config.toml
  tarnwick harvest --check --config .tarnwick/config.toml
  tarnwick --staged --config .tarnwick/config.toml)";

// A separator is added only once the output is non-empty, so {"a", "b"} with ", " gives "a, b",
// and an empty list gives "".
template <typename Names>
std::string join(const Names& names, std::string_view separator) {
  std::string out;
  for (const auto& name : names) {
    if (!out.empty()) out += separator;
    out += name;
  }
  return out;
}

// When the text is all blanks the result is empty. Otherwise find_last_not_of cannot fail, so "
// ab \n" trims to "ab".
std::string_view trim_ascii(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n";
  size_t start = text.find_first_not_of(kBlank);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(kBlank) - start + 1);
}

// Each comma-separated piece is trimmed and empty pieces are dropped, keeping order and
// duplicates. "claude, ,codex" gives {"claude", "codex"}, and with no comma left, substr(0, npos)
// takes the rest.
std::vector<std::string> split_agent_list(std::string_view list) {
  std::vector<std::string> ids;
  while (true) {
    size_t comma = list.find(',');
    std::string_view id = trim_ascii(list.substr(0, comma));
    if (!id.empty()) ids.emplace_back(id);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return ids;
}

// A decimal number, optionally signed, with optional fraction and exponent; nothing otherwise.
std::optional<double> parse_decimal(std::string_view text) {
  // std::from_chars accepts a leading '-' but not '+', so one '+' is stripped; "+5" parses, "++5"
  // does not.
  if (text.starts_with('+')) text.remove_prefix(1);
  double value = 0;
  auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // The whole text must be consumed, so "5d", " 5" and "" are rejected. from_chars can still yield
  // infinity or NaN, which callers must check.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

bool has_word(Args args, std::string_view word) {
  return std::ranges::find(args, word) != args.end();
}

std::optional<std::string> flag_value(Args args, std::string_view flag) {
  auto it = std::ranges::find(args, flag);
  // A flag that is the last argument has no value and gives nothing, the same as an absent flag.
  if (it == args.end() || it + 1 == args.end()) return std::nullopt;
  return *(it + 1);
}

bool first_is(Args args, std::string_view word) { return !args.empty() && args.front() == word; }

namespace {

// The first row whose test holds wins. If none does, the last row is taken anyway.
const CommandRow& chosen_row(Args args) {
  std::span<const CommandRow> table = command_table();
  for (const CommandRow& row : table) {
    if (row.chosen(args)) return row;
  }
  return table.back();
}

int usage_error(const Context& ctx, std::string_view message) {
  ctx.err.write_line(message);
  return 2;
}

// The configuration requirement, leaving git's project root pending.
std::expected<PendingConfig, int> require_pending_config(const Context& ctx) {
  // Both failures here end with exit status 2, not 1: a missing --config prints kConfigRequired,
  // and a load error is printed with the "tarnwick: " prefix.
  std::optional<std::string> path = flag_value(ctx.args, "--config");
  if (!path) return std::unexpected(usage_error(ctx, kConfigRequired));
  std::expected<PendingConfig, std::string> config = begin_load_config(*path);
  if (!config) return std::unexpected(usage_error(ctx, error_line(config.error())));
  return std::move(*config);
}

}  // namespace

Command choose_command(Args args) { return chosen_row(args).command; }

std::string_view command_name(Command command) {
  for (const CommandRow& row : command_table()) {
    if (row.command == command) return row.name;
  }
  // A command with no row in the table is named "gate".
  return "gate";
}

Outcome run_command(const Context& ctx) {
  const CommandRow& row = chosen_row(ctx.args);
  // The usage check runs before the configuration is required. So `defect` without `record`
  // reports its usage even when --config is missing.
  if (row.usage_first) {
    if (auto usage = row.usage_first(ctx.args); !usage) return usage_error(ctx, usage.error());
  }
  const Handler& handler = row.handler;
  if (handler.config == ConfigNeed::none) return handler.plain(ctx);
  std::expected<PendingConfig, int> pending = require_pending_config(ctx);
  if (!pending) return pending.error();
  // This handler gets the configuration with git's project root still pending, and calls finish()
  // itself when it needs the root.
  if (handler.config == ConfigNeed::loaded_while_git_runs) {
    return handler.pending(ctx, std::move(*pending));
  }
  // finish() waits for git's project root before the handler runs.
  const LoadedConfig config = std::move(*pending).finish();
  return handler.loaded(ctx, config);
}

std::string_view help_text() { return kHelp; }

std::string error_line(std::string_view message) {
  // The prefix test has no trailing space, so "tarnwick:x" is also left unchanged. "bad" becomes
  // "tarnwick: bad".
  if (message.starts_with("tarnwick:")) return std::string(message);
  return fmt::format("tarnwick: {}", message);
}

std::string not_built(std::string_view command) {
  return fmt::format("tarnwick: {} is not available in this build", command);
}

std::optional<std::string> check_utf8(Args args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (!platform::is_valid_utf8(args[i])) {
      // The reported position counts from 1, so args[0] is "argument 1". The bad argument is shown
      // in its lossy UTF-8 form.
      return fmt::format("tarnwick: argument {} is not valid UTF-8: {}", i + 1,
                         platform::lossy_utf8(args[i]));
    }
  }
  return std::nullopt;
}

std::expected<StatsRequest, Usage> parse_stats(Args args) {
  StatsRequest request;
  if (has_word(args, "--by")) {
    request.by = flag_value(args, "--by");
    // A --by given last, or with a value not in kStatsGroups, is a usage error. --since is passed
    // on unchecked.
    if (!request.by || std::ranges::find(kStatsGroups, *request.by) == std::end(kStatsGroups)) {
      return std::unexpected(fmt::format("tarnwick: --by must be {}", join(kStatsGroups, "|")));
    }
  }
  request.since = flag_value(args, "--since");
  request.json = has_word(args, "--json");
  request.config = flag_value(args, "--config");
  return request;
}

std::expected<AgentHooksRequest, Usage> parse_agent_hooks(Args args) {
  AgentHooksRequest request;
  // The word right after "agent-hooks" is the action. When "agent-hooks" is last, the action is
  // status.
  std::optional<std::string> word = flag_value(args, "agent-hooks");
  if (!word || *word == "status") {
    request.action = AgentHooksAction::status;
  } else if (*word == "install") {
    request.action = AgentHooksAction::install;
  } else if (*word == "reinstall") {
    request.action = AgentHooksAction::reinstall;
  } else if (*word == "remove") {
    request.action = AgentHooksAction::remove;
  } else {
    request.action = AgentHooksAction::unknown;
  }
  if (std::optional<std::string> list = flag_value(args, "--agent")) {
    std::vector<std::string> ids = split_agent_list(*list);
    std::vector<std::string> unknown;
    for (const std::string& id : ids) {
      // Every --agent id is checked before any is rejected, so all unknown ids appear in one
      // message.
      if (std::ranges::find(kAgentIds, id) == std::end(kAgentIds)) unknown.push_back(id);
    }
    if (!unknown.empty()) {
      return std::unexpected(fmt::format("tarnwick: unknown agent(s): {} — valid: {}",
                                         join(unknown, ", "), join(kAgentIds, ", ")));
    }
    request.agents = std::move(ids);
  }
  return request;
}

std::expected<AuditRequest, Usage> parse_audit(Args args) {
  AuditRequest request;
  // An absent --since-days, or one given last, means 90 days.
  std::optional<double> days = parse_decimal(flag_value(args, "--since-days").value_or("90"));
  // `!(*days > 0)` also rejects NaN, and isfinite rejects infinities, which from_chars can parse
  // from text like "inf".
  if (!days || !std::isfinite(*days) || !(*days > 0)) {
    return std::unexpected(std::string("tarnwick: --since-days must be a positive number"));
  }
  // This is UINT32_MAX as a double. Values at or above it are clamped rather than converted, since
  // casting an out-of-range double to uint32_t is undefined. "1e12" gives UINT32_MAX and "2.9"
  // gives 2.
  constexpr double kMaxDays = 4294967295.0;
  request.since_days = *days >= kMaxDays ? UINT32_MAX : static_cast<uint32_t>(std::trunc(*days));
  request.json = has_word(args, "--json");
  if (has_word(args, "--html")) {
    // A value that looks like a flag is a forgotten path, not a file to create.
    request.html = flag_value(args, "--html");
    // A --html given last has no value and is rejected the same way.
    if (!request.html || request.html->starts_with('-')) {
      return std::unexpected(std::string("tarnwick: --html needs a file path"));
    }
  }
  return request;
}

std::expected<void, Usage> check_defect_usage(Args args) {
  // "defect" and "record" must stand next to each other, in that order, anywhere in the arguments.
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "defect" && args[i + 1] == "record") return {};
  }
  return std::unexpected(std::string(
      "tarnwick: defect usage: defect record --class <id> --file <path> --line <n> --source "
      "<name> [--fingerprint <id>]"));
}

std::expected<void, Usage> check_harvest_usage(Args args) {
  if (has_word(args, "--check")) return {};
  return std::unexpected(std::string("tarnwick: harvest requires --check"));
}

InitRequest parse_init(Args args) { return InitRequest{flag_value(args, "init")}; }

InstallSkillsRequest parse_install_skills(Args args) {
  return InstallSkillsRequest{has_word(args, "--force")};
}

std::expected<GateRequest, Usage> parse_gate(Args args) {
  GateRequest request;
  // --self-test outranks every other gate flag; --tier is not even checked then.
  if (has_word(args, "--self-test")) {
    request.mode = GateMode::self_test;
    return request;
  }
  // The tier is checked before the mode, so a bad --tier fails every non-self-test gate command.
  if (std::optional<std::string> tier = flag_value(args, "--tier")) {
    if (*tier == "fast") {
      request.tier = Tier::fast;
    } else if (*tier == "commit") {
      request.tier = Tier::commit;
    } else {
      return std::unexpected(std::string("tarnwick: --tier must be fast|commit"));
    }
  }
  // Without the word "scan", the run is a staged or single-file gate. With it, the run is a
  // full-repository scan.
  if (!has_word(args, "scan")) {
    // --staged is tested first, so a --file given beside it is ignored.
    if (has_word(args, "--staged")) {
      request.mode = GateMode::staged;
    } else if (std::optional<std::string> file = flag_value(args, "--file")) {
      request.mode = GateMode::file;
      request.file = *file;
    } else {
      return std::unexpected(std::string("tarnwick: unknown command — run 'tarnwick --help'"));
    }
    return request;
  }
  request.mode = GateMode::repo;
  // An absent --scope compares unequal to "repo" and is rejected too.
  if (flag_value(args, "--scope") != "repo") {
    return std::unexpected(std::string("tarnwick: scan requires --scope repo"));
  }
  // An absent --format, or one given last, means human.
  std::string format = flag_value(args, "--format").value_or("human");
  if (format == "human") {
    request.format = ReportFormat::human;
  } else if (format == "json") {
    request.format = ReportFormat::json;
  } else if (format == "github") {
    request.format = ReportFormat::github;
  } else {
    return std::unexpected(std::string("tarnwick: --format must be human|json|github"));
  }
  return request;
}

int finish(const std::function<Outcome()>& command, const platform::Writer& err) {
  std::string message;
  try {
    Outcome outcome = command();
    // A returned status passes through unchanged, whatever its value. Only an error message or an
    // exception leads to status 1.
    if (outcome) return *outcome;
    message = std::move(outcome.error());
  } catch (const std::exception& fault) {
    // std::exception is caught before the catch-all, so its what() text is kept in the message.
    message = fault.what();
  } catch (...) {
    message = "unknown error";
  }
  err.write_line(error_line(message));
  return 1;
}

}  // namespace tarnwick::cli
