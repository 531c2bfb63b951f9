#pragma once

#include <expected>
#include <string>
#include <vector>

// Copies the agent skills shipped in the engine root's skills/ directory into the user's
// .claude/skills directory, one directory per skill.
namespace tarnwick {

enum class SkillCopy { keep_existing, overwrite };

struct SkillResult {
  std::string name;
  std::string status;  // "installed", "updated" or "skipped"
};

// Every directory directly inside `source_dir` is a skill, copied to `dest_dir`/<name>. A skill
// already there is skipped unless `mode` is overwrite, then overwritten file by file (never
// mirrored). Symbolic links are not followed out of a skill, and nothing is written through a
// symbolic link in the destination. The first failure ends the operation with its text.
std::expected<std::vector<SkillResult>, std::string> copy_skills(const std::string& source_dir,
                                                                 const std::string& dest_dir,
                                                                 SkillCopy mode);

// <engine root>/skills and <home>/.claude/skills.
std::string skills_source_dir(const std::string& engine_root);
std::string skills_dest_dir(const std::string& home);

}  // namespace tarnwick
