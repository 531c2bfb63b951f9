/*
 * Wraps POSIX calls for reading, writing and listing files, turning errno into message text for
 * std::expected results. Descriptors live in the guard Fd so every early return closes them.
 * Whole-file replacement first sweeps stale temporaries of the same name, then writes a temporary
 * in the target's directory and renames it; directory creation, listing and tree removal build on
 * parent_path and join_path.
 */
#include "core/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#include "core/platform/paths.h"

namespace tarnwick::platform {

namespace {

// Closes the held descriptor on destruction; copying is deleted so no descriptor is closed twice.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // Partial writes advance the view and repeat; EINTR retries, and any other error returns with
    // errno still set for the caller.
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string random_suffix() {
  static thread_local std::mt19937_64 gen(std::random_device{}() ^
                                          static_cast<uint64_t>(::getpid()));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  uint64_t v = gen();
  // Twelve hex digits from the low 48 bits of one draw of the per-thread generator, lowest nibble
  // first.
  for (int i = 0; i < 12; ++i) {
    s += kDigits[v & 15];
    v >>= 4;
  }
  return s;
}

}  // namespace

std::string errno_text(int err) {
  char buf[256];
  // GNU strerror_r returns the message pointer.
  const char* msg = ::strerror_r(err, buf, sizeof buf);
  // The message may point to static text rather than buf; it is copied either way.
  return msg != nullptr ? std::string(msg) : "error " + std::to_string(err);
}

std::expected<std::string, std::string> read_file(const std::string& path) {
  Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (f.fd < 0) return std::unexpected(errno_text(errno));
  struct stat st {};
  // A directory opens read-only, so it is rejected here with EISDIR; if fstat fails, st stays
  // zeroed and reading proceeds.
  if (::fstat(f.fd, &st) == 0 && S_ISDIR(st.st_mode)) return std::unexpected(errno_text(EISDIR));
  std::string out;
  // The size is only a capacity hint: reading to end of file also covers files that report size 0.
  if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_text(errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

std::expected<std::string, std::string> read_file_prefix(const std::string& path,
                                                         size_t max_bytes) {
  Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (f.fd < 0) return std::unexpected(errno_text(errno));
  // Sized to max_bytes, then cut to what was read; max_bytes 0 gives an empty string without
  // reading.
  std::string out(max_bytes, '\0');
  size_t have = 0;
  while (have < max_bytes) {
    ssize_t n = ::read(f.fd, out.data() + have, max_bytes - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_text(errno));
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  out.resize(have);
  return out;
}

std::expected<void, std::string> read_file_into(const std::string& path, std::string& out) {
  out.clear();
  Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (f.fd < 0) return std::unexpected(errno_text(errno));
  struct stat st {};
  if (::fstat(f.fd, &st) == 0 && S_ISDIR(st.st_mode)) return std::unexpected(errno_text(EISDIR));
  // One byte more than the size, so the common case is one full read and one empty one, both
  // within the buffer's capacity.
  size_t chunk = std::max<size_t>(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 0, 4096);
  for (;;) {
    const size_t have = out.size();
    ssize_t got = 0;
    int err = 0;
    // The callback's return is the new size: `have` plus the bytes read, unchanged on end of file
    // or error.
    out.resize_and_overwrite(have + chunk, [&](char* buf, size_t) {
      got = ::read(f.fd, buf + have, chunk);
      if (got < 0) err = errno;
      return have + (got > 0 ? static_cast<size_t>(got) : 0);
    });
    if (got < 0) {
      if (err == EINTR) continue;
      out.clear();
      return std::unexpected(errno_text(err));
    }
    if (got == 0) return {};
    // Example: a 10-byte file reads with chunk 4096, gets 10, then reads into the spare capacity,
    // gets 0 and returns; with no spare room the next piece is 64 KiB.
    const size_t spare = out.capacity() - out.size();
    chunk = spare > 0 ? spare : 65536;
  }
}

namespace {

// Removes temporary files of `path` ("{name}.tmp-*") older than a minute: what a writer killed
// between naming its file and renaming it (or one of an older version) left behind. A younger one
// may belong to a writer at work.
void sweep_leftovers(const std::string& path) {
  const std::string dir = parent_path(path).value_or(".");
  const std::string prefix = std::string(file_name(path)) + ".tmp-";
  auto entries = list_dir(dir.empty() ? "." : dir);
  if (!entries) return;
  // Age goes by modification time; an unlistable directory or an entry lstat cannot read is just
  // skipped.
  const time_t stale = ::time(nullptr) - 60;
  for (const DirEntry& entry : *entries) {
    if (entry.kind != FileKind::regular || !entry.name.starts_with(prefix)) continue;
    std::string leftover = join_path(dir.empty() ? "." : dir, entry.name);
    struct stat st {};
    if (::lstat(leftover.c_str(), &st) == 0 && st.st_mtime < stale) ::unlink(leftover.c_str());
  }
}

// Gives the complete unnamed file `fd` the name `tmp`; false when the system cannot.
bool link_unnamed(int fd, const std::string& tmp) {
  // Linking the /proc/self/fd entry with AT_SYMLINK_FOLLOW names the file itself; it fails when
  // `tmp` exists or /proc is absent.
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

std::expected<void, std::string> write_file_atomic(const std::string& path,
                                                   std::string_view content) {
  sweep_leftovers(path);
  // The random suffix keeps concurrent writers of one path on distinct temporary names.
  std::string tmp = path + ".tmp-" + random_suffix();
  // The content goes into an unnamed file of the target's directory that gets a name only once it
  // is complete, so a process killed while writing leaves nothing behind. Where the file system
  // has no unnamed files, a named temporary file does the same but for that.
  std::string dir = parent_path(path).value_or(".");
  if (dir.empty()) dir = ".";
  bool named = false;
  {
    // Where O_TMPFILE is not supported this open fails and `named` stays false.
    Fd unnamed(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
    if (unnamed.fd >= 0) {
      // fsync runs before any name exists, so the data is on disk before the rename exposes it.
      if (!write_all(unnamed.fd, content) || ::fsync(unnamed.fd) != 0) {
        return std::unexpected(errno_text(errno));
      }
      // An unnamed file that could not be linked vanishes when this block closes it; the content
      // is then written again below.
      named = link_unnamed(unnamed.fd, tmp);
    }
  }
  if (!named) {
    Fd f(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (f.fd < 0) return std::unexpected(errno_text(errno));
    if (!write_all(f.fd, content) || ::fsync(f.fd) != 0) {
      int err = errno;
      ::unlink(tmp.c_str());
      return std::unexpected(errno_text(err));
    }
  }
  // tmp shares path's directory, so rename swaps the content in one step; on failure the temporary
  // is removed.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(errno_text(err));
  }
  return {};
}

std::expected<void, std::string> write_new_file(const std::string& path, std::string_view content) {
  // O_EXCL refuses an existing path, so nothing is overwritten; mode 0600 limits access to the
  // owner.
  Fd f(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (f.fd < 0) return std::unexpected(errno_text(errno));
  // errno is saved before unlink, which may change it.
  if (!write_all(f.fd, content)) {
    int err = errno;
    ::unlink(path.c_str());
    return std::unexpected(errno_text(err));
  }
  return {};
}

std::expected<void, std::string> append_line(const std::string& path, std::string_view line) {
  if (auto parent = parent_path(path); parent && !parent->empty()) {
    if (auto made = make_dirs(*parent); !made) return made;
  }
  Fd f(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (f.fd < 0) return std::unexpected(errno_text(errno));
  for (;;) {
    // O_APPEND puts each write at the end of file; a short write is reported, not continued, and
    // only EINTR repeats the call.
    ssize_t n = ::write(f.fd, line.data(), line.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno_text(errno));
    if (static_cast<size_t>(n) != line.size()) return std::unexpected(std::string("short write"));
    return {};
  }
}

std::expected<void, std::string> make_dirs(const std::string& path) {
  if (path.empty()) return {};
  if (is_directory(path)) return {};
  // Parents are made first, stopping at an empty or absent parent or one equal to the path, as for
  // the root.
  if (auto parent = parent_path(path); parent && !parent->empty() && *parent != path) {
    if (auto made = make_dirs(*parent); !made) return made;
  }
  // EEXIST is accepted as another process may have made it; the check below turns a non-directory
  // of that name into ENOTDIR.
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    return std::unexpected(errno_text(errno));
  }
  if (!is_directory(path)) return std::unexpected(errno_text(ENOTDIR));
  return {};
}

namespace {
FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::directory;
  if (S_ISLNK(mode)) return FileKind::symlink;
  return FileKind::other;
}
}  // namespace

FileKind file_kind(const std::string& path, Follow follow) {
  struct stat st {};
  // Follow::yes never yields symlink and gives none for a dangling link; any stat failure gives
  // none.
  int rc = follow == Follow::yes ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return FileKind::none;
  return kind_of(st.st_mode);
}

std::expected<std::vector<DirEntry>, std::string> list_dir(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return std::unexpected(errno_text(errno));
  std::vector<DirEntry> out;
  while (struct dirent* e = ::readdir(dir)) {
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    DirEntry entry{std::string(name), FileKind::other};
    switch (e->d_type) {
      case DT_REG:
        entry.kind = FileKind::regular;
        break;
      case DT_DIR:
        entry.kind = FileKind::directory;
        break;
      case DT_LNK:
        entry.kind = FileKind::symlink;
        break;
      // Only entries whose file system reports no type cost an lstat, so links are reported as
      // links either way.
      case DT_UNKNOWN:
        entry.kind = file_kind(join_path(path, entry.name), Follow::no);
        break;
      default:
        entry.kind = FileKind::other;
    }
    out.push_back(std::move(entry));
  }
  ::closedir(dir);
  // Entries are in readdir's order, unsorted.
  return out;
}

std::expected<std::string, std::string> current_dir() {
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return std::unexpected(errno_text(errno));
  return std::string(buf);
}

std::optional<std::string> get_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::optional<std::string> canonical_path(const std::string& path) {
  // realpath allocates the result here; it fails for a path that does not exist.
  char* p = ::realpath(path.c_str(), nullptr);
  if (p == nullptr) return std::nullopt;
  std::string out(p);
  std::free(p);
  return out;
}

std::optional<std::string> executable_path() {
  char buf[PATH_MAX];
  // readlink does not terminate the text, so its returned length sets the string's size.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::nullopt;
  return std::string(buf, static_cast<size_t>(n));
}

std::expected<std::string, std::string> make_temp_dir(std::string_view prefix) {
  std::string base = get_env("TMPDIR").value_or("/tmp");
  if (base.empty()) base = "/tmp";
  std::string templ = join_path(base, std::string(prefix) + "XXXXXX");
  // mkdtemp fills in the XXXXXX in place and creates the directory with mode 0700.
  if (::mkdtemp(templ.data()) == nullptr) return std::unexpected(errno_text(errno));
  return templ;
}

void remove_tree(const std::string& path) {
  // Uses lstat, so a symlink to a directory is unlinked, not entered; children go first because
  // rmdir needs an empty directory, and failures are not reported.
  if (file_kind(path, Follow::no) == FileKind::directory) {
    if (auto entries = list_dir(path)) {
      for (const auto& e : *entries) remove_tree(join_path(path, e.name));
    }
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}

std::expected<void, std::string> copy_file(const std::string& from, const std::string& to) {
  // The whole source is held in memory, and the copy gets mode 0644 rather than the source's
  // permissions.
  auto content = read_file(from);
  if (!content) return std::unexpected(content.error());
  return write_file_atomic(to, *content);
}

std::expected<void, std::string> set_permissions(const std::string& path, unsigned mode) {
  if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0) {
    return std::unexpected(errno_text(errno));
  }
  return {};
}

}  // namespace tarnwick::platform
