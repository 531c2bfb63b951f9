/*
 * Runs real child processes through run_process and start_process and checks what comes back: both
 * streams, exit code or signal, start failures, input, working directory, environment and time
 * limits. Also checks the file helpers, whose atomic write leaves only old or new content and
 * sweeps stale temporary files, and NUL splitting for git output.
 */
#include "core/platform/process.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "core/platform/files.h"
#include "core/platform/git.h"

namespace tarnwick::platform {
namespace {

TEST(Process, CapturesBothStreamsAndStatus) {
  // Distinct text on each stream and a nonzero code show that out, err and exit_code are kept
  // apart.
  ProcessResult r = run_process({{"sh", "-c", "echo out; echo err >&2; exit 3"}, "", {}});
  EXPECT_TRUE(r.started);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "out\n");
  EXPECT_EQ(r.err, "err\n");
}

TEST(Process, LargeOutputOnBothPipesDoesNotDeadlock) {
  // Each stream gets 300000 bytes, more than a pipe buffer usually holds, so reading one stream to
  // its end before the other would leave the child blocked.
  ProcessResult r =
      run_process({{"sh", "-c", "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2"}, "", {}});
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.out.size(), 300000u);
  EXPECT_EQ(r.err.size(), 300000u);
}

TEST(Process, InputIsFedWhileBigOutputsAreRead) {
  // More than any pipe holds in each direction: feeding and reading must interleave.
  std::string input(3'000'000, 'x');
  input += "\nend\n";
  // cat sends the 3 MB input back on stdout while stderr fills too, so writing and both readings
  // have to advance together.
  ProcessRequest echo{{"sh", "-c", "cat; head -c 300000 /dev/zero >&2"}, "", {}};
  echo.input = input;
  ProcessResult r = run_process(echo);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.out, input);
  EXPECT_EQ(r.err.size(), 300000u);

  // A child that never reads its input ends the feeding; neither side hangs or dies of SIGPIPE.
  ProcessRequest deaf{{"sh", "-c", "echo done"}, "", {}};
  deaf.input = input;
  r = run_process(deaf);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.out, "done\n");

  // cat stops only at end of input, so an empty input must still close stdin or this would never
  // return.
  ProcessRequest empty{{"cat"}, "", {}};
  empty.input = "";
  EXPECT_EQ(run_process(empty).out, "");
}

TEST(Process, MissingProgramIsNotStarted) {
  ProcessResult r = run_process({{"tarnwick-no-such-program"}, "", {}});
  EXPECT_FALSE(r.started);
  EXPECT_FALSE(r.spawn_error.empty());
}

TEST(Process, WorkingDirectoryEnvironmentAndStdin) {
  // Environment entries are "NAME=value" texts; cat adds nothing to the output because stdin is at
  // its end.
  ProcessResult r = run_process({{"sh", "-c", "pwd; echo \"$FOO\"; cat"}, "/", {{"FOO=bar"}}});
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.out, "/\nbar\n");
}

TEST(Process, StartedChildIsCollectedLaterEvenAfterFillingItsPipe) {
  // More output than a pipe holds: the child waits for the reader, which comes at finish().
  ChildProcess child = start_process({{"sh", "-c", "head -c 200000 /dev/zero; exit 4"}, "", {}});
  ChildProcess moved = std::move(child);
  EXPECT_FALSE(child.finish().started) << "the moved-from handle owns nothing";
  ProcessResult r = moved.finish();
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.out.size(), 200000u);
  EXPECT_FALSE(moved.finish().started) << "a child is collected once";
}

TEST(Process, SignalIsReported) {
  // The shell kills itself with signal 9, so the result has exited false and the signal number
  // instead.
  ProcessResult r = run_process({{"sh", "-c", "kill -9 $$"}, "", {}});
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.signal, 9);
}

// A program past its time limit is stopped with everything it started: the shell's background
// sleep holds the output pipe open, so the run could only end if the whole group went.
TEST(Process, TimeLimitStopsTheWholeProcessGroup) {
  struct Case {
    const char* script;
    int signal;  // TERM first; KILL for a program that ignores TERM
  };
  // Plain sh ends at TERM (15); the second script ignores TERM, so only the KILL that follows (9)
  // stops it.
  for (const Case& c : {Case{"echo partial; sleep 30 & sleep 30", 15},
                        Case{"trap '' TERM; echo partial; sleep 30 & sleep 30", 9}}) {
    ProcessRequest request{{"sh", "-c", c.script}, "", {}};
    request.time_limit = std::chrono::milliseconds(200);
    ProcessResult r = run_process(request);
    EXPECT_TRUE(r.started) << c.script;
    EXPECT_TRUE(r.timed_out) << c.script;
    EXPECT_FALSE(r.exited) << c.script;
    EXPECT_EQ(r.signal, c.signal) << c.script;
    EXPECT_EQ(r.out, "partial\n") << c.script;
  }
}

TEST(Process, ProgramWithinItsTimeLimitIsNotStopped) {
  // A 0.1 s run under a 30 s limit must end normally, with its own exit code and no timed_out.
  ProcessRequest request{{"sh", "-c", "sleep 0.1; echo done; exit 3"}, "", {}};
  request.time_limit = std::chrono::seconds(30);
  ProcessResult r = run_process(request);
  EXPECT_FALSE(r.timed_out);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "done\n");
}

TEST(Files, AtomicWriteAndAppend) {
  auto dir = make_temp_dir("tarnwick-test-");
  ASSERT_TRUE(dir);
  // The a/b directories do not exist yet, so the first append_line has to create them.
  std::string file = *dir + "/a/b/log.jsonl";
  ASSERT_TRUE(append_line(file, "one\n"));
  ASSERT_TRUE(append_line(file, "two\n"));
  EXPECT_EQ(read_file(file).value_or(""), "one\ntwo\n");
  ASSERT_TRUE(write_file_atomic(file, "new"));
  EXPECT_EQ(read_file(file).value_or(""), "new");
  EXPECT_FALSE(read_file(*dir + "/missing"));
  EXPECT_FALSE(read_file(*dir));
  remove_tree(*dir);
  EXPECT_FALSE(exists(*dir));
}

// A writer killed half-way through leaves the old file and nothing else: a file-size limit kills
// the child with SIGXFSZ in the middle of its write.
TEST(Files, WriterKilledMidWriteLeavesNoTrace) {
  auto dir = make_temp_dir("tarnwick-test-");
  ASSERT_TRUE(dir);
  std::string file = *dir + "/baseline.json";
  ASSERT_TRUE(write_file_atomic(file, "old"));
  // The write runs in a forked child so that the signal kills only the child; the parent then
  // inspects what is left.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A 4096-byte limit against a 1 MiB write puts the kill inside the write; SIGXFSZ is reset to
    // its default action, which ends the process, and _exit skips the test framework's exit
    // handlers in the child.
    struct rlimit small {};
    small.rlim_cur = small.rlim_max = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    ::signal(SIGXFSZ, SIG_DFL);
    (void)write_file_atomic(file, std::string(1 << 20, 'x'));
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  EXPECT_EQ(read_file(file).value_or(""), "old");
  auto entries = list_dir(*dir);
  ASSERT_TRUE(entries);
  // Only baseline.json may remain; on failure the last entry names a leftover.
  EXPECT_EQ(entries->size(), 1u) << entries->back().name;
  remove_tree(*dir);
}

TEST(Files, StaleTemporaryFilesOfTheTargetAreSweptYoungOnesKept) {
  auto dir = make_temp_dir("tarnwick-test-");
  ASSERT_TRUE(dir);
  for (const char* name : {"baseline.json.tmp-old", "baseline.json.tmp-young", "other.tmp-old"}) {
    ASSERT_TRUE(write_file_atomic(*dir + "/" + name, "x"));
  }
  for (const char* name : {"baseline.json.tmp-old", "other.tmp-old"}) {
    // Both times set 120 seconds back make these two files stale while the young one keeps its
    // fresh time.
    struct timeval past[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
    ASSERT_EQ(::utimes((*dir + "/" + name).c_str(), past), 0);
  }
  // Writing baseline.json removes its own stale temporary file but keeps the young one and the
  // other target's old one.
  ASSERT_TRUE(write_file_atomic(*dir + "/baseline.json", "new"));
  auto entries = list_dir(*dir);
  ASSERT_TRUE(entries);
  std::vector<std::string> names;
  for (const DirEntry& e : *entries) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"baseline.json", "baseline.json.tmp-young",
                                             "other.tmp-old"}));
  remove_tree(*dir);
}

TEST(Git, NulSplit) {
  // The explicit length 6 keeps the embedded NULs; the trailing NUL yields no empty last element.
  EXPECT_EQ(split_nul(std::string("a\0b c\0", 6)), (std::vector<std::string>{"a", "b c"}));
  // git_output gives no value when git fails, here asked for a work-tree top at "/".
  EXPECT_FALSE(git_output({"rev-parse", "--show-toplevel"}, "/"));
}

}  // namespace
}  // namespace tarnwick::platform
