#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Whole-file reads, atomic whole-file writes, single-write line appends, directory queries.
// Errors are the system's error text (for example "No such file or directory"); callers put the
// operation and the path in front ("read {}: {}").
namespace tarnwick::platform {

std::string errno_text(int err);

std::expected<std::string, std::string> read_file(const std::string& path);
// At most the first `max_bytes` bytes of a file, so a caller can look at a file's start without
// reading all of it.
std::expected<std::string, std::string> read_file_prefix(const std::string& path, size_t max_bytes);
// As read_file, into `out` (replacing its content), so a caller reading many files can reuse one
// buffer's memory.
std::expected<void, std::string> read_file_into(const std::string& path, std::string& out);

// Writes a temporary file in the same directory and renames it over `path`, so readers see either
// the old or the new content, never a half-written file.
std::expected<void, std::string> write_file_atomic(const std::string& path,
                                                   std::string_view content);

// Creates `path` (which must not exist yet) holding `content`; no flush to disk. For scratch
// files in a private temporary directory, which nobody reads while they are written.
std::expected<void, std::string> write_new_file(const std::string& path, std::string_view content);

// Appends `line` (which should end with "\n") with one write on an O_APPEND descriptor, creating
// missing parent directories. Concurrent appenders never interleave inside one line.
std::expected<void, std::string> append_line(const std::string& path, std::string_view line);

// Creates the directory and its missing parents.
std::expected<void, std::string> make_dirs(const std::string& path);

enum class FileKind { none, regular, directory, symlink, other };

// The kind of the file at `path`; symbolic links are followed unless `follow` is false.
enum class Follow { yes, no };
FileKind file_kind(const std::string& path, Follow follow = Follow::yes);
inline bool is_regular_file(const std::string& path) {
  return file_kind(path) == FileKind::regular;
}
inline bool is_directory(const std::string& path) { return file_kind(path) == FileKind::directory; }
inline bool exists(const std::string& path) { return file_kind(path) != FileKind::none; }

struct DirEntry {
  std::string name;
  FileKind kind = FileKind::other;  // of the entry itself (symbolic links not followed)
};
// Entries of a directory except "." and "..", in the order the system returns them.
std::expected<std::vector<DirEntry>, std::string> list_dir(const std::string& path);

std::expected<std::string, std::string> current_dir();
std::optional<std::string> get_env(const char* name);
// Canonical absolute form of an existing path (symbolic links resolved).
std::optional<std::string> canonical_path(const std::string& path);
// Path of the running executable, when the system can tell.
std::optional<std::string> executable_path();

// A private (mode 0700) new directory under the system temporary directory.
std::expected<std::string, std::string> make_temp_dir(std::string_view prefix);
// Removes a file or a whole tree; missing paths are fine.
void remove_tree(const std::string& path);
std::expected<void, std::string> copy_file(const std::string& from, const std::string& to);
// Sets the permission bits of the file at `path` (symbolic links followed).
std::expected<void, std::string> set_permissions(const std::string& path, unsigned mode);

}  // namespace tarnwick::platform
