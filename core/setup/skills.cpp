#include "core/setup/skills.h"

#include <fmt/format.h>

#include "core/platform/files.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"

namespace tarnwick {
namespace {

using platform::FileKind;
using platform::Follow;

// A directory in the destination: a symbolic link standing where it belongs is replaced, so that
// nothing is written through it into whatever it points at.
std::expected<void, std::string> real_dir(const std::string& path) {
  if (platform::file_kind(path, Follow::no) == FileKind::symlink) platform::remove_tree(path);
  if (auto made = platform::make_dirs(path); !made) {
    return std::unexpected(fmt::format("mkdir {}: {}", path, made.error()));
  }
  return {};
}

// The file a symbolic link inside the skill stands for: its target when that lies inside the
// skill's own tree, nothing otherwise (and for a dangling link).
std::optional<std::string> link_target_inside(const std::string& link,
                                              const std::string& skill_root) {
  std::optional<std::string> target = platform::canonical_path(link);
  if (!target || !platform::strip_root(*target, skill_root)) return std::nullopt;
  return target;
}

std::expected<void, std::string> copy_entry_file(const std::string& from, const std::string& to) {
  // The rename behind the write replaces a symbolic link at `to` instead of following it.
  if (auto copied = platform::copy_file(from, to); !copied) {
    return std::unexpected(fmt::format("copy {} -> {}: {}", from, to, copied.error()));
  }
  return {};
}

std::expected<void, std::string> copy_tree(const std::string& from, const std::string& to,
                                           const std::string& skill_root) {
  if (auto made = real_dir(to); !made) return made;
  std::expected<std::vector<platform::DirEntry>, std::string> entries = platform::list_dir(from);
  if (!entries) return std::unexpected(fmt::format("walk {}: {}", from, entries.error()));
  for (const platform::DirEntry& entry : *entries) {
    const std::string source = platform::join_path(from, entry.name);
    const std::string dest = platform::join_path(to, entry.name);
    switch (entry.kind) {
      case FileKind::directory:
        if (auto copied = copy_tree(source, dest, skill_root); !copied) return copied;
        break;
      case FileKind::regular:
        if (auto copied = copy_entry_file(source, dest); !copied) return copied;
        break;
      case FileKind::symlink: {
        std::optional<std::string> target = link_target_inside(source, skill_root);
        if (!target) break;  // points out of the skill: not ours to copy
        if (platform::is_directory(*target)) {
          // A link to a directory holding this one would copy forever.
          if (platform::strip_root(from, *target)) break;
          if (auto copied = copy_tree(*target, dest, skill_root); !copied) return copied;
        } else if (platform::is_regular_file(*target)) {
          if (auto copied = copy_entry_file(*target, dest); !copied) return copied;
        }
        break;
      }
      case FileKind::none:
        return std::unexpected(fmt::format("file_type {}: No such file or directory", source));
      case FileKind::other:
        break;  // devices, sockets and pipes are no skill content
    }
  }
  return {};
}

}  // namespace

std::string skills_source_dir(const std::string& engine_root) {
  return platform::join_path(engine_root, "skills");
}

std::string skills_dest_dir(const std::string& home) {
  return platform::join_path(platform::join_path(home, ".claude"), "skills");
}

std::expected<std::vector<SkillResult>, std::string> copy_skills(const std::string& source_dir,
                                                                 const std::string& dest_dir,
                                                                 SkillCopy mode) {
  std::vector<SkillResult> results;
  if (!platform::is_directory(source_dir)) return results;
  std::expected<std::vector<platform::DirEntry>, std::string> entries =
      platform::list_dir(source_dir);
  if (!entries) return std::unexpected(fmt::format("read_dir {}: {}", source_dir, entries.error()));
  for (const platform::DirEntry& entry : *entries) {
    const std::string source = platform::join_path(source_dir, entry.name);
    if (!platform::is_directory(source)) continue;  // loose files are no skills
    const std::string name = platform::lossy_utf8(entry.name);
    const std::string target = platform::join_path(dest_dir, entry.name);
    const bool present = platform::file_kind(target, Follow::no) != FileKind::none;
    if (present && mode == SkillCopy::keep_existing) {
      results.push_back({name, "skipped"});
      continue;
    }
    // Links inside the skill may point anywhere within the skill's own (resolved) tree.
    const std::string root = platform::canonical_path(source).value_or(source);
    if (auto copied = copy_tree(root, target, root); !copied)
      return std::unexpected(copied.error());
    results.push_back({name, present ? "updated" : "installed"});
  }
  return results;
}

}  // namespace tarnwick
