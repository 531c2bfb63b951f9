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
// descriptor. Appending is safe from several threads at once.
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
  explicit SpillFile(int fd) : fd_(fd) {}
  int fd_;
  std::mutex mutex_;
  uint64_t end_ = 0;
};

}  // namespace tarnwick::platform
