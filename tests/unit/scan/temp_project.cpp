#include "tests/unit/scan/temp_project.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "core/platform/files.h"
#include "core/platform/paths.h"
#include "core/platform/process.h"

namespace tarnwick::testing {

namespace {

// Gives back owner permissions everywhere below `path`, so a test that locked a directory cannot
// keep the tree from being removed.
void unlock_tree(const std::string& path) {
  ::chmod(path.c_str(), 0700);
  auto entries = platform::list_dir(path);
  if (!entries) return;
  for (const auto& e : *entries) {
    if (e.kind == platform::FileKind::directory) unlock_tree(platform::join_path(path, e.name));
  }
}

}  // namespace

TempProject::TempProject() {
  auto dir = platform::make_temp_dir("tarnwick-scan-");
  if (!dir) throw std::runtime_error("mkdtemp: " + dir.error());
  root_ = platform::canonical_path(*dir).value_or(*dir);
}

TempProject::~TempProject() {
  unlock_tree(root_);
  platform::remove_tree(root_);
}

std::string TempProject::file(std::string_view rel) const {
  return platform::join_path(root_, rel);
}

void TempProject::write(std::string_view rel, std::string_view content) const {
  std::string target = file(rel);
  if (auto parent = platform::parent_path(target)) (void)platform::make_dirs(*parent);
  auto written = platform::write_file_atomic(target, content);
  if (!written) ADD_FAILURE() << "write " << target << ": " << written.error();
}

void TempProject::mkdir(std::string_view rel) const {
  auto made = platform::make_dirs(file(rel));
  if (!made) ADD_FAILURE() << "mkdir " << rel << ": " << made.error();
}

void TempProject::init_git() const {
  git({"init", "-q", "-b", "main"});
  git({"config", "user.email", "test@example.com"});
  git({"config", "user.name", "Test"});
  git({"config", "commit.gpgsign", "false"});
}

std::string TempProject::git(const std::vector<std::string>& args) const {
  platform::ProcessRequest request;
  request.argv = {"git"};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.cwd = root_;
  platform::ProcessResult r = platform::run_process(request);
  if (!r.ok()) ADD_FAILURE() << "git failed: " << r.err;
  return r.out;
}

LoadedConfig TempProject::config(std::vector<std::string> roots) const {
  LoadedConfig c;
  c.project_root = root_;
  c.config_dir = file(".tarnwick");
  for (const auto& r : roots) c.root_paths.push_back(platform::join_normalized(root_, r));
  c.root_texts = std::move(roots);
  c.extensions = {".ts", ".tsx", ".astro"};
  c.skip_dirs = {"node_modules", "dist", "tests"};
  return c;
}

std::string capture_stderr(const std::function<void()>& body) {
  char name[] = "/tmp/tarnwick-stderr-XXXXXX";
  int fd = ::mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp");
  int saved = ::dup(STDERR_FILENO);
  ::dup2(fd, STDERR_FILENO);
  body();
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(fd);
  std::string out = platform::read_file(name).value_or("");
  ::unlink(name);
  return out;
}

EnvGuard::EnvGuard(const char* name, const char* value) : name_(name) {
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
