#pragma once

#include <string>
#include <string_view>

namespace tarnwick::platform {

// Where a command's text goes: a file descriptor (standard output or error) or an in-memory buffer.
// Each call is one write, so a report written in one call stays whole.
class Writer {
 public:
  static Writer to_fd(int fd) { return Writer(fd, nullptr); }
  static Writer to_buffer(std::string& buffer) { return Writer(-1, &buffer); }

  // False when the text could not be written.
  bool write(std::string_view text) const;
  bool write_line(std::string_view text) const;

 private:
  Writer(int fd, std::string* buffer) : fd_(fd), buffer_(buffer) {}
  int fd_;
  std::string* buffer_;
};

}  // namespace tarnwick::platform
