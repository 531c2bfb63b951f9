#include "core/audit/git_facts.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "core/platform/git.h"
#include "core/platform/text.h"

namespace tarnwick {
namespace {

// git quotes paths with bytes outside ASCII unless told not to; the measures compare git's paths
// with the enumerated ones, so they must come back as they are.
const std::vector<std::string> kUnquotedPaths = {"-c", "core.quotePath=false"};

// Starts and separates the fields of a commit's line in the history log; git prints no control
// character of a path unquoted, so no path line starts with it.
constexpr char kHistoryMark = '\x01';

template <typename Each>
void for_each_line(std::string_view text, Each each) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    each(text.substr(start, end - start));
    start = end + 1;
  }
}

bool is_commit_hash(std::string_view line) {
  if (line.size() != 40) return false;
  for (char c : line) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

// git reads "N days ago" as a time since the Unix epoch and finds nothing at all once N days reach
// back before it; every commit lies after the epoch, so a longer window asks for all of them.
uint32_t reachable_days(uint32_t days) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const int64_t since_epoch = std::chrono::duration_cast<std::chrono::days>(now).count();
  return static_cast<uint32_t>(std::clamp<int64_t>(since_epoch - 1, 0, days));
}

}  // namespace

GitRunner project_git(const std::string& project_root) {
  return [project_root](const std::vector<std::string>& args) {
    std::vector<std::string> full = kUnquotedPaths;
    full.insert(full.end(), args.begin(), args.end());
    std::optional<std::string> out = platform::git_output(full, project_root);
    return out ? platform::lossy_utf8(*out) : std::string();
  };
}

std::map<std::string, uint32_t> parse_churn(std::string_view output) {
  std::map<std::string, uint32_t> churn;
  for_each_line(output, [&](std::string_view line) {
    line = platform::trim_ascii(line);
    if (!line.empty()) ++churn[std::string(line)];
  });
  return churn;
}

std::vector<std::vector<std::string>> parse_commit_paths(std::string_view output) {
  std::vector<std::vector<std::string>> commits;
  bool started = false;
  for_each_line(output, [&](std::string_view line) {
    const size_t end = line.find_last_not_of(" \t\r\n\f\v");
    line = end == std::string_view::npos ? std::string_view{} : line.substr(0, end + 1);
    if (is_commit_hash(line)) {
      commits.emplace_back();
      started = true;
      return;
    }
    line = platform::trim_ascii(line);
    if (started && !line.empty()) commits.back().emplace_back(line);
  });
  return commits;
}

std::vector<HistoryCommit> parse_history(std::string_view output) {
  std::vector<HistoryCommit> commits;
  for_each_line(output, [&](std::string_view line) {
    if (line.starts_with(kHistoryMark)) {
      // Mark, hash, mark, tree, mark, parents, mark, author: the author comes last, so it may hold
      // anything.
      std::string_view fields[3];
      for (std::string_view& field : fields) {
        line.remove_prefix(1);
        const size_t end = line.find(kHistoryMark);
        if (end == std::string_view::npos) return;
        field = line.substr(0, end);
        line.remove_prefix(end);
      }
      // `-m` prints a merge once for each parent it differs from.
      if (!commits.empty() && commits.back().hash == fields[0]) {
        commits.back().changed.emplace_back();
        return;
      }
      HistoryCommit commit;
      commit.hash = std::string(fields[0]);
      commit.tree = std::string(fields[1]);
      for (size_t start = 0; start < fields[2].size();) {
        const size_t space = std::min(fields[2].find(' ', start), fields[2].size());
        commit.parents.emplace_back(fields[2].substr(start, space - start));
        start = space + 1;
      }
      commit.author = std::string(line.substr(1));
      commit.changed.emplace_back();
      commits.push_back(std::move(commit));
      return;
    }
    // "S\tpath", or "R100\told\tnew" and "C075\tsource\tnew". A path holding a tab is printed
    // quoted, so the tabs separate the fields.
    const size_t tab = line.find('\t');
    if (commits.empty() || tab == std::string_view::npos) return;
    HistoryCommit& commit = commits.back();
    // `log --name-only` lists nothing for a merge.
    const bool listed = commit.parents.size() < 2;
    std::vector<std::string>& changed = commit.changed.back();
    const char status = line.front();
    const std::string_view paths = line.substr(tab + 1);
    const size_t second = paths.find('\t');
    if ((status == 'R' || status == 'C') && second != std::string_view::npos) {
      const std::string_view from = paths.substr(0, second);
      const std::string_view to = paths.substr(second + 1);
      if (listed) commit.listed.emplace_back(to);
      // A copy leaves its source as it was (a changed source has a line of its own).
      if (status == 'R') changed.push_back(unquote_path(from));
      changed.push_back(unquote_path(to));
      return;
    }
    if (listed) commit.listed.emplace_back(paths);
    changed.push_back(unquote_path(paths));
  });
  return commits;
}

std::string churn_text(const std::vector<HistoryCommit>& commits) {
  std::string text;
  for (const HistoryCommit& commit : commits) {
    for (const std::string& path : commit.listed) text += path + '\n';
  }
  return text;
}

std::string co_change_text(const std::vector<HistoryCommit>& commits) {
  std::string text;
  for (const HistoryCommit& commit : commits) {
    text += commit.hash + '\n';
    for (const std::string& path : commit.listed) text += path + '\n';
  }
  return text;
}

std::string unquote_path(std::string_view printed) {
  if (printed.size() < 2 || printed.front() != '"' || printed.back() != '"') {
    return std::string(printed);
  }
  const std::string_view body = printed.substr(1, printed.size() - 2);
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 == body.size()) {
      out += body[i];
      continue;
    }
    const char c = body[++i];
    const auto octal = [](char d) { return d >= '0' && d <= '7'; };
    if (octal(c) && i + 2 < body.size() && octal(body[i + 1]) && octal(body[i + 2])) {
      // Three octal digits: a byte git would not print as it is.
      out += static_cast<char>(((c - '0') << 6) | ((body[i + 1] - '0') << 3) | (body[i + 2] - '0'));
      i += 2;
      continue;
    }
    switch (c) {
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'v':
        out += '\v';
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

std::vector<std::string> churn_args(uint32_t days) {
  return {"log", fmt::format("--since={} days ago", reachable_days(days)), "--name-only",
          "--format="};
}

std::vector<std::string> window_start_args(uint32_t days) {
  return {"rev-list", "-1", fmt::format("--before={} days ago", reachable_days(days)), "HEAD"};
}

std::vector<std::string> file_at_args(std::string_view revision, std::string_view path) {
  return {"show", fmt::format("{}:{}", revision, path)};
}

std::vector<std::string> history_args(uint32_t days) {
  // `-m` shows a merge against each parent separately unless configured to combine the parents.
  return {"-c",
          "log.diffMerges=separate",
          "log",
          fmt::format("--since={} days ago", reachable_days(days)),
          "-m",
          "--name-status",
          "--format=%x01%H%x01%T%x01%P%x01%an"};
}

std::vector<std::string> prefix_args() { return {"rev-parse", "--show-prefix"}; }

std::vector<std::string> authors_args(uint32_t days, std::string_view pathspec) {
  return {"log", fmt::format("--since={} days ago", reachable_days(days)), "--format=%an", "--",
          std::string(pathspec)};
}

}  // namespace tarnwick
