/*
 * Stores texts in an unlinked temporary file and returns each one's offset so it can be read back
 * later. Short texts wait in `pending_` until the next one would push the buffer past kBuffered;
 * the buffer is then written at `written_`. A text of kBuffered bytes or more goes straight to the
 * file after that flush. Because the flush comes before any append that would straddle the limit,
 * each stored text lies wholly in the file or wholly in the buffer.
 */
#include "core/platform/spill_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/platform/files.h"
#include "core/platform/paths.h"

namespace tarnwick::platform {

std::expected<std::unique_ptr<SpillFile>, std::string> SpillFile::create() {
  std::string base = get_env("TMPDIR").value_or("/tmp");
  if (base.empty()) base = "/tmp";
  std::string templ = join_path(base, "tarnwick-spill-XXXXXX");
  // mkostemp fills in the six X's in place, and O_CLOEXEC keeps the descriptor out of programs
  // this process starts.
  int fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_text(errno));
  // Nobody else opens it: the name goes at once, the data stays until the descriptor closes.
  ::unlink(templ.c_str());
  return std::unique_ptr<SpillFile>(new SpillFile(fd));
}

SpillFile::~SpillFile() { ::close(fd_); }

bool SpillFile::write_locked(std::string_view text) {
  uint64_t at = written_;
  while (!text.empty()) {
    ssize_t n = ::pwrite(fd_, text.data(), text.size(), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write makes no progress, so it ends the loop as a failure, and `written_` stays
    // where it was.
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
    at += static_cast<uint64_t>(n);
  }
  written_ = at;
  return true;
}

bool SpillFile::flush_locked() {
  if (pending_.empty()) return true;
  if (!write_locked(pending_)) {
    failed_ = true;
    return false;
  }
  pending_.clear();
  return true;
}

std::expected<uint64_t, std::string> SpillFile::append(std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failed_) return std::unexpected(std::string("an earlier write to the temporary file failed"));
  // Example: with 60 KiB pending and a 10 KiB text, 70 KiB exceeds kBuffered, so the buffer is
  // flushed and the text starts a fresh one.
  const uint64_t offset = end_;
  if (pending_.size() + text.size() > kBuffered && !flush_locked()) {
    return std::unexpected(std::string("a write to the temporary file failed"));
  }
  if (text.size() < kBuffered) {
    if (pending_.capacity() < kBuffered) pending_.reserve(kBuffered);
    pending_.append(text);
  } else if (!write_locked(text)) {  // the buffer is empty here: the text goes right after it
    return std::unexpected(errno_text(errno));
  }
  end_ += text.size();
  return offset;
}

bool SpillFile::read(uint64_t offset, size_t size, std::string& out) const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (offset + size > end_) return false;
    if (offset >= written_) {
      out.assign(std::string_view(pending_).substr(offset - written_, size));
      return true;
    }
  }
  // Bytes below `written_` never change once written, and pread takes its own offset, so the file
  // is read without holding the lock.
  out.resize(size);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd_, out.data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace tarnwick::platform
