#pragma once

#include <optional>
#include <string>
#include <string_view>

// Lexical path handling with "/" separators; the file system is never consulted.
namespace tarnwick::platform {

// Collapses repeated separators, drops "." components except a leading one, keeps ".." components
// and drops a trailing separator ("/" itself stays "/").
std::string normalize_path(std::string_view path);

// `rel` appended to `base` with one separator; an absolute `rel` (starting with "/") replaces
// `base`.
std::string join_path(std::string_view base, std::string_view rel);

// join_path followed by normalize_path.
std::string join_normalized(std::string_view base, std::string_view rel);

// The path without its last component, or nothing when it has no parent ("a", "", "/").
std::optional<std::string> parent_path(std::string_view path);

// The last component ("" for "/" or "").
std::string_view file_name(std::string_view path);

// Resolves "." and ".." lexically in a relative path: "." components vanish, ".." removes the
// component before it. Nothing when a ".." climbs above the start.
std::optional<std::string> resolve_dots(std::string_view path);

// `path` relative to `root` when it lies under it (whole components compared); nothing otherwise.
// A path equal to the root gives "".
std::optional<std::string> strip_root(std::string_view path, std::string_view root);

}  // namespace tarnwick::platform
