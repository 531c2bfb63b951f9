#include "core/rules/engine_root.h"

#include <optional>

#include "core/platform/files.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"

namespace tarnwick {

namespace {

constexpr const char* kMarker = "hooks/session-start.sh";

std::optional<std::string> executable_dir() {
  std::optional<std::string> exe = platform::executable_path();
  if (!exe) return std::nullopt;
  std::string resolved = platform::canonical_path(*exe).value_or(*exe);
  return platform::parent_path(resolved);
}

}  // namespace

std::string engine_root() {
  if (std::optional<std::string> env = platform::get_env("TARNWICK_ENGINE_ROOT")) return *env;
  std::optional<std::string> exe_dir = executable_dir();
  if (!exe_dir) return ".";
  // Walk up from the executable: an installed copy and a fresh build both sit below the
  // directory that holds the hook scripts.
  std::optional<std::string> dir = *exe_dir;
  while (dir) {
    if (platform::is_regular_file(platform::join_path(*dir, kMarker))) {
      return platform::lossy_utf8(*dir);
    }
    dir = platform::parent_path(*dir);
  }
  return platform::lossy_utf8(*exe_dir);
}

}  // namespace tarnwick
