#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// What the audit asks of git, and the readers of git's answers.
namespace tarnwick {

// Runs git with the arguments in the project root and gives its standard output as text (invalid
// UTF-8 replaced); the empty text when git cannot start or fails. Never prints anything.
using GitRunner = std::function<std::string(const std::vector<std::string>& args)>;

GitRunner project_git(const std::string& project_root);

// Path -> number of output lines (trimmed, non-empty) naming it.
std::map<std::string, uint32_t> parse_churn(std::string_view output);

// The commits of `log --name-only --format=%H` output, each as the paths it changed in the order
// git listed them: a line of exactly 40 hexadecimal digits starts a commit, any other non-empty
// line is a path of the current commit, lines before the first commit are ignored.
std::vector<std::vector<std::string>> parse_commit_paths(std::string_view output);

// The git commands of the measures, with the window in days (a window reaching back before 1970
// asks for the days since then).
std::vector<std::string> churn_args(uint32_t days);
std::vector<std::string> window_start_args(uint32_t days);
std::vector<std::string> file_at_args(std::string_view revision, std::string_view path);
std::vector<std::string> co_change_args(uint32_t days);
// `pathspec` is what git is given after "--" (see area_pathspec).
std::vector<std::string> authors_args(uint32_t days, std::string_view pathspec);

}  // namespace tarnwick
