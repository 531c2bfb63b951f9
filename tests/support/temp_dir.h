#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/platform/paths.h"

namespace tarnwick::testing {

// A private temporary directory (canonical, so that paths printed by git and by the program
// compare equal), removed at the end of the test with owner permissions restored first, so a test
// that locked a directory cannot keep the tree alive; optionally a git repository.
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
  void mkdir(std::string_view rel) const;
  // `git init` with a fixed identity; `git(...)` runs git there and fails the test on error.
  void init_git() const;
  std::string git(const std::vector<std::string>& args) const;

 private:
  std::string path_;
};

}  // namespace tarnwick::testing
