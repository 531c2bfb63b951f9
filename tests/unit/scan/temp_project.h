#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/loaded_config.h"
#include "tests/support/temp_dir.h"

namespace tarnwick::testing {

// A temporary project directory (see TempDir) with a matching configuration.
class TempProject : public TempDir {
 public:
  // A configuration with the defaults: root "src", extensions ".ts", ".tsx", ".astro", skipped
  // directories "node_modules", "dist", "tests", no rules.
  LoadedConfig config(std::vector<std::string> roots = {"src"}) const;
};

// Whatever `body` writes to standard error, captured through a temporary file.
std::string capture_stderr(const std::function<void()>& body);

// Sets an environment variable for the lifetime of the guard, restoring the old state after.
class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value);  // value null: unset
  ~EnvGuard();
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace tarnwick::testing
