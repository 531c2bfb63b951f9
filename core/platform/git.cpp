/*
 * Runs git as a child process and turns a finished run into an optional answer. git_output chains
 * start_git, finish and git_answer in one call, and split_nul cuts `-z` output into fields.
 */
#include "core/platform/git.h"

#include "core/platform/process.h"

namespace tarnwick::platform {

ChildProcess start_git(const std::vector<std::string>& args, const std::string& cwd) {
  ProcessRequest request;
  request.argv.push_back("git");
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.cwd = cwd;
  return start_process(request);
}

std::optional<std::string> git_answer(ProcessResult run) {
  if (!run.ok()) return std::nullopt;
  return std::move(run.out);
}

std::optional<std::string> git_output(const std::vector<std::string>& args,
                                      const std::string& cwd) {
  return git_answer(start_git(args, cwd).finish());
}

std::vector<std::string> split_nul(const std::string& output) {
  std::vector<std::string> fields;
  size_t i = 0;
  // Each NUL ends a field, so a final NUL adds nothing: "a", NUL, "b", NUL gives two fields, while
  // two NULs in a row give an empty field between them.
  while (i < output.size()) {
    size_t j = output.find('\0', i);
    if (j == std::string::npos) j = output.size();
    fields.push_back(output.substr(i, j - i));
    i = j + 1;
  }
  return fields;
}

}  // namespace tarnwick::platform
