/*
 * Reads git's raw diff output and cat-file batch output, and computes blob ids. parse_raw_diff
 * walks pairs of a NUL-ended header and a path. git_blob_id hashes framed content with the hash.h
 * digests. read_blobs feeds ids to one cat-file run, and parse_blob_batch splits that run's output
 * back into one entry per request.
 */
#include "core/platform/git_index.h"

#include <charconv>

#include "core/platform/git.h"
#include "core/platform/hash.h"
#include "core/platform/process.h"

namespace tarnwick::platform {

namespace {

constexpr std::string_view kEmptyBlobSha1 = "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391";
constexpr std::string_view kEmptyBlobSha256 =
    "473a0f4c3be8a93681a267e3b1e9a7dcda1185436fe141f7749120a303721813";

}  // namespace

std::vector<RawChange> parse_raw_diff(std::string_view output) {
  std::vector<RawChange> changes;
  size_t i = 0;
  while (i < output.size()) {
    size_t end = output.find('\0', i);
    // A header without its terminating NUL ends parsing. A missing path terminator instead takes
    // the rest of the output as the path, and the loop then ends.
    if (end == std::string_view::npos) break;
    std::string_view head = output.substr(i, end - i);
    i = end + 1;
    size_t path_end = output.find('\0', i);
    if (path_end == std::string_view::npos) path_end = output.size();
    std::string_view path = output.substr(i, path_end - i);
    i = path_end + 1;
    // ":<old mode> <new mode> <old id> <new id> <status>"
    std::vector<std::string_view> fields;
    // Fields are split at single spaces after the leading ':'. A head without ':' yields no
    // fields, so its record is dropped, and a longer status keeps only its first character.
    size_t f = head.starts_with(':') ? 1 : std::string_view::npos;
    while (f != std::string_view::npos && f <= head.size()) {
      size_t space = head.find(' ', f);
      fields.push_back(head.substr(f, space == std::string_view::npos ? space : space - f));
      f = space == std::string_view::npos ? space : space + 1;
    }
    if (fields.size() != 5 || fields[4].empty() || path.empty()) continue;
    changes.push_back(
        RawChange{std::string(fields[1]), std::string(fields[3]), fields[4][0], std::string(path)});
  }
  return changes;
}

std::string git_blob_id(std::string_view content, size_t digits) {
  std::string framed = "blob " + std::to_string(content.size());
  framed += '\0';
  framed.append(content);
  // Any digit count other than 64 selects SHA-1. For content "hi" the hashed bytes are "blob 2", a
  // NUL, then "hi".
  return digits == 64 ? sha256_hex(framed) : sha1_hex(framed);
}

bool is_empty_blob_id(std::string_view id) {
  return id == kEmptyBlobSha1 || id == kEmptyBlobSha256;
}

std::vector<std::optional<std::string>> parse_blob_batch(std::string_view output, size_t count) {
  // Each answer is "<id> <type> <size>\n<content>\n", or "<id> missing\n" (or "ambiguous").
  std::vector<std::optional<std::string>> blobs;
  size_t i = 0;
  while (blobs.size() < count && i < output.size()) {
    size_t nl = output.find('\n', i);
    if (nl == std::string_view::npos) break;
    std::string_view header = output.substr(i, nl - i);
    i = nl + 1;
    size_t s1 = header.find(' ');
    size_t s2 = s1 == std::string_view::npos ? s1 : header.find(' ', s1 + 1);
    // A header with fewer than two spaces, such as "<id> missing", gets an empty entry.
    if (s2 == std::string_view::npos) {
      blobs.emplace_back(std::nullopt);  // no content follows
      continue;
    }
    std::string_view size_text = header.substr(s2 + 1);
    size_t size = 0;
    auto [ptr, ec] = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size);
    // A size that is not all digits, or content plus its newline running past the output, ends the
    // list early, leaving fewer than `count` entries.
    if (ec != std::errc() || ptr != size_text.data() + size_text.size()) break;
    if (output.size() - i < size + 1) break;
    // Objects of another type get an empty entry, but their bytes are still skipped so the next
    // header lines up.
    if (header.substr(s1 + 1, s2 - s1 - 1) == "blob") {
      blobs.emplace_back(std::string(output.substr(i, size)));
    } else {
      blobs.emplace_back(std::nullopt);
    }
    i += size + 1;
  }
  return blobs;
}

std::optional<std::vector<std::optional<std::string>>> read_blobs(
    const std::string& cwd, const std::vector<std::string>& ids) {
  ProcessRequest request;
  request.argv = {"git", "cat-file", "--batch"};
  request.cwd = cwd;
  std::string input;
  for (const std::string& id : ids) input += id + "\n";
  request.input = std::move(input);
  std::optional<std::string> out = git_answer(run_process(request));
  if (!out) return std::nullopt;
  return parse_blob_batch(*out, ids.size());
}

}  // namespace tarnwick::platform
