/*
 * Carries out the `defect record` and `harvest --check` commands, turning the results of the
 * defect-log and harvest functions into an exit status and output lines, and keeping usage
 * problems (status 2) apart from failures handed back to the caller.
 */
#include "core/defects/defect_commands.h"

#include "core/defects/harvest.h"

namespace tarnwick {

std::expected<int, std::string> run_defect_record(const LoadedConfig& config,
                                                  const DefectFlags& flags,
                                                  const platform::Writer& out,
                                                  const platform::Writer& err) {
  // Flag problems already carry their "tarnwick: " prefix, so they are printed as they are; a log
  // write failure instead goes back to the caller unprinted.
  auto record = defect_from_flags(flags);
  if (!record) {
    err.write_line(record.error());
    return 2;
  }
  if (auto appended = append_defect(config.config_dir, *record); !appended) {
    return std::unexpected(appended.error());
  }
  out.write_line(defect_recorded_message(*record));
  return 0;
}

int run_harvest_check(const LoadedConfig& config, const platform::Writer& out,
                      const platform::Writer& err) {
  auto required = harvest_check(config);
  // A defect log the check cannot read fails the check: the law must not skip a record.
  if (!required) {
    err.write_line("tarnwick: " + required.error());
    return 2;
  }
  if (required->empty()) {
    out.write_line("tarnwick: harvest clean");
    return 0;
  }
  std::string lines;
  for (const std::string& class_name : *required) lines += rule_required_line(class_name) + "\n";
  err.write(lines);
  return 1;
}

}  // namespace tarnwick
