// The tarnwick executable: reads the arguments, picks one command by the fixed order of word
// tests (cli/dispatch), runs its handler and turns the outcome into the exit status.
//
// Each command has one handler below. A handler checks its own flags, loads the configuration
// when the command needs it and hands over to its subsystem. Commands whose subsystem is not
// part of this build answer with not_built() after all of their checks.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "cli/dispatch.h"
#include "core/config/load_config.h"
#include "core/defects/defect_commands.h"
#include "core/gate/baseline_command.h"
#include "core/gate/gate_run.h"
#include "core/platform/files.h"
#include "core/platform/output.h"
#include "core/platform/text.h"
#include "core/selftest/self_test.h"
#include "core/stats/record.h"
#include "core/stats/stats_command.h"

namespace tarnwick::cli {
namespace {

struct Context {
  Args args;
  std::string home;  // HOME, or "/" when unset
  platform::Writer out;
  platform::Writer err;
};

int usage_error(const Context& ctx, std::string_view message) {
  ctx.err.write_line(message);
  return 2;
}

// The configuration requirement: a missing --config value or a failing load is reported here and
// ends the command with exit status 2.
// This form leaves git's project root pending (see PendingConfig).
std::expected<PendingConfig, int> require_pending_config(const Context& ctx) {
  std::optional<std::string> path = flag_value(ctx.args, "--config");
  if (!path) return std::unexpected(usage_error(ctx, kConfigRequired));
  std::expected<PendingConfig, std::string> config = begin_load_config(*path);
  if (!config) return std::unexpected(usage_error(ctx, error_line(config.error())));
  return std::move(*config);
}

std::expected<LoadedConfig, int> require_config(const Context& ctx) {
  std::expected<PendingConfig, int> pending = require_pending_config(ctx);
  if (!pending) return std::unexpected(pending.error());
  return std::move(*pending).finish();
}

Outcome run_help(const Context& ctx) {
  std::string text(help_text());
  text += '\n';
  if (!ctx.out.write(text)) return std::unexpected(platform::errno_text(errno));
  return 0;
}

Outcome run_version(const Context& ctx) {
  ctx.out.write_line(kVersionLine);
  return 0;
}

// Scaffolding takes the directory of parse_init (the current directory, or "." when that is
// unknown, when none is given), both writers and the home directory.
Outcome run_init(const Context&) { return std::unexpected(not_built("init")); }

Outcome run_stats(const Context& ctx) {
  std::expected<StatsRequest, Usage> request = parse_stats(ctx.args);
  if (!request) return usage_error(ctx, request.error());
  // The project log with --config, else the user log under the home directory.
  std::string log = user_stats_log(ctx.home);
  if (request->config) {
    // Loaded directly, not through the requirement: a failure is an error message (status 1).
    std::expected<LoadedConfig, std::string> config = load_config(*request->config);
    if (!config) return std::unexpected(config.error());
    log = project_stats_log(config->config_dir);
  }
  const StatsOptions options{.by = request->by, .since = request->since, .json = request->json};
  return tarnwick::run_stats(log, options, ctx.out);
}

Outcome run_install_hooks(const Context& ctx) {
  std::expected<LoadedConfig, int> config = require_config(ctx);
  if (!config) return config.error();
  return std::unexpected(not_built("install-hooks"));
}

Outcome run_agent_hooks(const Context& ctx) {
  std::expected<AgentHooksRequest, Usage> request = parse_agent_hooks(ctx.args);
  if (!request) return usage_error(ctx, request.error());
  return std::unexpected(not_built("agent-hooks"));
}

Outcome run_install_skills(const Context&) { return std::unexpected(not_built("install-skills")); }

Outcome run_audit(const Context& ctx) {
  std::expected<LoadedConfig, int> config = require_config(ctx);
  if (!config) return config.error();
  std::expected<AuditRequest, Usage> request = parse_audit(ctx.args);
  if (!request) return usage_error(ctx, request.error());
  return std::unexpected(not_built("audit"));
}

Outcome run_baseline(const Context& ctx) {
  std::expected<LoadedConfig, int> config = require_config(ctx);
  if (!config) return config.error();
  const BaselineOptions options{.update = has_word(ctx.args, "--update"),
                                .prune = has_word(ctx.args, "--prune")};
  return run_baseline_command(*config, options, ctx.out, ctx.err);
}

Outcome run_defect(const Context& ctx) {
  if (auto usage = check_defect_usage(ctx.args); !usage) return usage_error(ctx, usage.error());
  std::expected<LoadedConfig, int> config = require_config(ctx);
  if (!config) return config.error();
  const DefectFlags flags{.class_name = flag_value(ctx.args, "--class"),
                          .file = flag_value(ctx.args, "--file"),
                          .line = flag_value(ctx.args, "--line"),
                          .source = flag_value(ctx.args, "--source"),
                          .fingerprint = flag_value(ctx.args, "--fingerprint")};
  return run_defect_record(*config, flags, ctx.out, ctx.err);
}

Outcome run_harvest(const Context& ctx) {
  if (auto usage = check_harvest_usage(ctx.args); !usage) return usage_error(ctx, usage.error());
  std::expected<LoadedConfig, int> config = require_config(ctx);
  if (!config) return config.error();
  return run_harvest_check(*config, ctx.out, ctx.err);
}

tarnwick::ReportFormat report_format(ReportFormat format) {
  switch (format) {
    case ReportFormat::json:
      return tarnwick::ReportFormat::json;
    case ReportFormat::github:
      return tarnwick::ReportFormat::github;
    case ReportFormat::human:
      break;
  }
  return tarnwick::ReportFormat::human;
}

Outcome run_gate(const Context& ctx) {
  // Loading waits for git's project root only where the run needs it, so a single-file run can
  // scan in the meantime.
  std::expected<PendingConfig, int> pending = require_pending_config(ctx);
  if (!pending) return pending.error();
  std::expected<GateRequest, Usage> request = parse_gate(ctx.args);
  if (!request) return usage_error(ctx, request.error());
  switch (request->mode) {
    case GateMode::self_test:
      return run_self_test(std::move(*pending).finish(), ctx.err);
    case GateMode::staged: {
      const LoadedConfig config = std::move(*pending).finish();
      GateOutcome outcome = run_gate_command(config, Scope{ScopeKind::staged, {}}, request->tier,
                                             tarnwick::ReportFormat::human, ctx.out, ctx.err);
      // A blocked commit is logged as incidents; recording never changes the gate's status.
      record_blocked_staged_run(outcome.exit_status, outcome.violations, config, ctx.home, ctx.err);
      return outcome.exit_status;
    }
    case GateMode::file:
      return run_gate_command(std::move(*pending), Scope{ScopeKind::file, request->file},
                              request->tier, tarnwick::ReportFormat::human, ctx.out, ctx.err)
          .exit_status;
    case GateMode::repo:
      return run_gate_command(std::move(*pending).finish(), Scope{ScopeKind::repo, {}},
                              request->tier, report_format(request->format), ctx.out, ctx.err)
          .exit_status;
  }
  return std::unexpected(not_built("gate"));
}

using Handler = Outcome (*)(const Context&);

// One handler per row of the command table.
Handler handler_for(Command command) {
  switch (command) {
    case Command::help:
      return run_help;
    case Command::version:
      return run_version;
    case Command::init:
      return run_init;
    case Command::stats:
      return run_stats;
    case Command::install_hooks:
      return run_install_hooks;
    case Command::agent_hooks:
      return run_agent_hooks;
    case Command::install_skills:
      return run_install_skills;
    case Command::audit:
      return run_audit;
    case Command::baseline:
      return run_baseline;
    case Command::defect:
      return run_defect;
    case Command::harvest:
      return run_harvest;
    case Command::gate:
      return run_gate;
  }
  return run_gate;
}

}  // namespace
}  // namespace tarnwick::cli

int main(int argc, char** argv) {
  using namespace tarnwick;
  const platform::Writer out = platform::Writer::to_fd(STDOUT_FILENO);
  const platform::Writer err = platform::Writer::to_fd(STDERR_FILENO);
  const std::vector<std::string> args(argc > 0 ? argv + 1 : argv, argv + argc);
  if (std::optional<std::string> bad = cli::check_utf8(args)) {
    err.write_line(*bad);
    return 2;
  }
  const cli::Context ctx{args, platform::lossy_utf8(platform::get_env("HOME").value_or("/")), out,
                         err};
  return cli::finish([&ctx] { return cli::handler_for(cli::choose_command(ctx.args))(ctx); }, err);
}
