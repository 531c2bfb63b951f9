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
  int fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_text(errno));
  // Nobody else opens it: the name goes at once, the data stays until the descriptor closes.
  ::unlink(templ.c_str());
  return std::unique_ptr<SpillFile>(new SpillFile(fd));
}

SpillFile::~SpillFile() { ::close(fd_); }

std::expected<uint64_t, std::string> SpillFile::append(std::string_view text) {
  uint64_t offset;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    offset = end_;
    end_ += text.size();
  }
  uint64_t at = offset;
  while (!text.empty()) {
    ssize_t n = ::pwrite(fd_, text.data(), text.size(), static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_text(errno));
    }
    text.remove_prefix(static_cast<size_t>(n));
    at += static_cast<uint64_t>(n);
  }
  return offset;
}

bool SpillFile::read(uint64_t offset, size_t size, std::string& out) const {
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
