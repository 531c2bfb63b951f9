#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// A list of project-relative paths kept in one block of text with an offset per path, instead of
// one allocation per path: a whole repository lists tens of thousands of files, and a path object
// of its own costs about twice the path's length.
class PathList {
 public:
  PathList() = default;
  // The paths of `list`, in its order.
  PathList(const std::vector<std::string>& list);  // NOLINT(google-explicit-constructor)
  PathList(std::initializer_list<std::string_view> list);

  size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }
  std::string_view operator[](size_t i) const {
    const size_t end = i + 1 < starts_.size() ? starts_[i + 1] : text_.size();
    return std::string_view(text_).substr(starts_[i], end - starts_[i]);
  }

  void push_back(std::string_view path);
  // Room for `count` more paths of `bytes` bytes in all.
  void reserve(size_t count, size_t bytes);
  // Puts the paths in byte order and gives back unused capacity.
  void sort();
  std::vector<std::string> to_vector() const;
  // Empties the list and frees its memory.
  void release();

 private:
  std::string text_;            // the paths one after the other
  std::vector<size_t> starts_;  // where each path begins in `text_`
};

// A list of paths read one at a time, in about a third of PathList's room: each path is kept as
// how many leading bytes it shares with the one before and the bytes after those (a sorted
// repository list shares most of every path with its neighbour), starting afresh every kRun
// paths so that any path is found by decoding at most kRun of them.
class PackedPaths {
 public:
  PackedPaths() = default;
  explicit PackedPaths(const PathList& list);

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Path `i`, decoded into `buffer`.
  std::string_view get(size_t i, std::string& buffer) const;
  // Whether each path sorts after the one before it (byte order, none listed twice): then the
  // paths compare as their positions do.
  bool ascending() const { return ascending_; }

 private:
  static constexpr size_t kRun = 16;

  std::string bytes_;         // per path: shared length and rest length (LEB128), then the rest
  std::vector<size_t> runs_;  // where every kRun-th path begins in `bytes_`
  size_t size_ = 0;
  bool ascending_ = true;
};

}  // namespace tarnwick
