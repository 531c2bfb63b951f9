/*
 * Test helpers. TempProject::config builds a LoadedConfig rooted in the temporary directory.
 * capture_stderr points descriptor 2 at a temporary file while a callback runs, then reads the
 * file back. EnvGuard sets or unsets a variable and restores its earlier state in the destructor.
 */
#include "tests/unit/scan/temp_project.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "core/platform/files.h"
#include "core/platform/paths.h"

namespace tarnwick::testing {

LoadedConfig TempProject::config(std::vector<std::string> roots) const {
  LoadedConfig c;
  c.project_root = path();
  c.config_dir = file(".tarnwick");
  // root_paths are filled before the move on the next line, because the move leaves roots
  // unusable.
  for (const auto& r : roots) c.root_paths.push_back(platform::join_normalized(path(), r));
  c.root_texts = std::move(roots);
  c.extensions = {".ts", ".tsx", ".astro"};
  c.skip_dirs = {"node_modules", "dist", "tests"};
  return c;
}

std::string capture_stderr(const std::function<void()>& body) {
  char name[] = "/tmp/tarnwick-stderr-XXXXXX";
  int fd = ::mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp");
  // The duplicate keeps the original stderr so it can be put back after body returns.
  int saved = ::dup(STDERR_FILENO);
  ::dup2(fd, STDERR_FILENO);
  body();
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(fd);
  // If reading the file fails, the result is an empty string.
  std::string out = platform::read_file(name).value_or("");
  ::unlink(name);
  return out;
}

EnvGuard::EnvGuard(const char* name, const char* value) : name_(name) {
  // The old value is copied into old_ before setenv, which may invalidate the pointer getenv
  // returned.
  if (const char* old = std::getenv(name)) {
    had_ = true;
    old_ = old;
  }
  if (value != nullptr) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

EnvGuard::~EnvGuard() {
  if (had_) {
    ::setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

}  // namespace tarnwick::testing
