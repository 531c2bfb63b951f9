#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/loaded_config.h"

namespace tarnwick::testing {

// A private temporary project directory, removed (permissions restored first) at the end of the
// test; optionally a git repository.
class TempProject {
 public:
  TempProject();
  ~TempProject();
  TempProject(const TempProject&) = delete;
  TempProject& operator=(const TempProject&) = delete;

  const std::string& root() const { return root_; }
  std::string file(std::string_view rel) const;
  // Writes `content` to the relative path, creating parent directories.
  void write(std::string_view rel, std::string_view content) const;
  void mkdir(std::string_view rel) const;

  void init_git() const;
  std::string git(const std::vector<std::string>& args) const;

  // A configuration with the defaults: root "src", extensions ".ts", ".tsx", ".astro", skipped
  // directories "node_modules", "dist", "tests", no rules.
  LoadedConfig config(std::vector<std::string> roots = {"src"}) const;

 private:
  std::string root_;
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
