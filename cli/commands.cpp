// The command table: one row per command, in the fixed order of the word tests, each with its
// handler and what the handler needs of the configuration. A command is one row here plus its
// handler; run_command (cli/dispatch) applies the usage check and the configuration requirement
// before the handler runs.
//
// A handler checks the rest of its own flags and hands over to its subsystem. Commands whose
// subsystem is not part of this build answer with not_built() after all of their checks.
#include <cerrno>
#include <string>

#include "cli/dispatch.h"
#include "core/audit/run.h"
#include "core/defects/defect_commands.h"
#include "core/gate/baseline_command.h"
#include "core/gate/gate_run.h"
#include "core/platform/files.h"
#include "core/stats/record.h"
#include "core/stats/stats_command.h"

namespace tarnwick::cli {
namespace {

int usage_error(const Context& ctx, std::string_view message) {
  ctx.err.write_line(message);
  return 2;
}

bool help_chosen(Args args) {
  return args.empty() || has_word(args, "--help") || has_word(args, "-h") || first_is(args, "help");
}
bool version_chosen(Args args) { return first_is(args, "--version"); }
bool init_chosen(Args args) { return has_word(args, "init"); }
bool stats_chosen(Args args) { return has_word(args, "stats"); }
bool install_hooks_chosen(Args args) { return has_word(args, "install-hooks"); }
bool agent_hooks_chosen(Args args) { return has_word(args, "agent-hooks"); }
bool install_skills_chosen(Args args) { return has_word(args, "install-skills"); }
bool audit_chosen(Args args) { return has_word(args, "audit"); }
bool baseline_chosen(Args args) { return has_word(args, "baseline"); }
bool defect_chosen(Args args) { return has_word(args, "defect"); }
bool harvest_chosen(Args args) { return has_word(args, "harvest"); }
bool always(Args) { return true; }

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

Outcome run_install_hooks(const Context&, const LoadedConfig&) {
  return std::unexpected(not_built("install-hooks"));
}

Outcome run_agent_hooks(const Context& ctx) {
  std::expected<AgentHooksRequest, Usage> request = parse_agent_hooks(ctx.args);
  if (!request) return usage_error(ctx, request.error());
  return std::unexpected(not_built("agent-hooks"));
}

Outcome run_install_skills(const Context&) { return std::unexpected(not_built("install-skills")); }

Outcome run_audit(const Context& ctx, const LoadedConfig& config) {
  std::expected<AuditRequest, Usage> request = parse_audit(ctx.args);
  if (!request) return usage_error(ctx, request.error());
  return run_audit_command(config, request->since_days, request->json, ctx.out, ctx.err);
}

Outcome run_baseline(const Context& ctx, const LoadedConfig& config) {
  const BaselineOptions options{.update = has_word(ctx.args, "--update"),
                                .prune = has_word(ctx.args, "--prune")};
  return run_baseline_command(config, options, ctx.out, ctx.err);
}

Outcome run_defect(const Context& ctx, const LoadedConfig& config) {
  const DefectFlags flags{.class_name = flag_value(ctx.args, "--class"),
                          .file = flag_value(ctx.args, "--file"),
                          .line = flag_value(ctx.args, "--line"),
                          .source = flag_value(ctx.args, "--source"),
                          .fingerprint = flag_value(ctx.args, "--fingerprint")};
  return run_defect_record(config, flags, ctx.out, ctx.err);
}

Outcome run_harvest(const Context& ctx, const LoadedConfig& config) {
  return run_harvest_check(config, ctx.out, ctx.err);
}

// Loading waits for git's project root only where the run needs it, so a single-file run can scan
// in the meantime.
Outcome run_gate(const Context& ctx, PendingConfig pending) {
  std::expected<GateRequest, Usage> request = parse_gate(ctx.args);
  if (!request) return usage_error(ctx, request.error());
  switch (request->mode) {
    case GateMode::self_test:
      return std::unexpected(not_built("--self-test"));
    case GateMode::staged: {
      const LoadedConfig config = std::move(pending).finish();
      GateOutcome outcome = run_gate_command(config, Scope{ScopeKind::staged, {}}, request->tier,
                                             ReportFormat::human, ctx.out, ctx.err);
      // A blocked commit is logged as incidents; recording never changes the gate's status.
      record_blocked_staged_run(outcome.exit_status, outcome.violations, config, ctx.home, ctx.err);
      return outcome.exit_status;
    }
    case GateMode::file:
      return run_gate_command(std::move(pending), Scope{ScopeKind::file, request->file},
                              request->tier, ReportFormat::human, ctx.out, ctx.err)
          .exit_status;
    case GateMode::repo:
      return run_gate_command(std::move(pending).finish(), Scope{ScopeKind::repo, {}},
                              request->tier, request->format, ctx.out, ctx.err)
          .exit_status;
  }
  return std::unexpected(not_built("gate"));
}

constexpr CommandRow kCommands[] = {
    {Command::help, "help", help_chosen, nullptr, without_config(run_help)},
    {Command::version, "--version", version_chosen, nullptr, without_config(run_version)},
    {Command::init, "init", init_chosen, nullptr, without_config(run_init)},
    {Command::stats, "stats", stats_chosen, nullptr, without_config(run_stats)},
    {Command::install_hooks, "install-hooks", install_hooks_chosen, nullptr,
     with_config(run_install_hooks)},
    {Command::agent_hooks, "agent-hooks", agent_hooks_chosen, nullptr,
     without_config(run_agent_hooks)},
    {Command::install_skills, "install-skills", install_skills_chosen, nullptr,
     without_config(run_install_skills)},
    {Command::audit, "audit", audit_chosen, nullptr, with_config(run_audit)},
    {Command::baseline, "baseline", baseline_chosen, nullptr, with_config(run_baseline)},
    {Command::defect, "defect", defect_chosen, check_defect_usage, with_config(run_defect)},
    {Command::harvest, "harvest", harvest_chosen, check_harvest_usage, with_config(run_harvest)},
    {Command::gate, "gate", always, nullptr, with_config_while_git_runs(run_gate)},
};

}  // namespace

std::span<const CommandRow> command_table() { return kCommands; }

}  // namespace tarnwick::cli
