/*
 * Runs the checker stage. It picks the registry's checkers that have a configuration table, asks
 * each one to detect itself, runs the available ones in parallel and merges their output. Each
 * phase emits progress start and end events. Detection and running both catch every exception, so
 * one checker cannot abort the stage. Per-checker observations (skipped, detect crashed, run
 * duration, first infrastructure error) go to update_health_file, but only in a staged run.
 */
#include "core/checkers/stage.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <optional>

#include "core/checkers/health.h"
#include "core/platform/clock.h"
#include "core/platform/parallel.h"
#include "core/scan/progress.h"

namespace tarnwick {

namespace {

// Seconds of wall-clock time for the running phase after which a warning message is added; nothing
// is stopped or cut short.
constexpr double kBudgetSeconds = 30.0;

// Error texts that say a checker could not do its work, as opposed to notices.
constexpr std::string_view kInfraMarkers[] = {"failed:", "crashed", "killed by signal",
                                              "JSON parse error"};

// A checker chosen to run: its registry row, which the registry span must keep alive for the whole
// stage, and its own copy of the table.
struct Selected {
  const CheckerRow* row;
  CheckerTable table;
};

// One checker's result. It sits in the slot matching the checker's position in the run list, and
// `name` views the row's name.
struct CheckerRun {
  std::string_view name;
  CheckerOutput output;
  double duration_seconds = 0;
};

// The fault text of a caught exception.
std::string fault_text(std::exception_ptr fault) {
  // Rethrowing is how the message is reached from an exception_ptr; an exception not derived from
  // std::exception gives "unknown fault".
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown fault";
  }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(platform::monotonic_now() - start).count();
}

CheckerRun run_one(const LoadedConfig& config, const Selected& checker, const CheckScope& scope) {
  const std::string_view name = checker.row->name;
  emit_progress(name, StageEvent::start);
  const auto started = platform::monotonic_now();
  CheckerRun result{name, {}, 0};
  try {
    result.output = checker.row->run(config, checker.table, scope);
  } catch (...) {
    // An exception thrown by a checker's run becomes a single "<name> crashed: ..." error, which
    // is_infra_error counts as an infrastructure failure.
    result.output = CheckerOutput{
        {}, {fmt::format("{} crashed: {}", name, fault_text(std::current_exception()))}};
  }
  // The progress event gets milliseconds and the health record gets fractional seconds, both
  // measured from the same start.
  emit_progress(name, StageEvent::end, platform::elapsed_ms(started, platform::monotonic_now()));
  result.duration_seconds = seconds_since(started);
  return result;
}

// A substring match: "tsc(tsconfig.json) failed: ..." counts through "failed:", while "tsc: using
// PATH binary ..." contains no marker and stays a notice.
bool is_infra_error(const std::string& error) {
  for (std::string_view marker : kInfraMarkers) {
    if (error.find(marker) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

CheckerStageResult run_checker_stage(const LoadedConfig& config, const CheckScope& scope,
                                     std::span<const CheckerRow> registry) {
  CheckerStageResult result;
  std::vector<HealthObservation> observations;

  // Selection and detection, in registry order: a checker without a table takes no part.
  std::vector<Selected> run_list;
  for (const CheckerRow& row : registry) {
    auto table = config.checker_tables.find(std::string(row.name));
    if (table == config.checker_tables.end()) continue;
    // The table is copied, so each selected checker owns the table it is detected and run with.
    Selected checker{&row, CheckerTable(table->second)};
    try {
      Availability availability = row.detect(config, checker.table);
      if (availability.available) {
        run_list.push_back(std::move(checker));
        continue;
      }
      // An empty reason becomes "unavailable". A skipped checker is recorded with no duration and
      // marked as an infrastructure failure.
      std::string reason = availability.reason.empty() ? "unavailable" : availability.reason;
      result.messages.push_back(fmt::format("skipped: {} ({})", row.name, reason));
      observations.push_back({std::string(row.name), std::nullopt, true, "skipped: " + reason});
    } catch (...) {
      std::string fault = fault_text(std::current_exception());
      result.messages.push_back(fmt::format("{} detect crashed: {}", row.name, fault));
      observations.push_back(
          {std::string(row.name), std::nullopt, true, "detect crashed: " + fault});
    }
  }

  // Running: workers take the next checker; slots keep registry order.
  const auto started = platform::monotonic_now();
  emit_progress("checkers", StageEvent::start);
  std::vector<CheckerRun> runs(run_list.size());
  // The inner lambda is the work for one index. Each index writes only runs[i], so results keep
  // registry order whatever order the workers finish in.
  platform::for_each_index(run_list.size(), config.checker_concurrency, [&] {
    return [&](size_t i) { runs[i] = run_one(config, run_list[i], scope); };
  });

  // The budget is advisory: the warning points at the usual culprits.
  const double elapsed = seconds_since(started);
  // The figure is rounded to whole seconds: 31.6 seconds gives "took 32s".
  if (elapsed > kBudgetSeconds) {
    result.messages.push_back(
        fmt::format("commit-tier checkers took {}s (budget ~30s) — check tsc incremental cache / "
                    "disable slow checkers",
                    std::llround(elapsed)));
  }
  emit_progress("checkers", StageEvent::end,
                platform::elapsed_ms(started, platform::monotonic_now()));

  // Aggregation, in registry order.
  const auto aggregation_started = platform::monotonic_now();
  emit_progress("aggregation", StageEvent::start);
  for (CheckerRun& run : runs) {
    // Each run starts as healthy, with its duration. Only the first error matching an infra marker
    // sets last_error, although every error becomes a message.
    HealthObservation seen{std::string(run.name), run.duration_seconds, false, std::nullopt};
    for (const std::string& error : run.output.errors) {
      result.messages.push_back(fmt::format("{}: {}", run.name, error));
      if (!seen.infra_failed && is_infra_error(error)) {
        seen.infra_failed = true;
        seen.last_error = error;
      }
    }
    for (Violation& v : run.output.violations) {
      // The engine is set from the registry name, overriding whatever the checker wrote.
      v.engine = fmt::format("checker:{}", run.name);
      result.violations.push_back(std::move(v));
    }
    observations.push_back(std::move(seen));
  }
  emit_progress("aggregation", StageEvent::end,
                platform::elapsed_ms(aggregation_started, platform::monotonic_now()));

  // The health file follows the commit hook's runs only; a configuration without checkers leaves
  // it alone.
  if (scope.name == "staged" && !observations.empty()) {
    std::vector<std::string> warnings =
        update_health_file(config.config_dir, config.project_root, observations);
    result.messages.insert(result.messages.end(), warnings.begin(), warnings.end());
  }
  return result;
}

}  // namespace tarnwick
