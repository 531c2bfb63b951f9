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

std::vector<std::string> co_change_args(uint32_t days) {
  return {"log", fmt::format("--since={} days ago", reachable_days(days)), "--name-only",
          "--format=%H"};
}

std::vector<std::string> authors_args(uint32_t days, std::string_view pathspec) {
  return {"log", fmt::format("--since={} days ago", reachable_days(days)), "--format=%an", "--",
          std::string(pathspec)};
}

}  // namespace tarnwick
