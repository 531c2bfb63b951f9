#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/platform/files.h"
#include "core/platform/process.h"
#include "tests/support/temp_dir.h"

namespace tarnwick::e2e {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the built executable with `args` in `cwd`. `env` entries (NAME=value) are added to a small
// clean environment holding PATH (with the pinned test tools first), HOME (a private temporary
// directory shared by the whole test process) and TARNWICK_ENGINE_ROOT unless overridden.
RunResult run_tarnwick(const std::vector<std::string>& args, const std::string& cwd = "",
                       const std::vector<std::string>& env = {});

using testing::TempDir;

}  // namespace tarnwick::e2e
