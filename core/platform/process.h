#pragma once

#include <chrono>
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
  // When set, the program runs in a process group of its own and is stopped once it has run this
  // long: the whole group gets SIGTERM, then SIGKILL after a short grace.
  std::optional<std::chrono::milliseconds> time_limit = std::nullopt;
  // When set, the child reads this text on its standard input (then end of file); otherwise its
  // standard input is /dev/null. It is written while the outputs are read, so a child that
  // answers as it reads never blocks on a full pipe.
  std::optional<std::string> input = std::nullopt;
};

struct ProcessResult {
  bool started = false;     // false: the program could not be started
  std::string spawn_error;  // system text when it could not be started
  bool exited = false;      // true: normal exit with `exit_code`
  int exit_code = -1;
  int signal = 0;          // the terminating signal when it did not exit normally
  bool timed_out = false;  // stopped because it outran the request's time limit
  std::string out;
  std::string err;

  bool ok() const { return started && exited && exit_code == 0; }
};

// A program started by start_process and not yet waited for. finish() drains both output pipes
// together and waits for it, enforcing the request's time limit; one dropped unfinished is
// finished by the destructor, so no child is left behind.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();

  // The outcome; a second call returns an empty result.
  ProcessResult finish();

 private:
  friend ChildProcess start_process(const ProcessRequest& request);
  void close_pipes();

  ProcessResult result_;  // the spawn failure, when there is one
  int pid_ = -1;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  int out_fd_ = -1;
  int err_fd_ = -1;
  int in_fd_ = -1;     // the write end of the child's standard input, while it is fed
  std::string input_;  // what is left to feed
};

// Starts the program directly (never through a shell) with standard input on /dev/null (or a pipe
// holding the request's input) and returns at once. Never throws; a program that cannot be started
// is a failure in the result.
ChildProcess start_process(const ProcessRequest& request);

// start_process and finish in one. Never throws; failures are data in the result.
ProcessResult run_process(const ProcessRequest& request);

// Whether a program of that name is found on the search path.
bool find_on_path(const std::string& program);

}  // namespace tarnwick::platform
