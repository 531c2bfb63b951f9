/*
 * Implements the TempDir test helper. The constructor makes a uniquely named directory and
 * canonicalises its path; the destructor restores owner permissions on every directory below it
 * and then deletes the tree. The other methods write, read and create paths relative to it or run
 * git inside it. Helper failures mark the test failed through ADD_FAILURE, except in the
 * constructor, which throws when no directory can be made.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>

#include "core/platform/files.h"
#include "core/platform/process.h"

namespace tarnwick::testing {

namespace {

// Gives back owner permissions everywhere below `path`.
void unlock_tree(const std::string& path) {
  ::chmod(path.c_str(), 0700);
  // Permissions are opened before listing, so a locked directory can still be read; if listing
  // fails anyway, that subtree is left as it is.
  auto entries = platform::list_dir(path);
  if (!entries) return;
  for (const auto& e : *entries) {
    if (e.kind == platform::FileKind::directory) unlock_tree(platform::join_path(path, e.name));
  }
}

}  // namespace

TempDir::TempDir() {
  auto dir = platform::make_temp_dir("tarnwick-test-");
  if (!dir) throw std::runtime_error("mkdtemp: " + dir.error());
  // Falls back to the raw path when it cannot be canonicalised.
  path_ = platform::canonical_path(*dir).value_or(*dir);
}

TempDir::~TempDir() {
  // Unlocking must come first, or removal would fail inside a directory a test made unreadable or
  // unwritable.
  unlock_tree(path_);
  platform::remove_tree(path_);
}

void TempDir::write(std::string_view rel, std::string_view content) const {
  std::string target = file(rel);
  // A make_dirs error is ignored; the write below then fails and reports it.
  if (auto parent = platform::parent_path(target)) (void)platform::make_dirs(*parent);
  auto written = platform::write_file_atomic(target, content);
  if (!written) ADD_FAILURE() << "write " << target << ": " << written.error();
}

std::string TempDir::read(std::string_view rel) const {
  // An unreadable file yields a marker string, so assertions fail with a visible value.
  return platform::read_file(file(rel)).value_or("<unreadable>");
}

void TempDir::mkdir(std::string_view rel) const {
  auto made = platform::make_dirs(file(rel));
  if (!made) ADD_FAILURE() << "mkdir " << rel << ": " << made.error();
}

void TempDir::init_git() const {
  // -b main lets tests check out main by name.
  git({"init", "-q", "-b", "main"});
  git({"config", "user.email", "test@example.com"});
  git({"config", "user.name", "Test"});
  git({"config", "commit.gpgsign", "false"});
}

std::string TempDir::git(const std::vector<std::string>& args) const {
  platform::ProcessRequest request;
  request.argv = {"git"};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.cwd = path_;
  platform::ProcessResult r = platform::run_process(request);
  if (!r.ok()) ADD_FAILURE() << "git failed: " << r.err;
  // Stdout is returned even when git failed.
  return r.out;
}

}  // namespace tarnwick::testing
