#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tarnwick::platform {

// An anonymous temporary file that holds texts too large to keep in memory until they are needed
// again: it is removed from the directory as soon as it is created and disappears with the last
// descriptor. Appending and reading are safe from several threads at once. Short texts are
// gathered in a buffer of kBuffered bytes and written together; should a write fail, what the
// buffer holds stays in memory, readable, and further appends fail.
class SpillFile {
 public:
  // A new file under TMPDIR (or /tmp); the error text when none can be made.
  static std::expected<std::unique_ptr<SpillFile>, std::string> create();
  ~SpillFile();
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  // Stores `text`; its offset in the file, or the error text.
  std::expected<uint64_t, std::string> append(std::string_view text);

  // Reads `size` bytes stored at `offset` into `out` (replacing its content); false on failure.
  bool read(uint64_t offset, size_t size, std::string& out) const;

 private:
  static constexpr size_t kBuffered = 64 * 1024;

  explicit SpillFile(int fd) : fd_(fd) {}
  // Writes `text` at `written_` and moves it on; the caller holds the lock.
  bool write_locked(std::string_view text);
  // Writes out the buffer; the caller holds the lock.
  bool flush_locked();

  int fd_;
  mutable std::mutex mutex_;
  uint64_t end_ = 0;      // bytes stored
  uint64_t written_ = 0;  // bytes in the file; those after it wait in `pending_`
  std::string pending_;
  bool failed_ = false;  // a write failed: `pending_` keeps what it holds for good
};

}  // namespace tarnwick::platform
