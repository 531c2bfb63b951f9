#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::platform {

struct ProcessRequest {
  std::vector<std::string> argv;  // argv[0] is looked up on the search path
  std::string cwd;                // empty: the current directory
  // When set, the child's whole environment (NAME=value texts); otherwise it inherits ours.
  std::optional<std::vector<std::string>> env;
};

struct ProcessResult {
  bool started = false;     // false: the program could not be started
  std::string spawn_error;  // system text when it could not be started
  bool exited = false;      // true: normal exit with `exit_code`
  int exit_code = -1;
  int signal = 0;  // the terminating signal when it did not exit normally
  std::string out;
  std::string err;

  bool ok() const { return started && exited && exit_code == 0; }
};

// Starts the program directly (never through a shell) with standard input on /dev/null, drains
// both output pipes together and waits for it. Never throws; failures are data in the result.
ProcessResult run_process(const ProcessRequest& request);

// Whether a program of that name is found on the search path.
bool find_on_path(const std::string& program);

}  // namespace tarnwick::platform
