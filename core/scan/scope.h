#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

enum class ScopeKind { file, staged, repo };

// What a run covers: one file (with its path as given), the staged files, or the whole repository.
struct Scope {
  ScopeKind kind = ScopeKind::staged;
  std::string path;  // only for ScopeKind::file
};

// The scope name the checkers see: "file", "staged" or "full".
constexpr std::string_view scope_name(ScopeKind kind) {
  switch (kind) {
    case ScopeKind::file:
      return "file";
    case ScopeKind::staged:
      return "staged";
    case ScopeKind::repo:
      return "full";
  }
  return "full";
}

// Checkers and the baseline act only in the commit tier.
enum class Tier { fast, commit };

}  // namespace tarnwick
