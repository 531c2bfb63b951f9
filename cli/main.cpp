// The tarnwick executable: reads the arguments and HOME, runs the command the arguments choose
// from the command table (cli/commands.cpp) and turns the outcome into the exit status.
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/dispatch.h"
#include "core/platform/files.h"
#include "core/platform/memory.h"
#include "core/platform/output.h"
#include "core/platform/text.h"

int main(int argc, char** argv) {
  using namespace tarnwick;
  platform::map_large_blocks_separately();
  const platform::Writer out = platform::Writer::to_fd(STDOUT_FILENO);
  const platform::Writer err = platform::Writer::to_fd(STDERR_FILENO);
  const std::vector<std::string> args(argc > 0 ? argv + 1 : argv, argv + argc);
  if (std::optional<std::string> bad = cli::check_utf8(args)) {
    err.write_line(*bad);
    return 2;
  }
  const cli::Context ctx{args, platform::lossy_utf8(platform::get_env("HOME").value_or("/")), out,
                         err};
  return cli::finish([&ctx] { return cli::run_command(ctx); }, err);
}
