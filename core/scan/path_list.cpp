/*
 * Keeps project paths in one contiguous string with an offset per path, and packs them further for
 * read-only use. PathList appends each path's bytes to one text buffer and records where it
 * starts; a path's end is the next start, or the end of the text for the last path. PackedPaths
 * front-codes a PathList: each path stores how many leading bytes it shares with the previous
 * path, then how many bytes follow, then those bytes. Every kRun-th path stores a shared count of
 * zero, so get only has to decode from the start of that path's run.
 */
#include "core/scan/path_list.h"

#include <algorithm>
#include <numeric>

namespace tarnwick {

// Sums the lengths first so that both buffers are allocated once rather than grown path by path.
PathList::PathList(const std::vector<std::string>& list) {
  size_t total = 0;
  for (const std::string& path : list) total += path.size();
  reserve(list.size(), total);
  for (const std::string& path : list) push_back(path);
}

PathList::PathList(std::initializer_list<std::string_view> list) {
  for (std::string_view path : list) push_back(path);
}

void PathList::push_back(std::string_view path) {
  starts_.push_back(text_.size());
  text_.append(path);
}

void PathList::reserve(size_t count, size_t bytes) {
  starts_.reserve(starts_.size() + count);
  text_.reserve(text_.size() + bytes);
}

// Sorts indices rather than the paths, because paths have different lengths and cannot be swapped
// inside the shared text; both buffers are then rebuilt in the sorted order.
void PathList::sort() {
  std::vector<size_t> order(size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return (*this)[a] < (*this)[b]; });
  std::string text;
  text.reserve(text_.size());
  std::vector<size_t> starts;
  starts.reserve(order.size());
  for (size_t i : order) {
    starts.push_back(text.size());
    text.append((*this)[i]);
  }
  text_ = std::move(text);
  starts_ = std::move(starts);
}

void PathList::release() {
  // Swapping with empty objects frees their memory, which clear() would keep as capacity.
  std::string().swap(text_);
  std::vector<size_t>().swap(starts_);
}

std::vector<std::string> PathList::to_vector() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (size_t i = 0; i < size(); ++i) out.emplace_back((*this)[i]);
  return out;
}

namespace {

// Writes 7 bits per byte, low bits first, setting the high bit on every byte except the last; for
// example, 300 is written as 0xAC 0x02.
void put_length(std::string& out, size_t n) {
  while (n >= 0x80) {
    out += static_cast<char>((n & 0x7f) | 0x80);
    n >>= 7;
  }
  out += static_cast<char>(n);
}

// Reads what put_length wrote and moves `p` past it.
size_t take_length(const char*& p) {
  size_t n = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*p++);
    n |= static_cast<size_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return n;
  }
}

}  // namespace

PackedPaths::PackedPaths(const PathList& list) : size_(list.size()) {
  runs_.reserve((size_ + kRun - 1) / kRun);
  std::string_view before;
  for (size_t i = 0; i < size_; ++i) {
    const std::string_view path = list[i];
    // Any path that is equal to or sorts before its predecessor clears ascending_.
    if (i > 0 && !(before < path)) ascending_ = false;
    size_t shared = 0;
    if (i % kRun == 0) {
      runs_.push_back(bytes_.size());
    } else {
      const size_t most = std::min(before.size(), path.size());
      while (shared < most && before[shared] == path[shared]) ++shared;
    }
    // For example, after "src/a.cc", the path "src/b.cc" is stored as shared 4, rest 4, then
    // "b.cc".
    put_length(bytes_, shared);
    put_length(bytes_, path.size() - shared);
    bytes_.append(path.substr(shared));
    before = path;
  }
  bytes_.shrink_to_fit();
}

std::string_view PackedPaths::get(size_t i, std::string& buffer) const {
  const char* p = bytes_.data() + runs_[i / kRun];
  buffer.clear();
  // Decodes forward from the start of the run: resize keeps the prefix shared with the previous
  // path, and append adds the new bytes. For example, i = 35 with kRun 16 decodes paths 32 to 35.
  // The returned view points into `buffer`.
  for (size_t k = i - i % kRun; k <= i; ++k) {
    const size_t shared = take_length(p);
    const size_t rest = take_length(p);
    buffer.resize(shared);
    buffer.append(p, rest);
    p += rest;
  }
  return buffer;
}

}  // namespace tarnwick
