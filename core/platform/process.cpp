#include "core/platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>

#include "core/platform/files.h"
#include "core/platform/paths.h"

extern char** environ;

namespace tarnwick::platform {

namespace {

struct SpawnResources {
  posix_spawn_file_actions_t actions{};
  bool actions_ready = false;
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  int in_pipe[2] = {-1, -1};
  ~SpawnResources() {
    if (actions_ready) posix_spawn_file_actions_destroy(&actions);
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pipe[0], in_pipe[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
};

using Clock = std::chrono::steady_clock;

// How long a program that outran its time limit gets between SIGTERM and SIGKILL, and how long its
// pipes are still read after SIGKILL (a descendant that left the process group may hold them).
constexpr std::chrono::milliseconds kGrace{2000};

// Stops a program that outran its time limit, one step per call: SIGTERM to its process group
// first, SIGKILL after the grace. Returns when the next step is due, or nothing once SIGKILL was
// sent and its grace is over.
class Stopper {
 public:
  Stopper(pid_t pid, std::optional<Clock::time_point> deadline) : pid_(pid), due_(deadline) {}

  bool timed_out() const { return step_ > 0; }

  // Milliseconds until the next step for poll (-1: none due).
  int poll_timeout() const {
    if (!due_) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*due_ - Clock::now());
    return static_cast<int>(std::clamp<int64_t>(left.count(), 0, 60'000));
  }

  // Takes the steps that are due; false once there is nothing more to do but give up waiting.
  bool advance() {
    while (due_ && Clock::now() >= *due_) {
      if (step_ == 2) return false;
      ::kill(-pid_, step_ == 0 ? SIGTERM : SIGKILL);
      ++step_;
      due_ = Clock::now() + kGrace;
    }
    return true;
  }

 private:
  pid_t pid_;
  std::optional<Clock::time_point> due_;
  int step_ = 0;  // 0 running, 1 sent SIGTERM, 2 sent SIGKILL
};

// Reads both output pipes until they close and meanwhile feeds `input` to `in_fd` (when it is
// open), closing it once all is written or the child stops reading.
void drain(int out_fd, int err_fd, int& in_fd, std::string_view input, std::string& out,
           std::string& err, Stopper& stopper) {
  pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_count = 2;
  size_t fed = 0;
  auto close_input = [&] {
    if (in_fd >= 0) ::close(in_fd);
    in_fd = -1;
    fds[2].fd = -1;
  };
  if (in_fd >= 0 && input.empty()) close_input();
  char buf[65536];
  while (open_count > 0) {
    if (!stopper.advance()) break;
    int rc = ::poll(fds, 3, stopper.poll_timeout());
    if (rc < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[i].fd = -1;
        --open_count;
        continue;
      }
      sinks[i]->append(buf, static_cast<size_t>(n));
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      // The pipe is non-blocking: a write takes what fits and poll says when more does.
      ssize_t n = ::write(in_fd, input.data() + fed, input.size() - fed);
      if (n > 0) fed += static_cast<size_t>(n);
      if ((n < 0 && errno != EINTR && errno != EAGAIN) || fed == input.size()) close_input();
    }
  }
  close_input();
}

// A child that stops reading its input must not kill this process with SIGPIPE: the write then
// fails with EPIPE instead, which ends the feeding.
void ignore_broken_pipes() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

// Waits for the program to end; with a time limit, stops it when the limit passes.
int wait_for(pid_t pid, int& status, Stopper& stopper) {
  for (;;) {
    pid_t rc = ::waitpid(pid, &status, WNOHANG);
    if (rc == pid) return 0;
    if (rc < 0 && errno != EINTR) return errno;
    if (rc == 0) {
      // Once SIGKILL has been sent the program cannot outlive it; keep waiting for it.
      if (!stopper.advance() || stopper.poll_timeout() < 0) {
        while (::waitpid(pid, &status, 0) < 0) {
          if (errno != EINTR) return errno;
        }
        return 0;
      }
      ::usleep(static_cast<useconds_t>(std::min(stopper.poll_timeout(), 10)) * 1000);
    }
  }
}

}  // namespace

ChildProcess start_process(const ProcessRequest& request) {
  ChildProcess child;
  if (request.argv.empty()) {
    child.result_.spawn_error = "empty command";
    return child;
  }
  SpawnResources res;
  if (::pipe2(res.out_pipe, O_CLOEXEC) != 0 || ::pipe2(res.err_pipe, O_CLOEXEC) != 0 ||
      (request.input && ::pipe2(res.in_pipe, O_CLOEXEC) != 0)) {
    child.result_.spawn_error = errno_text(errno);
    return child;
  }
  if (request.input) {
    ignore_broken_pipes();
    ::fcntl(res.in_pipe[1], F_SETFL, O_NONBLOCK);
  }
  posix_spawn_file_actions_init(&res.actions);
  res.actions_ready = true;
  if (request.input) {
    posix_spawn_file_actions_adddup2(&res.actions, res.in_pipe[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&res.actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&res.actions, res.out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&res.actions, res.err_pipe[1], 2);
  if (!request.cwd.empty()) {
    posix_spawn_file_actions_addchdir_np(&res.actions, request.cwd.c_str());
  }

  std::vector<char*> argv;
  for (const auto& a : request.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (request.env) {
    for (const auto& e : *request.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }

  // A program with a time limit leads a process group of its own, so stopping it also stops
  // whatever it started.
  // SIGPIPE gets its default action back in the child: it may be ignored here (see
  // ignore_broken_pipes), and an ignored signal stays ignored across exec.
  posix_spawnattr_t attrs;
  posix_spawnattr_init(&attrs);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attrs, &default_signals);
  short flags = POSIX_SPAWN_SETSIGDEF;
  if (request.time_limit) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attrs, 0);
  }
  posix_spawnattr_setflags(&attrs, flags);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, argv[0], &res.actions, &attrs, argv.data(),
                          request.env ? envp.data() : environ);
  posix_spawnattr_destroy(&attrs);
  ::close(res.out_pipe[1]);
  res.out_pipe[1] = -1;
  ::close(res.err_pipe[1]);
  res.err_pipe[1] = -1;
  if (res.in_pipe[0] >= 0) ::close(std::exchange(res.in_pipe[0], -1));
  if (rc != 0) {
    child.result_.spawn_error = errno_text(rc);
    return child;
  }
  child.pid_ = pid;
  if (request.time_limit) child.deadline_ = Clock::now() + *request.time_limit;
  child.out_fd_ = std::exchange(res.out_pipe[0], -1);
  child.err_fd_ = std::exchange(res.err_pipe[0], -1);
  if (request.input) {
    child.in_fd_ = std::exchange(res.in_pipe[1], -1);
    child.input_ = *request.input;
  }
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : result_(std::move(other.result_)),
      pid_(std::exchange(other.pid_, -1)),
      deadline_(other.deadline_),
      out_fd_(std::exchange(other.out_fd_, -1)),
      err_fd_(std::exchange(other.err_fd_, -1)),
      in_fd_(std::exchange(other.in_fd_, -1)),
      input_(std::move(other.input_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    (void)finish();
    result_ = std::move(other.result_);
    pid_ = std::exchange(other.pid_, -1);
    deadline_ = other.deadline_;
    out_fd_ = std::exchange(other.out_fd_, -1);
    err_fd_ = std::exchange(other.err_fd_, -1);
    in_fd_ = std::exchange(other.in_fd_, -1);
    input_ = std::move(other.input_);
  }
  return *this;
}

ChildProcess::~ChildProcess() { (void)finish(); }

void ChildProcess::close_pipes() {
  for (int* fd : {&out_fd_, &err_fd_, &in_fd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

ProcessResult ChildProcess::finish() {
  ProcessResult result = std::exchange(result_, ProcessResult{});
  if (pid_ < 0) return result;
  const pid_t pid = std::exchange(pid_, -1);
  Stopper stopper(pid, deadline_);
  drain(out_fd_, err_fd_, in_fd_, input_, result.out, result.err, stopper);
  input_.clear();
  close_pipes();
  int status = 0;
  if (int err = wait_for(pid, status, stopper); err != 0) {
    result.spawn_error = errno_text(err);
    return result;
  }
  result.timed_out = stopper.timed_out();
  result.started = true;
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

ProcessResult run_process(const ProcessRequest& request) { return start_process(request).finish(); }

bool find_on_path(const std::string& program) {
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  std::string path = get_env("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find(':', i);
    if (j == std::string::npos) j = path.size();
    std::string dir = path.substr(i, j - i);
    if (dir.empty()) dir = ".";
    std::string candidate = join_path(dir, program);
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    i = j + 1;
  }
  return false;
}

}  // namespace tarnwick::platform
