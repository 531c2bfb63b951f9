#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading what git's index holds: its entries, and the content of its blobs.
namespace tarnwick::platform {

// One record of `git diff --raw -z --no-renames --no-abbrev` output: the new side of a change.
struct RawChange {
  std::string mode;    // "100644", "100755", "120000" (symbolic link), "160000" (submodule)
  std::string object;  // the object id in hexadecimal (all zeros for an unmerged path)
  char status = 0;     // 'A', 'M', 'T', 'U' (unmerged), ...
  std::string path;
};

// The records of `git diff --raw -z` output (":<mode> <mode> <id> <id> <status>" NUL path NUL,
// renames off); malformed records are left out.
std::vector<RawChange> parse_raw_diff(std::string_view output);

// The id git gives `content` as a blob: the SHA-1 (40 digits) or SHA-256 (64 digits, in a
// repository of that object format) of "blob <size>\0<content>".
std::string git_blob_id(std::string_view content, size_t digits);

// The id of the empty blob in either object format (an intent-to-add entry points at it, and the
// object need not exist).
bool is_empty_blob_id(std::string_view id);

// The blobs of `git cat-file --batch` output answering `count` requests, in request order; an
// entry is empty where git reports the object missing, and the list stops short where the output
// does.
std::vector<std::optional<std::string>> parse_blob_batch(std::string_view output, size_t count);

// The content of each blob in `ids`, through one `git cat-file --batch` fed the ids on its
// standard input. Nothing when git gives no answer.
std::optional<std::vector<std::optional<std::string>>> read_blobs(
    const std::string& cwd, const std::vector<std::string>& ids);

}  // namespace tarnwick::platform
