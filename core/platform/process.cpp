#include "core/platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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
  ~SpawnResources() {
    if (actions_ready) posix_spawn_file_actions_destroy(&actions);
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
};

void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_count = 2;
  char buf[65536];
  while (open_count > 0) {
    int rc = ::poll(fds, 2, -1);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return;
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
  if (::pipe2(res.out_pipe, O_CLOEXEC) != 0 || ::pipe2(res.err_pipe, O_CLOEXEC) != 0) {
    child.result_.spawn_error = errno_text(errno);
    return child;
  }
  posix_spawn_file_actions_init(&res.actions);
  res.actions_ready = true;
  posix_spawn_file_actions_addopen(&res.actions, 0, "/dev/null", O_RDONLY, 0);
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

  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, argv[0], &res.actions, nullptr, argv.data(),
                          request.env ? envp.data() : environ);
  ::close(res.out_pipe[1]);
  res.out_pipe[1] = -1;
  ::close(res.err_pipe[1]);
  res.err_pipe[1] = -1;
  if (rc != 0) {
    child.result_.spawn_error = errno_text(rc);
    return child;
  }
  child.pid_ = pid;
  child.out_fd_ = std::exchange(res.out_pipe[0], -1);
  child.err_fd_ = std::exchange(res.err_pipe[0], -1);
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : result_(std::move(other.result_)),
      pid_(std::exchange(other.pid_, -1)),
      out_fd_(std::exchange(other.out_fd_, -1)),
      err_fd_(std::exchange(other.err_fd_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    (void)finish();
    result_ = std::move(other.result_);
    pid_ = std::exchange(other.pid_, -1);
    out_fd_ = std::exchange(other.out_fd_, -1);
    err_fd_ = std::exchange(other.err_fd_, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() { (void)finish(); }

void ChildProcess::close_pipes() {
  for (int* fd : {&out_fd_, &err_fd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

ProcessResult ChildProcess::finish() {
  ProcessResult result = std::exchange(result_, ProcessResult{});
  if (pid_ < 0) return result;
  drain(out_fd_, err_fd_, result.out, result.err);
  close_pipes();
  const pid_t pid = std::exchange(pid_, -1);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      result.spawn_error = errno_text(errno);
      return result;
    }
  }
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
