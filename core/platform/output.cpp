/*
 * `Writer` sends text either into a caller-owned string or to a file descriptor, retrying until
 * all bytes are written.
 */
#include "core/platform/output.h"

#include <unistd.h>

#include <cerrno>

namespace tarnwick::platform {

bool Writer::write(std::string_view text) const {
  if (buffer_ != nullptr) {
    buffer_->append(text);
    return true;
  }
  while (!text.empty()) {
    // A short write leaves the rest for the next turn, and EINTR is retried. Any other failure
    // returns false, possibly after part of the text has gone out.
    ssize_t n = ::write(fd_, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool Writer::write_line(std::string_view text) const {
  std::string line;
  // The newline is joined into one string so that the line goes out in a single `write` call.
  line.reserve(text.size() + 1);
  line.append(text);
  line += '\n';
  return write(line);
}

}  // namespace tarnwick::platform
