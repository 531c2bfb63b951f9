#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

// One finding of any engine (regex, AST, checker). A plain value that owns its texts.
struct Violation {
  std::string id;
  std::string severity;
  std::string category;
  std::string file;  // project-relative, "/" separators
  uint32_t line = 0;
  std::string full_line;
  std::string text;
  std::string resolution;
  std::string engine;  // "regex", "ast" or "checker:<name>"

  bool operator==(const Violation&) const = default;
};

}  // namespace tarnwick
