/*
 * Trims a finding's line and cuts it to kExcerptUnits UTF-16 units.
 */
#include "core/scan/excerpt.h"

#include "core/platform/text.h"

namespace tarnwick {

namespace {
constexpr size_t kExcerptUnits = 90;
}  // namespace

std::string line_excerpt(std::string_view full_line) {
  return std::string(
      platform::prefix_utf16_units(platform::trim_unicode(full_line), kExcerptUnits));
}

}  // namespace tarnwick
