#include "tests/e2e/harness.h"

#include <sys/wait.h>

namespace tarnwick::e2e {

RunResult run_tarnwick(const std::vector<std::string>& args, const std::string& cwd,
                       const std::vector<std::string>& env) {
  platform::ProcessRequest request;
  request.argv.push_back(TARNWICK_BIN);
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.cwd = cwd;
  std::vector<std::string> full_env = {
      "PATH=" + platform::get_env("PATH").value_or("/usr/bin:/bin"),
      "HOME=" + platform::get_env("HOME").value_or("/"),
      std::string("TARNWICK_ENGINE_ROOT=") + TARNWICK_SOURCE_DIR,
  };
  for (const auto& e : env) {
    std::string name = e.substr(0, e.find('=') + 1);
    std::erase_if(full_env, [&](const std::string& x) { return x.starts_with(name); });
    if (e.find('=') != std::string::npos) full_env.push_back(e);
  }
  request.env = full_env;
  platform::ProcessResult r = platform::run_process(request);
  RunResult run;
  run.status = r.exited ? r.exit_code : 128 + r.signal;
  run.out = std::move(r.out);
  run.err = std::move(r.err);
  return run;
}

TempDir::TempDir() {
  auto dir = platform::make_temp_dir("tarnwick-e2e-");
  if (!dir) throw std::runtime_error("mkdtemp: " + dir.error());
  // Canonical, so that paths printed by git and by the program compare equal.
  path_ = platform::canonical_path(*dir).value_or(*dir);
}

TempDir::~TempDir() { platform::remove_tree(path_); }

void TempDir::write(std::string_view rel, std::string_view content) const {
  std::string target = file(rel);
  if (auto parent = platform::parent_path(target)) (void)platform::make_dirs(*parent);
  auto written = platform::write_file_atomic(target, content);
  if (!written) ADD_FAILURE() << "write " << target << ": " << written.error();
}

std::string TempDir::read(std::string_view rel) const {
  return platform::read_file(file(rel)).value_or("<unreadable>");
}

void TempDir::init_git() const {
  git({"init", "-q", "-b", "main"});
  git({"config", "user.email", "test@example.com"});
  git({"config", "user.name", "Test"});
  git({"config", "commit.gpgsign", "false"});
}

std::string TempDir::git(const std::vector<std::string>& args) const {
  platform::ProcessRequest request;
  request.argv = {"git"};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.cwd = path_;
  platform::ProcessResult r = platform::run_process(request);
  if (!r.ok()) ADD_FAILURE() << "git failed: " << r.err;
  return r.out;
}

}  // namespace tarnwick::e2e
