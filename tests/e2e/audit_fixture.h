#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

// The audit command's end-to-end set-up: a repository whose history has fixed dates and authors.
namespace tarnwick::e2e {

inline std::string numbered_exports(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += fmt::format("export const v{} = {};\n", i, i);
  return text;
}

inline std::string baseline(int entries) {
  nlohmann::json map = nlohmann::json::object();
  for (int i = 0; i < entries; ++i) {
    map[fmt::format("{:016x}", i + 1)] = {{"ruleId", "old-rule"}, {"file", "src/gone.ts"}};
  }
  return nlohmann::json{{"version", 1}, {"generated", "2026-01-01T00:00:00.000Z"}, {"entries", map}}
      .dump(2);
}

// Every file under `root` (the .git directory left out) with its content.
inline std::map<std::string, std::string> snapshot(const std::string& root,
                                                   const std::string& rel = "") {
  std::map<std::string, std::string> files;
  const std::string dir = rel.empty() ? root : platform::join_path(root, rel);
  auto entries = platform::list_dir(dir);
  if (!entries) return files;
  for (const platform::DirEntry& entry : *entries) {
    const std::string child = rel.empty() ? entry.name : rel + "/" + entry.name;
    if (child == ".git") continue;
    const std::string path = platform::join_path(root, child);
    if (platform::is_directory(path)) {
      files.merge(snapshot(root, child));
    } else {
      files[child] = platform::read_file(path).value_or("<unreadable>");
    }
  }
  return files;
}

class AuditCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_.init_git();
    repo_.write(".tarnwick/config.toml", "");
  }
  RunResult run(std::vector<std::string> args) {
    args.insert(args.begin(), {"audit", "--config", repo_.file(".tarnwick/config.toml")});
    return run_tarnwick(args, repo_.path(), {"HOME=" + home_.path()});
  }

  // Commits everything in the work tree as `author`, `days_ago` whole days before the test began,
  // for both the author and the committer date.
  void commit_as(const std::string& author, int days_ago) {
    repo_.git({"add", "-A"});
    const int64_t when = start_ - int64_t{days_ago} * 86400;
    const std::string date = fmt::format("@{} +0000", when);
    platform::ProcessRequest request;
    request.argv = {"git", "commit", "-q", "-m", fmt::format("change {}", days_ago)};
    request.cwd = repo_.path();
    const char* path = std::getenv("PATH");
    request.env = std::vector<std::string>{std::string("PATH=") + (path ? path : "/usr/bin:/bin"),
                                           "HOME=" + home_.path(),
                                           "GIT_AUTHOR_NAME=" + author,
                                           "GIT_AUTHOR_EMAIL=" + author + "@example.com",
                                           "GIT_COMMITTER_NAME=" + author,
                                           "GIT_COMMITTER_EMAIL=" + author + "@example.com",
                                           "GIT_AUTHOR_DATE=" + date,
                                           "GIT_COMMITTER_DATE=" + date};
    platform::ProcessResult r = platform::run_process(request);
    ASSERT_TRUE(r.ok()) << r.err;
  }

  // The history both audit suites measure: a.ts and b.ts changed together five times over the
  // window (the last change by Bob), the baseline shrinking from three entries to one, and a
  // barrel added by Cy five days ago.
  void build_history() {
    // 105 days ago: the starting point, outside the 90-day window, with three baselined findings.
    repo_.write("src/ui/a.ts", numbered_exports(1));
    repo_.write("src/api/b.ts", "// b\nexport function b() {\n  return () => 0;\n}\n");
    repo_.write("src/api/b.test.ts", "import { b } from './b';\n");
    repo_.write(".tarnwick/baseline.json", baseline(3));
    commit_as("Ann", 105);
    // Five changes of a.ts and b.ts together, the last by Bob; two of them in the last 30 days.
    const int days[] = {60, 50, 40, 20, 10};
    for (int k = 0; k < 5; ++k) {
      repo_.write("src/ui/a.ts", numbered_exports(k + 2));
      repo_.write("src/api/b.ts",
                  fmt::format("// b\nexport function b() {{\n  return () => {};\n}}\n", k + 1));
      commit_as(k == 4 ? "Bob" : "Ann", days[k]);
    }
    // 5 days ago Cy adds a barrel at the top of src and burns the baseline down to one entry.
    repo_.write("src/index.ts", "export * from './ui/a';\n");
    repo_.write(".tarnwick/baseline.json", baseline(1));
    commit_as("Cy", 5);
  }

  std::string name() const { return std::string(platform::file_name(repo_.path())); }

  TempDir repo_;
  TempDir home_;
  int64_t start_ = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
};

}  // namespace tarnwick::e2e
