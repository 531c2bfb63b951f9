/*
 * Checks filter_ast_findings against a config, keeping the input order. Disabled ids are dropped.
 * A ux id passes only when it has an entry in ux_ast_severities and then takes that severity. Any
 * other id passes with its own severity.
 */
#include "core/pipeline/ast_filter.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

Violation ast(std::string id, std::string severity = "high") {
  Violation v;
  v.id = std::move(id);
  v.severity = std::move(severity);
  v.file = "src/a.tsx";
  v.line = 1;
  v.engine = "ast";
  return v;
}

TEST(AstFilter, DisabledIdsGoUxIdsNeedTheirModuleOthersPass) {
  LoadedConfig config;
  config.disabled_ast_ids = {"off-rule", "ux-off-too"};
  config.ux_ast_ids = {"ux-img-no-alt", "ux-div-onclick", "ux-off-too", "ux-not-enabled"};
  config.ux_ast_severities = {
      {"ux-img-no-alt", "medium"}, {"ux-div-onclick", "critical"}, {"ux-off-too", "high"}};
  // ux-off-too has a severity entry but is also disabled and is still dropped, so the disabled
  // list wins. ux-div-onclick enters as low and leaves as critical.
  auto kept = filter_ast_findings(
      {ast("plain"), ast("off-rule"), ast("ux-img-no-alt"), ast("ux-not-enabled"),
       ast("ux-off-too"), ast("ux-div-onclick", "low"), ast("plain", "low")},
      config);
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& v : kept) got.emplace_back(v.id, v.severity);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"plain", "high"},
                                                                   {"ux-img-no-alt", "medium"},
                                                                   {"ux-div-onclick", "critical"},
                                                                   {"plain", "low"}}));
}

}  // namespace
}  // namespace tarnwick
