#include "core/scan/path_list.h"

#include <algorithm>
#include <numeric>

namespace tarnwick {

PathList::PathList(const std::vector<std::string>& list) {
  size_t total = 0;
  for (const std::string& path : list) total += path.size();
  text_.reserve(total);
  starts_.reserve(list.size());
  for (const std::string& path : list) push_back(path);
}

PathList::PathList(std::initializer_list<std::string_view> list) {
  for (std::string_view path : list) push_back(path);
}

void PathList::push_back(std::string_view path) {
  starts_.push_back(text_.size());
  text_.append(path);
}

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
  std::string().swap(text_);
  std::vector<size_t>().swap(starts_);
}

std::vector<std::string> PathList::to_vector() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (size_t i = 0; i < size(); ++i) out.emplace_back((*this)[i]);
  return out;
}

}  // namespace tarnwick
