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
#include "core/selftest/self_test.h"
#include "core/setup/init.h"
#include "core/setup/setup_commands.h"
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

// The directory after `init`, else the current directory, else ".".
Outcome run_init(const Context& ctx) {
  std::string dir = parse_init(ctx.args).dir.value_or(platform::current_dir().value_or("."));
  return tarnwick::run_init(dir, ctx.out, ctx.err, ctx.home);
}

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

Outcome run_install_hooks(const Context& ctx, const LoadedConfig& config) {
  return tarnwick::run_install_hooks(config.project_root, ctx.out);
}

Outcome run_agent_hooks(const Context& ctx) {
  std::expected<AgentHooksRequest, Usage> request = parse_agent_hooks(ctx.args);
  if (!request) return usage_error(ctx, request.error());
  const std::string root = absolute_engine_root();
  if (request->action == AgentHooksAction::unknown) {
    // An unknown sub-command shows the listing, then fails as a usage error.
    tarnwick::run_agent_hooks(AgentHooksVerb::status, std::nullopt, ctx.home, root, ctx.out,
                              ctx.err);
    return 2;
  }
  AgentHooksVerb verb = AgentHooksVerb::status;
  if (request->action == AgentHooksAction::install) verb = AgentHooksVerb::install;
  if (request->action == AgentHooksAction::reinstall) verb = AgentHooksVerb::reinstall;
  if (request->action == AgentHooksAction::remove) verb = AgentHooksVerb::remove;
  return tarnwick::run_agent_hooks(verb, request->agents, ctx.home, root, ctx.out, ctx.err);
}

Outcome run_install_skills(const Context& ctx) {
  const InstallSkillsRequest request = parse_install_skills(ctx.args);
  return tarnwick::run_install_skills(
      ctx.home, absolute_engine_root(),
      request.force ? SkillCopy::overwrite : SkillCopy::keep_existing, ctx.out);
}

Outcome run_audit(const Context& ctx, const LoadedConfig& config) {
  std::expected<AuditRequest, Usage> request = parse_audit(ctx.args);
  if (!request) return usage_error(ctx, request.error());
  const AuditForms forms{.json = request->json, .html_path = request->html};
  return run_audit_command(config, request->since_days, forms, ctx.out, ctx.err);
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
      return run_self_test(std::move(pending).finish(), ctx.err);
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
