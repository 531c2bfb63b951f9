#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/harness.h"

namespace tarnwick::e2e {

// A git repository with a tarnwick configuration, its own HOME and an empty engine root (so no
// AST rules apply and no outside scanner is looked for).
class GateRepo : public ::testing::Test {
 protected:
  static constexpr std::string_view kConfig =
      "baseline = [\"no-stubs\", \"as-any\", \"markers\", \"live-secrets\"]\n";

  void SetUp() override {
    repo_.init_git();
    write_config(kConfig);
  }

  void write_config(std::string_view toml) const { repo_.write(".tarnwick/config.toml", toml); }
  std::string config_path() const { return repo_.file(".tarnwick/config.toml"); }
  std::string baseline_path() const { return repo_.file(".tarnwick/baseline.json"); }

  // Runs tarnwick in the repository with `--config <path>` appended.
  RunResult run(std::vector<std::string> args, std::vector<std::string> env = {}) const {
    args.push_back("--config");
    args.push_back(config_path());
    env.push_back("HOME=" + home_.path());
    env.push_back("TARNWICK_ENGINE_ROOT=" + engine_.path());
    return run_tarnwick(args, repo_.path(), env);
  }

  // Writes and stages a file.
  void stage(std::string_view rel, std::string_view content) const {
    repo_.write(rel, content);
    repo_.git({"add", "--", std::string(rel)});
  }

  void commit_all(std::string_view message = "work") const {
    repo_.git({"add", "-A"});
    repo_.git({"commit", "-q", "--no-verify", "-m", std::string(message)});
  }

  TempDir repo_;
  TempDir home_;
  TempDir engine_;
};

}  // namespace tarnwick::e2e
