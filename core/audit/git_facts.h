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

// One commit of the window's history log (history_args), as git listed it.
struct HistoryCommit {
  std::string hash;
  std::string tree;
  std::vector<std::string> parents;
  std::string author;  // as `--format=%an` prints it
  // The paths as `log --name-only` prints them: a rename or copy under its new path, and quoted
  // where git quotes. Empty for a merge, whose changes that log does not list.
  std::vector<std::string> listed;
  // The paths changed as git compares them to a pathspec (a rename as its old and its new path, a
  // copy as its new path, unquoted): one list against the parent, or against nothing for a root
  // commit. For a merge, one list per parent it differs from, in parent order (a parent whose
  // tree it has is left out), or one empty list when it differs from none.
  std::vector<std::vector<std::string>> changed;
};

// The commits of history_args output, newest first as git walked them.
std::vector<HistoryCommit> parse_history(std::string_view output);

// The text `log --name-only --format=` prints for these commits (for parse_churn), and the text
// `log --name-only --format=%H` prints (for parse_commit_paths): the same answers, read from one
// log instead of two.
std::string churn_text(const std::vector<HistoryCommit>& commits);
std::string co_change_text(const std::vector<HistoryCommit>& commits);

// A path as git prints it, its C-style quotes undone.
std::string unquote_path(std::string_view printed);

// The git commands of the measures, with the window in days (a window reaching back before 1970
// asks for the days since then).
std::vector<std::string> churn_args(uint32_t days);
// The window's commits with their tree, parents, author and changes (`--name-status`, which names
// both sides of a rename; `-m`, a merge's changes against each parent): churn, co-change and
// authorship all read this one log.
std::vector<std::string> history_args(uint32_t days);
std::vector<std::string> window_start_args(uint32_t days);
std::vector<std::string> file_at_args(std::string_view revision, std::string_view path);
// Where the project root lies inside the work tree ("" at its top).
std::vector<std::string> prefix_args();
// `pathspec` is what git is given after "--" (see area_pathspec).
std::vector<std::string> authors_args(uint32_t days, std::string_view pathspec);

}  // namespace tarnwick
