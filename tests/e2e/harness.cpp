#include "tests/e2e/harness.h"

#include <sys/wait.h>

#include "tests/support/tools.h"

namespace tarnwick::e2e {
namespace {

// A home directory of the test process's own, so a command that installs skills or agent hooks
// under HOME never touches the home of whoever runs the tests.
const std::string& private_home() {
  static const TempDir home;
  return home.path();
}

}  // namespace

RunResult run_tarnwick(const std::vector<std::string>& args, const std::string& cwd,
                       const std::vector<std::string>& env) {
  platform::ProcessRequest request;
  request.argv.push_back(TARNWICK_BIN);
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.cwd = cwd;
  std::vector<std::string> full_env = {
      // The pinned ast-grep comes first, as a project's own copy would.
      "PATH=" + testing::test_tools_bin() + ":" +
          platform::get_env("PATH").value_or("/usr/bin:/bin"),
      "HOME=" + private_home(),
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

}  // namespace tarnwick::e2e
