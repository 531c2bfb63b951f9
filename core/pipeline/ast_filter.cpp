/*
 * Filters the findings in one pass into a list reserved to the input's size; a disabled id wins
 * over a UX id, and a UX id without a severity entry is dropped.
 */
#include "core/pipeline/ast_filter.h"

namespace tarnwick {

std::vector<Violation> filter_ast_findings(std::vector<Violation> found,
                                           const LoadedConfig& config) {
  std::vector<Violation> kept;
  kept.reserve(found.size());
  for (Violation& v : found) {
    if (config.disabled_ast_ids.contains(v.id)) continue;
    if (config.ux_ast_ids.contains(v.id)) {
      auto enabled = config.ux_ast_severities.find(v.id);
      if (enabled == config.ux_ast_severities.end()) continue;
      v.severity = enabled->second;
    }
    kept.push_back(std::move(v));
  }
  return kept;
}

}  // namespace tarnwick
