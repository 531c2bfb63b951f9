// Every JSON document and log line tarnwick reads from a project or a home directory: rule packs,
// UX packs, the baseline, suppressions, incident logs, the session file and the defect log, and
// the free-form reader. Each reader gets the same bytes.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/defects/defect_log.h"
#include "core/gate/baseline_file.h"
#include "core/platform/json_reader.h"
#include "core/rules/pack_document.h"
#include "core/rules/suppressions.h"
#include "core/stats/record.h"
#include "core/stats/rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)tarnwick::platform::json::parse(text);
  (void)tarnwick::read_pack_document(text);
  (void)tarnwick::read_ux_document(text);
  (void)tarnwick::parse_baseline(text);
  (void)tarnwick::parse_suppressions(text);
  (void)tarnwick::parse_rows(text);
  (void)tarnwick::parse_session_file(text);
  (void)tarnwick::parse_defect_line(text);
  return 0;
}
