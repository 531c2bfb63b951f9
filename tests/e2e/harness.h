#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/platform/files.h"
#include "core/platform/paths.h"
#include "core/platform/process.h"

namespace tarnwick::e2e {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the built executable with `args` in `cwd`. `env` entries (NAME=value) are added to a small
// clean environment holding PATH, HOME and TARNWICK_ENGINE_ROOT unless overridden.
RunResult run_tarnwick(const std::vector<std::string>& args, const std::string& cwd = "",
                       const std::vector<std::string>& env = {});

// A private temporary directory, removed at the end of the test; optionally a git repository.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view rel) const { return platform::join_path(path_, rel); }
  // Writes `content` to the relative path, creating parent directories.
  void write(std::string_view rel, std::string_view content) const;
  std::string read(std::string_view rel) const;
  // `git init` with a fixed identity; `git(...)` runs git there and fails the test on error.
  void init_git() const;
  std::string git(const std::vector<std::string>& args) const;

 private:
  std::string path_;
};

}  // namespace tarnwick::e2e
