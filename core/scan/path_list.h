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
  // Puts the paths in byte order and gives back unused capacity.
  void sort();
  std::vector<std::string> to_vector() const;
  // Empties the list and frees its memory.
  void release();

 private:
  std::string text_;            // the paths one after the other
  std::vector<size_t> starts_;  // where each path begins in `text_`
};

}  // namespace tarnwick
